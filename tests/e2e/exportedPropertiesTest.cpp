// The built plug-in as a host with nothing but the interface's documentation meets it: the
// property list is found in the library by its name, laid out as documented, read-only, and
// names an entry point the library exports. Deliberately without our interface header: the
// layout is declared here as such a host would declare it.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/pluginDriver.h"
#include "tests/support/testPaths.h"

namespace {

// Packs a four-character code big-endian, first character in the top byte. Each character goes
// through uint8_t first, so a byte above 127 is not sign-extended into the higher bytes. The array
// parameter accepts only a four-letter literal plus its terminator.
constexpr uint32_t code(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 |
           uint32_t(uint8_t(c[2])) << 8 | uint32_t(uint8_t(c[3]));
}

// One entry of the terminology's parameter array. The table is read straight through the pointer
// dlsym returns, so field order and types must match the library's layout exactly.
struct ScriptParameter {
    const char* name;
    uint32_t key;
    uint32_t type;
    const char* description;
    uint16_t flags;
};

// Embedded by value at the end of Properties. parameters points to parameterCount entries.
struct Terminology {
    int16_t resourceId;
    const char* suiteName;
    const char* suiteDescription;
    uint32_t suiteId;
    int16_t suiteLevel;
    int16_t suiteVersion;
    const char* eventName;
    const char* eventDescription;
    uint32_t eventClass;
    uint32_t eventId;
    uint32_t replyType;
    const char* replyDescription;
    uint16_t replyFlags;
    uint32_t directParameterType;
    const char* directParameterDescription;
    uint16_t directParameterFlags;
    int32_t parameterCount;
    const ScriptParameter* parameters;
};

// Four bytes per case, seven cases in Properties.
struct FilterCase {
    uint8_t inputHandling, outputHandling, flags1, flags2;
};

// Reordering or retyping any field shifts every later offset, and the tests would then read the
// wrong bytes without any error.
struct Properties {
    int32_t version;
    int16_t resourceId;
    uint32_t kind;
    const char* name;
    const char* category;
    uint32_t interfaceVersion;
    const char* entryPoint;
    uint32_t modeFlags;
    const char* enableRule;
    uint32_t enabledModes;  // 1 << mode: RGB is mode 1, RGB48 mode 2
    uint32_t scriptClass;
    uint32_t scriptEvent;
    int16_t terminologyId;
    const char* scope;
    uint32_t filterLayerSupport;
    FilterCase filterCases[7];
    Terminology terminology;
};

// Whether the process maps the address without write permission.
bool readOnly(const void* address) {
    // Each line of /proc/self/maps starts "from-to perms", with hex addresses and a half-open
    // range. The second permission character is 'w' only for writable mappings.
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions;
        fields >> range >> permissions;
        const size_t dash = range.find('-');
        const uintptr_t from = std::stoull(range.substr(0, dash), nullptr, 16);
        const uintptr_t to = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (at >= from && at < to) return permissions.size() > 1 && permissions[1] != 'w';
    }
    // Also the answer when no mapping contains the address or the file cannot be read, so a
    // missing mapping fails the check rather than passing it.
    return false;
}

class ExportedPropertiesTest : public e2e::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // RTLD_NOW resolves every symbol at load, so an unresolved symbol fails here instead of
        // mid-test.
        library = ::dlopen(VORLIX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        // A failed ASSERT in SetUp ends the test before its body runs; dlerror gives the loader's
        // reason.
        ASSERT_NE(library, nullptr) << ::dlerror();
        // A data symbol: dlsym answers the table's own address, which is reinterpreted with the
        // layout declared above.
        table = static_cast<const Properties*>(::dlsym(library, "PluginProperties"));
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override {
        // Drops this test's reference; library stays null if dlopen failed.
        if (library) ::dlclose(library);
        PluginTest::TearDown();
    }

    void* library = nullptr;
    const Properties* table = nullptr;
};

}  // namespace

TEST_F(ExportedPropertiesTest, TheListSaysWhatThePluginIs) {
    EXPECT_EQ(table->version, 1);
    EXPECT_EQ(table->resourceId, 16000);
    EXPECT_EQ(table->kind, code("8BFM"));
    EXPECT_STREQ(table->name, "Vorlix v7.5...");
    EXPECT_STREQ(table->category, "Halvane");
    EXPECT_EQ(table->interfaceVersion, 4u << 16);
    EXPECT_STREQ(table->entryPoint, "PluginMain");
    // The named entry point must also resolve as an exported symbol of the same library.
    EXPECT_NE(::dlsym(library, table->entryPoint), nullptr);
    EXPECT_EQ(table->modeFlags, 0x1000u);
    EXPECT_STREQ(table->enableRule, "in (PSHOP_ImageMode, RGBMode, RGB48Mode)");
    // Bits 1 and 2 for RGB and RGB48: the value 6.
    EXPECT_EQ(table->enabledModes, (1u << 1) | (1u << 2));
    EXPECT_EQ(table->scriptClass, code("zqvF"));
    EXPECT_EQ(table->scriptEvent, code("zqvF"));
    EXPECT_EQ(table->terminologyId, 16000);
    EXPECT_EQ(table->filterLayerSupport, 0x80u);
    for (const FilterCase& c : table->filterCases) {
        EXPECT_EQ(c.inputHandling, 4);
        EXPECT_EQ(c.outputHandling, 4);
        EXPECT_EQ(c.flags1, 4);  // the filter handles the layer mask
        EXPECT_EQ(c.flags2, 0);
    }
    // The table must lie in a mapping without write permission.
    EXPECT_TRUE(readOnly(table));
}

TEST_F(ExportedPropertiesTest, TheTerminologyRecordsOneTextParameter) {
    const Terminology& t = table->terminology;
    EXPECT_EQ(t.resourceId, 16000);
    EXPECT_STREQ(t.suiteName, "ZQV");
    EXPECT_STREQ(t.suiteDescription, "Vorlix v7.5");
    EXPECT_EQ(t.suiteId, code("zqvF"));
    EXPECT_EQ(t.suiteLevel, 1);
    EXPECT_EQ(t.suiteVersion, 1);
    EXPECT_STREQ(t.eventName, "ZQV Vorlix v7.5");
    EXPECT_STREQ(t.eventDescription, "");
    EXPECT_EQ(t.eventClass, code("zqvF"));
    EXPECT_EQ(t.eventId, code("zqvF"));
    EXPECT_EQ(t.replyType, code("null"));
    EXPECT_STREQ(t.replyDescription, "");
    EXPECT_EQ(t.replyFlags, 0);
    EXPECT_EQ(t.directParameterType, code("#ImR"));
    EXPECT_STREQ(t.directParameterDescription, "");
    EXPECT_EQ(t.directParameterFlags, 0xb000);
    // ASSERT rather than EXPECT, so parameters[0] is never read when the count is wrong.
    ASSERT_EQ(t.parameterCount, 1);
    EXPECT_STREQ(t.parameters[0].name, "parameters");
    EXPECT_EQ(t.parameters[0].key, code("parM"));
    EXPECT_EQ(t.parameters[0].type, code("TEXT"));
    EXPECT_STREQ(t.parameters[0].description, "");
    EXPECT_EQ(t.parameters[0].flags, 0);
}

// The scope of the terminology is the identifier the plug-in keeps its last-used settings under,
// and the settings go under the terminology's key.
TEST_F(ExportedPropertiesTest, TheScopeKeysTheLastUsedSettings) {
    // A 16 by 12 document at 8 bits; the run must succeed before the registry is inspected.
    host.document() = e2e::makeDocument(16, 12, 8);
    host.settings().parameters = e2e::aberrationPreset();
    ASSERT_EQ(host.runFilter().result, 0);
    // find answers null when nothing was stored under the scope; the scope is printed on failure.
    const filterhost::Registry::Entry* entry = host.registry().find(table->scope);
    ASSERT_NE(entry, nullptr) << table->scope;
    const filterhost::Descriptor::Value* text =
        entry->descriptor.find(table->terminology.parameters[0].key);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->bytes.begin(), text->bytes.end()), e2e::aberrationPreset());
    expectBalanced();
}
