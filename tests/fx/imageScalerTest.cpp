/*
 * Tests the image scaler and the zoom core under it. Most tests compare the scaler with a plain
 * reference resampler. The reference builds its weight tables with the same kernel lookup,
 * simplification and table functions, then sums samples directly, so both must agree bit for bit
 * for every vector level, sample depth, channel count, size and quality. Other tests check
 * properties: constant pictures stay constant, 16-bit rounding differs by pass order, equal sizes
 * copy, bad input throws, row adaptors check bounds, and bottom-up buffers behave. The vector
 * level and the line cache limit are process-wide settings, so the tests that change them restore
 * the previous value afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "fx/imageScaler.h"
#include "fx/pixelBuffer.h"
#include "fx/resampleKernels.h"
#include "fx/zoom.h"
#include "fx/zoomRows.h"
#include "tests/support/pictures.h"

using fx::ImageScaler;
using fx::PixelBuffer;
using fx::PixelBufferPtr;
using vtest::sample;

namespace {

PixelBufferPtr makeBuffer(int w, int h, int channels, int bytes) {
    return PixelBufferPtr(new PixelBuffer(w, h, channels, bytes));
}

// Sets every sample of a new buffer to value(x, y, c), so a pattern can be given as a lambda over
// coordinates and channel.
template <class F>
PixelBufferPtr makeFilled(int w, int h, int channels, int bytes, F value) {
    PixelBufferPtr p = makeBuffer(w, h, channels, bytes);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) vtest::setSample(*p, x, y, c, value(x, y, c));
    return p;
}

PixelBufferPtr scaled(const PixelBuffer& src, int w, int h, int quality) {
    PixelBufferPtr out = makeBuffer(w, h, src.channels, src.bytesPerChannel);
    // Fills the destination with 0xA5 before scaling, so any sample the scaler leaves unwritten
    // shows up as a difference from the reference instead of matching zeroed memory.
    std::memset(out->data, 0xA5, size_t(out->rowBytes) * h);
    ImageScaler().scale(src, *out, quality);
    return out;
}

// ---- The resampler as the description builds it, on plain numbers: no line cache, no vector
// code, every contributing row filtered again for every output row, unsigned arithmetic. ----

const char* kernelName(int quality, int from, int to) {
    // Maps quality to a kernel name per axis: 0 and 4 give point, 1 gives triangle, and 2 and 3
    // give cubic. Any other quality, such as 5, gives triangle when the axis shrinks and cubic
    // otherwise. For example, quality 5 on an axis kept at 100 gives cubic.
    switch (quality) {
        case 0:
        case 4:
            return "point";
        case 1:
            return "triangle";
        case 2:
        case 3:
            return "cubic";
        default:
            return to < from ? "triangle" : "cubic";
    }
}

// One axis of the mapping: output index i centres on source coordinate (i + u) / s, where s is the
// ratio of output length to source length.
struct Axis {
    const fx::ResampleKernel* kernel;
    fx::ZoomFilterParams params;
    double s, u;
};

Axis axis(int quality, int from, int to) {
    Axis a;
    a.kernel = fx::findResampleKernel(kernelName(quality, from, to));
    a.s = double(to) / double(from);
    // t works out to -0.5 + 0.5s, so u = 0.5s - t = 0.5 for every s. Output pixel centres
    // therefore map onto source pixel centres: with s = 2, output 3 lands on 3.5 / 2 = 1.75.
    const double t = -0.5 - a.s * (0 - 0.5);
    a.u = 0 - (0 - 0.5) * a.s - t;
    // When shrinking, the kernel is widened by 1/s so it still covers every source pixel that
    // folds into one output pixel. When enlarging it keeps scale 1, times the kernel's blur in
    // both cases. Support never falls below half a pixel, and width counts the taps over both
    // sides. For example, a triangle with support 1 and blur 1 shrinking 4 to 2 gets scale 2,
    // support 2 and width 4.
    a.params.scale = std::max(1.0, 1.0 / a.s) * a.kernel->blur;
    a.params.support = std::max(0.5, a.params.scale * a.kernel->support);
    a.params.width = int(std::ceil(2.0 * a.params.support));
    // May replace the kernel with point sampling and narrow params to match, as the simplifyFilter
    // test shows for a triangle at s = 1.
    a.kernel = fx::simplifyFilter(a.params, a.kernel, a.s, a.u);
    return a;
}

// Weights for output index i along one axis always total 16384 (2^14). The caller trims zero end
// weights from column tables only; row tables keep them.
fx::WeightTable table(const Axis& a, int i, int length, bool trim) {
    fx::WeightTable t;
    fx::makeWeightTable(t, (i + a.u) / a.s, a.kernel, a.params, length, trim, 16384);
    return t;
}

// Returns the result and which order ran (1 horizontal first, 2 vertical first, 0 unfiltered).
PixelBufferPtr referenceScale(const PixelBuffer& src, int dw, int dh, int quality, int* order) {
    const int sw = src.width, sh = src.height, ch = src.channels;
    const bool deep = src.bytesPerChannel == 2;
    PixelBufferPtr out = makeBuffer(dw, dh, ch, src.bytesPerChannel);
    // Equal sizes bypass filtering altogether, whatever the quality.
    if (sw == dw && sh == dh) {
        out->copyPixels(src);
        *order = 0;
        return out;
    }
    const Axis ax = axis(quality, sw, dw), ay = axis(quality, sh, dh);
    auto at = [&](int x, int y, int c) { return uint64_t(sample(src, x, y, c)); };
    // With point on both axes, each output takes the source sample whose pixel contains its mapped
    // centre. Growing 12 rows to 36 gives s = 3, so output row 4 reads int(4.5 / 3) = row 1.
    if (std::strcmp(ax.kernel->name, "point") == 0 && std::strcmp(ay.kernel->name, "point") == 0) {
        *order = 0;
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                for (int c = 0; c < ch; ++c)
                    vtest::setSample(*out, x, y, c,
                                     int(at(int((x + ax.u) / ax.s), int((y + ay.u) / ay.s), c)));
        return out;
    }
    // Both costs are estimated in 64 bits. Horizontal-first filters every one of sh source rows to
    // dw samples, then filters dh rows. Vertical-first filters sw columns for each of dh rows,
    // then dw columns. A tie goes vertical-first. With widths 2 and 4, 300x300 to 600x150 gives xy
    // = (600 + 600) * 600 = 720000 and yx = 150 * (1200 + 1200) = 360000, so the vertical pass
    // runs first.
    const int64_t xy = (int64_t(ax.params.width) * sh + int64_t(dh) * ay.params.width) * dw;
    const int64_t yx =
        int64_t(dh) * (int64_t(ax.params.width) * dw + int64_t(ay.params.width) * sw);
    *order = xy < yx ? 1 : 2;
    // 16-bit results are clamped to 32768, not 65535.
    const uint64_t limit = deep ? 32768 : 255;
    for (int y = 0; y < dh; ++y) {
        const fx::WeightTable ty = table(ay, y, sh, false);
        for (int x = 0; x < dw; ++x) {
            const fx::WeightTable tx = table(ax, x, sw, true);
            for (int c = 0; c < ch; ++c) {
                uint64_t a = 0;
                if (*order == 1) {
                    // Horizontal first: each source row's weighted sum h is sample * 2^14. For 8
                    // bits it is rounded to sample * 64, keeping six fraction bits. For 16 bits it
                    // is rounded to sample / 4: 1002 gives (1002 * 16384 + 32768) >> 16 = 251.
                    for (int r = ty.i0; r < ty.i1; ++r) {
                        uint64_t h = 0;
                        for (int i = tx.i0; i < tx.i1; ++i)
                            h += tx.weights[i - tx.i0] * at(i, r, c);
                        const uint64_t t = deep ? (h + (1u << 15)) >> 16 : (h + (1u << 7)) >> 8;
                        a += ty.weights[r - ty.i0] * t;
                    }
                } else {
                    // Vertical first: the column sums are shifted down without rounding. For 16
                    // bits, 1002 * 16384 >> 16 truncates 250.5 to 250, which is why the two orders
                    // can differ.
                    for (int i = tx.i0; i < tx.i1; ++i) {
                        uint64_t v = 0;
                        for (int r = ty.i0; r < ty.i1; ++r)
                            v += ty.weights[r - ty.i0] * at(i, r, c);
                        a += tx.weights[i - tx.i0] * (deep ? v >> 16 : v >> 8);
                    }
                }
                // The second pass multiplies by another 2^14. 8-bit values therefore drop 20 bits
                // back to whole samples, and 16-bit quarter units drop 12 bits to samples times 4.
                // Example: 251 * 16384 rounds to 1004, and 250 * 16384 gives 1000.
                const uint64_t p = deep ? (a + (1u << 11)) >> 12 : (a + (1u << 19)) >> 20;
                vtest::setSample(*out, x, y, c, int(std::min(p, limit)));
            }
        }
    }
    return out;
}

struct Size {
    int w, h;
};

// Runs each vector level that setVectorLevel accepts, so levels the machine lacks are skipped.
// Sources include a single-row picture. Targets shrink, enlarge, keep one axis (37 wide), mix
// directions, and collapse to 1x1.
TEST(ImageScaler, MatchesTheStraightResamplerExactly) {
    const Size sources[] = {{37, 23}, {8, 1}};
    const Size targets[] = {{11, 7}, {80, 50}, {37, 60}, {5, 23}, {1, 1}, {100, 3}, {3, 2}};
    const fx::zoomrows::VectorLevel original = fx::zoomrows::vectorLevel();
    for (auto level : {fx::zoomrows::VectorLevel::none, fx::zoomrows::VectorLevel::sse2,
                       fx::zoomrows::VectorLevel::avx2})
        if (fx::zoomrows::setVectorLevel(level))
            for (int bytes : {1, 2})
                for (int channels : {1, 4})
                    for (Size s : sources) {
                        PixelBufferPtr src =
                            makeFilled(s.w, s.h, channels, bytes, [&](int x, int y, int c) {
                                // Mixing a product term with the linear terms keeps neighbouring
                                // samples irregular. In 16 bits the largest value is 255 * 128 +
                                // 127 = 32767, under the reference's 32768 clamp.
                                const int v = (x * 37 + y * 91 + c * 53 + (x * y) % 7 * 29) % 256;
                                return bytes == 1 ? v : v * 128 + (x + y) % 128;
                            });
                        for (Size t : targets)
                            for (int q = 0; q <= 5; ++q) {
                                int order = -1;
                                PixelBufferPtr want = referenceScale(*src, t.w, t.h, q, &order);
                                PixelBufferPtr got = scaled(*src, t.w, t.h, q);
                                ASSERT_EQ(vtest::maxDifference(*want, *got), 0)
                                    << s.w << "x" << s.h << " -> " << t.w << "x" << t.h << " q" << q
                                    << " bytes " << bytes << " channels " << channels << " order "
                                    << order << " level " << int(level) << ": "
                                    << vtest::firstDifference(*want, *got);
                            }
                    }
    // Restores the level that was active before, so later tests see the usual vector code.
    fx::zoomrows::setVectorLevel(original);
}

TEST(ImageScaler, SmallLineCacheGivesTheSameResult) {
    // Shrinking 200 rows to 2 needs about 200 source lines per output row; a cache of a few lines
    // must re-read them and still agree.
    PixelBufferPtr src = vtest::makeScene(24, 200, 2);
    for (int q : {1, 2}) {
        PixelBufferPtr whole = scaled(*src, 10, 2, q);
        // 24 * 8 * 5 bytes is five lines of 24 pixels with four 16-bit channels each. The returned
        // previous limit is put back at once, before any assertion can leave the loop.
        const size_t previous = fx::setZoomLineCacheLimit(24 * 8 * 5);
        PixelBufferPtr pieces = scaled(*src, 10, 2, q);
        fx::setZoomLineCacheLimit(previous);
        EXPECT_EQ(vtest::maxDifference(*whole, *pieces), 0) << q;
        int order = 0;
        // The cached result must also still match the reference exactly, not only the uncached
        // run.
        EXPECT_EQ(vtest::maxDifference(*referenceScale(*src, 10, 2, q, &order), *pieces), 0);
    }
}

// The 17x9 target exercises the copy path alongside every filtered size and quality.
TEST(ImageScaler, ConstantPicturesStayConstant) {
    const Size targets[] = {{7, 5}, {40, 33}, {17, 9}, {1, 1}, {64, 3}};
    for (int q = 0; q <= 5; ++q)
        for (Size t : targets) {
            PixelBufferPtr src8 =
                makeFilled(17, 9, 4, 1, [](int, int, int c) { return 37 + 50 * c; });
            PixelBufferPtr out8 = scaled(*src8, t.w, t.h, q);
            PixelBufferPtr src16 = makeFilled(17, 9, 4, 2, [](int, int, int c) {
                // 16-bit values pass through the filtered paths in quarter units, so only
                // multiples of 4 come back unchanged; a value like 1002 would not.
                return c == 3 ? 32768 : 4096 * (c + 1);  // multiples of 4 survive 13-bit steps
            });
            PixelBufferPtr out16 = scaled(*src16, t.w, t.h, q);
            for (int y = 0; y < t.h; ++y)
                for (int x = 0; x < t.w; ++x)
                    for (int c = 0; c < 4; ++c) {
                        ASSERT_EQ(sample(*out8, x, y, c), 37 + 50 * c) << q << " " << x << "," << y;
                        ASSERT_EQ(sample(*out16, x, y, c), c == 3 ? 32768 : 4096 * (c + 1));
                    }
        }
}

TEST(ImageScaler, SixteenBitResultsKeepThirteenBits) {
    // The filtered passes round 16-bit values to multiples of 4, differently in each order.
    PixelBufferPtr src = makeFilled(40, 40, 1, 2, [](int, int, int) { return 1002; });
    // 40x40 -> 10x20 with triangles filters horizontally first, 40x40 -> 20x10 vertically first.
    int order = 0;
    // Uses the reference's cost rule to confirm which order each size takes, so the two expected
    // values below are tied to the right order.
    referenceScale(*src, 10, 20, 1, &order);
    ASSERT_EQ(order, 1);
    referenceScale(*src, 20, 10, 1, &order);
    ASSERT_EQ(order, 2);
    // Horizontal-first rounds 250.5 quarter units up to 251, giving 1004; vertical-first truncates
    // it to 250, giving 1000.
    EXPECT_EQ(sample(*scaled(*src, 10, 20, 1), 5, 5, 0), 1004);
    EXPECT_EQ(sample(*scaled(*src, 20, 10, 1), 5, 5, 0), 1000);
    // Point sampling copies values unchanged.
    EXPECT_EQ(sample(*scaled(*src, 20, 10, 0), 5, 5, 0), 1002);
}

TEST(ImageScaler, EqualSizesCopyWhateverTheQuality) {
    PixelBufferPtr src = vtest::makeScene(19, 13, 1);
    for (int q = 0; q <= 5; ++q) EXPECT_EQ(vtest::maxDifference(*scaled(*src, 19, 13, q), *src), 0);
}

TEST(ImageScaler, QualityZeroCopiesAnAxisOfScaleOne) {
    for (int bytes : {1, 2}) {
        PixelBufferPtr src = vtest::makeScene(21, 12, bytes);
        // Quality 0 with an unchanged width and a tripled height maps row y to (y + 0.5) / 3,
        // which truncates to y / 3. Each source row therefore appears three times, unchanged in
        // both depths.
        PixelBufferPtr taller = scaled(*src, 21, 36, 0);
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 21; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(sample(*taller, x, y, c), sample(*src, x, y / 3, c));
    }
}

TEST(ImageScaler, HalvingACheckerboardGivesItsMean) {
    // Quality 5 shrinking both axes picks the triangle as well, so both qualities average
    // neighbouring squares.
    for (int q : {1, 5}) {
        PixelBufferPtr board8 =
            makeFilled(32, 24, 4, 1, [](int x, int y, int) { return (x + y) % 2 ? 255 : 0; });
        PixelBufferPtr board16 = vtest::to16(*board8);
        PixelBufferPtr half8 = scaled(*board8, 16, 12, q);
        PixelBufferPtr half16 = scaled(*board16, 16, 12, q);
        // The border pixels renormalise over the pixels inside the picture and lean to one side.
        for (int y = 1; y < 11; ++y)
            for (int x = 1; x < 15; ++x)
                for (int c = 0; c < 4; ++c) {
                    ASSERT_NEAR(sample(*half8, x, y, c), 127.5, 0.5) << x << "," << y;
                    // The 16-bit tolerance of 4 is one step of the quarter-unit rounding.
                    ASSERT_NEAR(sample(*half16, x, y, c), 16384, 4) << x << "," << y;
                }
    }
}

TEST(ImageScaler, EightAndSixteenBitsAgree) {
    PixelBufferPtr src8 = vtest::makeScene(61, 47, 1);
    PixelBufferPtr src16 = vtest::to16(*src8);
    const Size targets[] = {{23, 31}, {130, 90}, {61, 20}, {9, 9}};
    for (int q = 0; q <= 5; ++q)
        for (Size t : targets) {
            PixelBufferPtr a = scaled(*src8, t.w, t.h, q);
            // Converting the 16-bit result back to 8 bits must land within one level of the 8-bit
            // run for every quality and target.
            PixelBufferPtr b = vtest::to8(*scaled(*src16, t.w, t.h, q));
            EXPECT_LE(vtest::maxDifference(*a, *b), 1) << q << " " << t.w << "x" << t.h;
        }
}

TEST(ImageScaler, QualityFiveSmoothsAnAxisThatKeepsItsSize) {
    // One bright column: the width stays 100, yet the cubic spreads it over its neighbours.
    PixelBufferPtr src =
        makeFilled(100, 100, 1, 1, [](int x, int, int) { return x == 50 ? 240 : 0; });
    // The width kept at 100 makes quality 5 choose the cubic, and simplifyFilter keeps it. The
    // cubic's weights at scale 1 are 2731, 10923 and 2730 of 16384, about 1/6, 4/6 and 1/6. The
    // halved height leaves each output row with the same column profile.
    PixelBufferPtr out = scaled(*src, 100, 50, 5);
    EXPECT_EQ(sample(*out, 50, 20, 0), 160);  // 240 * 4/6
    EXPECT_EQ(sample(*out, 49, 20, 0), 40);
    EXPECT_EQ(sample(*out, 51, 20, 0), 40);
    EXPECT_EQ(sample(*out, 48, 20, 0), 0);
    // Quality 1 along the same axis keeps the column sharp.
    EXPECT_EQ(sample(*scaled(*src, 100, 50, 1), 49, 20, 0), 0);
}

TEST(ImageScaler, RejectsWhatItCannotScale) {
    PixelBufferPtr src = makeBuffer(8, 8, 4, 1);
    std::memset(src->data, 0, size_t(src->rowBytes) * 8);
    PixelBufferPtr dst = makeBuffer(4, 4, 4, 1);
    // Only qualities 0 to 5 are accepted when the sizes differ.
    EXPECT_THROW(ImageScaler().scale(*src, *dst, 6), std::invalid_argument);
    EXPECT_THROW(ImageScaler().scale(*src, *dst, -1), std::invalid_argument);
    PixelBufferPtr deep = makeBuffer(4, 4, 4, 2);
    // Source and destination must share a sample depth.
    EXPECT_THROW(ImageScaler().scale(*src, *deep, 1), std::invalid_argument);
    PixelBufferPtr three = makeBuffer(8, 8, 3, 1);
    PixelBufferPtr three2 = makeBuffer(4, 4, 3, 1);
    // Three channels and 4-byte channels are refused when any filtering would be needed.
    EXPECT_THROW(ImageScaler().scale(*three, *three2, 1), std::invalid_argument);
    PixelBufferPtr floats = makeBuffer(8, 8, 4, 4);
    PixelBufferPtr floats2 = makeBuffer(4, 4, 4, 4);
    EXPECT_THROW(ImageScaler().scale(*floats, *floats2, 1), std::invalid_argument);
    // Equal sizes only copy, whatever the quality or format.
    PixelBufferPtr three3 = makeBuffer(8, 8, 3, 1);
    std::memset(three->data, 77, size_t(three->rowBytes) * 8);
    // With equal sizes even quality 9 and three channels are accepted, and the samples are copied.
    EXPECT_NO_THROW(ImageScaler().scale(*three, *three3, 9));
    EXPECT_EQ(sample(*three3, 7, 7, 2), 77);
    // Equal sizes with different sample depths still throw: the copy needs matching formats.
    EXPECT_THROW(ImageScaler().scale(*src, *makeBuffer(8, 8, 4, 2), 1), std::invalid_argument);
    // An empty side is nothing to do, not an error.
    PixelBufferPtr empty = makeBuffer(0, 0, 4, 1);
    EXPECT_NO_THROW(ImageScaler().scale(*empty, *dst, 1));
    EXPECT_NO_THROW(ImageScaler().scale(*src, *empty, 1));
}

TEST(ImageScaler, AdaptorsRefuseTheWrongDirectionAndOutsideSpans) {
    PixelBufferPtr buffer =
        makeFilled(4, 3, 4, 1, [](int x, int y, int c) { return x + 10 * y + c; });
    ImageScaler::ImageReadInterface reader(*buffer);
    ImageScaler::ImageWriteInterface writer(*buffer);
    uint8_t pixels[4 * 4];
    std::memset(pixels, 7, sizeof pixels);
    // Each adaptor works in one direction only: a reader refuses writes and a writer refuses
    // reads. Neither the buffer nor the row is touched when a call is refused.
    EXPECT_FALSE(reader.writeRow(0, 0, 1, pixels));
    EXPECT_FALSE(writer.readRow(0, 0, 1, pixels));
    EXPECT_EQ(sample(*buffer, 0, 0, 0), 0);
    EXPECT_EQ(pixels[0], 7);

    // Arguments are row, first pixel and pixel count. Row 2 from pixel 1 starts with 1 + 10 * 2 +
    // 0 = 21.
    EXPECT_TRUE(reader.readRow(2, 1, 3, pixels));
    EXPECT_EQ(pixels[0], 21);
    // Pixels 2 to 4 run past the width of 4; row 3 is past the height of 3.
    EXPECT_FALSE(reader.readRow(2, 2, 3, pixels));
    EXPECT_FALSE(reader.readRow(3, 0, 1, pixels));
    EXPECT_FALSE(reader.readRow(0, -1, 1, pixels));
    EXPECT_FALSE(writer.writeRow(-1, 0, 1, pixels));
    // Writes pixel 3 of row 1 from the row just read, so its first sample becomes 21.
    EXPECT_TRUE(writer.writeRow(1, 3, 1, pixels));
    EXPECT_EQ(sample(*buffer, 3, 1, 0), 21);
    // A span whose end lies past the largest int is refused, not wrapped round to a small end.
    const int last = std::numeric_limits<int>::max();
    // last - 1 + 4 would overflow int; the bounds check must not let the sum wrap.
    EXPECT_FALSE(reader.readRow(0, last - 1, 4, pixels));
    EXPECT_FALSE(writer.writeRow(0, last, 2, pixels));

    int w = 0, h = 0;
    reader.getSize(w, h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(writer.channels(), 4);
    EXPECT_EQ(writer.bytesPerChannel(), 1);
}

TEST(ImageScaler, BottomUpAndPaddedBuffersScaleLikeTopDownOnes) {
    PixelBufferPtr src = vtest::makeScene(30, 20, 1);
    // A negative stride with 12 bytes of padding per row lays the rows out bottom-up in the
    // vector. The vector is declared first, so it outlives the buffer that points into it.
    const int stride = -(30 * 4 + 12);
    std::vector<uint8_t> memory(size_t(-stride) * 20);
    PixelBufferPtr flipped(new PixelBuffer(30, 20, 4, 1, stride, memory.data()));
    flipped->copyPixels(*src);
    // Quality 5 here shrinks the width with a triangle and enlarges the height with a cubic,
    // covering both filtered axes.
    EXPECT_EQ(vtest::maxDifference(*scaled(*src, 13, 41, 5), *scaled(*flipped, 13, 41, 5)), 0);
}

// ---- The zoom core's own steps ----

TEST(ZoomCore, WeightTablesOfTheDescribedCases) {
    const fx::ResampleKernel* triangle = fx::findResampleKernel("triangle");
    const fx::ResampleKernel* cubic = fx::findResampleKernel("cubic");
    fx::WeightTable t;
    // Enlarging 2 -> 4 with the triangle: scale 1, support 1.
    fx::ZoomFilterParams up{1.0, 1.0, 2};
    // Pixel centres sit at i + 0.5. At 0.25, pixel 0 is 0.25 away with weight 0.75, and pixel -1
    // lies outside the picture. Renormalising the one tap in range gives all 16384.
    fx::makeWeightTable(t, 0.25, triangle, up, 2, true, 16384);
    EXPECT_EQ(t.i0, 0);
    EXPECT_EQ(t.i1, 1);
    EXPECT_EQ(t.weights, std::vector<int32_t>({16384}));
    fx::makeWeightTable(t, 0.75, triangle, up, 2, true, 16384);
    EXPECT_EQ(t.i0, 0);
    EXPECT_EQ(t.i1, 2);
    // At 0.75, pixels 0 and 1 are 0.25 and 0.75 away, giving weights 0.75 and 0.25 of 16384.
    EXPECT_EQ(t.weights, std::vector<int32_t>({12288, 4096}));
    // Shrinking 4 -> 2: scale 2, support 2; the first output pixel renormalises at the edge.
    fx::ZoomFilterParams down{2.0, 2.0, 4};
    fx::makeWeightTable(t, 1.0, triangle, down, 4, true, 16384);
    EXPECT_EQ(t.i0, 0);
    EXPECT_EQ(t.i1, 3);
    // At 1.0 with scale 2, pixels 0, 1 and 2 are 0.5, 0.5 and 1.5 away, which is 0.25, 0.25 and
    // 0.75 in kernel units. The triangle gives 0.75, 0.75 and 0.25, totalling 1.75. Renormalised,
    // these are 7021.7, 7021.7 and 2340.6 of 16384, and rounding leaves the total at exactly
    // 16384.
    EXPECT_EQ(t.weights, std::vector<int32_t>({7022, 7021, 2341}));
    // The cubic at scale 1 smooths; 16385 is brought back to 16384 on pixel trunc(c + 0.5).
    fx::ZoomFilterParams same{1.0, 2.0, 4};
    fx::makeWeightTable(t, 5.5, cubic, same, 20, true, 16384);
    EXPECT_EQ(t.i0, 4);
    EXPECT_EQ(t.i1, 7);
    // Pixels 4 to 7 are 1, 0, 1 and 2 away. The cubic gives 1/6, 4/6, 1/6 and 0, which round to
    // 2731, 10923 and 2731.
    EXPECT_EQ(t.weights, std::vector<int32_t>({2731, 10923, 2730}));
    // Without trimming the zero weights at the ends stay.
    fx::makeWeightTable(t, 5.5, cubic, same, 20, false, 16384);
    EXPECT_EQ(t.i0, 4);
    EXPECT_EQ(t.i1, 8);
    EXPECT_EQ(t.weights, std::vector<int32_t>({2731, 10923, 2730, 0}));
    // A kernel that is zero everywhere falls back to the middle of the range 4..7.
    fx::makeWeightTable(t, 5.5, fx::findResampleKernel("bessel"), same, 20, true, 16384);
    EXPECT_EQ(t.i0, 6);
    EXPECT_EQ(t.i1, 7);
    EXPECT_EQ(t.weights, std::vector<int32_t>({16384}));
}

TEST(ZoomCore, SimplifyFilterReducesOnlyCardinalSingleTapSampling) {
    const fx::ResampleKernel* triangle = fx::findResampleKernel("triangle");
    const fx::ResampleKernel* cubic = fx::findResampleKernel("cubic");
    fx::ZoomFilterParams p{1.0, 1.0, 2};
    // A triangle at scale 1 with offset 0.5 lands every output on a single source pixel, so it
    // becomes point with one tap.
    EXPECT_STREQ(fx::simplifyFilter(p, triangle, 1.0, 0.5)->name, "point");
    EXPECT_EQ(p.width, 1);
    EXPECT_EQ(p.support, 0.5);
    p = {1.0, 1.0, 2};
    EXPECT_EQ(fx::simplifyFilter(p, triangle, 2.0, 0.5), triangle);  // enlarging mixes pixels
    p = {1.0, 2.0, 4};
    EXPECT_EQ(fx::simplifyFilter(p, cubic, 1.0, 0.5), cubic);  // not cardinal
    p = {1.0, 0.5, 1};
    EXPECT_STREQ(fx::simplifyFilter(p, cubic, 3.0, 0.5)->name, "point");  // support 0.5
}

TEST(ZoomCore, PassOrderFollowsTheProportionsWhateverTheSize) {
    // The two orders round 16-bit pictures differently (1004 against 1000 above), so a big
    // picture must take the order that a small one of the same proportions takes. At 100 times
    // these sizes (30000 pixels a side) the costs run past 32 bits and, counted in 32, would turn
    // every one of these choices round.
    struct Case {
        int sourceWidth, sourceHeight, destinationWidth, destinationHeight;
        int xWidth, yWidth;  // the filters' widths in source pixels
        bool horizontalFirst;
    };
    const Case cases[] = {
        {300, 300, 600, 150, 2, 4, false},  // wider and flatter: triangle up, triangle down
        {300, 300, 150, 600, 4, 2, true},   // narrower and taller
        {300, 300, 100, 300, 6, 1, true},   // a third as wide, height kept (point rows)
        {300, 300, 300, 100, 1, 6, false},  // a third as high, width kept
    };
    // The last two fields of a window are its width and height, one more than the inclusive corner
    // differences.
    auto window = [](int w, int h) { return fx::ZoomWindow{0, 0, w - 1, h - 1, w, h}; };
    for (const Case& c : cases)
        for (int k : {1, 100}) {
            const fx::ZoomWindow aw = window(c.sourceWidth * k, c.sourceHeight * k);
            const fx::ZoomWindow bw = window(c.destinationWidth * k, c.destinationHeight * k);
            const fx::ZoomFilterParams xp{1.0, c.xWidth / 2.0, c.xWidth};
            const fx::ZoomFilterParams yp{1.0, c.yWidth / 2.0, c.yWidth};
            EXPECT_EQ(fx::horizontalPassFirst(aw, bw, xp, yp), c.horizontalFirst)
                << aw.nx << "x" << aw.ny << " -> " << bw.nx << "x" << bw.ny << " widths "
                << c.xWidth << ", " << c.yWidth;
        }
}

TEST(ZoomCore, WindowsIntersect) {
    fx::ZoomWindow a{0, 0, 9, 9, 10, 10}, b{5, -3, 20, 4, 0, 0}, out;
    fx::intersectWindows(a, b, out);
    // The result spans x 5..9 and y 0..4: each bound is the tighter of the two windows, so both
    // counts are 5.
    EXPECT_EQ(out.x0, 5);
    EXPECT_EQ(out.y0, 0);
    EXPECT_EQ(out.x1, 9);
    EXPECT_EQ(out.y1, 4);
    EXPECT_EQ(out.nx, 5);
    EXPECT_EQ(out.ny, 5);
    fx::intersectWindows(a, fx::ZoomWindow{12, 0, 15, 3, 0, 0}, out);
    // Windows that do not overlap leave a non-positive width.
    EXPECT_LE(out.nx, 0);
}

TEST(ZoomCore, BothPassOrdersGiveTheDescribedSixteenBitRounding) {
    PixelBufferPtr src =
        makeFilled(6, 6, 4, 2, [](int, int, int c) { return c == 3 ? 32768 : 1002; });
    PixelBufferPtr dst = makeBuffer(12, 12, 4, 2);
    ImageScaler::ImageReadInterface reader(*src);
    ImageScaler::ImageWriteInterface writer(*dst);
    const fx::ResampleKernel* cubic = fx::findResampleKernel("cubic");
    fx::ZoomWindow aw{0, 0, 5, 5, 6, 6}, bw{0, 0, 11, 11, 12, 12};
    fx::ZoomMapping m{2.0, 2.0, 0.5, 0.5, 0.5, 0.5};
    fx::ZoomFilterParams p{1.0, 2.0, 4};
    ASSERT_TRUE(fx::zoomFilteredXY(reader, aw, writer, bw, m, cubic, cubic, p, p));
    // Calls each pass order directly, with the same mapping and kernels, so only the order differs
    // between 1004 and 1000.
    EXPECT_EQ(sample(*dst, 4, 4, 0), 1004);
    EXPECT_EQ(sample(*dst, 4, 4, 3), 32768);
    ASSERT_TRUE(fx::zoomFilteredYX(reader, aw, writer, bw, m, cubic, cubic, p, p));
    EXPECT_EQ(sample(*dst, 4, 4, 0), 1000);
    EXPECT_EQ(sample(*dst, 4, 4, 3), 32768);
}

TEST(ZoomCore, RefusesWindowsOutsideThePicturesAndEmptyOnes) {
    PixelBufferPtr src = makeBuffer(6, 6, 4, 1);
    PixelBufferPtr dst = makeBuffer(3, 3, 4, 1);
    ImageScaler::ImageReadInterface reader(*src);
    ImageScaler::ImageWriteInterface writer(*dst);
    const fx::ResampleKernel* triangle = fx::findResampleKernel("triangle");
    fx::ZoomMapping m{0.5, 0.5, 0.0, 0.0, 0.5, 0.5};
    fx::ZoomFilterParams p{2.0, 2.0, 4};
    fx::ZoomWindow inside{0, 0, 5, 5, 6, 6}, tooWide{0, 0, 6, 5, 7, 6}, out{0, 0, 2, 2, 3, 3};
    // Each source window reaches x = 6 on a 6-pixel-wide picture, and the destination window in
    // the second call is larger than the 3x3 picture. Both are refused rather than clipped.
    EXPECT_FALSE(fx::zoomFilteredXY(reader, tooWide, writer, out, m, triangle, triangle, p, p));
    EXPECT_FALSE(fx::zoomFilteredYX(reader, inside, writer, tooWide, m, triangle, triangle, p, p));
    EXPECT_FALSE(fx::zoomUnfiltered(reader, tooWide, writer, out, m));
    fx::ZoomWindow empty{3, 3, 2, 2, 0, 0};
    // x0 > x1 makes the window empty, and zoomImage reports failure.
    EXPECT_FALSE(fx::zoomImage(reader, empty, writer, out, triangle, triangle));
    fx::ZoomWindow whole{0, 0, 5, 5, 0, 0}, dstWhole{0, 0, 2, 2, 0, 0};
    // A null kernel for either axis is refused.
    EXPECT_FALSE(fx::zoomImage(reader, whole, writer, dstWhole, nullptr, triangle));
    // Pictures of different formats cannot hand lines across.
    PixelBufferPtr deep = makeBuffer(3, 3, 4, 2);
    ImageScaler::ImageWriteInterface deepWriter(*deep);
    // An 8-bit reader cannot feed a 16-bit writer.
    EXPECT_FALSE(fx::zoomImage(reader, whole, deepWriter, dstWhole, triangle, triangle));
}

TEST(ZoomCore, WindowsRunningPastThePicturesAreClipped) {
    PixelBufferPtr src = vtest::makeScene(6, 6, 1);
    PixelBufferPtr dst = makeBuffer(6, 6, 4, 1);
    ImageScaler::ImageReadInterface reader(*src);
    ImageScaler::ImageWriteInterface writer(*dst);
    const fx::ResampleKernel* triangle = fx::findResampleKernel("triangle");
    fx::ZoomWindow from{-2, -2, 7, 7, 0, 0}, to{-2, -2, 7, 7, 0, 0};
    // zoomImage clips both windows to the 6x6 pictures. Because the two windows are equal, each
    // pixel maps onto itself and the result must equal the source exactly.
    ASSERT_TRUE(fx::zoomImage(reader, from, writer, to, triangle, triangle));
    // The width count is filled in from the window's own corners, -2 to 7, not from the clipped
    // area.
    EXPECT_EQ(from.nx, 10);
    EXPECT_EQ(vtest::maxDifference(*src, *dst), 0);
}

}  // namespace
