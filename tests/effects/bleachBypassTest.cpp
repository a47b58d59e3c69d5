/*
 * Checks the bleach bypass effect through a test harness that builds an instance from its
 * descriptor, sets parameters by key and renders pictures. The tests cover the parameter records
 * and when the effect reports itself active. They also check pixel results against hand-computed
 * closed forms for an overlay of the luma grey over the source, mixed by amount and hardened by
 * contrast. Saturation must leave grey pixels untouched, and alpha must pass through at both
 * depths.
 */
#include <gtest/gtest.h>

#include "effectkit/colorKernels.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::sample;

namespace {

// One row of (red, green, blue) pixels with alpha 77 (8-bit) or 9000 (16-bit).
fx::PixelBufferPtr rgbRow(int bytes, std::vector<std::array<int, 3>> px) {
    return vtest::makePicture(int(px.size()), 1, bytes, [&](int x, int, int c) {
        // Channels are stored blue, green, red, so px[x][2 - c] reverses each (red, green, blue)
        // triple. A fixed alpha shows whether the effect alters alpha.
        return c == 3 ? (bytes == 1 ? 77 : 9000) : px[x][2 - c];
    });
}

std::array<int, 3> rgbAt(const fx::PixelBuffer& b, int x) {
    // Reads the channels back in red, green, blue order to match rgbRow.
    return {sample(b, x, 0, 2), sample(b, x, 0, 1), sample(b, x, 0, 0)};
}

TEST(BleachBypass, RecordsAsDefined) {
    EffectInstance e(bleachBypassDescriptor);
    EXPECT_EQ(e->paramCount, 6);
    EXPECT_EQ(e->inputCount, 1);
    // Both bits of the mask must be set; other flag bits are not checked.
    EXPECT_EQ(e->flags & 0xau, 0xau);
    EXPECT_STREQ(e->param(0)->key, "background");
    EXPECT_EQ(e.record("amount").v.range.defaultValue, 100);
    EXPECT_EQ(e.record("saturation").v.range.minimum, -100);
    EXPECT_TRUE(e.record("temperature").hasFlag(0x10000));
    EXPECT_EQ(e.record("view").v.list.count, 2);
    EXPECT_STREQ(bleachBypassDescriptor.name(), "Vexo Bleach Bypass");
    EXPECT_STREQ(bleachBypassDescriptor.category(), "Carrowin Vexo v1 Film Lab");
}

TEST(BleachBypass, ActiveOnlyWithAmountOrTemperature) {
    EffectInstance e(bleachBypassDescriptor);
    // The default amount is 100, so a fresh instance is active.
    EXPECT_TRUE(e.isActive());
    e.set("amount", 0);
    EXPECT_FALSE(e.isActive());
    e.set("temperature", 50);
    EXPECT_TRUE(e.isActive());
    // With no amount only the warm/cool shift shows.
    fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1);
    fx::PixelBufferPtr expected = picture->clone();
    // Temperature 50 with amount 0 must equal the warm/cool shift alone at strength 0.5, with no
    // other change.
    applyWarmCool(*expected, expected->bounds, 0.5);
    EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *expected), 0);
}

TEST(BleachBypass, OverlayOfTheLumaGreyClosedForms) {
    struct Case {
        double amount, contrast;
        std::array<int, 3> in, out;
    };
    const Case cases[] = {
        // luma 118: red 200 -> 255 - 111 x 137 / 255 = 196, green 100 -> 2 x 100 x 118 / 255
        {100, 0, {200, 100, 0}, {196, 92, 0}},
        // half amount: alpha 127 mixes the overlay over the source
        {50, 0, {200, 100, 0}, {198, 96, 0}},
        {100, 0, {255, 255, 255}, {255, 255, 255}},
        {100, 0, {0, 255, 255}, {0, 255, 255}},
        // contrast 1 makes the grey 0 or 255: a dark pixel's channels go to 0
        {100, 100, {100, 60, 20}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EffectInstance e(bleachBypassDescriptor);
        e.set("amount", c.amount);
        e.set("contrast", c.contrast);
        fx::PixelBufferPtr p = rgbRow(1, {c.in});
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *p);
        EXPECT_EQ(rgbAt(*out, 0), c.out) << c.amount << " " << c.contrast;
        // Alpha stays at 77 in every case.
        EXPECT_EQ(sample(*out, 0, 0, 3), 77);
    }
}

TEST(BleachBypass, SaturationNeverResaturatesGrey) {
    EffectInstance e(bleachBypassDescriptor);
    e.set("saturation", 100);
    fx::PixelBufferPtr p = rgbRow(2, {{12000, 12000, 12000}, {30000, 10000, 5000}});
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *p);
    const std::array<int, 3> grey = rgbAt(*out, 0);
    // All three channels of the equal-channel pixel must still be equal after full saturation.
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
    EffectInstance plain(bleachBypassDescriptor);
    fx::PixelBufferPtr reference = vtest::renderWhole(plain.get(), *p);
    // The grey pixel comes out the same as with default settings, while the coloured pixel
    // changes, and its 16-bit alpha of 9000 is kept.
    EXPECT_EQ(rgbAt(*reference, 0), grey);            // the grey pixel is the same either way
    EXPECT_NE(rgbAt(*reference, 1), rgbAt(*out, 1));  // the coloured one is not
    EXPECT_EQ(sample(*out, 1, 0, 3), 9000);
}

}  // namespace
