/*
 * Tests ToneCurve, toneValue, the Lut8 and Lut16 tables, and luma. Curves are built from flat (x,
 * y) arrays with a point count and evaluated directly. Tables are filled from curves or from tone
 * settings and then scaled. applyLutInPlace8 and applyLutInPlace16 must change only the pixels
 * inside a rectangle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effectkit/lut.h"
#include "effectkit/toneCurve.h"
#include "tests/support/pictures.h"

namespace {

TEST(ToneCurve, EvaluatesThroughItsPointsAndHoldsTheEnds) {
    ToneCurve none;
    // A default curve returns its input and clamps outside [0, 1]: -0.5 gives 0 and 1.7 gives 1.
    EXPECT_EQ(none.evaluate(0.3), 0.3);
    EXPECT_EQ(none.evaluate(-0.5), 0.0);
    EXPECT_EQ(none.evaluate(1.7), 1.0);

    ToneCurve low = lowContrastCurve();
    EXPECT_EQ(low.mode(), 1);
    // lowContrastCurve reports mode 1; below 0 it gives 1 and above 1 it gives 0.
    EXPECT_EQ(low.evaluate(-0.2), 1.0);
    EXPECT_EQ(low.evaluate(1.5), 0.0);
    EXPECT_NEAR(low.evaluate(0.05), 0.85, 1e-12);

    ToneCurve id = identityCurve();
    EXPECT_TRUE(id.isIdentity());
    for (double x : {0.0, 0.1, 0.37, 0.5, 0.99, 1.0}) EXPECT_DOUBLE_EQ(id.evaluate(x), x);

    const double straight[] = {0, 0, 0.5, 0.5, 1, 1};
    // The flat array holds three (x, y) pairs. Although the curve evaluates to x, isIdentity is
    // false, and every point's y2 is 0.
    ToneCurve three(straight, 3);
    EXPECT_FALSE(three.isIdentity());
    for (double x : {0.05, 0.25, 0.5, 0.6, 0.95}) EXPECT_NEAR(three.evaluate(x), x, 1e-12);
    for (const ToneCurve::Point& p : three.points()) EXPECT_EQ(p.y2, 0.0);

    const double two[] = {0.2, 0.1, 0.6, 0.9};
    ToneCurve segment(two, 2);
    EXPECT_EQ(segment.mode(), 0);
    // Linear between two points: 0.1 + (0.4 - 0.2) / (0.6 - 0.2) x 0.8 = 0.5. At 0.0, below the
    // first x, the value holds the first y, 0.1.
    EXPECT_DOUBLE_EQ(segment.evaluate(0.4), 0.5);
    EXPECT_EQ(segment.evaluate(0.0), 0.1);
}

// A natural spline through points of a cubic-free shape passes through every point, with zero
// curvature at the ends; more than ten points are solved as well as few.
TEST(ToneCurve, SplinePassesThroughManyPoints) {
    // Seventeen samples of 0.5 + 0.4 sin(6x) at x = i/16 fill the flat array as x, y, x, y.
    std::vector<double> xy;
    for (int i = 0; i <= 16; ++i) {
        const double x = i / 16.0;
        xy.push_back(x);
        xy.push_back(0.5 + 0.4 * std::sin(6 * x));
    }
    ToneCurve curve(xy.data(), 17);
    for (int i = 0; i <= 16; ++i) EXPECT_NEAR(curve.evaluate(xy[2 * i]), xy[2 * i + 1], 1e-12);
    EXPECT_EQ(curve.points().front().y2, 0.0);
    EXPECT_EQ(curve.points().back().y2, 0.0);
    // Between points the value stays close to the smooth function it samples.
    EXPECT_NEAR(curve.evaluate(0.53), 0.5 + 0.4 * std::sin(6 * 0.53), 2e-3);
    // A copy carries the solved state and evaluates alike.
    ToneCurve copy;
    // Copy assignment into a default curve must bring the points and y2 values along, or
    // evaluate(0.31) would differ.
    copy = curve;
    EXPECT_EQ(copy.evaluate(0.31), curve.evaluate(0.31));
}

TEST(ToneCurve, BandCurveOfNoWidthIsZero) {
    // With 0 as the middle argument every value is 0. With 0.4 the curve peaks at 1 at 0.5, gives
    // 0.2 at 0.3 and 0 at 0.1.
    ToneCurve band = bandCurve(0.5, 0.0, 0.2);
    for (double x : {0.0, 0.49, 0.5, 0.51, 1.0}) EXPECT_EQ(band.evaluate(x), 0.0);
    ToneCurve real = bandCurve(0.5, 0.4, 0.2);
    EXPECT_EQ(real.evaluate(0.5), 1.0);
    EXPECT_NEAR(real.evaluate(0.3), 0.2, 1e-12);
    EXPECT_EQ(real.evaluate(0.1), 0.0);
}

TEST(ToneValue, ClosedForms) {
    struct Case {
        double x, brightness, contrast, gamma, expected;
    };
    // Brightness 0.5 scales 0.3 to 0.45 and clamps 0.8 x 1.5 to 1. Contrast 0.5 maps 0.25 to 0 and
    // 0.6 to 0.7, a slope of 2 about 0.5; contrast -0.5 halves the slope; contrast 1 becomes a
    // step at 0.5. Gamma keeps 0 and 1 fixed.
    const Case cases[] = {
        {0.5, 0, 0, 0, 0.5},       {0.3, 0.5, 0, 0, 0.45}, {0.8, 0.5, 0, 0, 1.0},
        {0.25, 0, -0.5, 0, 0.375}, {0.25, 0, 0.5, 0, 0.0}, {0.6, 0, 0.5, 0, 0.7},
        {0.49, 0, 1, 0, 0.0},      {0.5, 0, 1, 0, 1.0},    {0.0, 0, 0, 0.5, 0.0},
        {1.0, 0, 0, 0.5, 1.0},     {1.0, 0, 0, -0.5, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(toneValue(c.x, c.brightness, c.contrast, c.gamma), c.expected, 1e-12)
            << c.x << " b" << c.brightness << " c" << c.contrast << " g" << c.gamma;
    EXPECT_NEAR(toneValue(0.5, 0, 0, 0.5), 0.736, 1e-3);  // positive gamma lifts the middle
    EXPECT_LT(toneValue(0.5, 0, 0, -0.5), 0.5);
}

TEST(Lut, TablesFromCurvesAndTones) {
    // Default tables, and tables built from a null curve, hold their own index at every entry: 0
    // to 255 for Lut8, 0 to 32768 for Lut16.
    Lut8 identity;
    Lut16 identity16;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[i], i);
    EXPECT_EQ(identity16[32768], 32768);

    Lut8 fromNull(nullptr);
    Lut16 fromNull16(nullptr);
    EXPECT_EQ(fromNull[77], 77);
    EXPECT_EQ(fromNull16[12345], 12345);

    ToneCurve id = identityCurve();
    // The two-point identity curve gives exact entries at both ends of the 16-bit scale.
    Lut16 t16(&id);
    EXPECT_EQ(t16[32768], 32768);
    EXPECT_EQ(t16[1], 1);

    // A curve that evaluates to x but is not the two-point identity is evaluated and truncated,
    // so an entry is at most one below its index.
    const double straight[] = {0, 0, 0.5, 0.5, 1, 1};
    ToneCurve three(straight, 3);
    Lut8 t8(&three);
    for (int i = 0; i < 256; ++i) {
        EXPECT_LE(t8[i], i);
        EXPECT_GE(t8[i], i - 1);
    }
    EXPECT_EQ(t8[255], 255);

    Lut8 tone;
    // fromTone(0, 1, 0) turns the table into a step: 127 and below map to 0, 128 and above to 255.
    tone.fromTone(0, 0, 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(tone[i], i);
    tone.fromTone(0, 1, 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(tone[i], i <= 127 ? 0 : 255) << i;
    tone.fromTone(0.5, 0, 0);
    EXPECT_EQ(tone[100], 150);  // rounded: 255 x 150/255 + 0.5
    Lut16 tone16;
    tone16.fromTone(0, 0, 0.5);
    EXPECT_EQ(tone16[0], 0);
    EXPECT_EQ(tone16[32768], 32768);
    EXPECT_GT(tone16[16384], 16384);
}

TEST(Lut, ScaleClampsAndFactorOneDoesNothing) {
    Lut8 t;
    // Scaling truncates and clamps. At 1.5, 101 becomes 151 and 200 becomes 255. At 2.0, 16-bit
    // 20000 clamps to 32768. A factor of -1 gives 0.
    scaleLut8(t.entries, 1.0);
    EXPECT_EQ(t[200], 200);
    scaleLut8(t.entries, 1.5);
    EXPECT_EQ(t[100], 150);
    EXPECT_EQ(t[101], 151);  // 151.5 truncated
    EXPECT_EQ(t[200], 255);
    Lut16 u;
    scaleLut16(u.entries, 2.0);
    EXPECT_EQ(u[1000], 2000);
    EXPECT_EQ(u[20000], 32768);
    scaleLut16(u.entries, -1.0);
    EXPECT_EQ(u[1000], 0);
}

TEST(Luma, WeightsSumToFullScale) {
    const uint8_t white8[4] = {255, 255, 255, 0};
    const uint16_t white16[4] = {32768, 32768, 32768, 0};
    // The 8-bit weights 76, 150 and 29 sum to 255, so white gives full scale. Inputs are blue,
    // green, red, with alpha ignored.
    EXPECT_EQ(luma8(white8), 255);
    EXPECT_EQ(luma16(white16), 32768);
    const uint8_t red[4] = {0, 0, 255, 255}, green[4] = {0, 255, 0, 255},
                  blue[4] = {255, 0, 0, 255};
    EXPECT_EQ(luma8(red), 76);
    EXPECT_EQ(luma8(green), 150);
    EXPECT_EQ(luma8(blue), 29);
    const uint16_t red16[4] = {0, 0, 32768, 0};
    EXPECT_EQ(luma16(red16), 9798);
}

TEST(Lut, InPlaceOnARectangleOfOneChannel) {
    for (int bytes : {1, 2}) {
        // A 6 by 4 single-channel picture at each depth, filled with 10x + y (8-bit) or 1000x + y
        // (16-bit) so every pixel is distinct.
        fx::PixelBuffer image(6, 4, 1, bytes);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                if (bytes == 1)
                    image.scanLine(y)[x] = uint8_t(10 * x + y);
                else
                    reinterpret_cast<uint16_t*>(image.scanLine(y))[x] = uint16_t(1000 * x + y);
            }
        Lut8 t8;
        Lut16 t16;
        t8.fromTone(0, 1, 0);  // a step: 0 below the middle, full above
        t16.fromTone(0, 1, 0);
        // By the inside test below, the fields are top, left, bottom, right, each bottom and right
        // exclusive: rows 1 and 2, columns 2 to 4.
        const fx::Rect r{1, 2, 3, 5};
        if (bytes == 1)
            applyLutInPlace8(t8, image, r);
        else
            applyLutInPlace16(t16, image, r);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const int v = bytes == 1 ? image.scanLine(y)[x]
                                         : reinterpret_cast<uint16_t*>(image.scanLine(y))[x];
                const int old = bytes == 1 ? 10 * x + y : 1000 * x + y;
                const bool inside = y >= 1 && y < 3 && x >= 2 && x < 5;
                // Pixels outside the rectangle must keep their old value.
                EXPECT_EQ(v, inside ? (bytes == 1 ? t8[old] : t16[old]) : old);
            }
    }
}

}  // namespace
