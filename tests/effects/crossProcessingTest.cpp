/*
 * Checks the cross-processing effect: its parameter records, when it counts as active, and its
 * output against a picture rebuilt independently from a colour corrector and the overlay kernels.
 * The expected helper corrects the source by a mode's row at the source's depth, overlays the
 * source with that result, then mixes by the amount. Each mode case compares the 8-bit and the
 * 16-bit render to it with no tolerance.
 */
#include <gtest/gtest.h>

#include "effectkit/colorCorrector.h"
#include "effectkit/pixelKernels.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::sample;

namespace {

TEST(CrossProcessing, RecordsAsDefined) {
    EffectInstance e(crossProcessingDescriptor);
    EXPECT_EQ(e->paramCount, 4);
    EXPECT_STREQ(e->param(0)->key, "background");
    EXPECT_EQ(e.record("mode").v.list.value, 1);
    EXPECT_STREQ(e.record("mode").v.list.items[0], "Print to Slide");
    EXPECT_EQ(e.record("amount").v.range.defaultValue, 100);
    EXPECT_TRUE(e.record("amount").hasFlag(0x4000));
    EXPECT_STREQ(crossProcessingDescriptor.name(), "Vexo Cross Processing");
}

// The effect is active only with a non-zero amount and view 0; view 1 makes it inactive even with
// an amount of 10.
TEST(CrossProcessing, ActiveOnlyWithAnAmountInOutput) {
    EffectInstance e(crossProcessingDescriptor);
    EXPECT_TRUE(e.isActive());
    e.set("amount", 0);
    EXPECT_FALSE(e.isActive());
    e.set("amount", 10);
    e.set("view", 1);
    EXPECT_FALSE(e.isActive());
}

// The expected picture: the source corrected by the mode's row, overlaid on the source, mixed
// over the corrected picture with weight g (no mix at full amount).
template <class T, int Full>
fx::PixelBufferPtr expected(const fx::PixelBuffer& source, const float row[8], double x) {
    ColorCorrector cc;
    // The byte size of T picks the corrector's depth: 1 for 8 bits, 2 for 16.
    cc.setDepth(int(sizeof(T)));
    cc.setMaster(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]);
    fx::PixelBufferPtr c = source.clone();
    cc.apply(*c, c->bounds);
    // g is the overlay's weight on the full scale: amount 50 gives x 0.5, so g is 127 at 8 bits
    // and 16384 at 16 bits.
    const int g = int(x * Full);
    for (int y = 0; y < source.height; ++y)
        for (int i = 0; i < source.width; ++i)
            for (int k = 0; k < 3; ++k) {
                const int s = sample(source, i, y, k), v = sample(*c, i, y, k);
                const int o = Full == 255 ? overlayChannel8(s, v) : overlayChannel16(s, v);
                // Below full amount the mix is integer and truncates: at 8 bits with g 127, v 100
                // and o 200 it gives (100 x 128 + 200 x 127) / 255 = 149.
                vtest::setSample(*c, i, y, k, x == 1.0 ? o : (v * (Full - g) + o * g) / Full);
            }
    return c;
}

TEST(CrossProcessing, ModesAndAmounts) {
    struct Case {
        int mode;
        double amount;
        float row[8];  // hue, saturation, brightness, contrast, gamma, red, green, blue
    };
    // The row for mode 1 at 50 is the row at 100 with each entry halved, so the row follows the
    // amount.
    const Case cases[] = {
        {1, 100, {0, 0, 0, 0, 0.7f, -0.5f, 0, 1.0f}},
        {1, 50, {0, 0, 0, 0, 0.35f, -0.25f, 0, 0.5f}},
        // the saturation is divided by 100 like every entry: 0.2 per cent
        {0, 100, {0, 0.2f, 0, 0, 0.1f, -0.7f, 0, 0.2f}},
    };
    for (const Case& c : cases) {
        EffectInstance e(crossProcessingDescriptor);
        e.set("mode", c.mode);
        e.set("amount", c.amount);
        fx::PixelBufferPtr p8 = vtest::makeScene(40, 30, 1, 6);
        fx::PixelBufferPtr out8 = vtest::renderWhole(e.get(), *p8);
        EXPECT_EQ(vtest::maxDifference(*out8, *expected<uint8_t, 255>(*p8, c.row, c.amount / 100)),
                  0)
            << c.mode << " " << c.amount;
        // The same scene widened to 16 bits must match the expected picture built on the 32768
        // scale.
        fx::PixelBufferPtr p16 = vtest::to16(*p8);
        fx::PixelBufferPtr out16 = vtest::renderWhole(e.get(), *p16);
        EXPECT_EQ(
            vtest::maxDifference(*out16, *expected<uint16_t, 32768>(*p16, c.row, c.amount / 100)),
            0)
            << c.mode << " " << c.amount;
    }
}

// 128 and 127 lie on either side of the 8-bit half, and 0x4000 and 0x3fff on either side of the
// 16-bit half, so each overlay form is checked on both of its branches.
TEST(CrossProcessing, OverlayClosedForms) {
    EXPECT_EQ(overlayChannel8(128, 0), 0);      // 255 - 255 x 255 / 255
    EXPECT_EQ(overlayChannel8(127, 255), 254);  // 2 x 255 x 127 / 255
    EXPECT_EQ(overlayChannel16(0x4000, 0), 0);
    EXPECT_EQ(overlayChannel16(0x3fff, 32768), 32766);
}

}  // namespace
