/*
 * Checks the projective matrix helpers, the corner-pin warp and the gradient ramps against worked
 * numbers. squareToQuad and polyToMatrix build a 3x3 matrix stored by columns: m[0..2] hold the u
 * coefficients of x, y and w, and m[6..8] hold the constants. warpCornerPin maps each destination
 * pixel back into the source through the quad and clamps outside points to the source edge. A
 * degenerate quad makes it return -1 and leaves the destination untouched. renderGradMask and
 * renderGradRamp fill a buffer along the quad in one of four directions, and the rampTo helpers
 * turn 0..1 samples into 8-bit or 16-bit values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effectkit/cornerPinWarp.h"
#include "effectkit/gradientRamp.h"
#include "tests/support/pictures.h"

namespace {

using vtest::sample;

// Makes a one-channel buffer; depth is bytes per sample, 1 or 2, as the fourth constructor
// argument is elsewhere in these tests.
fx::PixelBufferPtr grey(int w, int h, int depth) {
    return fx::PixelBufferPtr(new fx::PixelBuffer(w, h, 1, depth));
}

void fillGrey(fx::PixelBuffer& b, int value) {
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) vtest::setSample(b, x, y, 0, value);
}

TEST(SquareToQuad, MapsTheUnitSquareOntoItsCorners) {
    const float quads[][8] = {
        {0, 0, 1, 0, 1, 1, 0, 1},          // identity, affine
        {10, 20, 30, 20, 30, 60, 10, 60},  // axis-aligned rectangle
        {0, 0, 4, 1, 5, 6, -1, 3},         // parallelogram? no: a general quad
        {2, 2, 8, 0, 9, 9, 1, 7},
    };
    const float unit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& q : quads) {
        Matrix3 m;
        ASSERT_GE(squareToQuad(q, m), 0);
        for (int i = 0; i < 4; ++i) {
            const float u = unit[i][0], v = unit[i][1];
            // w is the homogeneous divisor. Each unit-square corner, projected and divided by w,
            // must land on the matching quad corner.
            const float w = m.m[2] * u + m.m[5] * v + m.m[8];
            EXPECT_NEAR((m.m[0] * u + m.m[3] * v + m.m[6]) / w, q[2 * i], 1e-4);
            EXPECT_NEAR((m.m[1] * u + m.m[4] * v + m.m[7]) / w, q[2 * i + 1], 1e-4);
        }
    }
    Matrix3 m;
    // The return code tells the two kinds apart. The axis-aligned rectangle gives 0 and the
    // general quad gives 1.
    EXPECT_EQ(squareToQuad(quads[1], m), 0);
    EXPECT_EQ(squareToQuad(quads[3], m), 1);
}

TEST(SquareToQuad, DegenerateQuadsAreRefused) {
    // Corners 0 and 2 coincide, and so do corners 1 and 3, so the quad has no area and no matrix
    // exists.
    const float equalOpposite[8] = {0, 0, 5, 5, 0, 0, 5, 5};
    Matrix3 m;
    EXPECT_EQ(squareToQuad(equalOpposite, m), -1);
    WarpVertex v[4];
    const float line[4][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    for (int i = 0; i < 4; ++i) {
        // The vertices get unit-square coordinates (0,0), (1,0), (1,1), (0,1), but their x, y lie
        // on one line, so no projective map fits.
        v[i].s = float(i == 1 || i == 2), v[i].t = float(i >= 2);
        v[i].x = line[i][0], v[i].y = line[i][1];
    }
    EXPECT_EQ(polyToMatrix(v, m), -1);
}

TEST(Adjoint3, IsTheInverseUpToItsDeterminant) {
    Matrix3 a;
    const float values[9] = {2, 1, 0.5f, -1, 3, 0.25f, 4, 5, 1};
    for (int i = 0; i < 9; ++i) a.m[i] = values[i];
    Matrix3 adj, product;
    const float det = adjoint3(a, adj);
    multiply3(a, adj, product);
    // The adjoint times the matrix is det times the identity. Indices 0, 4 and 8, the ones where i
    // % 4 is 0, are the diagonal.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(product.m[i], i % 4 == 0 ? det : 0.0f, 1e-4);
}

// The unit square warp: quad (0,0),(W,0),(W,H),(0,H) over a W x H source gives
// sx = x (W - 1) / W, not an exact copy.
TEST(WarpCornerPin, UnitQuadStretchesTheLastPixel) {
    const int W = 5, H = 3;
    auto src = grey(W, H, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) vtest::setSample(*src, x, y, 0, 50 * x + y);
    auto dst = grey(W, H, 1);
    const double quad[8] = {0, 0, W, 0, W, H, 0, H};
    const int32_t offset[2] = {0, 0}, full[2] = {W, H};
    // Rectangles are given as top, left, bottom, right, as everywhere in these tests, so this one
    // covers all 3 rows and 5 columns.
    const fx::Rect r{0, 0, H, W};
    EXPECT_GE(warpCornerPin(src.get(), dst.get(), &r, offset, full, quad, 1.0), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double sx = double(x) * (W - 1) / W, sy = double(y) * (H - 1) / H;
            EXPECT_NEAR(sample(*dst, x, y, 0), 50 * sx + sy, 1.0) << x << "," << y;
        }
    EXPECT_EQ(sample(*dst, 0, 0, 0), 0);
    EXPECT_EQ(sample(*dst, 4, 0, 0), 160);  // 50 x 3.2
}

TEST(WarpCornerPin, CornersLandOnTheQuadAndOutsideRepeatsTheEdge) {
    auto src = fx::PixelBufferPtr(new fx::PixelBuffer(2, 2, 4, 2));
    const int colours[4][4] = {
        {100, 0, 0, 32768}, {0, 200, 0, 32768}, {0, 0, 300, 1000}, {7, 7, 7, 0}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c) vtest::setSample(*src, i % 2, i / 2, c, colours[i][c]);
    auto dst = fx::PixelBufferPtr(new fx::PixelBuffer(40, 40, 4, 2));
    const double quad[8] = {10, 10, 30, 10, 30, 30, 10, 30};
    const int32_t offset[2] = {0, 0}, full[2] = {40, 40};
    const fx::Rect r{0, 0, 40, 40};
    ASSERT_GE(warpCornerPin(src.get(), dst.get(), &r, offset, full, quad, 1.0), 0);
    for (int c = 0; c < 4; ++c) {
        // (10,10) is the quad's first corner, so it reads exactly the top-left source pixel with
        // no blending.
        EXPECT_EQ(sample(*dst, 10, 10, c), colours[0][c]);
        EXPECT_EQ(sample(*dst, 0, 0, c), colours[0][c]);  // far outside: nearest corner
        EXPECT_EQ(sample(*dst, 39, 0, c), colours[1][c]);
        EXPECT_EQ(sample(*dst, 0, 39, c), colours[2][c]);
        EXPECT_EQ(sample(*dst, 39, 39, c), colours[3][c]);
        // The quad's far corner shows the bottom-right pixel unblended. Pixels past it, like the
        // image corners above, repeat the nearest source corner.
        EXPECT_EQ(sample(*dst, 30, 30, c), colours[3][c]);
    }
}

TEST(WarpCornerPin, OffsetPlacesTheDestinationInQuadSpace) {
    auto src = grey(11, 1, 1);
    // Source values are 0, 20, ..., 200, so any misplaced column would change the sampled value.
    for (int x = 0; x < 11; ++x) vtest::setSample(*src, x, 0, 0, 20 * x);
    const double quad[8] = {0, 0, 100, 0, 100, 10, 0, 10};
    const int32_t full[2] = {100, 10};
    auto whole = grey(100, 10, 1);
    const int32_t origin[2] = {0, 0};
    const fx::Rect all{0, 0, 10, 100};
    warpCornerPin(src.get(), whole.get(), &all, origin, full, quad, 1.0);
    auto part = grey(30, 4, 1);
    const int32_t at[2] = {60, 5};
    const fx::Rect partRect{0, 0, 4, 30};
    // The 30 x 4 tile sits at (60,5) in the 100 x 10 frame. It must equal the whole render shifted
    // by that offset, so the offset places the buffer's origin in quad space.
    warpCornerPin(src.get(), part.get(), &partRect, at, full, quad, 1.0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 30; ++x)
            EXPECT_EQ(sample(*part, x, y, 0), sample(*whole, x + 60, y + 5, 0));
}

// Zoom 0.5 maps the quad onto source coordinates -0.25 .. 1.25: the source fills the middle
// 1 / 1.5 of the quad and its edges repeat on both sides.
TEST(WarpCornerPin, ZoomBelowOneShrinksTheSourceAboutTheMiddle) {
    auto src = grey(2, 1, 1);
    vtest::setSample(*src, 0, 0, 0, 0);
    vtest::setSample(*src, 1, 0, 0, 200);
    auto dst = grey(101, 1, 1);
    const double quad[8] = {0, 0, 100, 0, 100, 1, 0, 1};
    const int32_t offset[2] = {0, 0}, full[2] = {101, 1};
    const fx::Rect r{0, 0, 1, 101};
    ASSERT_GE(warpCornerPin(src.get(), dst.get(), &r, offset, full, quad, 0.5), 0);
    EXPECT_EQ(sample(*dst, 0, 0, 0), 0);
    // Pixel 16 gives s = -0.25 + 1.5 x 0.16 = -0.01, and pixel 84 gives 1.01. Both are just past
    // an end, so they read the clamped edge values 0 and 200.
    EXPECT_EQ(sample(*dst, 16, 0, 0), 0);
    EXPECT_NEAR(sample(*dst, 25, 0, 0), 25, 1);  // s = 0.125
    // s = -0.25 + 1.5 x 0.5 = 0.5, which is halfway between 0 and 200.
    EXPECT_NEAR(sample(*dst, 50, 0, 0), 100, 1);
    EXPECT_EQ(sample(*dst, 84, 0, 0), 200);
    EXPECT_EQ(sample(*dst, 100, 0, 0), 200);
}

TEST(WarpCornerPin, DegenerateQuadWritesNothing) {
    auto src = grey(4, 4, 1);
    fillGrey(*src, 99);
    auto dst = grey(8, 8, 1);
    fillGrey(*dst, 5);
    const int32_t offset[2] = {0, 0}, full[2] = {8, 8};
    const fx::Rect r{0, 0, 8, 8};
    const double zeroArea[8] = {2, 2, 6, 6, 2, 2, 6, 6};
    const double allEqual[8] = {3, 3, 3, 3, 3, 3, 3, 3};
    EXPECT_EQ(warpCornerPin(src.get(), dst.get(), &r, offset, full, zeroArea, 1.0), -1);
    EXPECT_EQ(warpCornerPin(src.get(), dst.get(), &r, offset, full, allEqual, 1.0), -1);
    // A zoom of 0 with the collapsed quad is refused as well.
    EXPECT_EQ(warpCornerPin(src.get(), dst.get(), &r, offset, full, allEqual, 0.0), -1);
    // Every destination pixel keeps its fill of 5, so a refused warp writes nothing at all.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(sample(*dst, x, y, 0), 5);
}

// A self-crossing (bow-tie) quad has a horizon line where w is 0 inside the picture: every pixel
// still gets a value from the source, none from an undefined conversion (checked under UBSan).
TEST(WarpCornerPin, SelfCrossingQuadStaysWithinTheSource) {
    auto src = grey(3, 3, 2);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) vtest::setSample(*src, x, y, 0, 1000 * (x + 3 * y) + 500);
    const double bowTies[][8] = {
        {0, 0, 64, 64, 64, 0, 0, 64},
        {0, 0, 64, 0, 0, 64, 64, 64},
        {10, 10, 50, 12, 11, 50, 52, 49},
    };
    for (const auto& quad : bowTies) {
        auto dst = grey(64, 64, 2);
        const int32_t offset[2] = {0, 0}, full[2] = {64, 64};
        const fx::Rect r{0, 0, 64, 64};
        warpCornerPin(src.get(), dst.get(), &r, offset, full, quad, 1.0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const int v = sample(*dst, x, y, 0);
                // Any value outside 500..8500 would mean a sample taken from outside the source.
                ASSERT_GE(v, 500);
                ASSERT_LE(v, 8500);
            }
    }
}

// ---- Gradient ramp ----

struct GradFixture : ::testing::Test {
    static constexpr int W = 60, H = 120;
    fx::PixelBufferPtr mask = grey(W, H, 1);
    // The quad spans rows 0 to 100 of the 120-row mask, so rows 101 to 119 lie past its end edge.
    const double corners[8] = {0, 0, W - 1, 0, W - 1, 100, 0, 100};
    const int32_t offset[2] = {0, 0};
    const int32_t full[2] = {W, H};
    const fx::Rect all{0, 0, H, W};
};

TEST_F(GradFixture, TopToBottomFallsFromFullToZero) {
    renderGradMask(*mask, corners, 1.0, offset, full, all, GradTopToBottom);
    for (int x : {0, 30, 59}) {
        EXPECT_EQ(sample(*mask, x, 0, 0), 255);
        // Row 50 is halfway, so 255 x 0.5 = 127.5 truncates to 127.
        EXPECT_EQ(sample(*mask, x, 50, 0), 127);  // trunc(127.5)
        EXPECT_EQ(sample(*mask, x, 100, 0), 0);
        // Rows past the end edge keep the end value.
        EXPECT_EQ(sample(*mask, x, 119, 0), 0);
    }
}

TEST_F(GradFixture, BottomToTopIsTheReverse) {
    renderGradMask(*mask, corners, 1.0, offset, full, all, GradBottomToTop);
    EXPECT_EQ(sample(*mask, 10, 0, 0), 0);
    EXPECT_EQ(sample(*mask, 10, 100, 0), 255);
    EXPECT_EQ(sample(*mask, 10, 119, 0), 255);
}

TEST_F(GradFixture, SixteenBitEndsAreFullScale) {
    auto mask16 = grey(W, H, 2);
    renderGradMask(*mask16, corners, 1.0, offset, full, all, GradTopToBottom);
    // Full scale at 16 bits is 32768 rather than 65535, so halfway is 16384.
    EXPECT_EQ(sample(*mask16, 3, 0, 0), 32768);
    EXPECT_EQ(sample(*mask16, 3, 50, 0), 16384);
    EXPECT_EQ(sample(*mask16, 3, 100, 0), 0);
}

TEST_F(GradFixture, LeftToRightOverTheMiddleThird) {
    const double middle[8] = {20, 0, 40, 0, 40, H, 20, H};
    renderGradMask(*mask, middle, 1.0, offset, full, all, GradLeftToRight);
    for (int y : {0, 60, 119}) {
        // The quad covers columns 20 to 40. Columns up to 20 hold the start value, and 40 onward
        // hold the end value.
        for (int x = 0; x <= 20; ++x) EXPECT_EQ(sample(*mask, x, y, 0), 255) << x;
        for (int x = 40; x < W; ++x) EXPECT_EQ(sample(*mask, x, y, 0), 0) << x;
        // Inside the quad the value falls from left to right.
        EXPECT_GT(sample(*mask, 25, y, 0), sample(*mask, 35, y, 0));
    }
    renderGradMask(*mask, middle, 1.0, offset, full, all, GradRightToLeft);
    EXPECT_EQ(sample(*mask, 0, 5, 0), 0);
    EXPECT_EQ(sample(*mask, 59, 5, 0), 255);
}

TEST_F(GradFixture, SizeBelowOneFlattensBothEnds) {
    // Size 0.5: the fade occupies the middle 1 / 1.5 of the quad.
    renderGradMask(*mask, corners, 0.5, offset, full, all, GradTopToBottom);
    // Row 16 gives s = -0.25 + 1.5 x 0.16 = -0.01 and stays at full. Row 84 gives 1.01 and is
    // already 0.
    EXPECT_EQ(sample(*mask, 5, 16, 0), 255);
    EXPECT_EQ(sample(*mask, 5, 50, 0), 127);
    EXPECT_EQ(sample(*mask, 5, 84, 0), 0);
}

TEST_F(GradFixture, TwoSampleGreyRampEqualsTheMask) {
    auto ramp = grey(W, H, 1);
    const double samples[2] = {1.0, 0.0};
    for (int dir = 0; dir < 4; ++dir) {
        // Each direction value 0 to 3 is tried. A two-sample ramp from 1 to 0 must match the mask
        // bit for bit.
        renderGradMask(*mask, corners, 1.0, offset, full, all, dir);
        renderGradRamp(samples, 2, *ramp, corners, 1.0, offset, full, all, dir);
        EXPECT_EQ(vtest::maxDifference(*mask, *ramp), 0) << "direction " << dir;
    }
}

TEST_F(GradFixture, ColourRampRunsThroughItsSamples) {
    auto picture = fx::PixelBufferPtr(new fx::PixelBuffer(W, H, 4, 1));
    // red, green, blue, alpha: red at the start edge, blue in the middle, white at the end.
    const double samples[12] = {1, 0, 0, 1, 0, 0, 1, 0.5, 1, 1, 1, 1};
    renderGradRamp(samples, 3, *picture, corners, 1.0, offset, full, all, GradTopToBottom);
    // Pixels are stored blue, green, red, alpha, so red at the top appears in channel 2. The
    // middle blue sample lands in channel 0, with alpha 0.5 truncated to 127.
    const int top[4] = {0, 0, 255, 255}, middle[4] = {255, 0, 0, 127},
              end[4] = {255, 255, 255, 255};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(sample(*picture, 7, 0, c), top[c]);
        EXPECT_EQ(sample(*picture, 7, 50, c), middle[c]);
        EXPECT_EQ(sample(*picture, 7, 100, c), end[c]);
    }
}

TEST(RampTo, ConvertsAndReverses) {
    const double samples[3] = {0.0, 0.5, 1.0};
    uint8_t g8[3];
    // true reverses the ramp: 0.0 gives 255, 0.5 gives 127 and 1.0 gives 0.
    rampToGrey8(samples, 3, g8, true);
    EXPECT_EQ(g8[0], 255);
    EXPECT_EQ(g8[1], 127);
    EXPECT_EQ(g8[2], 0);
    uint16_t g16[3];
    rampToGrey16(samples, 3, g16, false);
    EXPECT_EQ(g16[1], 16384);
    EXPECT_EQ(g16[2], 32768);
    const double outOfRange[1] = {7.5};
    rampToGrey8(outOfRange, 1, g8, false);
    EXPECT_EQ(g8[0], 255);  // clamped, not wrapped
    const double rgba[4] = {1.0, 0.5, 0.25, 0.0};
    uint16_t bgra[4];
    rampToBgra16(rgba, 1, bgra, false);
    // The output is reordered to blue, green, red, alpha. Blue 0.25 x 32768 = 8192 and red 1.0
    // gives 32768.
    EXPECT_EQ(bgra[0], 8192);
    EXPECT_EQ(bgra[1], 16384);
    EXPECT_EQ(bgra[2], 32768);
    EXPECT_EQ(bgra[3], 0);
}

}  // namespace
