// The property list a plug-in library carries: the host reads it from the library it loads,
// refuses a library whose list is missing or not one it can call, and serves only the modes the
// list accepts.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "filterhost/commandLine.h"
#include "filterhost/filterHost.h"
#include "filterhost/hostError.h"
#include "filterhost/pluginProperties.h"
#include "tests/filterhost/testSupport.h"
#include "tests/support/testPaths.h"

namespace fh = filterhost;

namespace {

// Builds the path of one test library from its variant, so "rgb8-only" gives TINY_PLUGIN_DIR +
// "/tiny-rgb8-only.8bf".
std::string tinyPlugin(const std::string& variant) {
    return std::string(TINY_PLUGIN_DIR) + "/tiny-" + variant + ".8bf";
}

// True only when s ends with its one and only newline: "a\n" passes, "a" fails because find gives
// npos, and "a\nb\n" fails because find gives 1 while size() - 1 is 3.
bool oneLine(const std::string& s) {
    return !s.empty() && s.find('\n') == s.size() - 1;
}

// The variant picks the library file, and the message is the text the host's error must carry
// after "the plug-in <path> ".
struct RefusedCase {
    const char* variant;
    const char* message;
};

class RefusedLibraryTest : public ::testing::TestWithParam<RefusedCase> {};

}  // namespace

TEST_P(RefusedLibraryTest, IsNotLoadedAndTheProgramSaysWhyInOneLine) {
    const RefusedCase& c = GetParam();
    const std::string path = tinyPlugin(c.variant);
    fh::FilterHost host;
    try {
        // load must throw for every variant; if it returns, the library was accepted and the test
        // fails.
        host.load(path);
        ADD_FAILURE() << "loaded " << path;
    } catch (const fh::HostError& e) {
        EXPECT_EQ(std::string(e.what()), "the plug-in " + path + " " + c.message);
    }
    // A refused load leaves the host with no library, so it has no list, and about() throws
    // instead of answering.
    EXPECT_FALSE(host.isLoaded());
    EXPECT_EQ(host.properties(), nullptr);
    EXPECT_THROW(host.about(), fh::HostError);

    // The program must refuse the library the same way for both --properties and --about: it exits
    // with kExitError, writes one line holding the message to stderr, and writes nothing to
    // stdout.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--plugin", path, "--properties"},
          std::vector<std::string>{"--plugin", path, "--about"}}) {
        const htest::Run run = htest::runFilterhost(args);
        EXPECT_EQ(run.code, fh::kExitError);
        EXPECT_TRUE(oneLine(run.err)) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RefusedLibraryTest,
    ::testing::Values(
        RefusedCase{"without-table", "has no property list (PluginProperties)"},
        RefusedCase{"wrong-version",
                    "has a property list of version 2; this host reads version 1"},
        RefusedCase{"wrong-kind", "is not a filter (kind 'list')"},
        RefusedCase{"wrong-entry", "has no entry point FilterMain"},
        RefusedCase{"no-rgb", "takes no RGB documents"}),
    [](const auto& info) {
        // Hyphens are removed because gtest test names allow only letters, digits and underscores,
        // so "wrong-kind" becomes "wrongkind".
        std::string name = info.param.variant;
        std::erase(name, '-');
        return name;
    });

// The program itself: a library without a property list ends it with status 2 and one line.
TEST(PluginPropertiesTest, TheProgramRefusesALibraryWithoutAList) {
    htest::TempDir dir;
    const std::string command = std::string(FILTERHOST_PATH) + " --plugin " +
                                tinyPlugin("without-table") + " --properties >" +
                                dir.path("out") + " 2>" + dir.path("err");
    // Runs the real program through the shell, with both streams sent to files. The value returned
    // is a wait status, so it is decoded with WIFEXITED and WEXITSTATUS.
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), fh::kExitError);
    EXPECT_EQ(htest::readText(dir.path("out")), "");
    // The whole stderr text is checked, including the "filterhost: error: " prefix and the single
    // trailing newline.
    EXPECT_EQ(htest::readText(dir.path("err")),
              "filterhost: error: the plug-in " + tinyPlugin("without-table") +
                  " has no property list (PluginProperties)\n");
}

// The modes the host serves are the loaded library's, not a copy of its own.
TEST(PluginPropertiesTest, OnlyTheModesTheListAcceptsAreServed) {
    fh::FilterHost host;
    host.load(tinyPlugin("rgb8-only"));
    ASSERT_NE(host.properties(), nullptr);
    EXPECT_STREQ(host.properties()->name, "Tiny...");

    // The 8-bit document runs and returns 0. The 16-bit one must be stopped by the host with a
    // HostError before the plug-in runs.
    host.document() = htest::makeDocument(8, 6, 8);
    EXPECT_EQ(host.runFilter().result, 0);
    host.document() = htest::makeDocument(8, 6, 16);
    try {
        host.runFilter();
        ADD_FAILURE() << "a 16-bit document reached a plug-in that takes 8-bit RGB only";
    } catch (const fh::HostError& e) {
        EXPECT_STREQ(e.what(), "the plug-in does not take RGB documents of 16 bits per channel");
    }
}

TEST(PluginPropertiesTest, TheListIsTheLibrarysOwn) {
    fh::FilterHost host;
    host.load(TEST_PLUGIN_PATH);
    ASSERT_NE(host.properties(), nullptr);
    const std::string text = fh::describeProperties(*host.properties());
    // Only the text before "version:" is compared exactly. The suite line may appear anywhere
    // after it.
    EXPECT_EQ(text.substr(0, text.find("version:")),
              "kind: 8BFM\nname: \"Test Filter...\"\ncategory: \"Tests\"\n");
    EXPECT_NE(text.find("suite: \"TST\" \"Test Filter\" tstF, level 1, version 1\n"),
              std::string::npos)
        << text;
    // Unloading drops the list along with the library, so properties() goes back to null.
    host.unload();
    EXPECT_EQ(host.properties(), nullptr);
}

TEST(PluginPropertiesTest, CodesThatAreNoTextShowInHex) {
    EXPECT_EQ(fh::fourCharacters(PA_FOURCC('8', 'B', 'F', 'M')), "8BFM");
    EXPECT_EQ(fh::fourCharacters(PA_FOURCC('#', 'I', 'm', 'R')), "#ImR");
    // The bytes 0x01 and 0x02 are not printable, so the code shows in hex, with its leading zero
    // dropped.
    EXPECT_EQ(fh::fourCharacters(0x0102ff41u), "0x102ff41");
}
