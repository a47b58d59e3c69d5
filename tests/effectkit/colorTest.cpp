/*
 * Tests the HSV conversions, adjustColor and the warm/cool and grey-to-BGRA kernels. Buffers are
 * BGRA, with full scale 255 at 8 bits and 32768 at 16 bits. Hue is in degrees, and -1 marks a
 * colour with no hue.
 */
#include <gtest/gtest.h>

#include "effectkit/colorAdjust.h"
#include "effectkit/colorKernels.h"
#include "effectkit/hsv.h"
#include "tests/support/pictures.h"

using vtest::sample;

namespace {

// Grey and black have saturation 0 and hue -1. The float and double forms must agree, and HSV back
// to RGB must return the input.
TEST(Hsv, ClosedFormsAndRoundTrips) {
    struct Case {
        float r, g, b, h, s, v;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 1, 1},  {0, 1, 0, 120, 1, 1},   {0, 0, 1, 240, 1, 1},
        {1, 1, 0, 60, 1, 1}, {1, 0, 1, 300, 1, 1},   {0.5f, 0.5f, 0.5f, -1, 0, 0.5f},
        {0, 0, 0, -1, 0, 0}, {1, 0.5f, 0, 30, 1, 1}, {0.25f, 0.5f, 0.5f, 180, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        float h, s, v;
        rgbToHsv(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.h, 1e-4) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(s, c.s, 1e-6);
        EXPECT_NEAR(v, c.v, 1e-6);
        double hd, sd, vd;
        rgbToHsvDouble(c.r, c.g, c.b, &hd, &sd, &vd);
        EXPECT_NEAR(hd, c.h, 1e-9);
        float r, g, b;
        hsvToRgb(h, s, v, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-6);
        EXPECT_NEAR(g, c.g, 1e-6);
        EXPECT_NEAR(b, c.b, 1e-6);
    }
    // A full sweep of 8-bit colours survives the round trip within a rounding step.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 51) {
                float h, s, v, rr, gg, bb;
                rgbToHsv(r / 255.0f, g / 255.0f, b / 255.0f, &h, &s, &v);
                // Hue stays in [0, 360), never reaching 360, or is -1 for greys.
                ASSERT_TRUE(h == -1.0f || (h >= 0.0f && h < 360.0f));
                hsvToRgb(h, s, v, &rr, &gg, &bb);
                ASSERT_NEAR(rr * 255, r, 1e-3);
                ASSERT_NEAR(gg * 255, g, 1e-3);
                ASSERT_NEAR(bb * 255, b, 1e-3);
            }
}

// Hue 360 gives the same result as 0. Hue -1, or saturation 0, ignores the hue and sets all three
// channels to the value.
TEST(Hsv, SpecialHues) {
    float a[3], b[3];
    hsvToRgb(360, 0.7f, 0.9f, &a[0], &a[1], &a[2]);
    hsvToRgb(0, 0.7f, 0.9f, &b[0], &b[1], &b[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
    hsvToRgb(-1, 0.7f, 0.4f, &a[0], &a[1], &a[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], 0.4f);
    hsvToRgb(200, 0, 0.3f, &a[0], &a[1], &a[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], 0.3f);
}

// Channels 0 to 3 are blue, green, red, alpha; alpha defaults to 200 so the tests can check it is
// untouched.
fx::PixelBufferPtr onePixel(int bytes, int r, int g, int b, int a = 200) {
    return vtest::makePicture(
        1, 1, bytes, [&](int, int, int c) { return c == 0 ? b : (c == 1 ? g : (c == 2 ? r : a)); });
}

struct AdjustCase {
    const char* what;
    int r, g, b;
    double hue, sat, bri, con, gam, red, green, blue;
    int er, eg, eb;
};

// Hue 30 on red gives green 0.5 of 255, which truncates to 127; hue -30 wraps to 330 and lifts
// blue instead. The red term scales red by 1.1 (100 to 110), and saturation -1 leaves the largest
// channel on all three.
TEST(AdjustColor, ClosedForms) {
    const AdjustCase cases[] = {
        {"nothing", 10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30},
        {"hue 30 on red", 255, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 255, 127, 0},
        {"grey keeps its hue", 90, 90, 90, 77, 0.5, 0, 0, 0, 0, 0, 0, 90, 90, 90},
        {"saturation -1", 200, 100, 50, 0, -1, 0, 0, 0, 0, 0, 0, 200, 200, 200},
        {"red term", 100, 100, 100, 0, 0, 0, 0, 0, 0.1, 0, 0, 110, 100, 100},
        {"red term clamps", 255, 0, 0, 0, 0, 0, 0, 0, 0.1, 0, 0, 255, 0, 0},
        {"brightness", 100, 50, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, 150, 75, 0},
        {"hue wraps once", 255, 0, 0, -30, 0, 0, 0, 0, 0, 0, 0, 255, 0, 127},
    };
    for (const AdjustCase& c : cases) {
        fx::PixelBufferPtr p = onePixel(1, c.r, c.g, c.b);
        const fx::Rect r = p->bounds;
        adjustColor(p.get(), &r, c.hue, c.sat, c.bri, c.con, c.gam, c.red, c.green, c.blue);
        EXPECT_EQ(sample(*p, 0, 0, 2), c.er) << c.what;
        EXPECT_EQ(sample(*p, 0, 0, 1), c.eg) << c.what;
        EXPECT_EQ(sample(*p, 0, 0, 0), c.eb) << c.what;
        EXPECT_EQ(sample(*p, 0, 0, 3), 200) << c.what;
    }
}

TEST(AdjustColor, SixteenBitAgreesWithEightBitAndStaysInRange) {
    fx::PixelBufferPtr p8 = vtest::makeScene(40, 30, 1, 5);
    fx::PixelBufferPtr p16 = vtest::to16(*p8);
    // Fields are top, left, bottom, right, so only rows 3 to 26 and columns 4 to 35 are adjusted.
    const fx::Rect r{3, 4, 27, 36};
    adjustColor(p8.get(), &r, 40, 0.3, 0.1, 0.2, 0.3, 0.1, -0.2, 0.3);
    adjustColor(p16.get(), &r, 40, 0.3, 0.1, 0.2, 0.3, 0.1, -0.2, 0.3);
    // Truncation at 8 bits lets the results differ by a few levels.
    EXPECT_LE(vtest::maxDifference(*p8, *vtest::to8(*p16)), 3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int c = 0; c < 4; ++c) ASSERT_LE(sample(*p16, x, y, c), 32768);
    // Outside the rectangle nothing changed.
    fx::PixelBufferPtr fresh = vtest::makeScene(40, 30, 1, 5);
    // Rows 0 to 2 across the whole width lie above the rectangle and must match an untouched copy.
    EXPECT_EQ(vtest::maxDifference(*p8, *fresh, fx::Rect{0, 0, 3, 40}), 0);
}

TEST(ColorKernels, WarmCoolAndGrey) {
    fx::PixelBufferPtr p = onePixel(1, 100, 80, 200);
    // Amount 0 changes nothing. Amount 1 doubles blue (200 to 400, clamped to 255), zeroes red and
    // keeps green.
    applyWarmCool(*p, p->bounds, 0);
    EXPECT_EQ(sample(*p, 0, 0, 0), 200);
    applyWarmCool(*p, p->bounds, 1);
    EXPECT_EQ(sample(*p, 0, 0, 0), 255);  // blue doubled, clamped
    EXPECT_EQ(sample(*p, 0, 0, 1), 80);
    EXPECT_EQ(sample(*p, 0, 0, 2), 0);
    fx::PixelBufferPtr q = onePixel(2, 20000, 100, 10000);
    applyWarmCool(*q, q->bounds, -0.5);  // warm: red x 1.5, blue x 0.5
    EXPECT_EQ(sample(*q, 0, 0, 2), 30000);
    EXPECT_EQ(sample(*q, 0, 0, 0), 5000);
    // A second warm pass takes red from 30000 to 45000, which clamps at 32768.
    applyWarmCool(*q, q->bounds, -0.5);
    EXPECT_EQ(sample(*q, 0, 0, 2), 32768);

    fx::PixelBuffer grey(2, 1, 1, 2);
    // The grey buffer holds 16-bit samples; only its first is set, and greyToBgra must write it
    // into the target's green channel inside the one-pixel rectangle.
    reinterpret_cast<uint16_t*>(grey.scanLine(0))[0] = 1234;
    fx::PixelBufferPtr target = vtest::makePicture(2, 1, 2, [](int, int, int) { return 7; });
    greyToBgra(grey, *target, fx::Rect{0, 0, 1, 1});
    EXPECT_EQ(sample(*target, 0, 0, 1), 1234);
    EXPECT_EQ(sample(*target, 0, 0, 3), 7);  // the layer mask is kept
    EXPECT_EQ(sample(*target, 1, 0, 1), 7);  // outside the rectangle nothing is written
}

}  // namespace
