/*
 * Tests the per-pixel kernels on small hand-built pictures: source-over blending, overlay,
 * mask-driven mix, blend, darken and multiply, uniform mixing of two images, gel lookup tables
 * with luma restore, premultiplication, grey lookup by luma, and widening 8-bit pictures to the
 * 16-bit scale. 8-bit samples run from 0 to 255; 16-bit samples run from 0 to 0x8000, which is
 * full scale. Pixels are stored blue, green, red, alpha. Most cases pin closed-form results with
 * the arithmetic written beside them, and one test checks that the 16-bit kernels clamp inputs and
 * results above full scale.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "effectkit/levelScale.h"
#include "effectkit/lut.h"
#include "effectkit/pixelKernels.h"
#include "fx/levelTables.h"
#include "tests/support/pictures.h"

using vtest::sample;

namespace {

// A w × h picture in which every pixel has the same blue, green, red and alpha levels.
fx::PixelBufferPtr flat(int bytes, int b, int g, int r, int a, int w = 2, int h = 2) {
    return vtest::makePicture(
        w, h, bytes, [&](int, int, int c) { return c == 0 ? b : (c == 1 ? g : (c == 2 ? r : a)); });
}

// A one-channel picture at a single level, used as the weight input of the mask kernels.
fx::PixelBufferPtr mask(int bytes, int value, int w = 2, int h = 2) {
    fx::PixelBufferPtr m(new fx::PixelBuffer(w, h, 1, bytes));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) vtest::setSample(*m, x, y, 0, value);
    return m;
}

// 8-bit over weights the source by its alpha and the destination by 255 minus that alpha, then
// divides by 255 and truncates. An opaque source replaces the colour, and a clear one leaves the
// destination as it was.
TEST(BlendOver, ClosedForms) {
    const uint8_t s[4] = {200, 200, 200, 128}, d[4] = {100, 100, 100, 255};
    uint8_t out[4];
    blendOver8(s, d, out);
    EXPECT_EQ(out[0], 150);  // (200 x 128 + 100 x 127) / 255
    EXPECT_EQ(out[3], 255);
    const uint8_t opaque[4] = {1, 2, 3, 255}, clear[4] = {9, 9, 9, 0};
    blendOver8(opaque, d, out);
    EXPECT_EQ(out[2], 3);
    blendOver8(clear, d, out);
    EXPECT_EQ(out[0], 100);

    // A source alpha of 0x4000 is half of full scale, so each 16-bit colour is the mean of source
    // and destination: (1001 + 2000) / 2 gives 1500.
    const uint16_t s16[4] = {1001, 30000, 0, 0x4000}, d16[4] = {2000, 0, 32768, 0};
    uint16_t o16[4];
    blendOver16(s16, d16, o16);
    EXPECT_EQ(o16[0], 1500);  // the mean, rounded down
    EXPECT_EQ(o16[1], 15000);
    EXPECT_EQ(o16[2], 16384);
    EXPECT_EQ(o16[3], 0x4000);
    const uint16_t full16[4] = {5, 6, 7, 0x8000};
    blendOver16(full16, d16, o16);
    EXPECT_EQ(o16[3], 0x8000);
    EXPECT_EQ(o16[0], 5);

    // In float, an alpha of 0.25 gives 1 × 0.25 + 0 × 0.75 for blue and the reverse weighting for
    // green; the opaque destination alpha stays 1.
    const float sf[4] = {1, 0, 0, 0.25f}, df[4] = {0, 1, 0, 1};
    float of[4];
    blendOverFloat(sf, df, of);
    EXPECT_FLOAT_EQ(of[0], 0.25f);
    EXPECT_FLOAT_EQ(of[1], 0.75f);
    EXPECT_FLOAT_EQ(of[3], 1.0f);
}

// In every case the output alpha is the second pixel's. A first pixel at the mid level (128, or
// 0x4000 in 16 bits) returns the second pixel's colour unchanged, as the 128/77 and 0x4000/1234
// cases show.
TEST(Overlay, ClosedForms) {
    struct Case {
        int p, q, expected;
    };
    const Case cases8[] = {{128, 77, 77},   {0, 200, 0}, {255, 100, 255}, {255, 0, 254},
                           {127, 255, 254}, {128, 0, 0}, {64, 128, 64}};
    for (const Case& c : cases8) {
        const uint8_t p[4] = {uint8_t(c.p), uint8_t(c.p), uint8_t(c.p), 1};
        const uint8_t q[4] = {uint8_t(c.q), uint8_t(c.q), uint8_t(c.q), 99};
        uint8_t out[4];
        overlayPixel8(out, p, q);
        EXPECT_EQ(out[0], c.expected) << c.p << " " << c.q;
        EXPECT_EQ(out[3], 99);
    }
    const Case cases16[] = {{0x4000, 1234, 1234},
                            {0, 32768, 0},
                            {32768, 0, 32768},
                            {32768, 32768, 32768},
                            {0x3fff, 32768, 32766}};
    for (const Case& c : cases16) {
        const uint16_t p[4] = {uint16_t(c.p), uint16_t(c.p), uint16_t(c.p), 1};
        const uint16_t q[4] = {uint16_t(c.q), uint16_t(c.q), uint16_t(c.q), 77};
        uint16_t out[4];
        overlayPixel16(out, p, q);
        EXPECT_EQ(out[1], c.expected) << c.p << " " << c.q;
        EXPECT_EQ(out[3], 77);
    }
    // Never above full scale, whatever the inputs.
    for (int p = 0; p <= 32768; p += 512)
        for (int q = 0; q <= 32768; q += 512) ASSERT_LE(overlayChannel16(p, q), 32768);
}

TEST(MaskKernels, MixBlendDarkenMultiply) {
    // mixByMask8: amount 1, mask 255 gives b; mask 0 gives a also where out differs.
    fx::PixelBufferPtr a = flat(1, 10, 20, 30, 40), b = flat(1, 200, 210, 220, 230);
    // out starts at 1 everywhere, so both the untouched alpha and the overwritten colours show up
    // in the checks.
    fx::PixelBufferPtr out = flat(1, 1, 1, 1, 1);
    mixByMask8(*a, *b, *mask(1, 255), *out, 1.0f, out->bounds);
    EXPECT_EQ(sample(*out, 0, 0, 2), 220);
    EXPECT_EQ(sample(*out, 0, 0, 3), 1);  // alpha untouched
    mixByMask8(*a, *b, *mask(1, 0), *out, 1.0f, out->bounds);
    EXPECT_EQ(sample(*out, 1, 1, 0), 10);

    fx::PixelBufferPtr a16 = flat(2, 1000, 2000, 3000, 9), b16 = flat(2, 3000, 4000, 5000, 9);
    fx::PixelBufferPtr o16 = flat(2, 7, 7, 7, 7);
    // A mask of 0x4000 is half weight: (1000 + 3000) / 2 gives 2000.
    mixByMask16(*a16, *b16, *mask(2, 0x4000), *o16, 1.0f, o16->bounds);
    EXPECT_EQ(sample(*o16, 0, 0, 0), 2000);
    // blendByMask16 weights the other way from the mix: a full mask gives a, while mixByMask8 with
    // a full mask gave b.
    blendByMask16(*a16, *b16, *mask(2, 0), *o16, 1.0f, o16->bounds);
    EXPECT_EQ(sample(*o16, 0, 0, 0), 2000);  // zero weight: out untouched
    blendByMask16(*a16, *b16, *mask(2, 0x8000), *o16, 1.0f, o16->bounds);
    EXPECT_EQ(sample(*o16, 0, 0, 0), 1000);  // full weight: a

    // The darken cases fit colour × (1 - amount × mask weight). Mask 0 leaves 100, a full mask at
    // amount 1 gives 0, and a full mask at 0.5 halves 20000 to 10000; alpha is kept in each case.
    fx::PixelBufferPtr img = flat(1, 100, 150, 200, 250);
    darkenByMask8(*img, *mask(1, 0), img->bounds, 1.0);
    EXPECT_EQ(sample(*img, 0, 0, 0), 100);
    darkenByMask8(*img, *mask(1, 255), img->bounds, 1.0);
    EXPECT_EQ(sample(*img, 0, 0, 2), 0);
    EXPECT_EQ(sample(*img, 0, 0, 3), 250);
    fx::PixelBufferPtr img16 = flat(2, 20000, 32768, 0, 5);
    darkenByMask16(*img16, *mask(2, 0x8000), img16->bounds, 0.5);
    EXPECT_EQ(sample(*img16, 0, 0, 0), 10000);
    EXPECT_EQ(sample(*img16, 0, 0, 1), 16384);

    // Mask products: 128 × 255 / 255 = 128, and in 16 bits 0x4000 × 0x4000 / 0x8000 = 0x2000.
    fx::PixelBufferPtr m1 = mask(1, 128), m2 = mask(1, 255);
    multiplyMask8(*m1, *m2, m1->bounds);
    EXPECT_EQ(vtest::sample(*m1, 0, 0, 0), 128);
    fx::PixelBufferPtr m3 = mask(2, 0x4000), m4 = mask(2, 0x4000);
    multiplyMask16(*m3, *m4, m3->bounds);
    EXPECT_EQ(vtest::sample(*m3, 1, 1, 0), 0x2000);
}

// The result is written into the first picture, and alpha keeps its level of 10. In 16 bits the
// cases fit the amount applied directly: 0.25 × 32768 = 8192 for blue.
TEST(MixImages, UniformMix) {
    fx::PixelBufferPtr d = flat(1, 0, 100, 255, 10), s = flat(1, 255, 200, 0, 90);
    mixImages8(*d, *s, d->bounds, 0.5f);
    EXPECT_EQ(sample(*d, 0, 0, 0), 127);  // 255 x 127 / 255
    EXPECT_EQ(sample(*d, 0, 0, 2), 128);  // 255 x 128 / 255
    EXPECT_EQ(sample(*d, 0, 0, 3), 10);
    fx::PixelBufferPtr d16 = flat(2, 0, 1000, 32768, 10), s16 = flat(2, 32768, 3000, 0, 90);
    mixImages16(*d16, *s16, d16->bounds, 0.25f);
    EXPECT_EQ(sample(*d16, 0, 0, 0), 8192);
    EXPECT_EQ(sample(*d16, 0, 0, 1), 1500);
    EXPECT_EQ(sample(*d16, 0, 0, 2), 24576);
}

// Every pair of 8-bit levels at a spread of weights: the mix is the weighted sum divided by 255
// and truncated, with no shortcut of the division off by one anywhere.
TEST(MixImages, EveryEightBitPairTruncatesTheWeightedSum) {
    fx::PixelBufferPtr d(new fx::PixelBuffer(256, 256, 4, 1)),
        s(new fx::PixelBuffer(256, 256, 4, 1));
    // The pictures are refilled for each amount because mixImages8 writes its result into d.
    for (float amount : {0.0f, 0.003f, 0.25f, 0.5f, 0.77f, 0.999f, 1.0f}) {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                for (int c = 0; c < 4; ++c) {
                    // d varies with x and s varies with y, with one channel reversed in each, so
                    // the 256 × 256 pixels cover every pair of 8-bit levels.
                    vtest::setSample(*d, x, y, c, c == 1 ? 255 - x : x);
                    vtest::setSample(*s, x, y, c, c == 2 ? 255 - y : y);
                }
        mixImages8(*d, *s, d->bounds, amount);
        // The weight the kernel is expected to use is the amount times 255, truncated: 0.5 gives
        // 127 and 0.003 gives 0.
        const unsigned w = unsigned(int(amount * 255.0)) & 0xffu;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                for (int c = 0; c < 3; ++c) {
                    const unsigned dv = c == 1 ? 255 - x : x, sv = c == 2 ? 255 - y : y;
                    ASSERT_EQ(vtest::sample(*d, x, y, c), int((w * sv + (255 - w) * dv) / 255))
                        << "amount " << amount << " at " << x << "," << y << " channel " << c;
                }
    }
}

TEST(GelLuts, IdentityTablesChangeNothingAndLumaIsRestored) {
    // Three 256-entry tables laid out one after another, each mapping a level to itself.
    std::vector<uint8_t> identity(3 * 256);
    for (int i = 0; i < 3 * 256; ++i) identity[i] = uint8_t(i % 256);
    fx::PixelBufferPtr p = vtest::makeScene(16, 16, 1);
    fx::PixelBufferPtr before = p->clone();
    // With identity tables the picture is unchanged, whatever the opacity and restore values.
    applyGelLuts8(*p, identity.data(), 0.6f, 1.0f, p->bounds);
    EXPECT_EQ(vtest::maxDifference(*p, *before), 0);

    // A table that zeroes red: full opacity without restore gives red 0; with restore 1 the
    // lost luma (76 x 200 / 255 = 59) is added back to every channel.
    std::vector<uint8_t> noRed = identity;
    // Zeroing the first table, which the checks below show is the one that drives red.
    for (int i = 0; i < 256; ++i) noRed[i] = 0;
    fx::PixelBufferPtr q = flat(1, 50, 60, 200, 255, 1, 1);
    applyGelLuts8(*q, noRed.data(), 1.0f, 0.0f, q->bounds);
    EXPECT_EQ(sample(*q, 0, 0, 2), 0);
    q = flat(1, 50, 60, 200, 255, 1, 1);
    applyGelLuts8(*q, noRed.data(), 1.0f, 1.0f, q->bounds);
    // d is the difference of two truncated lumas with weights 76, 150 and 29: 25650 / 255 = 100,
    // minus 10450 / 255 = 40, gives 60.
    const int d = (76 * 200 + 150 * 60 + 29 * 50) / 255 - (150 * 60 + 29 * 50) / 255;
    EXPECT_EQ(sample(*q, 0, 0, 2), d);
    EXPECT_EQ(sample(*q, 0, 0, 1), 60 + d);
    // Half opacity mixes old and new.
    q = flat(1, 50, 60, 200, 255, 1, 1);
    applyGelLuts8(*q, noRed.data(), 0.5f, 0.0f, q->bounds);
    // Opacity 0.5 keeps 128 of 255 of the old red: 200 × 128 / 255 = 100.
    EXPECT_EQ(sample(*q, 0, 0, 2), 200 * (255 - 127) / 255);

    // The 16-bit tables hold 32769 entries each, one per level from 0 up to full scale 0x8000.
    std::vector<uint16_t> id16(3 * 32769);
    for (int i = 0; i < 3 * 32769; ++i) id16[i] = uint16_t(i % 32769);
    fx::PixelBufferPtr p16 = vtest::makeScene(16, 16, 2);
    fx::PixelBufferPtr before16 = p16->clone();
    applyGelLuts16(*p16, id16.data(), 0.3f, 0.7f, p16->bounds);
    EXPECT_EQ(vtest::maxDifference(*p16, *before16), 0);
}

// A 16-bit kernel reads a sample above 0x8000 as full scale and never writes one: results that
// would pass full scale (a luma restore, two full levels added) are clamped to it.
TEST(SixteenBitKernels, StayWithinFullScale) {
    constexpr int F = 0x8000, O = 0xffff;  // full scale, and a sample far above it
    using Samples = std::vector<int>;
    std::vector<uint16_t> identity(3 * 32769);
    for (int i = 0; i < 3 * 32769; ++i) identity[i] = uint16_t(i % 32769);
    std::vector<uint16_t> noRed = identity, fullRed = identity;  // red is the first table
    std::fill(noRed.begin(), noRed.begin() + 32769, 0);
    std::fill(fullRed.begin(), fullRed.begin() + 32769, F);

    // A one-pixel picture; alpha defaults to full scale when only three levels are given.
    auto pixel = [](const Samples& bgra) {
        return flat(2, bgra[0], bgra[1], bgra[2], bgra.size() > 3 ? bgra[3] : F, 1, 1);
    };
    auto colours = [](const fx::PixelBuffer& p) {
        return Samples{sample(p, 0, 0, 0), sample(p, 0, 0, 1), sample(p, 0, 0, 2)};
    };
    auto over = [](Samples s, Samples d) {
        const uint16_t s16[4] = {uint16_t(s[0]), uint16_t(s[1]), uint16_t(s[2]), uint16_t(s[3])};
        const uint16_t d16[4] = {uint16_t(d[0]), uint16_t(d[1]), uint16_t(d[2]), uint16_t(d[3])};
        uint16_t out[4];
        blendOver16(s16, d16, out);
        return Samples(out, out + 4);
    };
    // Every source sample is at or above full scale, so each output colour reads F, and the output
    // alpha carries the mask level rather than the source's 9.
    auto premultiply = [](int m) {
        const uint16_t source[4] = {uint16_t(O), 0x8001, 40000, 9}, mask[1] = {uint16_t(m)};
        uint16_t out[4];
        premultiplyRow16(1, source, out, mask);
        return Samples(out, out + 4);
    };
    // Both pixels carry alphas, but only the three colour channels are returned and compared.
    auto overlay = [](int p, int q) {
        const uint16_t pp[4] = {uint16_t(p), uint16_t(p), uint16_t(p), 1};
        const uint16_t qq[4] = {uint16_t(q), uint16_t(q), uint16_t(q), 2};
        uint16_t out[4];
        overlayPixel16(out, pp, qq);
        return Samples(out, out + 3);
    };

    struct GelCase {
        const std::vector<uint16_t>* tables;
        float opacity, restore;
        Samples in, out;  // blue, green, red
    };
    const GelCase gelCases[] = {
        {&identity, 1.0f, 0.0f, {O, 0x8001, 40000}, {F, F, F}},
        {&identity, 0.5f, 0.7f, {O, O, O}, {F, F, F}},
        // White without red: the restore adds luma(F, F, F) - luma(0, F, F) = 9798 to each.
        {&noRed, 1.0f, 1.0f, {F, F, F}, {F, F, 9798}},
        {&noRed, 1.0f, 4.0f, {O, O, O}, {F, F, F}},
        {&noRed, 0.5f, 1.0f, {O, O, O}, {F, F, (F + 9798) / 2}},
        // Black turned red: the restore takes 9798 away, below black for blue and green.
        {&fullRed, 1.0f, 1.0f, {0, 0, 0}, {0, 0, F - 9798}},
    };
    for (const GelCase& c : gelCases) {
        fx::PixelBufferPtr p = pixel(c.in);
        applyGelLuts16(*p, c.tables->data(), c.opacity, c.restore, p->bounds);
        EXPECT_EQ(colours(*p), c.out) << "applyGelLuts16, case " << (&c - gelCases);
    }

    struct Case {
        const char* what;
        std::function<Samples()> run;
        Samples expected;
    };
    // Each case feeds in levels above full scale (O, 0x8001, 40000 or 0x9000) and expects them to
    // be read as F.
    const Case cases[] = {
        {"blendByMask16",
         [&] {
             fx::PixelBufferPtr out = pixel({0, 0, 0});
             blendByMask16(*pixel({O, O, O}), *pixel({0x9000, O, 40000}), *mask(2, 0x4000, 1, 1),
                           *out, 1.0f, out->bounds);
             return colours(*out);
         },
         {F, F, F}},
        {"mixByMask16",
         [&] {
             fx::PixelBufferPtr out = pixel({0, 0, 0});
             mixByMask16(*pixel({O, O, O}), *pixel({0x9000, O, 40000}), *mask(2, O, 1, 1), *out,
                         0.5f, out->bounds);
             return colours(*out);
         },
         {F, F, F}},
        {"darkenByMask16",  // a quarter darker than full scale
         [&] {
             // The colours read as F and the mask reads as full, so amount 0.25 leaves three
             // quarters of F: 24576.
             fx::PixelBufferPtr p = pixel({O, 0x8001, 40000});
             darkenByMask16(*p, *mask(2, O, 1, 1), p->bounds, 0.25);
             return colours(*p);
         },
         {24576, 24576, 24576}},
        {"multiplyMask16",
         [&] {
             fx::PixelBufferPtr a = mask(2, O, 1, 1);
             // Both masks are read as full, so their product is F.
             multiplyMask16(*a, *mask(2, 40000, 1, 1), a->bounds);
             return Samples{sample(*a, 0, 0, 0)};
         },
         {F}},
        {"mixImages16",
         [&] {
             fx::PixelBufferPtr d = pixel({O, 0x8001, 40000});
             // Both pictures read as F in every colour, so any mix of them is F.
             mixImages16(*d, *pixel({O, O, 0x9000}), d->bounds, 0.3f);
             return colours(*d);
         },
         {F, F, F}},
        {"overlayPixel16, both above", [&] { return overlay(O, O); }, {F, F, F}},
        {"overlayPixel16, blend above",
         [&] { return overlay(0x2000, O); },
         {0x4000, 0x4000, 0x4000}},
        {"blendOver16, half alpha",
         [&] {
             // A half-alpha source over an opaque destination, both at F in colour: every channel
             // stays F.
             return over({O, O, O, 0x4000}, {O, O, O, O});
         },
         {F, F, F, F}},
        {"blendOver16, alpha above full",
         [&] {
             // An alpha above full scale counts as opaque.
             return over({O, 0x8001, 40000, O}, {0, 0, 0, 0});
         },
         {F, F, F, F}},
        {"blendOver16, clear source",
         [&] {
             // A clear source leaves the destination, which is read back clamped to F.
             return over({0, 0, 0, 0}, {O, 0x8001, 40000, O});
         },
         {F, F, F, F}},
        {"premultiplyRow16, mask above full", [&] { return premultiply(O); }, {F, F, F, F}},
        {"premultiplyRow16, half mask",
         [&] { return premultiply(0x4000); },
         {0x4000, 0x4000, 0x4000, 0x4000}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

// premultiplyRow8 scales each colour by mask / 255 and writes the mask as alpha, dropping the
// source's 7. Mask 0 zeroes the colours, 255 keeps them, and 51 turns 100 into 20.
TEST(Premultiply, RowsAndGreyLookup) {
    const uint8_t src[12] = {100, 150, 200, 7, 100, 150, 200, 7, 100, 150, 200, 7};
    const uint8_t m[3] = {0, 255, 51};
    uint8_t dst[12];
    premultiplyRow8(3, src, dst, m);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[3], 0);
    EXPECT_EQ(dst[6], 200);
    EXPECT_EQ(dst[7], 255);
    EXPECT_EQ(dst[8], 20);  // 100 x 51 / 255
    EXPECT_EQ(dst[11], 51);
    // In 16 bits, a half mask of 0x4000 halves 32768 and 1000 and becomes the alpha.
    const uint16_t src16[4] = {32768, 1000, 3, 9};
    const uint16_t m16[1] = {0x4000};
    uint16_t dst16[4];
    premultiplyRow16(1, src16, dst16, m16);
    EXPECT_EQ(dst16[0], 16384);
    EXPECT_EQ(dst16[1], 500);
    EXPECT_EQ(dst16[3], 0x4000);

    fx::PixelBufferPtr s = flat(1, 0, 0, 255, 3, 1, 1), d = flat(1, 1, 1, 1, 1, 1, 1);
    Lut8 t;
    // The tone table's raw entries are the lookup indexed by luma; red 255 alone gives a luma of
    // 76.
    t.fromTone(0, 1, 0);
    lumaLookupGrey8(s->bounds, *s, *d, t.entries);
    EXPECT_EQ(sample(*d, 0, 0, 0), 0);  // luma 76 is below the step
    EXPECT_EQ(sample(*d, 0, 0, 3), 3);  // the source's layer mask
}

// Widening to the 16-bit scale: inside the rectangle every level is widened, outside it every
// sample is 0 (the new buffer is never left as it was allocated), and a poll that answers stop
// ends the pass with no buffer.
TEST(WidenTo16, WidensInsideTheRectangleClearsOutsideAndStops) {
    struct Case {
        const char* what;
        fx::Rect rect;
    };
    // Rectangles are given as top, left, bottom, right. The cases cover the whole 300-row,
    // 40-column picture, an inner part, a rectangle past every edge, and one with no rows.
    const Case cases[] = {
        {"whole", fx::Rect{0, 0, 300, 40}},
        {"inner", fx::Rect{100, 7, 220, 31}},
        {"beyond the picture", fx::Rect{-20, -5, 400, 90}},
        {"empty", fx::Rect{50, 10, 50, 30}},
    };
    const fx::PixelBufferPtr picture = vtest::makeScene(40, 300, 1);
    // The expected 16-bit level for each 8-bit level comes from this shared table.
    const uint16_t* widened = fx::widenedLevels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Allocated over memory that held other samples, which must not show through.
        {
            // A same-size buffer is filled with 0x5a and freed before widenTo16 allocates, so the
            // memory under its fresh buffer may hold non-zero bytes.
            fx::PixelBufferPtr dirty(new fx::PixelBuffer(40, 300, 4, 2));
            dirty->clear(0x5a);
        }
        const fx::PixelBufferPtr wide = widenTo16(*picture, c.rect);
        ASSERT_TRUE(wide);
        fx::Rect inside = c.rect;
        // Widened levels are expected only where the rectangle overlaps the picture. With no
        // overlap the rectangle is empty, so every sample must be 0.
        if (!inside.intersect(picture->bounds)) inside = fx::Rect{};
        int wrong = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 40; ++x)
                for (int k = 0; k < 4; ++k) {
                    const uint16_t got =
                        reinterpret_cast<const uint16_t*>(wide->pixelAddress(x, y))[k];
                    const bool in = y >= inside.top && y < inside.bottom && x >= inside.left &&
                                    x < inside.right;
                    // Mismatches are counted rather than asserted one by one, so a failure reports
                    // a single total instead of up to 48000 lines.
                    wrong += got != (in ? widened[picture->pixelAddress(x, y)[k]] : 0);
                }
        EXPECT_EQ(wrong, 0);
    }
    // progress returns true, meaning stop, once the call count passes stopAfter; with the default
    // of 0, the first poll stops the pass.
    struct StopAt final : fx::BlurFilter::Callbacks {
        bool progress(int, int) override { return ++calls > stopAfter; }
        int calls = 0;
        int stopAfter = 0;
    };
    // A threshold that is never reached lets the pass finish, and shows that progress is polled at
    // least once.
    StopAt never;
    never.stopAfter = 1 << 30;
    EXPECT_TRUE(widenTo16(*picture, picture->bounds, &never));
    EXPECT_GE(never.calls, 1);
    StopAt first;
    // A stop at the first poll gives an empty result.
    EXPECT_FALSE(widenTo16(*picture, picture->bounds, &first));
}

}  // namespace
