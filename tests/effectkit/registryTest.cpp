/*
 * Checks the effect registry from three sides: the compiled-in list of 85 module ids, the
 * process-wide PluginRegistry that registerEffectModules fills with whichever modules are built,
 * and the descriptor tables that fx::module::describe builds from a module class. kModules is the
 * reference. expectedIndex maps a registered id back to its row, so a partial build passes as long
 * as the registered ids keep the list's order. Small module classes probe which member forms
 * describe forwards and which fall back to the noX defaults. A parameterised suite then runs
 * create, clone and destroy through every registered table under a counting host allocator.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effectkit/gelEngine.h"
#include "effectkit/module.h"
#include "effectkit/reflector.h"
#include "effects/modules.h"
#include "effects/registrations.h"
#include "tests/support/memoryHandlers.h"

using fx::PluginRegistry;

namespace {

// Every effect module in registration order with the identity texts its descriptor answers.
// Besides these, every module answers vendor "Carrowin", product "Vorlix v7 PS", brand "Vexo"
// and version 1, 0, 0. A module is checked once it is registered.
struct Identity {
    // Registry id, compared by text in expectedIndex; name, category and description are what the
    // descriptor's slots of those names must return.
    const char* id;
    const char* name;
    const char* category;
    // An empty description means the slot must return an empty string, since EXPECT_STREQ treats
    // null and "" as different.
    const char* description;
};
// Row order is the registration order, so a row's index is the position the registry must hold it
// at when every module is built; the list is mostly alphabetical, with the exceptions spot-checked
// in AllModulesRegisteredMakeTheWholeTable.
const Identity kModules[] = {
    {"BlackMist", "Vexo Black Mist", "Carrowin Vexo v1 Diffusion", ""},
    {"BleachBypass", "Vexo Bleach Bypass", "Carrowin Vexo v1 Film Lab",
     "Tint a gradiated portion of the image."},
    {"BlackAndWhite", "Vexo Black and White", "Carrowin Vexo v1 Color Correct",
     "Creates the effect of a Night Vision lens."},
    {"CenterSpot", "Vexo Center Spot", "Carrowin Vexo v1 Blurs", "Selectively adjust blur."},
    {"ChromaticAberration", "Vexo Chromatic Aberration", "Carrowin Vexo v1 Lens", ""},
    {"ColorCompensating", "Vexo Color Compensating", "Carrowin Vexo v1 Grads / Tints",
     "Color Compensating Gels"},
    {"ColorConversion", "Vexo Color Conversion", "Carrowin Vexo v1 Grads / Tints",
     "Color Conversion Gels"},
    {"ColorCorrect", "Vexo Color Correct", "Carrowin Vexo v1 Color Correct", "Color correction"},
    {"ColorGrad", "Vexo Color Grad", "Carrowin Vexo v1 Grads / Tints", "ColorGrad."},
    {"ColorInfrared", "Vexo Color Infrared", "Carrowin Vexo v1 Effects",
     "Simulates the effect of infra-red photography."},
    {"ColorSpot", "Vexo Color Spot", "Carrowin Vexo v1 Grads / Tints", "ColorSpot."},
    {"ColorTemp", "Vexo Kelvin", "Carrowin Vexo v1 Color Correct", "ColorTemp."},
    {"CombinedGrad", "Vexo Combined Grad", "Carrowin Vexo v1",
     "Tint a gradiated portion of the image."},
    {"CoolMist", "Vexo Cool Mist", "Carrowin Vexo v1 Diffusion", ""},
    {"CrossProcessing", "Vexo Cross Processing", "Carrowin Vexo v1 Film Lab",
     "Tint a gradiated portion of the image."},
    {"DayForNight", "Vexo DayForNight", "Carrowin Vexo v1 Effects", ""},
    {"Defog", "Vexo Defog", "Carrowin Vexo v1 Diffusion",
     "Creates the effect of a Night Vision lens."},
    {"Defringe", "Vexo Defringe", "Carrowin Vexo v1 Lens",
     "Simulates the effect of infra-red photography."},
    {"DepthOfField", "Vexo Depth of Field", "Carrowin Vexo v1 Blurs", "Blur images."},
    {"Diffusion", "Vexo Diffusion", "Carrowin Vexo v1 Diffusion",
     "Creates atmosphere by reducing contrast and sharpness and creating a glow around the "
     "highlights."},
    {"DoubleFog", "Vexo Double Fog", "Carrowin Vexo v1 Diffusion",
     "Creates atmosphere by reducing contrast and sharpness and creating a glow around the "
     "highlights."},
    {"DualGrad", "Vexo Dual Grad", "Carrowin Vexo v1 Grads / Tints",
     "Tint a gradiated portion of the image."},
    {"DualTint", "Vexo Dual Tint", "Carrowin Vexo v1", "Tint a gradiated portion of the image."},
    {"EdgeGlow", "Vexo Edge Glow", "Carrowin Vexo v1 Light",
     "Creates atmosphere by reducing contrast and sharpness and creating a glow around the "
     "highlights."},
    {"Enhancing", "Vexo Enhancing", "Carrowin Vexo v1 Color Correct", "Selectively adjust color."},
    {"FastBlur", "Vexo Blur", "Carrowin Vexo v1 Blurs", "Blur images."},
    {"FauxFilm", "Vexo Faux Film", "Carrowin Vexo v1 Film Lab",
     "Gives video the look of motion picture film."},
    {"Flashing", "Vexo Flashing", "Carrowin Vexo v1 Film Lab", "Shadows and Highlights."},
    {"Fluorescent", "Vexo Fluorescent", "Carrowin Vexo v1 Color Correct",
     "Removes greenish tone caused by photographing under fluorescent lights."},
    {"Fog", "Vexo Fog", "Carrowin Vexo v1 Diffusion",
     "Creates a soft, misty atmosphere over the whole picture."},
    {"FStop", "Vexo F-Stop", "Carrowin Vexo v1 Color Correct", "F-Stop adjustments."},
    {"GamCineFilters", "Vexo GamColor CineFilters", "Carrowin Vexo v1 Gels",
     "GamColor CineFilters"},
    {"GamColor", "Vexo GamColor", "Carrowin Vexo v1 Gels", "Gam Color"},
    {"GamNakedCosmetics", "Vexo GamColor Naked Cosmetics", "Carrowin Vexo v1 Gels",
     "GamColor Naked Cosmetics"},
    {"Glow", "Vexo Glow", "Carrowin Vexo v1 Light",
     "Creates atmosphere by reducing contrast and sharpness and creating a glow around the "
     "highlights."},
    {"GoldReflector", "Vexo Gold Reflector", "Carrowin Vexo v1 Light", ""},
    {"Grain", "Vexo Grain", "Carrowin Vexo v1 Film Lab", "Add film grain"},
    {"Halo", "Vexo Halo", "Carrowin Vexo v1 Effects", ""},
    {"InfraRed", "Vexo Infrared", "Carrowin Vexo v1 Effects",
     "Simulates the effect of infra-red photography."},
    {"LGels", "Vexo Gels", "Carrowin Vexo v1 Gels", "Gels"},
    {"LensDistortion", "Vexo Lens Distortion", "Carrowin Vexo v1 Lens", ""},
    {"Light", "Vexo Light", "Carrowin Vexo v1 Light", "Add light and shadow into a scene."},
    {"LightBalancing", "Vexo Light Balancing", "Carrowin Vexo v1 Grads / Tints",
     "Light Balancing Gels"},
    {"LowContrast", "Vexo Low Contrast", "Carrowin Vexo v1 Color Correct",
     "Creates atmosphere by reducing contrast and sharpness and creating a glow around the "
     "highlights."},
    {"Mist", "Vexo Mist", "Carrowin Vexo v1 Diffusion",
     "Creates atmosphere by reducing contrast and sharpness and creating a glow around the "
     "highlights."},
    {"MonoTint", "Vexo Mono Tint", "Carrowin Vexo v1 Grads / Tints",
     "Creates the effect of a Night Vision lens."},
    {"NDGrad", "Vexo ND Grad", "Carrowin Vexo v1 Grads / Tints",
     "F-Stop or Printer Point adjustments."},
    {"NightVision", "Vexo Night Vision", "Carrowin Vexo v1 Effects",
     "Creates the effect of a Night Vision lens."},
    {"OldPhoto", "Vexo Old Photo", "Carrowin Vexo v1 Grads / Tints", ""},
    {"Overexpose", "Vexo Overexpose", "Carrowin Vexo v1 Film Lab",
     "Simulates the overexposure that occurs when a film camera starts or stops."},
    {"Nimbra", "Vexo Nimbra", "Carrowin Vexo v1 Color Correct", "Color correction"},
    {"Pencil", "Vexo Pencil", "Carrowin Vexo v1 Effects", ""},
    {"PhotoFilters", "Vexo Photographic Filters", "Carrowin Vexo v1 Grads / Tints",
     "Photo Filter Gels"},
    {"Polarizer", "Vexo Polarizer", "Carrowin Vexo v1 Lens", "Selectively adjust color."},
    {"PrinterPoints", "Vexo Printer Points", "Carrowin Vexo v1 Color Correct", ""},
    {"RackFocus", "Vexo Rack Focus", "Carrowin Vexo v1 Blurs", "Film defocus"},
    {"RadialExposure", "Vexo Radial Exposure", "Carrowin Vexo v1 Lens", "Selectively adjust blur."},
    {"Relight", "Vexo ReLight", "Carrowin Vexo v1 Light", "Add light and shadow into a scene."},
    {"RoscoCalcolor", "Vexo Rosco Calcolor", "Carrowin Vexo v1 Gels", "Rosco Calcolor"},
    {"RoscoCinegel", "Vexo Rosco Cinegel", "Carrowin Vexo v1 Gels", "Rosco Cinegel"},
    {"RoscoCinelux", "Vexo Rosco Cinelux", "Carrowin Vexo v1 Gels", "Rosco Cinelux"},
    {"RoscoVelaquin", "Vexo Rosco Velaquin Selection", "Carrowin Vexo v1 Gels", "Rosco Velaquin"},
    {"SelectiveColor", "Vexo Selective Color Correct", "Carrowin Vexo v1 Color Correct",
     "Selectively adjust color."},
    {"SelectiveSaturation", "Vexo Selective Saturation", "Carrowin Vexo v1 Color Correct",
     "SelectiveSaturation."},
    {"UltraContrast", "Vexo Ultra Contrast", "Carrowin Vexo v1 Color Correct",
     "Shadows and Highlights."},
    {"SilverReflector", "Vexo Silver Reflector", "Carrowin Vexo v1 Light", ""},
    {"SkinSmoother", "Vexo Skin Smoother", "Carrowin Vexo v1 Diffusion",
     "Selectively adjust blur."},
    {"SplitField", "Vexo Split Field", "Carrowin Vexo v1 Blurs", "Blur images."},
    {"SplitTone", "Vexo Split Tone", "Carrowin Vexo v1 Grads / Tints",
     "Tints the image with a selected color."},
    {"Star", "Vexo Star", "Carrowin Vexo v1 Light",
     "Creates atmosphere by reducing contrast and sharpness and creating a glow around the "
     "highlights."},
    {"Streaks", "Vexo Streaks", "Carrowin Vexo v1 Effects",
     "Creates atmosphere by reducing contrast and sharpness and creating a glow around the "
     "highlights."},
    {"StripGrad", "Vexo Strip Grad", "Carrowin Vexo v1 Grads / Tints", "StripGrad."},
    {"Telecine", "Vexo Telecine", "Carrowin Vexo v1 Color Correct", "Color correction"},
    {"Temperature", "Vexo Temperature", "Carrowin Vexo v1 Color Correct",
     "Color temperature adjustment"},
    {"ThreeStrip", "Vexo Three Strip", "Carrowin Vexo v1 Film Lab", ""},
    {"Tint", "Vexo Tint", "Carrowin Vexo v1 Grads / Tints",
     "Tints the image with a selected color."},
    {"SunsetTwilight", "Vexo Sunset/Twilight", "Carrowin Vexo v1 Grads / Tints",
     "Tint a gradiated portion of the image."},
    {"SoftEFX", "Vexo Soft Effects", "Carrowin Vexo v1 Diffusion", "Blur images."},
    {"TwoStrip", "Vexo Two Strip", "Carrowin Vexo v1 Film Lab", ""},
    {"VariStar", "Vexo Vari-Star", "Carrowin Vexo v1 Light", "Stars"},
    {"Vignette", "Vexo Vignette", "Carrowin Vexo v1 Lens", ""},
    {"WarmBlackMist", "Vexo Warm Black Mist", "Carrowin Vexo v1 Diffusion", ""},
    {"WarmMist", "Vexo Warm Mist", "Carrowin Vexo v1 Diffusion", ""},
    {"WarmSoftEFX", "Vexo Warm Soft Effects", "Carrowin Vexo v1 Diffusion", "Blur images."},
    {"XRay", "Vexo X-Ray", "Carrowin Vexo v1 Effects", ""},
};
// Pins the row count so adding or dropping a row fails at compile time rather than silently
// shifting every expected index.
static_assert(std::size(kModules) == 85);

// Linear search by text; returns the row index, or -1 for an id that is not in the list, which
// callers turn into an assertion failure.
int expectedIndex(const char* id) {
    for (size_t i = 0; i < std::size(kModules); ++i)
        if (std::string(kModules[i].id) == id) return int(i);
    return -1;
}

// The registration list names all 85 ids in the fixed order, built or not.
TEST(Registry, TheRegistrationListHoldsAllModulesInTheFixedOrder) {
    // effectModuleCount and effectModuleId describe the compiled-in list, whatever number of
    // modules actually registered.
    ASSERT_EQ(fx::effectModuleCount(), int(std::size(kModules)));
    for (int i = 0; i < fx::effectModuleCount(); ++i)
        EXPECT_STREQ(fx::effectModuleId(i), kModules[i].id) << "entry " << i;
    // Indexes outside 0..84 give null rather than reading past the list.
    EXPECT_EQ(fx::effectModuleId(-1), nullptr);
    EXPECT_EQ(fx::effectModuleId(85), nullptr);
}

TEST(Registry, ModulesRegisterInTheFixedOrderAndOnlyOnce) {
    // Registration runs twice; the second call must add nothing.
    fx::registerEffectModules();
    fx::registerEffectModules();
    PluginRegistry& r = PluginRegistry::instance();
    ASSERT_GE(r.count(), 1);
    // previous starts at -1 so the first registered id may be any row. Each later id must map to a
    // strictly larger row, which catches a repeat (same row) and a swap (smaller row). Gaps are
    // allowed because unbuilt modules are absent.
    int previous = -1;
    for (int i = 0; i < r.count(); ++i) {
        const int expected = expectedIndex(r.id(i));
        ASSERT_GE(expected, 0) << r.id(i) << " is not an effect module";
        ASSERT_GT(expected, previous) << r.id(i) << " is out of order or registered twice";
        previous = expected;
    }
    // Lookup by id must return the very descriptor object the module exports; this also requires
    // ChromaticAberration to be built.
    EXPECT_EQ(r.descriptor(r.indexOf("ChromaticAberration")), &chromaticAberrationDescriptor);
}

// Every registered module answers the identity texts of its entry.
TEST(Registry, RegisteredModulesAnswerTheirIdentity) {
    fx::registerEffectModules();
    PluginRegistry& r = PluginRegistry::instance();
    for (int i = 0; i < r.count(); ++i) {
        const int expected = expectedIndex(r.id(i));
        ASSERT_GE(expected, 0) << r.id(i);
        const Identity& want = kModules[expected];
        // descriptor(i) is dereferenced without a null check, so every registered index must have
        // a table.
        const fx::PluginDescriptor& table = *r.descriptor(i);
        SCOPED_TRACE(want.id);
        EXPECT_STREQ(table.name(), want.name);
        EXPECT_STREQ(table.vendor(), "Carrowin");
        EXPECT_STREQ(table.category(), want.category);
        EXPECT_STREQ(table.product(), "Vorlix v7 PS");
        EXPECT_STREQ(table.description(), want.description);
        EXPECT_STREQ(table.brand(), "Vexo");
        // minor and patch start at 9 so a version call that leaves them untouched fails instead of
        // passing on 0; the first argument is null and must be tolerated.
        int major = 0, minor = 9, patch = 9;
        table.version(nullptr, &major, &minor, &patch);
        EXPECT_EQ(major, 1);
        EXPECT_EQ(minor, 0);
        EXPECT_EQ(patch, 0);
        // The texts are constants: asked again, the same text.
        EXPECT_EQ(table.name(), table.name());
    }
}

// Once every module exists the registry is the whole table, with its fixed end and the three
// places where the order is not alphabetical.
TEST(Registry, AllModulesRegisteredMakeTheWholeTable) {
    fx::registerEffectModules();
    PluginRegistry& r = PluginRegistry::instance();
    // With only some modules built the positional checks below cannot hold, so the test skips
    // rather than fails.
    if (r.count() < int(std::size(kModules)))
        GTEST_SKIP() << r.count() << " of " << std::size(kModules) << " modules are built";
    ASSERT_EQ(r.count(), 85);
    // Position-by-position comparison against kModules; the spot checks after it name the two ends
    // and the entries that break alphabetical order.
    for (int i = 0; i < r.count(); ++i) EXPECT_STREQ(r.id(i), kModules[i].id) << "entry " << i;
    EXPECT_STREQ(r.id(0), "BlackMist");
    EXPECT_STREQ(r.id(84), "XRay");
    // Nimbra sits at 50 right after Overexpose, UltraContrast at 64 ahead of SilverReflector, and
    // SunsetTwilight and SoftEFX at 76 and 77 after Tint, so sorting the list alphabetically would
    // break these checks.
    EXPECT_STREQ(r.id(50), "Nimbra");
    EXPECT_STREQ(r.id(64), "UltraContrast");
    EXPECT_STREQ(r.id(76), "SunsetTwilight");
    EXPECT_STREQ(r.id(77), "SoftEFX");
}

TEST(Registry, RefusesDuplicatesNullsAndTheHundredFirstEntry) {
    // A private registry, not the shared instance, so the limits can be probed without disturbing
    // the registered modules.
    PluginRegistry r;
    const char* id = "First";
    // On success registerPlugin hands back the id pointer it was given; a refusal returns null and
    // leaves the count unchanged.
    EXPECT_EQ(r.registerPlugin(id, &chromaticAberrationDescriptor), id);
    // A second "First" is refused as a duplicate, as are a null id and a null descriptor, so the
    // count is still 1 afterwards.
    EXPECT_EQ(r.registerPlugin("First", &chromaticAberrationDescriptor), nullptr);
    EXPECT_EQ(r.registerPlugin(nullptr, &chromaticAberrationDescriptor), nullptr);
    EXPECT_EQ(r.registerPlugin("NoTable", nullptr), nullptr);
    EXPECT_EQ(r.count(), 1);

    // All 100 strings are pushed before any c_str() is taken, since a later reallocation could
    // move the characters of short strings and invalidate pointers already passed in.
    std::vector<std::string> ids;
    for (int i = 1; i < 101; ++i) ids.push_back("Module" + std::to_string(i));
    // Module1 to Module99 join "First", filling indexes 1 to 99 for a total of 100.
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(r.registerPlugin(ids[i].c_str(), &chromaticAberrationDescriptor), ids[i].c_str());
    EXPECT_EQ(r.count(), 100);
    // Module100 would be the 101st entry and is refused, so the capacity is 100.
    EXPECT_EQ(r.registerPlugin(ids[99].c_str(), &chromaticAberrationDescriptor), nullptr);
    EXPECT_EQ(r.count(), 100);
    // Index 99 holds Module99 (ids[98]), because index 0 is taken by "First".
    EXPECT_STREQ(r.id(99), "Module99");
}

// A module class's optional calls reach its descriptor; the ones it lacks take the defaults.
struct FullModule : fx::Plugin {
    // Counts prepare calls, showing whether the descriptor's slot reached the module's own member.
    static inline int calls = 0;
    bool isActive() const { return true; }
    void prepare(const fx::Plugin::RenderInfo&) { calls += 1; }
    void render(fx::Plugin::RenderInfo&) {}
    // Returns index + 100 so the test can tell the module's answer (3 gives 103) from a default.
    int parameterChanged(int index) { return index + 100; }
    // Subtracts 7 from top: the test's rect with top 10 comes back with top 3.
    void expandRect(fx::Plugin::RenderInfo&, fx::Rect& rect) const { rect.top -= 7; }
};
struct PlainPrepareModule : fx::Plugin {
    // Its prepare takes no argument and isActive answers false; the test shows both are forwarded
    // rather than replaced by defaults.
    static inline int calls = 0;
    bool isActive() const { return false; }
    void prepare() { calls += 1; }
    void render(fx::Plugin::RenderInfo&) {}
};
// The toolkit cores take the request and the rectangle by pointer, as the slots pass them.
struct PointerModule : fx::Plugin {
    static inline int prepared = 0, rendered = 0;
    bool isActive() const { return true; }
    // Counters rise only for a non-null request, proving the slot passes the request pointer
    // through.
    void prepare(const fx::Plugin::RenderInfo* request) { prepared += request != nullptr; }
    void render(fx::Plugin::RenderInfo* request) { rendered += request != nullptr; }
    // Moves left by 2: the same rect used for FullModule goes from left 0 to -2.
    void expandRect(fx::Plugin::RenderInfo*, fx::Rect* rect) const { rect->left -= 2; }
};
// Members of a slot's name in forms no slot calls: describe refuses them (see describeMisfit.cpp,
// compiled by the tests); the traits it decides by tell them apart here.
struct MisfitModule : fx::Plugin {
    bool isActive() const { return true; }
    // prepare taking an int, a void parameterChanged, and an expandRect that lacks the request
    // parameter and const each carry a slot's name but no form a slot can call.
    void prepare(int) {}
    void render(fx::Plugin::RenderInfo&) {}
    void parameterChanged(int) {}
    void expandRect(fx::Rect&) {}
};
struct OverloadedMisfit : fx::Plugin {
    // Two overloads of prepare: the name is present but neither form fits, and with no render
    // member renderFits is false.
    void prepare(int) {}
    void prepare(const char*) {}
};
struct FinalMisfit final : fx::Plugin {
    // A final class with an unfitting prepare; it has no expandRect, which the check below still
    // counts as fitting.
    void prepare(int) {}
};
using fx::module::Members;
// namesX says a member of that name exists, xFits says it has a form a slot can call, and the
// ByPointer and ByReference traits tell which accepted form it has.
static_assert(Members<PointerModule>::prepareFits && Members<PointerModule>::prepareByPointer);
static_assert(Members<PointerModule>::renderFits && Members<PointerModule>::expandRectFits);
static_assert(Members<MisfitModule>::namesPrepare && !Members<MisfitModule>::prepareFits);
static_assert(!Members<MisfitModule>::parameterChangedFits);
static_assert(!Members<MisfitModule>::expandRectFits && Members<MisfitModule>::renderFits);
static_assert(Members<OverloadedMisfit>::namesPrepare && !Members<OverloadedMisfit>::prepareFits);
static_assert(!Members<OverloadedMisfit>::renderFits);
static_assert(Members<FinalMisfit>::namesPrepare && !Members<FinalMisfit>::prepareFits);
// The toolkit cores that modules are made of fit as they stand.
static_assert(Members<GelEngine>::prepareByPointer && Members<GelEngine>::renderByPointer);
// GelEngine takes the request by pointer and Reflector by reference, so real cores cover both
// accepted forms.
static_assert(Members<GelEngine>::parameterChanged && Members<GelEngine>::expandRectFits);
static_assert(Members<Reflector>::prepareByReference && Members<Reflector>::renderByReference);
// Having no expandRect at all counts as fitting, because the descriptor then uses noMargin, as the
// test of plain shows.
static_assert(!Members<FinalMisfit>::namesExpandRect && Members<FinalMisfit>::expandRectFits);
// Has only isActive and render, so its descriptor shows the defaults for prepare and description.
struct BareModule : fx::Plugin {
    bool isActive() const { return true; }
    void render(fx::Plugin::RenderInfo&) {}
};
// Passed as both text functions to describe; bare.name comparing equal to &testName shows the
// function pointer is stored as given.
const char* testName() {
    return "Vexo Test";
}
// A request with no host: never canceled, progress always continues and no source tiles are
// served, enough to call slots directly.
struct NoTiles : fx::Plugin::RenderInfo {
    bool isCanceled() override { return false; }
    bool progress(int, int) override { return true; }
    fx::PixelBuffer* sourceTile(const fx::Point&, fx::Rect&) override { return nullptr; }
};

TEST(Registry, DescribeForwardsTheCallsAModuleHasAndDefaultsTheRest) {
    // constexpr proves describe builds the table at compile time.
    constexpr fx::PluginDescriptor full = fx::module::describe<FullModule>(testName, testName);
    constexpr fx::PluginDescriptor plain =
        fx::module::describe<PlainPrepareModule>(testName, testName);
    constexpr fx::PluginDescriptor bare = fx::module::describe<BareModule>(testName, testName);
    FullModule f;
    PlainPrepareModule p;
    NoTiles request;
    // Slots take the instance and the request as pointers; prepare reaches the module whether it
    // wants the request by reference or takes no argument.
    full.prepare(&f, &request);
    plain.prepare(&p, &request);
    EXPECT_EQ(FullModule::calls, 1);
    EXPECT_EQ(PlainPrepareModule::calls, 1);
    EXPECT_EQ(full.parameterChanged(&f, 3), 103);
    // The first two fields are top and left: FullModule's expandRect turns top 10 into 3, and
    // PointerModule's later turns left 0 into -2.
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
    // PointerModule has no parameterChanged, so the default function itself is installed, compared
    // here by address.
    EXPECT_EQ(pointer.parameterChanged, &fx::module::noParameterChanged);

    EXPECT_EQ(plain.parameterChanged, &fx::module::noParameterChanged);
    EXPECT_EQ(plain.expandRect, &fx::module::noMargin);
    EXPECT_EQ(bare.prepare, &fx::module::noPrepare);
    // bare's description slot is the default, so neither of describe's two arguments becomes the
    // description.
    EXPECT_EQ(bare.description, &fx::module::noDescription);
    EXPECT_EQ(bare.name, &testName);
}

// The shipped modules' own calls are wired: margins, parameter reactions and preparation.
TEST(Registry, ShippedModulesKeepTheirOwnSlots) {
    // Compared with the defaults' addresses: each of these shipped modules must supply its own
    // function for the slot.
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
    // Registers once for the suite; each test then reads the table at its parameter's registry
    // index.
    static void SetUpTestSuite() { fx::registerEffectModules(); }
    const fx::PluginDescriptor& table() const {
        return *PluginRegistry::instance().descriptor(GetParam());
    }
};

TEST_P(ModuleLifecycle, CreateCloneDestroyLeaveNothingBehind) {
    // The counting handler outlives the scope so its tallies can be read after it is uninstalled.
    vtest::CountingMemoryHandler memory;
    {
        vtest::ScopedMemoryHandler scope(&memory);
        fx::Plugin* a = table().create();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->descriptor, &table());
        // A flag is set first so the clone check below covers a non-default bit.
        a->addFlags(fx::PluginHosted);
        fx::Plugin* b = table().clone(a);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->descriptor, &table());
        // A clone keeps the source's flags; Bleach Bypass marks its clones with 0x100 too.
        const bool marksClones =
            std::string(PluginRegistry::instance().id(GetParam())) == "BleachBypass";
        // For every other module the clone's flags equal the source's exactly.
        EXPECT_EQ(b->flags, a->flags | (marksClones ? 0x100u : 0u));
        EXPECT_EQ(b->paramCount, a->paramCount);
        // Same parameter count but a distinct params pointer, so editing the clone cannot change
        // the source's parameters.
        EXPECT_NE(b->params, a->params);
        table().destroy(b);
        table().destroy(a);
        // Destroying null must do nothing and record no free.
        table().destroy(nullptr);
    }
    // Exactly one allocation per instance, create's and clone's, both returned, with no free of an
    // unknown block.
    EXPECT_EQ(memory.allocations(), 2);
    EXPECT_EQ(memory.liveBlocks(), 0u);
    EXPECT_EQ(memory.badFrees(), 0);
}

TEST_P(ModuleLifecycle, RefusedOrMissingAllocatorGivesNullInstances) {
    // Outside any ScopedMemoryHandler no handler is installed, so host allocation and create both
    // return null.
    EXPECT_EQ(fx::memoryHandler(), nullptr);
    EXPECT_EQ(fx::hostAlloc(64), nullptr);
    EXPECT_EQ(table().create(), nullptr);

    vtest::CountingMemoryHandler memory;
    vtest::ScopedMemoryHandler scope(&memory);
    fx::Plugin* a = table().create();
    ASSERT_NE(a, nullptr);
    // From here the handler refuses: the next create and the clone both fail, giving two refusals,
    // while the instance made earlier stays valid and is freed normally.
    memory.refuseFrom(0);
    EXPECT_EQ(table().create(), nullptr);
    EXPECT_EQ(table().clone(a), nullptr);
    EXPECT_EQ(memory.refusals(), 2);
    table().destroy(a);
    EXPECT_EQ(memory.liveBlocks(), 0u);
}

// Names each case by its registered id; repeating registration adds nothing, as
// ModulesRegisterInTheFixedOrderAndOnlyOnce checks.
std::string moduleName(const testing::TestParamInfo<int>& info) {
    fx::registerEffectModules();
    return PluginRegistry::instance().id(info.param);
}

// The comma expression registers the modules during static initialisation, so count() already
// covers every built module when the range is fixed.
INSTANTIATE_TEST_SUITE_P(Registered, ModuleLifecycle,
                         testing::Range(0, (fx::registerEffectModules(),
                                            PluginRegistry::instance().count())),
                         moduleName);

}  // namespace
