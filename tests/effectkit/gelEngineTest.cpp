/*
 * Tests the gel filter from its lookup tables up to whole renders. Most tests drive a GelProbe
 * instance through the vtest harness: they set records by key, render, and sample pixels, whose
 * channels run blue, green, red, alpha. The preset tests follow the list handler, which writes the
 * colour record only while PluginHosted is set and keeps a custom colour when the handler runs
 * again with the same choice. Other tests call GelEngine's kernels directly (setFilter with apply,
 * setFromGroup, applyColorImage) and blendByMask8. They also compare gradient renders, banded
 * renders, and 8-bit against 16-bit output.
 */
#include <gtest/gtest.h>

#include "effectkit/gelEngine.h"
#include "effectkit/gradientRamp.h"
#include "tests/effectkit/gelProbe.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

namespace {

using vtest::sample;

// Only the terminating row with a null name, so a table built from it has no swatch rows.
const GelSwatch kNoSwatches[] = {{nullptr, 0, 0, 0, 0}};

using vtest::GelProbe;

// Reaches GelProbe members such as presetNames; this is only valid for instances made from
// GelProbe's descriptor.
GelProbe* gel(fx::Plugin* p) {
    return static_cast<GelProbe*>(p);
}

struct GelFixture : ::testing::Test {
    vtest::EffectInstance effect{GelProbe::descriptor()};
    // An 8x8 uniform picture: every colour channel holds value, and alpha is full scale, which is
    // 255 at one byte and 32768 at two.
    fx::PixelBufferPtr grey(int value, int depth = 1) {
        return vtest::makePicture(8, 8, depth, [=](int, int, int c) {
            return c == 3 ? (depth == 1 ? 255 : 32768) : value;
        });
    }
};

// Each table has three rows in argument order (red, green, blue): 256 entries at 8 bits and 32769
// at 16 bits, covering 0..32768 inclusive. Each entry is the truncated product of factor and
// index.
TEST(GelTables, TransmissionProducts) {
    std::vector<uint8_t> t8(3 * 256);
    buildGelLut8(t8.data(), 1.0f, 0.0f, 0.474510f);
    EXPECT_EQ(t8[200], 200);       // red 1: identity
    EXPECT_EQ(t8[256 + 255], 0);   // green 0: zeros
    EXPECT_EQ(t8[512 + 100], 47);  // blue trunc(0.47451 x 100)
    std::vector<uint16_t> t16(3 * 32769);
    buildGelLut16(t16.data(), 1.0f, 0.5f, 0.0f);
    EXPECT_EQ(t16[32768], 32768);
    EXPECT_EQ(t16[32769 + 32768], 16384);
    // In the green row a factor of 0.5 times index 3 gives 1.5, which truncates to 1.
    EXPECT_EQ(t16[32769 + 3], 1);
    EXPECT_EQ(t16[2 * 32769 + 32768], 0);
}

// With highlights at 0 no pixel is protected, so grey 100 times the default colour 254, 203, 121
// over 255 gives 99, 79, 47.
TEST_F(GelFixture, DefaultColourFiltersTheClosedFormPixel) {
    effect.set("highlights", 0);
    auto out = vtest::renderWhole(effect.get(), *grey(100));
    EXPECT_EQ(sample(*out, 3, 3, 0), 47);  // blue: 121 / 255 x 100
    EXPECT_EQ(sample(*out, 3, 3, 1), 79);  // green: 203 / 255
    EXPECT_EQ(sample(*out, 3, 3, 2), 99);  // red: 254 / 255
    EXPECT_EQ(sample(*out, 3, 3, 3), 255);
}

TEST_F(GelFixture, ActivityAndViews) {
    EXPECT_TRUE(effect.isActive());
    // Opacity 0 alone makes the effect inactive, but an enabled gradient with a non-zero grad_nd
    // makes it active again.
    effect.set("opacity", 0);
    EXPECT_FALSE(effect.isActive());
    effect.set("gradEnable", 1);
    effect.set("grad_nd", 30);
    EXPECT_TRUE(effect.isActive());
    effect.set("view", GelEngine::kViewOriginal);
    EXPECT_FALSE(effect.isActive());
    // The grad view always renders: the mask as grey over the picture's alpha (the host's layer
    // mask), whatever the opacity.
    effect.set("gradEnable", 0);
    effect.set("view", GelEngine::kViewGrad);
    EXPECT_TRUE(effect.isActive());
    // A 10-wide, 100-tall picture with colour 50 and alpha 9: the grad view ignores the colour and
    // keeps the alpha.
    auto picture = vtest::makePicture(10, 100, 1, [](int, int, int c) { return c == 3 ? 9 : 50; });
    auto out = vtest::renderWhole(effect.get(), *picture);
    EXPECT_EQ(sample(*out, 5, 0, 0), 255);
    // Row 99 gives 255 x (1 - 99/100) = 2.55, which truncates to 2; row 50 gives 127.5, which
    // truncates to 127.
    EXPECT_EQ(sample(*out, 5, 99, 1), 2);  // the quad spans the picture: row 99 is 99/100 down
    EXPECT_EQ(sample(*out, 5, 50, 2), 127);
    EXPECT_EQ(sample(*out, 5, 50, 3), 9);
}

TEST_F(GelFixture, PresetsWriteTheColourOnlyWhenHosted) {
    fx::ParamRecord& colour = effect.record("color");
    // Without PluginHosted the preset handler still sets the colour record's enabled state but
    // leaves its values alone.
    effect->flags &= ~fx::PluginHosted;  // a prototype that no framework adopted
    effect.set("presets", 2);
    EXPECT_FALSE(colour.isEnabled());
    EXPECT_DOUBLE_EQ(colour.v.color.value[0], 254.0 / 255.0);  // it keeps its defaults
    effect->addFlags(fx::PluginHosted);
    // Once hosted, row 2 ("02 Deep Red") copies its green 0.1 into the record and marks it as
    // changed by the effect.
    effect.set("presets", 2);
    EXPECT_DOUBLE_EQ(colour.v.color.value[1], 0.1);
    EXPECT_TRUE(colour.hasFlag(fx::ParamChangedByEffect));
    // Going back to "Custom" re-enables the record and restores the default colour.
    effect.set("presets", 0);
    EXPECT_TRUE(colour.isEnabled());
    EXPECT_DOUBLE_EQ(colour.v.color.value[1], 203.0 / 255.0);
    // A preset row filters with its own colour, not the record's.
    effect.set("presets", 1);
    // Zeroing the record proves the render uses row 1's own 0.5, 0.75, 1.0: grey 200 becomes red
    // 100, green 150, blue 200.
    colour.v.color.value[0] = colour.v.color.value[1] = colour.v.color.value[2] = 0.0;
    effect.set("highlights", 0);
    auto out = vtest::renderWhole(effect.get(), *grey(200));
    EXPECT_EQ(sample(*out, 0, 0, 2), 100);  // red 0.5
    EXPECT_EQ(sample(*out, 0, 0, 1), 150);
    EXPECT_EQ(sample(*out, 0, 0, 0), 200);
}

// After a preset text is read the framework runs every list's handler once more: a "Custom"
// colour that the text named stays, while a change of the choice still fills the colour.
TEST_F(GelFixture, ACustomColourSurvivesTheHandlerRunningAgain) {
    effect->addFlags(fx::PluginHosted);
    fx::ParamRecord& colour = effect.record("color");
    const double chosen[3] = {0.2, 0.4, 0.6};  // #336699
    std::copy(chosen, chosen + 3, colour.v.color.value);
    // presets is set to the value it already holds, which counts as the handler's second run, so
    // the custom colour is left as it is.
    effect.set("presets", 0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(colour.v.color.value[c], chosen[c]);
    EXPECT_TRUE(colour.isEnabled());
    // A row read with its colour, then the handler again: the row's colour.
    effect.set("presets", 2);
    effect.set("presets", 2);
    EXPECT_DOUBLE_EQ(colour.v.color.value[0], 0.9);
    EXPECT_FALSE(colour.isEnabled());
    // Back to "Custom": the default; and a custom colour read then is kept again.
    effect.set("presets", 0);
    EXPECT_DOUBLE_EQ(colour.v.color.value[2], 121.0 / 255.0);
    std::copy(chosen, chosen + 3, colour.v.color.value);
    effect.set("presets", 0);
    EXPECT_EQ(colour.v.color.value[1], 0.4);
    // An index outside the list acts as "Custom", in the handler and in the render.
    effect.set("presets", 2);
    // Index 3 is one past the last row (the count is 3), so the handler treats it as "Custom": it
    // enables the record and loads the default, because the choice changed.
    effect.set("presets", 3);
    EXPECT_TRUE(colour.isEnabled());
    EXPECT_DOUBLE_EQ(colour.v.color.value[2], 121.0 / 255.0);
    std::copy(chosen, chosen + 3, colour.v.color.value);
    effect.set("highlights", 0);
    // Out-of-range indices, including a negative one, filter with the record's colour: grey 100
    // gives red int(0.2f x 100) = 20 and blue 60.
    for (int wild : {3, 1000, -1}) {
        effect.set("presets", wild);
        auto out = vtest::renderWhole(effect.get(), *grey(100));
        EXPECT_EQ(sample(*out, 0, 0, 2), int(0.2f * 100.0f)) << wild;
        EXPECT_EQ(sample(*out, 0, 0, 0), int(0.6f * 100.0f)) << wild;
    }
}

TEST_F(GelFixture, PresetNamesAndEmptyTable) {
    // Names run "Custom", then the rows in table order, then a null terminator; the list count
    // includes "Custom".
    const char* const* names = gel(effect.get())->presetNames();
    EXPECT_STREQ(names[0], "Custom");
    EXPECT_STREQ(names[2], "02 Deep Red");
    EXPECT_EQ(names[3], nullptr);
    EXPECT_EQ(effect.record("presets").v.list.count, 3);
    GelEngine empty(&GelProbe::descriptor(), 0);
    // Given the terminator-only table, the list holds only "Custom": its count is 1 and names[1]
    // is null.
    empty.defineParameters("None", kNoSwatches);
    EXPECT_EQ(empty.records[GelEngine::kPresets].v.list.count, 1);
    EXPECT_EQ(empty.presetNames()[1], nullptr);
}

TEST_F(GelFixture, GradToggleEnablesItsRecords) {
    // gradEnable switches the enabled state of every gradient record checked here.
    effect.set("gradEnable", 0);
    EXPECT_FALSE(effect.record("grad_nd").isEnabled());
    EXPECT_FALSE(effect.record("ll").isEnabled());
    effect.set("gradEnable", 1);
    EXPECT_TRUE(effect.record("grad_size").isEnabled());
}

TEST(GelEngineFilter, ExposureGivesBackLostLuminance) {
    GelEngine engine(nullptr, 0);
    const float colour[3] = {0.8f, 0.8f, 0.8f};
    auto picture = vtest::makePicture(2, 1, 1, [](int, int, int c) { return c == 3 ? 255 : 100; });
    auto plain = picture->clone();
    // setFilter takes colour, opacity, highlight protection and exposure. With no exposure, 0.8 x
    // 100 gives 80.
    engine.setFilter(colour, 1.0f, 0.0f, 0.0f);
    engine.apply(*plain, plain->bounds, nullptr);
    EXPECT_EQ(sample(*plain, 0, 0, 0), 80);
    // Exposure 1 adds back the 20 the filter removed, so the pixel returns to 100.
    engine.setFilter(colour, 1.0f, 0.0f, 1.0f);
    engine.apply(*picture, picture->bounds, nullptr);
    EXPECT_EQ(sample(*picture, 0, 0, 0), 100);  // 80 + (100 - 80)
    // Half opacity mixes with the pixel.
    auto half = vtest::makePicture(1, 1, 1, [](int, int, int c) { return c == 3 ? 255 : 200; });
    engine.setFilter(colour, 0.5f, 0.0f, 0.0f);
    engine.apply(*half, half->bounds, nullptr);
    // Opacity 0.5 gives the original a weight of 128 out of 255: (200 x 128 + 160 x 127) / 255 =
    // 180.
    EXPECT_EQ(sample(*half, 0, 0, 1), (200 * 128 + 160 * 127) / 255);
}

TEST(GelEngineFilter, FullHighlightProtectionKeepsWhite) {
    GelEngine engine(nullptr, 0);
    const float colour[3] = {0.5f, 0.25f, 0.0f};
    for (int depth : {1, 2}) {
        const int full = depth == 1 ? 255 : 32768;
        auto white = vtest::makePicture(4, 4, depth, [=](int, int, int) { return full; });
        // Full highlight protection leaves full-scale white untouched at both depths, alpha
        // included.
        engine.setFilter(colour, 1.0f, 1.0f, 0.0f);
        engine.apply(*white, white->bounds, nullptr);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(sample(*white, 1, 1, c), full) << depth;
        // Without protection white is filtered.
        engine.setFilter(colour, 1.0f, 0.0f, 0.0f);
        engine.apply(*white, white->bounds, nullptr);
        // Unprotected, channel 0 (blue) meets the colour's blue factor 0 and drops to 0.
        EXPECT_EQ(sample(*white, 1, 1, 0), 0);
    }
}

TEST(GelEngineFilter, SetFromGroupAndParamGroups) {
    fx::ParamRecord group[4];
    // defineWarming fills four records: colour, opacity, highlights, and one whose default is the
    // argument times 100 (0.25 gives 25).
    GelParamGroup::defineWarming(group, 0.25);
    EXPECT_STREQ(group[1].key, "warmingOpacity");
    EXPECT_DOUBLE_EQ(group[3].v.range.defaultValue, 25.0);
    EXPECT_DOUBLE_EQ(group[0].v.color.value[2], 121.0 / 255.0);
    GelParamGroup::defineCooling(group, 0.0);
    EXPECT_STREQ(group[2].key, "coolingHighlights");
    EXPECT_DOUBLE_EQ(group[0].v.color.value[0], 1.0 / 3.0);
    group[1].v.range.value = 100;
    group[2].v.range.value = 0;
    GelEngine engine(nullptr, 0);
    // setFromGroup reads the group's colour, opacity 100 and highlights 0. At 16 bits, 30000 keeps
    // its blue and red becomes 10000.
    engine.setFromGroup(group);
    auto p = vtest::makePicture(1, 1, 2, [](int, int, int c) { return c == 3 ? 32768 : 30000; });
    engine.apply(*p, p->bounds, nullptr);
    EXPECT_EQ(sample(*p, 0, 0, 0), 30000);              // blue 1.0
    EXPECT_EQ(sample(*p, 0, 0, 2), int(30000 / 3.0f));  // red 1/3 as a float product
}

// The colour picture filters each pixel by its own colour, weighted by its alpha: alpha 0 keeps
// the source, 255 filters fully and 128 mixes.
TEST(GelEngineFilter, ColourImageWeighsByItsAlpha) {
    auto source = vtest::makePicture(3, 1, 1, [](int, int, int c) { return c == 3 ? 200 : 100; });
    auto colours = vtest::makePicture(3, 1, 1, [](int x, int, int c) {
        const int alpha[3] = {0, 255, 128};
        return c == 3 ? alpha[x] : (c == 2 ? 255 : 51);  // red passes, green and blue 0.2
    });
    auto out = vtest::makePicture(3, 1, 1, [](int, int, int) { return 7; });
    GelEngine engine(nullptr, 0);
    // The output starts at 7 everywhere, so each checked sample shows what applyColorImage wrote.
    engine.applyColorImage(*source, *out, *colours, out->bounds, 0.0f, 0.0f);
    EXPECT_EQ(sample(*out, 0, 0, 0), 100);  // alpha 0: the source
    EXPECT_EQ(sample(*out, 1, 0, 0), 20);
    EXPECT_EQ(sample(*out, 1, 0, 2), 100);
    EXPECT_EQ(sample(*out, 2, 0, 0), (20 * 128 + 100 * 127) / 255);
    EXPECT_EQ(sample(*out, 1, 0, 3), 200);  // the source's alpha
    // Exposure 1 adds back what the filter took from the luma.
    engine.applyColorImage(*source, *out, *colours, out->bounds, 0.0f, 1.0f);
    // Luma weights 76, 150, 29 over 255 on red 100, green 20, blue 20 give 43, so lost is 57: blue
    // becomes 77 and red becomes 157.
    const int lost = 100 - (76 * 100 + 150 * 20 + 29 * 20) / 255;
    EXPECT_EQ(sample(*out, 1, 0, 0), 20 + lost);
    EXPECT_EQ(sample(*out, 1, 0, 2), std::min(255, 100 + lost));
}

TEST(BlendByMask8, WeightsTable) {
    auto a = vtest::makePicture(4, 1, 1, [](int, int, int c) { return c == 3 ? 11 : 200; });
    auto b = vtest::makePicture(4, 1, 1, [](int, int, int c) { return c == 3 ? 22 : 100; });
    fx::PixelBuffer mask(4, 1, 1, 1);
    const uint8_t m[4] = {0, 255, 128, 255};
    std::memcpy(mask.scanLine(0), m, 4);
    auto out = vtest::makePicture(4, 1, 1, [](int, int, int) { return 5; });
    // A weight of 0 leaves out untouched, 255 gives a, and 128 gives a weight of 128 to a and 127
    // to b; alpha is never written.
    blendByMask8(*a, *b, mask, *out, 1.0f, out->bounds);
    EXPECT_EQ(sample(*out, 0, 0, 0), 5);    // weight 0 keeps the destination
    EXPECT_EQ(sample(*out, 1, 0, 0), 200);  // full weight: A
    EXPECT_EQ(sample(*out, 2, 0, 0), (100 * 127 + 200 * 128) / 255);
    EXPECT_EQ(sample(*out, 1, 0, 3), 5);  // alpha untouched
    // fx::Rect here runs top, left, bottom, right, so only column 3 is blended. Strength 0.5 turns
    // the mask's 255 into a weight of 127 for a.
    blendByMask8(*a, *b, mask, *out, 0.5f, fx::Rect{0, 3, 1, 4});
    EXPECT_EQ(sample(*out, 3, 0, 0), (100 * 128 + 200 * 127) / 255);
}

TEST_F(GelFixture, GradMixesAndDarkensAndBandsJoin) {
    effect.set("highlights", 0);
    auto scene = vtest::makeScene(40, 64, 1);
    auto plain = vtest::renderWhole(effect.get(), *scene);
    effect.set("gradEnable", 1);
    effect.set("dir", GradBottomToTop);
    // Direction bottom-to-top: row 0 matches the input and the last row nearly matches the fully
    // filtered render.
    auto graded = vtest::renderWhole(effect.get(), *scene);
    // Bottom to top: filtered at the bottom edge, the input at the top.
    EXPECT_EQ(vtest::maxDifference(*graded, *scene, fx::Rect{0, 0, 1, 40}), 0);
    // The last row lies 63/64 of the way: almost fully filtered.
    EXPECT_LE(vtest::maxDifference(*graded, *plain, fx::Rect{63, 0, 64, 40}), 3)
        << vtest::firstDifference(*graded, *plain, fx::Rect{63, 0, 64, 40});
    for (int band : {5, 16}) {
        // A render split into bands of 5 or 16 rows must match the whole render exactly.
        auto banded = vtest::renderBanded(effect.get(), *scene, band);
        EXPECT_EQ(vtest::maxDifference(*graded, *banded), 0) << band;
    }
    effect.set("grad_nd", 50);
    auto darker = vtest::renderWhole(effect.get(), *scene);
    // A stronger grad_nd must not brighten the bottom row, and the top row must stay the same.
    EXPECT_LT(sample(*darker, 20, 63, 1), sample(*graded, 20, 63, 1) + 1);
    EXPECT_EQ(sample(*darker, 20, 0, 1), sample(*graded, 20, 0, 1));
}

TEST_F(GelFixture, EightAndSixteenBitsAgree) {
    effect.set("presets", 1);
    effect.set("exposure", 40);
    auto scene8 = vtest::makeScene(48, 32, 1);
    auto out8 = vtest::renderWhole(effect.get(), *scene8);
    auto out16 = vtest::renderWhole(effect.get(), *vtest::to16(*scene8));
    // The 16-bit render, brought back to 8 bits, stays within 3 levels of the 8-bit render.
    EXPECT_LE(vtest::maxDifference(*out8, *vtest::to8(*out16)), 3);
}

TEST_F(GelFixture, ClonesDefineTheirOwnRecords) {
    fx::Plugin* copy = GelProbe::descriptor().clone(effect.get());
    ASSERT_NE(copy, nullptr);
    // The copy builds its own name array, and its presets record points at that array rather than
    // the original's.
    EXPECT_NE(gel(copy)->presetNames(), gel(effect.get())->presetNames());
    EXPECT_EQ(copy->paramCount, GelEngine::kRecordCount);
    EXPECT_EQ(copy->param(GelEngine::kPresets)->v.list.items, gel(copy)->presetNames());
    GelProbe::descriptor().destroy(copy);
}

}  // namespace
