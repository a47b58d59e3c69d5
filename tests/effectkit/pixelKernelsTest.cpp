#include <gtest/gtest.h>

#include <vector>

#include "effectkit/lut.h"
#include "effectkit/pixelKernels.h"
#include "tests/support/pictures.h"

using vtest::sample;

namespace {

fx::PixelBufferPtr flat(int bytes, int b, int g, int r, int a, int w = 2, int h = 2) {
    return vtest::makePicture(
        w, h, bytes, [&](int, int, int c) { return c == 0 ? b : (c == 1 ? g : (c == 2 ? r : a)); });
}

fx::PixelBufferPtr mask(int bytes, int value, int w = 2, int h = 2) {
    fx::PixelBufferPtr m(new fx::PixelBuffer(w, h, 1, bytes));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) vtest::setSample(*m, x, y, 0, value);
    return m;
}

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

    const float sf[4] = {1, 0, 0, 0.25f}, df[4] = {0, 1, 0, 1};
    float of[4];
    blendOverFloat(sf, df, of);
    EXPECT_FLOAT_EQ(of[0], 0.25f);
    EXPECT_FLOAT_EQ(of[1], 0.75f);
    EXPECT_FLOAT_EQ(of[3], 1.0f);
}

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
    fx::PixelBufferPtr out = flat(1, 1, 1, 1, 1);
    mixByMask8(*a, *b, *mask(1, 255), *out, 1.0f, out->bounds);
    EXPECT_EQ(sample(*out, 0, 0, 2), 220);
    EXPECT_EQ(sample(*out, 0, 0, 3), 1);  // alpha untouched
    mixByMask8(*a, *b, *mask(1, 0), *out, 1.0f, out->bounds);
    EXPECT_EQ(sample(*out, 1, 1, 0), 10);

    fx::PixelBufferPtr a16 = flat(2, 1000, 2000, 3000, 9), b16 = flat(2, 3000, 4000, 5000, 9);
    fx::PixelBufferPtr o16 = flat(2, 7, 7, 7, 7);
    mixByMask16(*a16, *b16, *mask(2, 0x4000), *o16, 1.0f, o16->bounds);
    EXPECT_EQ(sample(*o16, 0, 0, 0), 2000);
    blendByMask16(*a16, *b16, *mask(2, 0), *o16, 1.0f, o16->bounds);
    EXPECT_EQ(sample(*o16, 0, 0, 0), 2000);  // zero weight: out untouched
    blendByMask16(*a16, *b16, *mask(2, 0x8000), *o16, 1.0f, o16->bounds);
    EXPECT_EQ(sample(*o16, 0, 0, 0), 1000);  // full weight: a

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

    fx::PixelBufferPtr m1 = mask(1, 128), m2 = mask(1, 255);
    multiplyMask8(*m1, *m2, m1->bounds);
    EXPECT_EQ(vtest::sample(*m1, 0, 0, 0), 128);
    fx::PixelBufferPtr m3 = mask(2, 0x4000), m4 = mask(2, 0x4000);
    multiplyMask16(*m3, *m4, m3->bounds);
    EXPECT_EQ(vtest::sample(*m3, 1, 1, 0), 0x2000);
}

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

TEST(GelLuts, IdentityTablesChangeNothingAndLumaIsRestored) {
    std::vector<uint8_t> identity(3 * 256);
    for (int i = 0; i < 3 * 256; ++i) identity[i] = uint8_t(i % 256);
    fx::PixelBufferPtr p = vtest::makeScene(16, 16, 1);
    fx::PixelBufferPtr before = p->clone();
    applyGelLuts8(*p, identity.data(), 0.6f, 1.0f, p->bounds);
    EXPECT_EQ(vtest::maxDifference(*p, *before), 0);

    // A table that zeroes red: full opacity without restore gives red 0; with restore 1 the
    // lost luma (76 x 200 / 255 = 59) is added back to every channel.
    std::vector<uint8_t> noRed = identity;
    for (int i = 0; i < 256; ++i) noRed[i] = 0;
    fx::PixelBufferPtr q = flat(1, 50, 60, 200, 255, 1, 1);
    applyGelLuts8(*q, noRed.data(), 1.0f, 0.0f, q->bounds);
    EXPECT_EQ(sample(*q, 0, 0, 2), 0);
    q = flat(1, 50, 60, 200, 255, 1, 1);
    applyGelLuts8(*q, noRed.data(), 1.0f, 1.0f, q->bounds);
    const int d = (76 * 200 + 150 * 60 + 29 * 50) / 255 - (150 * 60 + 29 * 50) / 255;
    EXPECT_EQ(sample(*q, 0, 0, 2), d);
    EXPECT_EQ(sample(*q, 0, 0, 1), 60 + d);
    // Half opacity mixes old and new.
    q = flat(1, 50, 60, 200, 255, 1, 1);
    applyGelLuts8(*q, noRed.data(), 0.5f, 0.0f, q->bounds);
    EXPECT_EQ(sample(*q, 0, 0, 2), 200 * (255 - 127) / 255);

    std::vector<uint16_t> id16(3 * 32769);
    for (int i = 0; i < 3 * 32769; ++i) id16[i] = uint16_t(i % 32769);
    fx::PixelBufferPtr p16 = vtest::makeScene(16, 16, 2);
    fx::PixelBufferPtr before16 = p16->clone();
    applyGelLuts16(*p16, id16.data(), 0.3f, 0.7f, p16->bounds);
    EXPECT_EQ(vtest::maxDifference(*p16, *before16), 0);
}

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
    const uint16_t src16[4] = {32768, 1000, 3, 9};
    const uint16_t m16[1] = {0x4000};
    uint16_t dst16[4];
    premultiplyRow16(1, src16, dst16, m16);
    EXPECT_EQ(dst16[0], 16384);
    EXPECT_EQ(dst16[1], 500);
    EXPECT_EQ(dst16[3], 0x4000);

    fx::PixelBufferPtr s = flat(1, 0, 0, 255, 3, 1, 1), d = flat(1, 1, 1, 1, 1, 1, 1);
    Lut8 t;
    t.fromTone(0, 1, 0);
    lumaLookupGrey8(s->bounds, *s, *d, t.entries);
    EXPECT_EQ(sample(*d, 0, 0, 0), 0);  // luma 76 is below the step
    EXPECT_EQ(sample(*d, 0, 0, 3), 255);
}

}  // namespace
