#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "effectkit/displacement.h"
#include "effectkit/perlinNoise.h"
#include "effectkit/sobelFilter.h"
#include "effectkit/srgbConverter.h"
#include "tests/support/pictures.h"
#include "tests/support/testPaths.h"

namespace {

using vtest::sample;
using vtest::setSample;

fx::PixelBufferPtr onePixel(int depth, int b, int g, int r, int a) {
    return vtest::makePicture(1, 1, depth, [&](int, int, int c) {
        const int v[4] = {b, g, r, a};
        return v[c];
    });
}

// ---- sRGB ----

struct SrgbCase {
    int depthIn;
    int value;
    int linear;
};

TEST(SrgbConverter, DecodesClosedFormValues) {
    const SrgbCase cases[] = {
        {1, 0, 0}, {1, 255, 32768}, {1, 128, 7073}, {2, 0, 0}, {2, 32768, 32768}};
    SrgbConverter srgb;
    for (const SrgbCase& c : cases) {
        auto in = onePixel(c.depthIn, c.value, c.value, c.value, 0);
        auto out = onePixel(2, 1, 1, 1, 1);
        srgb.toLinear(*in, *out, in->bounds);
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(sample(*out, 0, 0, ch), c.linear) << c.value;
    }
}

TEST(SrgbConverter, EncodesToTheNearestDecodedLevel) {
    struct Case {
        int linear, out8, out16;
    };
    // Full scale stays full scale (the single-precision curve alone would give 254 and 32767);
    // linear 16384 lies nearer 188's decoded value than 187's; linear 1 is what 16-bit levels
    // 13 to 25 decode to, and comes back as the middle one; linear 0 is black.
    const Case cases[] = {
        {0, 0, 0}, {16384, 188, 24096}, {1, 0, 19}, {100, 10, -1}, {32768, 255, 32768}};
    SrgbConverter srgb;
    for (const Case& c : cases) {
        auto in = onePixel(2, c.linear, c.linear, c.linear, 32768);
        auto out8 = onePixel(1, 0, 0, 0, 0);
        auto out16 = onePixel(2, 0, 0, 0, 0);
        srgb.fromLinear(*in, *out8, in->bounds);
        srgb.fromLinear(*in, *out16, in->bounds);
        EXPECT_EQ(sample(*out8, 0, 0, 1), c.out8) << c.linear;
        if (c.out16 >= 0) {
            EXPECT_EQ(sample(*out16, 0, 0, 1), c.out16) << c.linear;
        }
    }
}

// Every linear value encodes to a level whose decoded value is as near to it as any level's,
// at both depths: the encode tables are the decode tables' nearest inverses.
TEST(SrgbConverter, EncodeTablesAreTheNearestInverseOfTheDecodeTables) {
    const SrgbConverter::Tables t = SrgbConverter().tables();
    auto check = [](const uint16_t* decode, int last, auto encode, const char* depth) {
        for (int linear = 0; linear <= 32768; ++linear) {
            const int level = encode(linear);
            ASSERT_GE(level, 0);
            ASSERT_LE(level, last);
            const int gap = std::abs(decode[level] - linear);
            if (level > 0) {
                ASSERT_LE(gap, std::abs(decode[level - 1] - linear)) << depth << linear;
            }
            if (level < last) {
                ASSERT_LE(gap, std::abs(decode[level + 1] - linear)) << depth << linear;
            }
        }
    };
    check(
        t.decode8, 255, [&](int v) { return int(t.encode8[v]); }, "8 bits, linear ");
    check(
        t.decode16, 32768, [&](int v) { return int(t.encode16[v]); }, "16 bits, linear ");
}

// Decoded and encoded again, every 8-bit level comes back exactly; so does every 16-bit level
// that the 15-bit linear scale tells apart from its neighbours. Where several 16-bit levels
// decode to one linear value (the foot of the curve, below about level 18000), they come back
// as the middle one of them: within 6 levels of 32768, within 12 for the levels above black
// that decode to linear 0.
TEST(SrgbConverter, LevelsRoundTripExactlyOrToTheirNeighbourhood) {
    const SrgbConverter::Tables t = SrgbConverter().tables();
    for (int level = 0; level < 256; ++level) EXPECT_EQ(t.encode8[t.decode8[level]], level);
    int exact = 0, worst = 0;
    for (int level = 0; level <= 32768; ++level) {
        const int back = t.encode16[t.decode16[level]];
        const bool apart = (level == 0 || t.decode16[level - 1] != t.decode16[level]) &&
                           (level == 32768 || t.decode16[level + 1] != t.decode16[level]);
        if (apart) {
            ASSERT_EQ(back, level);
        } else if (t.decode16[level] != 0) {
            worst = std::max(worst, std::abs(back - level));
        } else {
            ASSERT_LE(back, level);
            ASSERT_LE(level, 12);
        }
        exact += back == level;
    }
    EXPECT_LE(worst, 6);
    EXPECT_GT(exact, 32768 / 3);
}

TEST(SrgbConverter, EightBitRoundTripKeepsEveryLevelAndAlpha) {
    // Every 8-bit value and alpha through linear and back.
    auto in = vtest::makePicture(256, 1, 1, [](int x, int, int) { return x; });
    auto linear = fx::PixelBufferPtr(new fx::PixelBuffer(256, 1, 4, 2));
    auto back = fx::PixelBufferPtr(new fx::PixelBuffer(256, 1, 4, 1));
    SrgbConverter srgb;
    srgb.toLinear(*in, *linear, in->bounds);
    srgb.fromLinear(*linear, *back, in->bounds);
    for (int x = 0; x < 256; ++x)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(sample(*back, x, 0, c), x) << x;
    EXPECT_EQ(sample(*linear, 255, 0, 3), 32768);
    EXPECT_EQ(sample(*linear, 128, 0, 3), 16448);
}

TEST(SrgbConverter, SixteenBitRoundTripInPlace) {
    auto picture = vtest::makePicture(
        257, 1, 2, [](int x, int, int c) { return c == 3 ? 32768 - 128 * x : 128 * x; });
    const auto original = picture->clone();
    SrgbConverter srgb;
    srgb.toLinear(*picture, *picture, picture->bounds);
    EXPECT_LT(sample(*picture, 128, 0, 0), 16384);  // mid-grey is darker in linear light
    srgb.fromLinear(*picture, *picture, picture->bounds);
    for (int x = 0; x < 257; ++x) {
        EXPECT_EQ(sample(*picture, x, 0, 3), sample(*original, x, 0, 3));
        EXPECT_NEAR(sample(*picture, x, 0, 2), sample(*original, x, 0, 2), 6) << x;
    }
    EXPECT_EQ(sample(*picture, 256, 0, 0), 32768);
}

// Encoding with the picture it was decoded from: a channel whose linear value did not change
// comes back as the original level exactly, also where several 16-bit levels share the linear
// value; a changed one is encoded as usual; alpha goes by its exact scale.
TEST(SrgbConverter, EncodingWithTheOriginalKeepsWhatDidNotChange) {
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(testing::Message() << 8 * bytes << " bits");
        const int full = bytes == 1 ? 255 : 32768;
        // Every level of the depth (16-bit: every 7th), opaque.
        const int count = bytes == 1 ? 256 : 32768 / 7 + 1;
        auto original = vtest::makePicture(count, 1, bytes, [&](int x, int, int c) {
            return c == 3 ? full : std::min(full, bytes == 1 ? x : 7 * x);
        });
        auto linear = fx::PixelBufferPtr(new fx::PixelBuffer(count, 1, 4, 2));
        SrgbConverter srgb;
        srgb.toLinear(*original, *linear, original->bounds);
        // Red is changed by a little light (but for white); green and blue stay.
        const auto decoded = linear->clone();
        for (int x = 0; x < count; ++x)
            setSample(*linear, x, 0, 2, std::min(32768, sample(*linear, x, 0, 2) + 40));
        auto kept = vtest::makePicture(count, 1, bytes, [](int, int, int) { return 0; });
        auto plain = vtest::makePicture(count, 1, bytes, [](int, int, int) { return 0; });
        srgb.fromLinear(*linear, *kept, original->bounds, *original);
        srgb.fromLinear(*linear, *plain, original->bounds);
        for (int x = 0; x < count; ++x) {
            ASSERT_EQ(sample(*kept, x, 0, 0), sample(*original, x, 0, 0)) << x;
            ASSERT_EQ(sample(*kept, x, 0, 1), sample(*original, x, 0, 1)) << x;
            ASSERT_EQ(sample(*kept, x, 0, 3), full);
            const bool changed = sample(*linear, x, 0, 2) != sample(*decoded, x, 0, 2);
            ASSERT_EQ(sample(*kept, x, 0, 2),
                      changed ? sample(*plain, x, 0, 2) : sample(*original, x, 0, 2))
                << x;
        }
    }
}

TEST(SrgbConverter, OnlyTheRectangleIsConverted) {
    auto in = vtest::makePicture(4, 4, 1, [](int, int, int) { return 128; });
    auto out = vtest::makePicture(4, 4, 2, [](int, int, int) { return 3; });
    SrgbConverter().toLinear(*in, *out, fx::Rect{1, 1, 3, 3});
    EXPECT_EQ(sample(*out, 0, 0, 0), 3);
    EXPECT_EQ(sample(*out, 1, 1, 0), 7073);
    EXPECT_EQ(sample(*out, 3, 3, 0), 3);
}

// ---- Perlin noise ----

std::vector<int> referencePermutation() {
    std::ifstream in(std::string(SHARED_DATA_DIR) + "/perlin_permutation.txt");
    std::vector<int> values;
    std::string item;
    while (std::getline(in, item, ',')) values.push_back(std::stoi(item));
    return values;
}

// A straight transcription of the published reference algorithm, over the published table read
// from the reference data, to compare the built-in table against.
double referenceNoise(const std::vector<int>& perm, double x, double y, double z) {
    int p[512];
    for (int i = 0; i < 256; ++i) p[i] = p[i + 256] = perm[i];
    const int X = int(std::floor(x)) & 255, Y = int(std::floor(y)) & 255,
              Z = int(std::floor(z)) & 255;
    x -= std::floor(x), y -= std::floor(y), z -= std::floor(z);
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    auto lerp = [](double t, double a, double b) { return a + t * (b - a); };
    auto grad = [](int hash, double gx, double gy, double gz) {
        const int h = hash & 15;
        const double u = h < 8 ? gx : gy, v = h < 4 ? gy : h == 12 || h == 14 ? gx : gz;
        return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
    };
    const double u = fade(x), v = fade(y), w = fade(z);
    const int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z, B = p[X + 1] + Y, BA = p[B] + Z,
              BB = p[B + 1] + Z;
    return lerp(
        w,
        lerp(v, lerp(u, grad(p[AA], x, y, z), grad(p[BA], x - 1, y, z)),
             lerp(u, grad(p[AB], x, y - 1, z), grad(p[BB], x - 1, y - 1, z))),
        lerp(v, lerp(u, grad(p[AA + 1], x, y, z - 1), grad(p[BA + 1], x - 1, y, z - 1)),
             lerp(u, grad(p[AB + 1], x, y - 1, z - 1), grad(p[BB + 1], x - 1, y - 1, z - 1))));
}

TEST(PerlinNoise, ReferenceValue) {
    EXPECT_EQ(PerlinNoise().noise(3.14, 42, 7), 0.13691995878400012);
}

TEST(PerlinNoise, BuiltInTableIsThePublishedOne) {
    const std::vector<int> perm = referencePermutation();
    ASSERT_EQ(perm.size(), 256u);
    EXPECT_EQ(referenceNoise(perm, 3.14, 42, 7), 0.13691995878400012);
    PerlinNoise noise;
    // Every lattice cell's hash path is exercised by points spread over the period.
    for (int i = 0; i < 4096; ++i) {
        const double x = i * 0.37 + 0.11, y = i * 0.731 - 50.3, z = (i % 97) * 1.7;
        ASSERT_EQ(noise.noise(x, y, z), referenceNoise(perm, x, y, z)) << x << " " << y << " " << z;
    }
}

TEST(PerlinNoise, LatticeZeroPeriodAndNegativeCoordinates) {
    PerlinNoise noise;
    EXPECT_EQ(noise.noise(0, 0, 0), 0.0);
    EXPECT_EQ(noise.noise(17, -3, 250), 0.0);
    const double points[][3] = {{0.3, 0.7, 0.1}, {12.5, 3.25, 99.9}, {-0.4, -7.6, 2.2}};
    for (const auto& p : points) {
        // Equal up to the rounding of the shifted coordinates.
        EXPECT_NEAR(noise.noise(p[0], p[1], p[2]), noise.noise(p[0] + 256, p[1], p[2]), 1e-12);
        EXPECT_NEAR(noise.noise(p[0], p[1], p[2]), noise.noise(p[0], p[1] - 256, p[2] + 512),
                    1e-12);
        const double v = noise.noise(p[0], p[1], p[2]);
        EXPECT_GE(v, -1.1);
        EXPECT_LE(v, 1.1);
    }
    // Negative coordinates use the cell below (floor), so noise is continuous across 0.
    EXPECT_NEAR(noise.noise(-1e-9, 0.5, 0.5), noise.noise(1e-9, 0.5, 0.5), 1e-6);
    // Coordinates beyond the int range give a value, not an overflow.
    EXPECT_TRUE(std::isfinite(noise.noise(1e300, -1e300, 5e20)));
}

// ---- Sobel ----

TEST(SobelFilter, VerticalStepEdge) {
    for (int depth : {1, 2}) {
        const int full = depth == 1 ? 255 : 32768;
        auto step = vtest::makePicture(
            10, 6, depth, [&](int x, int, int c) { return c == 3 ? full : (x < 5 ? 0 : full); });
        fx::PixelBufferPtr edges = SobelFilter().edgeMap(*step, step->bounds);
        ASSERT_TRUE(edges);
        EXPECT_EQ(edges->channels, 1);
        EXPECT_EQ(edges->bytesPerChannel, depth);
        // gx = 4 x full: 1020 / 5.66 = 180 at 8 bits; 131072 / 5.66 = 23157 at 16 bits, whose
        // square overflows 32 bits.
        const int expected = depth == 1 ? 180 : 23157;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(sample(*edges, x, y, 0), x == 4 || x == 5 ? expected : 0)
                    << "depth " << depth << " at " << x << "," << y;
    }
}

TEST(SobelFilter, DiagonalSixteenBitStaysInRange) {
    auto corner =
        vtest::makePicture(8, 8, 2, [](int x, int y, int) { return x + y < 8 ? 0 : 32768; });
    auto edges = SobelFilter().edgeMap(*corner, corner->bounds);
    int peak = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) peak = std::max(peak, sample(*edges, x, y, 0));
    EXPECT_GT(peak, 23157);
    EXPECT_LE(peak, 32768);
}

TEST(SobelFilter, FlatPictureAndRectangle) {
    auto flat = vtest::makePicture(7, 5, 1, [](int, int, int) { return 90; });
    auto edges = SobelFilter().edgeMap(*flat, fx::Rect{1, 2, 4, 5});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(sample(*edges, x, y, 0), 0);
    // A rectangle inside the picture reads its true neighbours: it sees what the whole picture
    // has there.
    auto step = vtest::makePicture(10, 6, 1, [](int x, int y, int) { return (x + y) % 3 * 100; });
    auto whole = SobelFilter().edgeMap(*step, step->bounds);
    const fx::Rect part{2, 3, 5, 9};
    auto partial = SobelFilter().edgeMap(*step, part);
    EXPECT_EQ(vtest::maxDifference(*whole, *partial, part), 0);
}

TEST(SobelFilter, OutsideTheRectangleStaysZero) {
    // Fresh memory may hold anything: the map's pixels outside the rectangle must be written 0.
    auto step =
        vtest::makePicture(10, 6, 1, [](int x, int y, int) { return (x * 7 + y) % 5 * 60; });
    const fx::Rect part{1, 2, 4, 8};
    auto partial = SobelFilter().edgeMapWide(*step, part);
    ASSERT_TRUE(partial);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            if (!part.contains(fx::Point{x, y})) {
                EXPECT_EQ(sample(*partial, x, y, 0), 0) << x << "," << y;
            }
}

// The rows a blur reads from SobelRowsWide are the rows of edgeMapWide's map, whatever order
// the rows and runs are asked in and however two pictures' requests interleave on one thread.
TEST(SobelFilter, WideRowsMatchTheWideMap) {
    auto a = vtest::makePicture(
        13, 9, 1, [](int x, int y, int c) { return (x * 37 + y * 91 + c * 53) % 256; });
    auto b = vtest::makePicture(13, 9, 1,
                                [](int x, int y, int c) { return (x * x + y * 11 + c) % 256; });
    const fx::PixelBufferPtr mapA = SobelFilter().edgeMapWide(*a, a->bounds);
    const fx::PixelBufferPtr mapB = SobelFilter().edgeMapWide(*b, b->bounds);
    const SobelRowsWide rowsA(*a), rowsB(*b);
    struct Ask {
        const SobelRowsWide* rows;
        const fx::PixelBuffer* map;
        int y, x, n;
    };
    const Ask asks[] = {
        {&rowsA, mapA.get(), 0, 0, 13}, {&rowsA, mapA.get(), 1, 0, 13},  // in order
        {&rowsA, mapA.get(), 2, 0, 13}, {&rowsB, mapB.get(), 3, 0, 13},  // the other picture
        {&rowsA, mapA.get(), 3, 0, 13}, {&rowsA, mapA.get(), 3, 0, 13},  // the same row again
        {&rowsA, mapA.get(), 4, 2, 5},  {&rowsA, mapA.get(), 5, 2, 5},   // a run inside
        {&rowsA, mapA.get(), 8, 0, 13}, {&rowsA, mapA.get(), 1, 12, 1},  // a jump, the last column
        {&rowsB, mapB.get(), 4, 0, 13}, {&rowsB, mapB.get(), 5, 0, 13},
    };
    for (const Ask& ask : asks) {
        std::vector<uint16_t> got(size_t(ask.n));
        ask.rows->row(ask.y, ask.x, ask.n, got.data());
        for (int i = 0; i < ask.n; ++i)
            EXPECT_EQ(got[size_t(i)], sample(*ask.map, ask.x + i, ask.y, 0))
                << "row " << ask.y << " column " << ask.x + i;
    }
}

// ---- Displacement ----

struct DisplaceFixture : ::testing::Test {
    fx::PixelBufferPtr shape = fx::PixelBufferPtr(new fx::PixelBuffer(8, 1, 1, 1));
    fx::PixelBufferPtr out = fx::PixelBufferPtr(new fx::PixelBuffer(8, 1, 1, 1));
    const fx::Rect frame{0, 0, 1, 8};
    const float region[4] = {0, 0, 8, 1};
    void SetUp() override {
        for (int x = 0; x < 8; ++x) setSample(*shape, x, 0, 0, 10 * x + 10);
    }
    fx::PixelBufferPtr map(int grey) {
        return vtest::makePicture(8, 1, 1, [=](int, int, int c) { return c == 3 ? 255 : grey; });
    }
};

TEST_F(DisplaceFixture, MidGreyAndZeroAmountsResampleInPlace) {
    // Luma 128 is 0.004 above the middle: a shift of 0.012 pixels at most.
    displaceByLuma(*shape, *out, *map(128), &frame, region, 3.0f, 0.0f);
    for (int x = 0; x < 7; ++x) EXPECT_NEAR(sample(*out, x, 0, 0), 10 * x + 10, 1) << x;
    displaceByLuma(*shape, *out, *map(255), &frame, region, 0.0f, 0.0f);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(sample(*out, x, 0, 0), 10 * x + 10) << x;
}

TEST_F(DisplaceFixture, BlackAndWhiteShiftByTheAmount) {
    displaceByLuma(*shape, *out, *map(0), &frame, region, 2.0f, 0.0f);  // d = -1
    EXPECT_EQ(sample(*out, 2, 0, 0), 10);
    EXPECT_EQ(sample(*out, 7, 0, 0), 60);
    EXPECT_EQ(sample(*out, 0, 0, 0), 0);                                  // two pixels outside: 0
    displaceByLuma(*shape, *out, *map(255), &frame, region, 2.0f, 0.0f);  // d = +1
    EXPECT_EQ(sample(*out, 0, 0, 0), 30);
    EXPECT_EQ(sample(*out, 7, 0, 0), 0);
    // Half a pixel over the edge fades to half of the edge pixel.
    displaceByLuma(*shape, *out, *map(0), &frame, region, 0.5f, 0.0f);
    EXPECT_EQ(sample(*out, 0, 0, 0), 5);
}

TEST_F(DisplaceFixture, OtherChannelCountsAreLeftAlone) {
    auto four = fx::PixelBufferPtr(new fx::PixelBuffer(8, 1, 4, 1));
    for (int x = 0; x < 8; ++x) setSample(*out, x, 0, 0, 77);
    displaceByLuma(*four, *out, *map(0), &frame, region, 2.0f, 0.0f);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(sample(*out, x, 0, 0), 77);
}

TEST_F(DisplaceFixture, SixteenBitMapAndScaledRegion) {
    auto shape16 = fx::PixelBufferPtr(new fx::PixelBuffer(4, 1, 1, 2));
    for (int x = 0; x < 4; ++x) setSample(*shape16, x, 0, 0, 1000 * x);
    auto out16 = fx::PixelBufferPtr(new fx::PixelBuffer(8, 1, 1, 2));
    auto mid = vtest::makePicture(8, 1, 2, [](int, int, int) { return 16384; });
    const float half[4] = {0, 0, 4, 0.5f};  // the shape spans the frame at half resolution
    displaceByLuma(*shape16, *out16, *mid, &frame, half, 10.0f, 10.0f);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(sample(*out16, x, 0, 0), 500 * x) << x;
}

// A picture displaced in bands of rows, as a banded render does it, must match the whole
// call: each row's vertical shift and its frame row are those of the whole picture, and rows
// asked for outside the map are left alone.
TEST(Displace, RowsInPartsMatchTheWholeCall) {
    auto shape = fx::PixelBufferPtr(new fx::PixelBuffer(9, 7, 1, 1));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) setSample(*shape, x, y, 0, 20 * x + 7 * y);
    auto map = vtest::makePicture(
        12, 10, 4, [](int x, int y, int c) { return c == 3 ? 255 : (31 * x + 57 * y + c) % 256; });
    const fx::Rect frame{5, 3, 15, 15};  // where the map lies in the picture
    auto whole = fx::PixelBufferPtr(new fx::PixelBuffer(12, 10, 1, 1));
    whole->clear();
    displaceByLuma(*shape, *whole, *map, frame, 0.31, 0.43, 2.5f, 3.5f);
    const std::vector<std::vector<int>> splits = {{0, 10}, {0, 1, 4, 10}, {-3, 6, 25}};
    for (const std::vector<int>& cuts : splits) {
        auto parts = fx::PixelBufferPtr(new fx::PixelBuffer(12, 10, 1, 1));
        parts->clear();
        for (size_t i = 0; i + 1 < cuts.size(); ++i)
            displaceByLuma(*shape, *parts, *map, frame, 0.31, 0.43, 2.5f, 3.5f, cuts[i],
                           cuts[i + 1]);
        EXPECT_EQ(vtest::maxDifference(*whole, *parts), 0) << "cuts from " << cuts[1];
    }
    auto none = fx::PixelBufferPtr(new fx::PixelBuffer(12, 10, 1, 1));
    none->clear(9);
    displaceByLuma(*shape, *none, *map, frame, 0.31, 0.43, 2.5f, 3.5f, 10, 40);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(sample(*none, x, y, 0), 9);
}

}  // namespace
