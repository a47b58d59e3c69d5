/*
 * Tests for the colour correction effect: its parameter records, the zone views and the lookup
 * tables it rebuilds when the pixel depth changes. greyRow builds one-row grey pictures with alpha
 * 33, so every colour channel of a pixel holds the same level.
 */
#include <gtest/gtest.h>

#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::sample;

namespace {

// Each entry of `levels` becomes one pixel with equal red, green and blue and alpha 33.
fx::PixelBufferPtr greyRow(int bytes, std::vector<int> levels) {
    return vtest::makePicture(int(levels.size()), 1, bytes,
                              [&](int x, int, int c) { return c == 3 ? 33 : levels[x]; });
}

TEST(ColorCorrect, RecordsAsDefined) {
    EffectInstance e(colorCorrectDescriptor);
    EXPECT_EQ(e->paramCount, 44);
    EXPECT_EQ(e->inputCount, 1);
    EXPECT_STREQ(e->param(0)->key, "input");
    EXPECT_EQ(e.record("view").v.list.count, 5);
    EXPECT_STREQ(e.record("view").v.list.items[4], "Original");
    EXPECT_STREQ(e->param(2)->key, "ccMaster");
    EXPECT_EQ(e.record("ccHighB").index, 42);
    EXPECT_EQ(e.record("ccMidPos").v.range.defaultValue, 50);
    EXPECT_STREQ(colorCorrectDescriptor.description(), "Color correction");
}

TEST(ColorCorrect, FreshInstanceIsInactiveAndZoneViewsAreActive) {
    fx::PixelBufferPtr picture = vtest::makeScene(30, 20, 1);
    EffectInstance e(colorCorrectDescriptor);
    EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    EXPECT_FALSE(e.isActive());
    // The zone views show each pixel's weight in that zone as grey; alpha stays 33.
    e.set("view", 2);  // "Midtones"
    fx::PixelBufferPtr p = greyRow(1, {0, 128, 255, 64});
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *p);
    EXPECT_TRUE(e.isActive());
    EXPECT_EQ(sample(*out, 0, 0, 0), 0);    // luma 0 lies outside the midtones band
    EXPECT_EQ(sample(*out, 1, 0, 1), 254);  // luma 128 next to its centre, truncated
    EXPECT_EQ(sample(*out, 2, 0, 2), 0);
    EXPECT_GT(sample(*out, 3, 0, 0), 0);
    EXPECT_LT(sample(*out, 3, 0, 0), 255);
    EXPECT_EQ(sample(*out, 3, 0, 3), 33);
    // In this view black gives full weight (255) and white gives none.
    e.set("view", 1);  // "Shadows": black is fully shadow
    out = vtest::renderWhole(e.get(), *p);
    EXPECT_EQ(sample(*out, 0, 0, 0), 255);
    EXPECT_EQ(sample(*out, 2, 0, 0), 0);
}

// In these samples red comes out at twice its input, clipped at the top: 8-bit 100 gives 200 and
// 200 gives 255, while 16-bit 12000 gives 24000 and 25000 gives 32768.
TEST(ColorCorrect, SwitchingDepthRebuildsTheTables) {
    EffectInstance e(colorCorrectDescriptor);
    e.set("ccMasterR", 100);
    fx::PixelBufferPtr p8 = greyRow(1, {100, 200});
    fx::PixelBufferPtr out8 = vtest::renderWhole(e.get(), *p8);
    EXPECT_EQ(sample(*out8, 0, 0, 2), 200);
    EXPECT_EQ(sample(*out8, 1, 0, 2), 255);
    fx::PixelBufferPtr p16 = greyRow(2, {12000, 25000});
    fx::PixelBufferPtr out16 = vtest::renderWhole(e.get(), *p16);
    EXPECT_EQ(sample(*out16, 0, 0, 2), 24000);
    EXPECT_EQ(sample(*out16, 1, 0, 2), 32768);
    // Green (channel 1) is left as it was.
    EXPECT_EQ(sample(*out16, 0, 0, 1), 12000);
    // Rendering 8-bit again must give 200, not a value from the 16-bit tables.
    out8 = vtest::renderWhole(e.get(), *p8);
    EXPECT_EQ(sample(*out8, 0, 0, 2), 200);
}

}  // namespace
