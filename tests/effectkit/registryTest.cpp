#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effectkit/module.h"
#include "effects/modules.h"
#include "effects/registrations.h"
#include "tests/support/memoryHandlers.h"

using fx::PluginRegistry;

namespace {

// The registration order of all modules.
const char* const kOrder[] = {"BlackMist",
                              "BleachBypass",
                              "BlackAndWhite",
                              "CenterSpot",
                              "ChromaticAberration",
                              "ColorCompensating",
                              "ColorConversion",
                              "ColorCorrect",
                              "ColorGrad",
                              "ColorInfrared",
                              "ColorSpot",
                              "ColorTemp",
                              "CombinedGrad",
                              "CoolMist",
                              "CrossProcessing",
                              "DayForNight",
                              "Defog",
                              "Defringe",
                              "DepthOfField",
                              "Diffusion",
                              "DoubleFog",
                              "DualGrad",
                              "DualTint",
                              "EdgeGlow",
                              "Enhancing",
                              "FastBlur",
                              "FauxFilm",
                              "Flashing",
                              "Fluorescent",
                              "Fog",
                              "FStop",
                              "GamCineFilters",
                              "GamColor",
                              "GamNakedCosmetics",
                              "Glow",
                              "GoldReflector",
                              "Grain",
                              "Halo",
                              "InfraRed",
                              "LGels",
                              "LensDistortion",
                              "Light",
                              "LightBalancing",
                              "LowContrast",
                              "Mist",
                              "MonoTint",
                              "NDGrad",
                              "NightVision",
                              "OldPhoto",
                              "Overexpose",
                              "Nimbra",
                              "Pencil",
                              "PhotoFilters",
                              "Polarizer",
                              "PrinterPoints",
                              "RackFocus",
                              "RadialExposure",
                              "Relight",
                              "RoscoCalcolor",
                              "RoscoCinegel",
                              "RoscoCinelux",
                              "RoscoVelaquin",
                              "SelectiveColor",
                              "SelectiveSaturation",
                              "UltraContrast",
                              "SilverReflector",
                              "SkinSmoother",
                              "SplitField",
                              "SplitTone",
                              "Star",
                              "Streaks",
                              "StripGrad",
                              "Telecine",
                              "Temperature",
                              "ThreeStrip",
                              "Tint",
                              "SunsetTwilight",
                              "SoftEFX",
                              "TwoStrip",
                              "VariStar",
                              "Vignette",
                              "WarmBlackMist",
                              "WarmMist",
                              "WarmSoftEFX",
                              "XRay"};

TEST(Registry, ModulesRegisterInTheFixedOrderAndOnlyOnce) {
    fx::registerEffectModules();
    fx::registerEffectModules();
    PluginRegistry& r = PluginRegistry::instance();
    ASSERT_GE(r.count(), 1);
    size_t next = 0;
    for (int i = 0; i < r.count(); ++i) {
        while (next < std::size(kOrder) && std::string(kOrder[next]) != r.id(i)) ++next;
        ASSERT_LT(next, std::size(kOrder)) << r.id(i) << " is out of order or unknown";
        ++next;
    }
    EXPECT_EQ(r.indexOf("ChromaticAberration") >= 0, true);
    EXPECT_EQ(r.descriptor(r.indexOf("ChromaticAberration")), &chromaticAberrationDescriptor);
}

TEST(Registry, RefusesDuplicatesNullsAndTheHundredFirstEntry) {
    PluginRegistry r;
    const char* id = "First";
    EXPECT_EQ(r.registerPlugin(id, &chromaticAberrationDescriptor), id);
    EXPECT_EQ(r.registerPlugin("First", &chromaticAberrationDescriptor), nullptr);
    EXPECT_EQ(r.registerPlugin(nullptr, &chromaticAberrationDescriptor), nullptr);
    EXPECT_EQ(r.registerPlugin("NoTable", nullptr), nullptr);
    EXPECT_EQ(r.count(), 1);

    std::vector<std::string> ids;
    for (int i = 1; i < 101; ++i) ids.push_back("Module" + std::to_string(i));
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(r.registerPlugin(ids[i].c_str(), &chromaticAberrationDescriptor), ids[i].c_str());
    EXPECT_EQ(r.count(), 100);
    EXPECT_EQ(r.registerPlugin(ids[99].c_str(), &chromaticAberrationDescriptor), nullptr);
    EXPECT_EQ(r.count(), 100);
    EXPECT_STREQ(r.id(99), "Module99");
}

// create, clone and destroy of every registered module through its table, with the host
// allocator counting blocks.
class ModuleLifecycle : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { fx::registerEffectModules(); }
    const fx::PluginDescriptor& table() const {
        return *PluginRegistry::instance().descriptor(GetParam());
    }
};

TEST_P(ModuleLifecycle, CreateCloneDestroyLeaveNothingBehind) {
    vtest::CountingMemoryHandler memory;
    {
        vtest::ScopedMemoryHandler scope(&memory);
        fx::Plugin* a = table().create();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->descriptor, &table());
        a->addFlags(fx::PluginHosted);
        fx::Plugin* b = table().clone(a);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->descriptor, &table());
        // A clone keeps the source's flags; Bleach Bypass marks its clones with 0x100 too.
        const bool marksClones =
            std::string(PluginRegistry::instance().id(GetParam())) == "BleachBypass";
        EXPECT_EQ(b->flags, a->flags | (marksClones ? 0x100u : 0u));
        EXPECT_EQ(b->paramCount, a->paramCount);
        EXPECT_NE(b->params, a->params);
        table().destroy(b);
        table().destroy(a);
        table().destroy(nullptr);
    }
    EXPECT_EQ(memory.allocations(), 2);
    EXPECT_EQ(memory.liveBlocks(), 0u);
    EXPECT_EQ(memory.badFrees(), 0);
}

TEST_P(ModuleLifecycle, RefusedOrMissingAllocatorGivesNullInstances) {
    EXPECT_EQ(fx::memoryHandler(), nullptr);
    EXPECT_EQ(fx::hostAlloc(64), nullptr);
    EXPECT_EQ(table().create(), nullptr);

    vtest::CountingMemoryHandler memory;
    vtest::ScopedMemoryHandler scope(&memory);
    fx::Plugin* a = table().create();
    ASSERT_NE(a, nullptr);
    memory.refuseFrom(0);
    EXPECT_EQ(table().create(), nullptr);
    EXPECT_EQ(table().clone(a), nullptr);
    EXPECT_EQ(memory.refusals(), 2);
    table().destroy(a);
    EXPECT_EQ(memory.liveBlocks(), 0u);
}

TEST_P(ModuleLifecycle, DescribesItselfAsAVexoModule) {
    EXPECT_STREQ(table().vendor(), "Carrowin");
    EXPECT_STREQ(table().product(), "Vorlix v7 PS");
    EXPECT_STREQ(table().brand(), "Vexo");
    EXPECT_EQ(std::string(table().name()).rfind("Vexo ", 0), 0u);
    EXPECT_EQ(std::string(table().category()).rfind("Carrowin Vexo v1", 0), 0u);
    int major = 0, minor = 9, patch = 9;
    table().version(nullptr, &major, &minor, &patch);
    EXPECT_EQ(major * 100 + minor * 10 + patch, 100);
}

std::string moduleName(const testing::TestParamInfo<int>& info) {
    fx::registerEffectModules();
    return PluginRegistry::instance().id(info.param);
}

INSTANTIATE_TEST_SUITE_P(Registered, ModuleLifecycle,
                         testing::Range(0, (fx::registerEffectModules(),
                                            PluginRegistry::instance().count())),
                         moduleName);

}  // namespace
