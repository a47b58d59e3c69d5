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

// A module class's optional calls reach its descriptor; the ones it lacks take the defaults.
struct FullModule : fx::Plugin {
    static inline int calls = 0;
    bool isActive() const { return true; }
    void prepare(const fx::Plugin::RenderInfo&) { calls += 1; }
    void render(fx::Plugin::RenderInfo&) {}
    int parameterChanged(int index) { return index + 100; }
    void expandRect(fx::Plugin::RenderInfo&, fx::Rect& rect) const { rect.top -= 7; }
};
struct PlainPrepareModule : fx::Plugin {
    static inline int calls = 0;
    bool isActive() const { return false; }
    void prepare() { calls += 1; }
    void render(fx::Plugin::RenderInfo&) {}
};
// The toolkit cores take the request and the rectangle by pointer, as the slots pass them.
struct PointerModule : fx::Plugin {
    static inline int prepared = 0, rendered = 0;
    bool isActive() const { return true; }
    void prepare(const fx::Plugin::RenderInfo* request) { prepared += request != nullptr; }
    void render(fx::Plugin::RenderInfo* request) { rendered += request != nullptr; }
    void expandRect(fx::Plugin::RenderInfo*, fx::Rect* rect) const { rect->left -= 2; }
};
// Members of a slot's name in forms no slot calls: describe refuses them (see describeMisfit.cpp,
// compiled by the tests); the traits it decides by tell them apart here.
struct MisfitModule : fx::Plugin {
    bool isActive() const { return true; }
    void prepare(int) {}
    void render(fx::Plugin::RenderInfo&) {}
    void parameterChanged(int) {}
    void expandRect(fx::Rect&) {}
};
struct OverloadedMisfit : fx::Plugin {
    void prepare(int) {}
    void prepare(const char*) {}
};
struct FinalMisfit final : fx::Plugin {
    void prepare(int) {}
};
using fx::module::Members;
static_assert(Members<PointerModule>::prepareFits && Members<PointerModule>::prepareByPointer);
static_assert(Members<PointerModule>::renderFits && Members<PointerModule>::expandRectFits);
static_assert(Members<MisfitModule>::namesPrepare && !Members<MisfitModule>::prepareFits);
static_assert(!Members<MisfitModule>::parameterChangedFits);
static_assert(!Members<MisfitModule>::expandRectFits && Members<MisfitModule>::renderFits);
static_assert(Members<OverloadedMisfit>::namesPrepare && !Members<OverloadedMisfit>::prepareFits);
static_assert(!Members<OverloadedMisfit>::renderFits);
static_assert(Members<FinalMisfit>::namesPrepare && !Members<FinalMisfit>::prepareFits);
static_assert(!Members<FinalMisfit>::namesExpandRect && Members<FinalMisfit>::expandRectFits);
struct BareModule : fx::Plugin {
    bool isActive() const { return true; }
    void render(fx::Plugin::RenderInfo&) {}
};
const char* testName() {
    return "Vexo Test";
}
struct NoTiles : fx::Plugin::RenderInfo {
    bool isCanceled() override { return false; }
    bool progress(int, int) override { return true; }
    fx::PixelBuffer* sourceTile(const fx::Point&, fx::Rect&) override { return nullptr; }
};

TEST(Registry, DescribeForwardsTheCallsAModuleHasAndDefaultsTheRest) {
    constexpr fx::PluginDescriptor full = fx::module::describe<FullModule>(testName, testName);
    constexpr fx::PluginDescriptor plain =
        fx::module::describe<PlainPrepareModule>(testName, testName);
    constexpr fx::PluginDescriptor bare = fx::module::describe<BareModule>(testName, testName);
    FullModule f;
    PlainPrepareModule p;
    NoTiles request;
    full.prepare(&f, &request);
    plain.prepare(&p, &request);
    EXPECT_EQ(FullModule::calls, 1);
    EXPECT_EQ(PlainPrepareModule::calls, 1);
    EXPECT_EQ(full.parameterChanged(&f, 3), 103);
    fx::Rect rect{10, 0, 20, 5};
    full.expandRect(&f, &request, &rect);
    EXPECT_EQ(rect.top, 3);
    EXPECT_TRUE(full.isActive(&f));
    EXPECT_FALSE(plain.isActive(&p));

    constexpr fx::PluginDescriptor pointer =
        fx::module::describe<PointerModule>(testName, testName);
    PointerModule m;
    pointer.prepare(&m, &request);
    pointer.render(&m, &request);
    EXPECT_EQ(PointerModule::prepared, 1);
    EXPECT_EQ(PointerModule::rendered, 1);
    pointer.expandRect(&m, &request, &rect);
    EXPECT_EQ(rect.left, -2);
    EXPECT_EQ(pointer.parameterChanged, &fx::module::noParameterChanged);

    EXPECT_EQ(plain.parameterChanged, &fx::module::noParameterChanged);
    EXPECT_EQ(plain.expandRect, &fx::module::noMargin);
    EXPECT_EQ(bare.prepare, &fx::module::noPrepare);
    EXPECT_EQ(bare.description, &fx::module::noDescription);
    EXPECT_EQ(bare.name, &testName);
}

// The shipped modules' own calls are wired: margins, parameter reactions and preparation.
TEST(Registry, ShippedModulesKeepTheirOwnSlots) {
    EXPECT_NE(blurDescriptor.expandRect, &fx::module::noMargin);
    EXPECT_NE(blurDescriptor.parameterChanged, &fx::module::noParameterChanged);
    EXPECT_NE(chromaticAberrationDescriptor.prepare, &fx::module::noPrepare);
    EXPECT_NE(colorCorrectDescriptor.prepare, &fx::module::noPrepare);
    EXPECT_NE(crossProcessingDescriptor.prepare, &fx::module::noPrepare);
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
