/*
 * Checks the row blend helpers at a single pixel. mixRowByMask8 and mixRowByMask16 mix row A
 * toward row B by a mask value scaled by opacity, and expandGreyToBgra copies a one-channel
 * picture into a four-channel one inside a rectangle. The tables pin results to exact integers, so
 * any change to weighting or rounding shows up here.
 */
#include <gtest/gtest.h>

#include "effectkit/rowBlend.h"
#include "tests/support/pictures.h"

namespace {

TEST(MixRowByMask8, WeightsTable) {
    const uint8_t a[4] = {10, 20, 30, 40};
    const uint8_t b[4] = {200, 100, 50, 250};
    struct Case {
        uint8_t mask;
        float opacity;
        uint8_t out[4];
    };
    // A full mask at full opacity gives B's colour but keeps A's alpha, while a partial weight
    // mixes alpha too. Mask 128 moves 10 toward 200 to 105 and alpha 40 toward 250 to 145; opacity
    // 0.5 on a full mask acts as weight 127, giving 104.
    const Case cases[] = {
        {0, 1.0f, {10, 20, 30, 40}},      // A whole
        {255, 1.0f, {200, 100, 50, 40}},  // B's colour, A's alpha
        {255, 0.0f, {10, 20, 30, 40}},
        {128, 1.0f, {105, 60, 40, 145}},  // w 128: all four channels mixed
        {255, 0.5f, {104, 59, 39, 144}},  // w 127
        {255, 7.0f, {200, 100, 50, 40}},  // opacity above 1 is full, not wrapped
    };
    for (const Case& c : cases) {
        uint8_t out[4];
        mixRowByMask8(a, b, &c.mask, out, 1, c.opacity);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.out[i]) << "mask " << int(c.mask) << " opacity " << c.opacity;
    }
}

TEST(MixRowByMask16, WeightsTable) {
    const uint16_t a[4] = {1000, 2000, 3000, 4000};
    const uint16_t b[4] = {32768, 0, 16384, 30000};
    struct Case {
        uint16_t mask;
        float opacity;
        uint16_t out[4];
    };
    // Full scale is 0x8000, so 0x4000 is half: 1000 toward 32768 gives 16884 and alpha 4000 toward
    // 30000 gives 17000, while at full scale alpha stays 4000.
    const Case cases[] = {
        {0, 1.0f, {1000, 2000, 3000, 4000}},
        {0x8000, 1.0f, {32768, 0, 16384, 4000}},
        {0x4000, 1.0f, {16884, 1000, 9692, 17000}},
        {0xFFFF, 1.0f, {32768, 0, 16384, 4000}},  // masks above full scale count as full
    };
    for (const Case& c : cases) {
        uint16_t out[4];
        mixRowByMask16(a, b, &c.mask, out, 1, c.opacity);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << "mask " << c.mask;
    }
}

TEST(ExpandGreyToBgra, WritesGreyAndOpaqueAlphaAtEveryDepth) {
    struct Case {
        int bytes;
        int grey;
        int alpha;
    };
    // Opaque alpha is 255 at one byte per channel and 32768 at two and four.
    for (const Case& c : {Case{1, 77, 255}, Case{2, 12345, 32768}, Case{4, 20000, 32768}}) {
        fx::PixelBuffer src(3, 2, 1, c.bytes);
        fx::PixelBuffer dst(3, 2, 4, c.bytes);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // The destination is filled with 1 first so any write outside the rectangle shows.
                for (int ch = 0; ch < 4; ++ch) vtest::setSample(dst, x, y, ch, 1);
                vtest::setSample(src, x, y, 0, c.grey);
            }
        // With top 0 and left 1 the rectangle starts at column 1, so pixel (1, 1) is written and
        // column 0 is not.
        expandGreyToBgra(dst, src, fx::Rect{0, 1, 2, 3});
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(vtest::sample(dst, 1, 1, ch), ch == 3 ? c.alpha : c.grey) << c.bytes;
            EXPECT_EQ(vtest::sample(dst, 0, 1, ch), 1) << "outside the rectangle";
        }
    }
}

}  // namespace
