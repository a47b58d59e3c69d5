/*
 * Checks Faux Film through its descriptor: its records and defaults, clones that get fixed grain
 * defaults, grain at default settings, the Selection view, the warm/cool shift, and chained blurs
 * rendered in bands. The quiet helper turns off glow and all three grain amounts; the tests use
 * those settings as neutral.
 */
#include <gtest/gtest.h>

#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/memoryHandlers.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

const char* const kAmounts[3] = {"grainRAmount", "grainGAmount", "grainBAmount"};

// Glow brightness 0 with every grain amount at 0 is the setting under which the output must equal
// the input.
void quiet(const EffectInstance& e) {
    e.set("glowBrightness", 0);
    for (const char* key : kAmounts) e.set(key, 0);
}

TEST(FauxFilm, RecordsAsDefined) {
    EffectInstance e(fauxFilmDescriptor);
    EXPECT_EQ(e->paramCount, 43);
    EXPECT_EQ(e.record("grainRAmount").v.range.defaultValue, 25);
    EXPECT_EQ(e.record("grainBSize").v.range.defaultValue, 1);
    EXPECT_EQ(e.record("grainPos").v.range.defaultValue, 50);
    EXPECT_EQ(e.record("grainMin").v.range.defaultValue, 20);
    EXPECT_EQ(e.record("warmCool").v.range.minimum, -50);
    EXPECT_STREQ(e.record("mist").label, "Mist");
    EXPECT_STREQ(fauxFilmDescriptor.description(), "Gives video the look of motion picture film.");
}

// A clone's grain group has the module's fixed defaults, never the settings the source last
// rendered with (a thumbnail's preset, say).
TEST(FauxFilm, ClonesDefineTheGrainFromFixedDefaults) {
    EffectInstance e(fauxFilmDescriptor);
    e.set("grainPos", 10);
    e.set("grainRange", 30);
    e.set("grainMin", 70);
    e.set("grainRSize", 4);
    auto scene = vtest::makeScene(20, 20, 1);
    vtest::renderWhole(e.get(), *scene);
    fx::Plugin* copy = fauxFilmDescriptor.clone(e.get());
    ASSERT_TRUE(copy);
    // Each range record of the copy must hold its default as its value. So grainPos 10, grainMin
    // 70 and the others set on the source before its render must not reach the clone.
    for (int i = 0; i < copy->paramCount; ++i) {
        const fx::ParamRecord& r = *copy->param(i);
        const fx::ParamRecord& fresh = e.record(r.key ? r.key : "background");
        if (r.type != fx::ParamRange) continue;
        EXPECT_EQ(r.v.range.defaultValue, fresh.v.range.defaultValue) << r.key;
        EXPECT_EQ(r.v.range.value, r.v.range.defaultValue) << r.key;
    }
    // Looks grainPos up by index as well as by key, so the clone's record order is checked too.
    EXPECT_EQ(copy->param(12 + 10)->v.range.defaultValue, 50);  // grainPos
    fauxFilmDescriptor.destroy(copy);
}

TEST(FauxFilm, AddsGrainAtOnceAndQuietSettingsGiveTheInputBack) {
    auto scene = vtest::makeScene(40, 30, 2, 3);
    EffectInstance e(fauxFilmDescriptor);
    e.set("glowBrightness", 0);
    // Only glow is off here, so the default grain amount of 25 alone must already change the
    // picture.
    EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *scene), *scene), 0);
    quiet(e);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *scene), *scene), 0);
    // The Selection view shows the matte also without glow, keeping the layer mask.
    e.set("view", 1);
    auto view = vtest::renderWhole(e.get(), *scene);
    EXPECT_GT(maxDifference(*view, *scene), 0);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(sample(*view, x, 9, 3), sample(*scene, x, 9, 3));
}

// A temperature of 50 multiplies blue by 1.5 and red by 0.5.
TEST(FauxFilm, WarmCoolShiftsRedAndBlue) {
    EffectInstance e(fauxFilmDescriptor);
    quiet(e);
    e.set("warmCool", 50);
    // Channel 0 is blue and channel 2 is red, so a grey of 100 should become 150 in channel 0 and
    // 50 in channel 2. Green stays at 100.
    auto grey = vtest::makePicture(6, 4, 1, [](int, int, int c) { return c == 3 ? 255 : 100; });
    auto out = vtest::renderWhole(e.get(), *grey);
    EXPECT_NEAR(sample(*out, 2, 2, 0), 150, 1);
    EXPECT_NEAR(sample(*out, 2, 2, 2), 50, 1);
    EXPECT_EQ(sample(*out, 2, 2, 1), 100);
}

// The matte blur, the glow blur and the grain's softness run one after the other: bands of a
// few rows still equal the whole render.
TEST(FauxFilm, ChainedReachesBandLikeTheWhole) {
    EffectInstance e(fauxFilmDescriptor);
    e.set("glowBrightness", 200);
    e.set("glowBlurH", 30);
    e.set("matteBlur", 30);
    e.set("mattePosition", 60);
    for (const char* key : {"grainRSoftness", "grainGSoftness", "grainBSoftness"}) e.set(key, 3);
    for (int depth : {1, 2}) {
        auto scene = vtest::makeScene(48, 90, depth, 12);
        const auto whole = vtest::renderWhole(e.get(), *scene);
        // Bands of 4 rows are shorter than the blurs' reach, so each band must read margin rows
        // from the source to match the whole render.
        const auto banded = vtest::renderBanded(e.get(), *scene, 4);
        EXPECT_EQ(maxDifference(*whole, *banded), 0) << vtest::firstDifference(*whole, *banded);
        // A selection rendered in bands of 9 rows must match the whole render inside that
        // selection.
        const fx::Rect filter{13, 6, 70, 40};
        EXPECT_EQ(maxDifference(*whole, *vtest::renderBanded(e.get(), *scene, 9, filter), filter),
                  0);
    }
}

}  // namespace
