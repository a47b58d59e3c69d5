/*
 * Checks Tinter's three modes by the colours they leave. Each test builds a short row with rgbRow,
 * tints it in place through tint8, tintMasked8 or tint16, and compares the result with hand-worked
 * values. Stored channels run blue, green, red, alpha, so the colour arrays below use that order.
 * The last group checks the mode parameter record and makeHighlightMask.
 */
#include <gtest/gtest.h>

#include "effectkit/tinter.h"
#include "tests/support/pictures.h"

using vtest::sample;

namespace {

// (red, green, blue) pixels, alpha 42.
fx::PixelBufferPtr rgbRow(int bytes, std::vector<std::array<int, 3>> px) {
    // Channel c takes px[x][2 - c], so channel 0 holds blue and channel 2 red. Alpha is fixed at
    // 42 as a marker that tinting must not touch.
    return vtest::makePicture(int(px.size()), 1, bytes,
                              [&](int x, int, int c) { return c == 3 ? 42 : px[x][2 - c]; });
}

// Reads the stored channels back in (red, green, blue) order, undoing rgbRow's reversal.
std::array<int, 3> rgbAt(const fx::PixelBuffer& b, int x) {
    return {sample(b, x, 0, 2), sample(b, x, 0, 1), sample(b, x, 0, 0)};
}

// Colours in stored order (blue, green, red, alpha), so kRed has 255 in its third byte.
const uint8_t kRed[4] = {0, 0, 255, 255};
const uint8_t kBlue[4] = {255, 0, 0, 255};
const uint8_t kGrey[4] = {128, 128, 128, 255};

TEST(Tinter, ModesClosedForms) {
    struct Case {
        const char* what;
        const uint8_t* colour;
        int mode;
        double opacity;
        std::array<int, 3> in, out;
    };
    // In "half", the expected {100, 50, 50} is the midpoint of the grey input and the full-opacity
    // "HSV red on grey" result {100, 0, 0}.
    const Case cases[] = {
        {"opacity 0", kRed, TintHsv, 0.0, {10, 128, 200}, {10, 128, 200}},
        {"HSV red", kRed, TintHsv, 1.0, {255, 128, 0}, {255, 0, 0}},
        {"HSV red on grey", kRed, TintHsv, 1.0, {100, 100, 100}, {100, 0, 0}},
        {"Replace keeps grey", kBlue, TintReplace, 1.0, {100, 100, 100}, {100, 100, 100}},
        {"Replace takes hue", kBlue, TintReplace, 1.0, {255, 128, 0}, {0, 0, 255}},
        {"grey tint", kGrey, TintHsv, 1.0, {255, 128, 0}, {255, 255, 255}},
        {"half", kRed, TintHsv, 0.5, {100, 100, 100}, {100, 50, 50}},
    };
    const Tinter tinter;
    for (const Case& c : cases) {
        fx::PixelBufferPtr p = rgbRow(1, {c.in});
        // The last argument is 0. HlsProtectsHighlights shows that with this value white is tinted
        // like any other pixel.
        tinter.tint8(*p, p->bounds, c.colour, c.opacity, c.mode, 0.0);
        EXPECT_EQ(rgbAt(*p, 0), c.out) << c.what;
        // Alpha must come out as the 42 that rgbRow wrote, in every mode.
        EXPECT_EQ(sample(*p, 0, 0, 3), 42) << c.what;
    }
}

TEST(Tinter, HlsProtectsHighlights) {
    const Tinter tinter;
    fx::PixelBufferPtr p = rgbRow(1, {{255, 255, 255}, {51, 51, 51}, {30, 30, 30}});
    // With the last argument at 1.0, white keeps its value while the greys 51 and 30 take full
    // blue.
    tinter.tint8(*p, p->bounds, kBlue, 1.0, TintHls, 1.0);
    EXPECT_EQ(rgbAt(*p, 0), (std::array<int, 3>{255, 255, 255}));  // untinted
    EXPECT_EQ(rgbAt(*p, 1), (std::array<int, 3>{0, 0, 51}));       // fully tinted
    EXPECT_EQ(rgbAt(*p, 2), (std::array<int, 3>{0, 0, 30}));
    // Without protection the white is tinted.
    fx::PixelBufferPtr q = rgbRow(1, {{255, 255, 255}});
    tinter.tint8(*q, q->bounds, kBlue, 1.0, TintHls, 0.0);
    EXPECT_EQ(rgbAt(*q, 0), (std::array<int, 3>{0, 0, 255}));
}

TEST(Tinter, MaskedTintSkipsZeroMaskAndWeighsTheRest) {
    const Tinter tinter;
    fx::PixelBufferPtr p = rgbRow(1, {{100, 100, 100}, {100, 100, 100}, {255, 255, 255}});
    // The mask is 3 by 1 with one 1-byte channel. Pixel 2 is white with mask 0, so it must stay
    // white whatever HLS protection would do.
    fx::PixelBuffer mask(3, 1, 1, 1);
    mask.scanLine(0)[0] = 0;
    mask.scanLine(0)[1] = 255;
    mask.scanLine(0)[2] = 0;
    tinter.tintMasked8(*p, mask, p->bounds, kRed, 1.0, TintHls, 1.0);
    EXPECT_EQ(rgbAt(*p, 0), (std::array<int, 3>{100, 100, 100}));
    EXPECT_EQ(rgbAt(*p, 1), (std::array<int, 3>{100, 0, 0}));
    EXPECT_EQ(rgbAt(*p, 2), (std::array<int, 3>{255, 255, 255}));
}

TEST(Tinter, SixteenBitAgrees) {
    const Tinter tinter;
    fx::PixelBufferPtr p8 = vtest::makeScene(32, 24, 1, 2);
    fx::PixelBufferPtr p16 = vtest::to16(*p8);
    const uint8_t c8[4] = {40, 160, 220, 255};
    // Full scale is 32768 at 16 bits, so each 8-bit level is scaled by 32768/255 and truncated; 40
    // becomes 5140.
    const uint16_t c16[4] = {uint16_t(40 * 32768 / 255), uint16_t(160 * 32768 / 255),
                             uint16_t(220 * 32768 / 255), 32768};
    tinter.tint8(*p8, p8->bounds, c8, 0.7, TintHls, 0.5);
    tinter.tint16(*p16, p16->bounds, c16, 0.7, TintHls, 0.5);
    // The 16-bit result is brought down to 8 bits and may differ from the 8-bit path by up to 3
    // levels.
    EXPECT_LE(vtest::maxDifference(*p8, *vtest::to8(*p16)), 3);
}

TEST(Tinter, ModeParameter) {
    fx::ParamRecord r, two;
    Tinter::defineModeParameter(r);
    EXPECT_STREQ(r.key, "tintMode");
    EXPECT_STREQ(r.label, "Tint Mode");
    EXPECT_EQ(r.v.list.count, 3);
    EXPECT_STREQ(r.v.list.items[2], "Replace");
    // The default record lists three modes with item 1 selected. The overload sets key, label and
    // item count, here 2.
    EXPECT_EQ(r.v.list.value, 1);
    EXPECT_TRUE(r.hasFlag(fx::ParamNotify));
    Tinter::defineModeParameter(two, "mode", "Mode", 2);
    EXPECT_EQ(two.v.list.count, 2);
    Tinter::setMode(two, 0);
    EXPECT_EQ(Tinter::mode(two), 0);

    fx::PixelBufferPtr img = rgbRow(2, {{32768, 32768, 32768}, {0, 0, 0}});
    // Built from a 2-byte row, the mask has one 2-byte channel: white maps to 32768 and black to
    // 0.
    fx::PixelBufferPtr m = makeHighlightMask(*img, img->bounds);
    EXPECT_EQ(m->channels, 1);
    EXPECT_EQ(m->bytesPerChannel, 2);
    EXPECT_EQ(sample(*m, 0, 0, 0), 32768);
    EXPECT_EQ(sample(*m, 1, 0, 0), 0);
}

}  // namespace
