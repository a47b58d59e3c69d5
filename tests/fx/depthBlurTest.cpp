#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "tests/fx/blurTestSupport.h"

using vblur::difference;
using vblur::PoolSize;

namespace {

// A depth buffer with smooth ramps, hard steps and zeros, on the format's scale.
fx::PixelBufferPtr depthMap(int w, int h, int bytes, uint32_t seed) {
    fx::PixelBufferPtr d = vblur::randomPicture(w, h, 1, bytes, seed);
    const double full = bytes == 1 ? 255 : (bytes == 2 ? 32768 : 1.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = full * x / (w - 1);
            if (y % 7 == 0) v = 0;
            if ((x / 9 + y / 11) % 3 == 0) v = full;
            uint8_t* p = d->pixelAddress(x, y);
            if (bytes == 1) *p = uint8_t(v);
            if (bytes == 2) {
                const uint16_t s = uint16_t(v);
                std::memcpy(p, &s, 2);
            }
            if (bytes == 4) {
                const float f = float(v);
                std::memcpy(p, &f, 4);
            }
        }
    return d;
}

struct Format {
    int channels, bytes;
};

TEST(DepthBlur, MatchesThePlainVersionForEveryPoolSize) {
    const Format formats[] = {{1, 1}, {4, 1}, {4, 2}, {1, 2}, {4, 4}};
    const fx::Rect rects[] = {{2, 3, 105, 104}, {0, 0, 99, 110}, {0, 0, 100, 99}};
    uint32_t seed = 40;
    for (const Format& f : formats) {
        for (const fx::Rect& rect : rects) {
            fx::PixelBufferPtr picture =
                vblur::randomPicture(112, 108, f.channels, f.bytes, ++seed);
            fx::PixelBufferPtr depth = depthMap(112, 108, f.bytes, seed);
            fx::PixelBufferPtr expected = picture->clone();
            vref::depthBlur(*expected, rect, *depth, 21.0f, 13.5f, 1);
            for (unsigned threads : {1u, 2u, 3u, 4u, 7u, 8u, 16u}) {
                PoolSize pool(threads);
                fx::BlurFilter filter;
                filter.setGaussian(1);
                filter.setRadius(7.0f, 4.5f);
                fx::PixelBufferPtr out = picture->clone();
                filter.depthBlur(*out, rect, *depth);
                ASSERT_EQ(difference(*out, *expected), "")
                    << "channels " << f.channels << " bytes " << f.bytes << " threads " << threads
                    << " rect " << rect.width() << "x" << rect.height();
            }
        }
    }
}

// Flat stretches of depth share one kernel: their inner pixels go through the Gaussian's
// fixed-kernel loops, in both builds of them, and must give what the plain version gives,
// also for 16-bit samples above full scale (their sums need all 32 bits) and for stretches
// that reach the line's ends or are too short for the fixed loops.
TEST(DepthBlur, StretchesOfOneKernelMatchThePlainVersionInBothKernelBuilds) {
    for (const bool portable : {false, true}) {
        vblur::PortableKernels kernels(portable);
        for (const Format& f : {Format{4, 1}, Format{1, 1}, Format{4, 2}, Format{1, 2}}) {
            fx::PixelBufferPtr picture = vblur::randomPicture(150, 90, f.channels, f.bytes, 7);
            if (f.bytes == 2)
                for (int y = 0; y < picture->height; ++y) {
                    auto* row = reinterpret_cast<uint16_t*>(picture->scanLine(y));
                    for (int x = 0; x < picture->width * f.channels; ++x)
                        row[x] = uint16_t(65535 - (x * 7 + y) % 9);
                }
            // Blocks of one depth, 2 to 40 pixels wide and tall, some 0.
            const int full = f.bytes == 1 ? 255 : 32768;
            fx::PixelBufferPtr depth = vblur::randomPicture(150, 90, 1, f.bytes, 8);
            for (int y = 0; y < 90; ++y)
                for (int x = 0; x < 150; ++x) {
                    const int block = (x < 40 ? x / 40 : 1 + (x - 40) / (2 + (y / 30) * 5)) +
                                      3 * (y / (y < 60 ? 20 : 3));
                    const int v = block % 5 == 0 ? 0 : full * (block % 7 + 1) / 7;
                    uint8_t* p = depth->pixelAddress(x, y);
                    if (f.bytes == 1)
                        *p = uint8_t(v);
                    else {
                        const uint16_t s = uint16_t(v);
                        std::memcpy(p, &s, 2);
                    }
                }
            fx::PixelBufferPtr expected = picture->clone();
            vref::depthBlur(*expected, expected->bounds, *depth, 30.0f, 18.0f, 1);
            fx::BlurFilter filter;
            filter.setGaussian(1);
            filter.setRadius(10.0f, 6.0f);
            fx::PixelBufferPtr out = picture->clone();
            filter.depthBlur(*out, out->bounds, *depth);
            EXPECT_EQ(difference(*out, *expected), "")
                << "portable " << portable << " channels " << f.channels << " bytes " << f.bytes;
        }
    }
}

// Where neighbouring depths differ, pixels of four channels are summed by 16-bit pairs of taps,
// with the taps beyond a line's ends folded into its end pixels; a 16-bit line is summed centred
// on half scale while all its samples are within full scale (32768), else byte by byte. Pictures
// at the ends of the scale (whose sums come closest to the pair sums' limits) and in between,
// lines of both kinds of 16-bit sums in one picture, depths that change every pixel, and kernels
// from three taps to as wide as the line itself: in both kernel builds the result must be the
// plain version's.
TEST(DepthBlur, VaryingKernelsMatchThePlainVersionInBothKernelBuilds) {
    struct Case {
        int bytes;
        int fill;  // 0: random, 1: `top` everywhere, 2: stripes of 0 and `top`
        int top;
        float radiusX, radiusY;
    };
    const Case cases[] = {
        {1, 0, 0, 40.0f, 25.0f},     {1, 1, 255, 40.0f, 25.0f},    {1, 2, 255, 300.0f, 8.0f},
        {2, 0, 0, 40.0f, 25.0f},     {2, 1, 65535, 300.0f, 8.0f},  {2, 2, 65535, 40.0f, 120.0f},
        {2, 1, 32768, 300.0f, 8.0f}, {2, 2, 32768, 40.0f, 120.0f},
    };
    for (const bool portable : {false, true}) {
        vblur::PortableKernels kernels(portable);
        for (const Case& c : cases) {
            const int w = 97, h = 61;
            fx::PixelBufferPtr picture = vblur::randomPicture(w, h, 4, c.bytes, 11);
            for (int y = 0; y < h && c.fill != 0; ++y)
                for (int i = 0; i < w * 4; ++i) {
                    const int v = c.fill == 1 || (i / 4 + y) % 5 < 2 ? c.top : 0;
                    if (c.bytes == 1)
                        picture->scanLine(y)[i] = uint8_t(v);
                    else
                        reinterpret_cast<uint16_t*>(picture->scanLine(y))[i] = uint16_t(v);
                }
            // Random 16-bit pictures are within full scale: every seventh row and column gets
            // one sample above it.
            for (int y = 0; y < h && c.bytes == 2 && c.fill == 0; ++y)
                for (int x = 0; x < w; ++x)
                    if (x % 7 == 3 && y % 7 == 5)
                        reinterpret_cast<uint16_t*>(picture->scanLine(y))[4 * x + 1] = 40000;
            fx::PixelBufferPtr depth = depthMap(w, h, c.bytes, 12);
            fx::PixelBufferPtr expected = picture->clone();
            vref::depthBlur(*expected, expected->bounds, *depth, 3 * c.radiusX, 3 * c.radiusY, 1);
            fx::BlurFilter filter;
            filter.setGaussian(1);
            filter.setRadius(c.radiusX, c.radiusY);
            fx::PixelBufferPtr out = picture->clone();
            filter.depthBlur(*out, out->bounds, *depth);
            EXPECT_EQ(difference(*out, *expected), "")
                << "portable " << portable << " bytes " << c.bytes << " fill " << c.fill << " top "
                << c.top << " radius " << c.radiusX << " x " << c.radiusY;
        }
    }
}

TEST(DepthBlur, ZeroDepthLeavesThePictureAndFullDepthIsTheGaussian) {
    // Radius 20 at full depth: kernel index 10 with p = 10, as the Gaussian pass of radius 20
    // builds it. Depth outside the scale counts as its nearer end, before it picks a kernel:
    // beyond full scale as full, below zero or not a number as zero.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int bytes;
        double depth;
        bool full;
    };
    const Case cases[] = {
        {1, 0, false},    {1, 255, true},    {2, 0, false},    {2, 32768, true}, {2, 32769, true},
        {2, 65535, true}, {4, 0.0, false},   {4, 1.0, true},   {4, 1.5, true},   {4, 1e30, true},
        {4, inf, true},   {4, -0.25, false}, {4, -inf, false}, {4, nan, false},  {4, -nan, false},
    };
    for (const Case& c : cases) {
        fx::PixelBufferPtr picture = vblur::randomPicture(90, 80, 4, c.bytes, 3);
        fx::BlurFilter filter;
        filter.setGaussian(1);
        filter.setRadius(20.0f / 3.0f, 20.0f / 3.0f);
        ASSERT_EQ(filter.radiusX(), 20.0f);
        fx::PixelBufferPtr expected = picture->clone();
        if (c.full) filter.blur(*expected, expected->bounds);

        fx::PixelBufferPtr depth = vblur::constantPicture(90, 80, 1, c.bytes, c.depth);
        fx::PixelBufferPtr out = picture->clone();
        filter.depthBlur(*out, out->bounds, *depth);
        EXPECT_EQ(difference(*out, *expected), "") << "bytes " << c.bytes << " depth " << c.depth;
    }
}

TEST(DepthBlur, SmallDepthStillUsesThreeTaps) {
    // Depth 1 of 255 at radius 30: b = 0.12, index raised to 1: a three-tap kernel.
    fx::PixelBufferPtr picture = vblur::constantPicture(9, 1, 1, 1, 0);
    picture->scanLine(0)[4] = 255;
    fx::PixelBufferPtr depth = vblur::constantPicture(9, 1, 1, 1, 1);
    fx::BlurFilter filter;
    filter.setGaussian(1);
    filter.setRadius(10.0f, 0.0f);
    filter.depthBlur(*picture, picture->bounds, *depth);
    const fx::GaussKernel k = fx::GaussKernel::make(1, 2.0f);
    ASSERT_EQ(k.weights.size(), 3u);
    EXPECT_EQ(picture->scanLine(0)[3], 255u * k.weights[0] / k.sum);
    EXPECT_EQ(picture->scanLine(0)[4], 255u * k.weights[1] / k.sum);
    EXPECT_EQ(picture->scanLine(0)[2], 0);
}

TEST(DepthBlur, CancellingEndsEveryBandAtALineEnd) {
    std::mt19937 rng(9);
    for (unsigned threads : {1u, 4u}) {
        PoolSize pool(threads);
        for (int trial = 0; trial < 4; ++trial) {
            fx::PixelBufferPtr picture = vblur::randomPicture(130, 140, 4, 2, rng());
            fx::PixelBufferPtr depth = depthMap(130, 140, 2, rng());
            const int stopAfter = 1 + int(rng() % 60);
            fx::BlurFilter filter;
            filter.setGaussian(1);
            filter.setRadius(3.0f, 3.0f);
            vblur::RecordingCallbacks callbacks(stopAfter);
            filter.setCallbacks(&callbacks);
            fx::PixelBufferPtr out = picture->clone();
            filter.depthBlur(*out, out->bounds, *depth);
            EXPECT_TRUE(filter.cancelled());
            EXPECT_EQ(callbacks.foreignCalls, 0);
            // Every band, the workers' too, stops at the end of a line: a stop in the
            // horizontal pass leaves the vertical one undone.
            fx::PixelBufferPtr rowsOnly = picture->clone();
            vref::depthBlur(*rowsOnly, rowsOnly->bounds, *depth, 9.0f, 0.0f, 1);
            fx::PixelBufferPtr both = picture->clone();
            vref::depthBlur(*both, both->bounds, *depth, 9.0f, 9.0f, 1);
            EXPECT_EQ(callbacks.lastDone < 50 ? vblur::wholeLines(*out, *picture, *rowsOnly, false)
                                              : vblur::wholeLines(*out, *rowsOnly, *both, true),
                      "")
                << "threads " << threads << " stop " << stopAfter;
        }
    }
}

// A line of wide kernels is long work: it asks whether to stop as it goes, not only at its end,
// and a line stopped part-way is left as it was. One pass at a time, each pass on its own.
TEST(DepthBlur, WideKernelsAskWithinALineAndAStoppedLineIsLeftWhole) {
    PoolSize pool(1);
    constexpr int kWidth = 1500, kHeight = 5;
    for (const Format f : {Format{4, 1}, Format{4, 2}, Format{4, 4}}) {
        for (const bool vertical : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << f.channels << "x" << f.bytes << " vertical " << vertical);
            const int w = vertical ? kHeight : kWidth, h = vertical ? kWidth : kHeight;
            fx::PixelBufferPtr picture = vblur::randomPicture(w, h, f.channels, f.bytes, 5);
            fx::PixelBufferPtr depth = depthMap(w, h, f.bytes, 6);
            auto blur = [&](fx::PixelBuffer& out, vblur::RecordingCallbacks& callbacks) {
                fx::BlurFilter filter;
                filter.setGaussian(1);
                filter.setRadius(vertical ? 0.0f : 100.0f, vertical ? 100.0f : 0.0f);
                filter.setCallbacks(&callbacks);
                filter.depthBlur(out, out.bounds, *depth);
                return filter.cancelled();
            };
            fx::PixelBufferPtr after = picture->clone();
            vblur::RecordingCallbacks all;
            ASSERT_FALSE(blur(*after, all));
            EXPECT_GE(all.calls, 2 * kHeight);
            for (int stopAfter = 1; stopAfter < all.calls; stopAfter += 3) {
                fx::PixelBufferPtr out = picture->clone();
                vblur::RecordingCallbacks callbacks(stopAfter);
                EXPECT_TRUE(blur(*out, callbacks));
                EXPECT_EQ(callbacks.calls, stopAfter);
                EXPECT_EQ(vblur::wholeLines(*out, *picture, *after, vertical), "")
                    << "stop " << stopAfter;
            }
        }
    }
}

TEST(DepthBlur, ADepthBufferOfAnotherFormatIsRefused) {
    fx::PixelBufferPtr picture = vblur::randomPicture(40, 40, 4, 2, 1);
    fx::PixelBufferPtr depth8 = vblur::constantPicture(40, 40, 1, 1, 255);
    fx::PixelBufferPtr small = vblur::constantPicture(10, 10, 1, 2, 32768);
    fx::BlurFilter filter;
    filter.setGaussian(1);
    filter.setRadius(3.0f, 3.0f);
    fx::PixelBufferPtr out = picture->clone();
    filter.depthBlur(*out, out->bounds, *depth8);
    EXPECT_EQ(difference(*out, *picture), "");
    // A smaller depth buffer limits the blur to what it covers.
    filter.depthBlur(*out, out->bounds, *small);
    fx::PixelBufferPtr covered = picture->clone();
    filter.depthBlur(*covered, fx::Rect{0, 0, 10, 10}, *small);
    EXPECT_EQ(difference(*out, *covered), "");
}

}  // namespace
