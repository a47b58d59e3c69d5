/*
 * Tests the light and glow kernels at 8 and 16 bits. screenPasses splits an intensity into whole
 * screen passes and a remainder. The add and screen functors are checked on single pixels and
 * rows, and every 16-bit path must stop at full scale 0x8000. applyGlow combines a mask, a mode
 * (Subtle or Spread), a blend and a colour on a small fixture picture. The list-defining helpers
 * are checked for their keys and items.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "effectkit/glow.h"
#include "effectkit/lights.h"
#include "tests/support/pictures.h"

using vtest::sample;

namespace {

TEST(ScreenPasses, WholeAndPartialPasses) {
    struct Case {
        float intensity;
        int whole8, rest8, whole16, rest16;
    };
    // Integer intensities n of 2 and 8 give n-1 whole passes and a rest one step per whole pass
    // below full scale (8 gives 7 and 248, or 32761). An intensity of 0.5 gives half scale.
    const Case cases[] = {
        {0.0f, 0, 0, 0, 0},       {1.0f, 0, 255, 0, 32768}, {2.0f, 1, 254, 1, 32767},
        {8.0f, 7, 248, 7, 32761}, {0.5f, 0, 127, 0, 16384},
    };
    for (const Case& c : cases) {
        const ScreenPasses p8 = screenPasses8(c.intensity), p16 = screenPasses16(c.intensity);
        EXPECT_EQ(p8.whole, c.whole8) << c.intensity;
        EXPECT_EQ(p8.rest, c.rest8) << c.intensity;
        EXPECT_EQ(p16.whole, c.whole16) << c.intensity;
        EXPECT_EQ(p16.rest, c.rest16) << c.intensity;
    }
}

TEST(Lights, AddAndScreenFunctors) {
    const double colour[3] = {1.0, 0.5, 0.0};
    // The colour is red, green, blue but pixels are blue, green, red, alpha: red gets 10 + 100,
    // green 10 + 50, blue 10 + 0, and alpha comes from the base.
    const AddLight add(colour, 1.0f);
    const uint8_t base[4] = {10, 10, 10, 77}, light[4] = {100, 100, 100, 0};
    uint8_t out[4];
    add.apply8(out, base, light, nullptr);
    EXPECT_EQ(out[2], 110);
    EXPECT_EQ(out[1], 60);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[3], 77);
    const uint8_t half = 128;
    // A mask of 128 scales the light: 100 x 128 / 255 = 50, so red becomes 60.
    add.apply8(out, base, light, &half);
    EXPECT_EQ(out[2], 10 + 100 * 128 / 255);

    const double white[3] = {1, 1, 1};
    const ScreenLight8 screen(white, 1.0f);
    const uint8_t b2[4] = {100, 100, 100, 5};
    screen.apply(out, b2, b2, nullptr);
    EXPECT_EQ(out[0], 161);  // 100 + 100 - 100 x 100 / 255
    EXPECT_EQ(out[3], 5);
    // Intensity 0 leaves the base unchanged.
    const ScreenLight8 none(white, 0.0f);
    none.apply(out, b2, b2, nullptr);
    EXPECT_EQ(out[0], 100);

    const ScreenLight16 screen16(white, 1.0f);
    const uint16_t b16[4] = {16384, 16384, 32768, 9};
    uint16_t o16[4];
    screen16.apply(o16, b16, b16, nullptr);
    // 16384 + 16384 - 16384 x 16384 / 32768 = 24576, and full scale screened with itself stays at
    // 32768.
    EXPECT_EQ(o16[0], 24576);
    EXPECT_EQ(o16[2], 32768);
    const ScreenLight16 strong(white, 4.0f);
    strong.apply(o16, b16, b16, nullptr);
    // Intensity 4 must still never pass full scale.
    EXPECT_LE(o16[0], 32768);

    // Rows: mask 0 copies the base; no mask is full strength.
    const uint8_t lightRow[8] = {50, 50, 50, 0, 50, 50, 50, 0};
    const uint8_t baseRow[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t maskRow[2] = {0, 255};
    uint8_t outRow[8];
    // Two pixels: mask 0 copies base red 3, and mask 255 gives 7 + 50 = 57. Without a mask, pixel
    // 0 becomes 3 + 50 = 53.
    addLightRow8(2, lightRow, outRow, baseRow, maskRow, add);
    EXPECT_EQ(outRow[2], 3);
    EXPECT_EQ(outRow[6], 57);
    addLightRow8(2, lightRow, outRow, baseRow, nullptr, add);
    EXPECT_EQ(outRow[2], 53);
}

// The 16-bit light kernels read samples above 0x8000 as full scale, and a light that would
// carry a channel past full scale stops there.
TEST(Lights, SixteenBitResultsStayWithinFullScale) {
    constexpr int F = 0x8000, O = 0xffff;  // full scale, and a sample far above it
    using Samples = std::vector<int>;
    const double white[3] = {1, 1, 1};
    const uint16_t over[4] = {uint16_t(O), 0x8001, 40000, 7};  // blue, green, red, alpha
    const uint16_t bright[4] = {30000, 20000, 10000, 7};       // in range, far from black
    const uint16_t whiteLight[4] = {uint16_t(O), uint16_t(O), uint16_t(O), uint16_t(O)};
    const uint16_t maskOver = uint16_t(O);

    // Runs a single-pixel call into a scratch buffer and returns its four samples for comparison.
    auto functor = [](auto apply) {
        uint16_t out[4];
        apply(out);
        return Samples(out, out + 4);
    };
    // A region kernel on one pixel under a mask of the given level.
    auto region = [](const uint16_t pixel[4], int maskLevel, auto kernel) {
        fx::PixelBufferPtr target =
            vtest::makePicture(1, 1, 2, [&](int, int, int c) { return pixel[c]; });
        fx::PixelBuffer mask(1, 1, 1, 2);
        vtest::setSample(mask, 0, 0, 0, maskLevel);
        kernel(*target, mask, target->bounds);
        Samples out;
        for (int c = 0; c < 4; ++c) out.push_back(sample(*target, 0, 0, c));
        return out;
    };
    // Intensities of 2 and 3 push sums well past full scale, so each case exercises the clamp.
    const AddLight add(white, 2.0f);
    const ScreenLight16 screen(white, 3.0f);

    struct Case {
        const char* what;
        std::function<Samples()> run;
        Samples expected;
    };
    const Case cases[] = {
        {"AddLight, samples above full",
         [&] { return functor([&](uint16_t* o) { add.apply16(o, over, whiteLight, &maskOver); }); },
         {F, F, F, 7}},
        {"AddLight, light past full",
         [&] { return functor([&](uint16_t* o) { add.apply16(o, bright, bright, nullptr); }); },
         {F, F, 30000, 7}},  // 10000 + 2 x 10000 stays below full
        {"addLightRow16",
         [&] {
             return functor(
                 [&](uint16_t* o) { addLightRow16(1, whiteLight, o, over, &maskOver, add); });
         },
         {F, F, F, 7}},
        {"ScreenLight16",
         [&] {
             return functor([&](uint16_t* o) { screen.apply(o, over, whiteLight, &maskOver); });
         },
         {F, F, F, 7}},
        {"selfScreen16",
         [&] {
             return region(over, O, [](auto& t, auto& m, auto r) { selfScreen16(t, m, r, 2.5f); });
         },
         {F, F, F, 7}},
        {"selfAdd16",
         [&] {
             return region(bright, F, [](auto& t, auto& m, auto r) { selfAdd16(t, m, r, 3.0f); });
         },
         {F, F, F, 7}},
        {"addMaskColor16",
         [&] {
             return region(bright, O, [&](auto& t, auto& m, auto r) {
                 addMaskColor16(t, m, r, whiteLight, 3.0f);
             });
         },
         {F, F, F, 7}},
        {"screenMaskColor16",
         [&] {
             return region(over, O, [&](auto& t, auto& m, auto r) {
                 screenMaskColor16(t, m, r, whiteLight, 2.0f);
             });
         },
         {F, F, F, 7}},
    };
    // All four channels are compared, so each case also checks that alpha 7 survives.
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

struct GlowFixture {
    // Four pixels of colour 100 (100 x 128 at two bytes) with alpha 3. The mask is full at pixels
    // 0, 2 and 3 and zero at pixel 1.
    explicit GlowFixture(int bytes) {
        const int full = bytes == 1 ? 255 : 32768;
        const int v = bytes == 1 ? 100 : 100 * 128;
        target = vtest::makePicture(4, 1, bytes, [&](int, int, int c) { return c == 3 ? 3 : v; });
        mask = new fx::PixelBuffer(4, 1, 1, bytes);
        vtest::setSample(*mask, 0, 0, 0, full);
        vtest::setSample(*mask, 1, 0, 0, 0);
        vtest::setSample(*mask, 2, 0, 0, full);
        vtest::setSample(*mask, 3, 0, 0, full);
        rect = target->bounds;
    }
    void glow(int mode, int blend, float brightness, const double* colour, double radius = 0) {
        // The radius is used for both dimensions; with the default 0 no blur is applied.
        applyGlow(GlowParams{target.get(), mask.get(), &rect, radius, radius, brightness, mode,
                             blend, colour, 1});
    }
    fx::PixelBufferPtr target, mask;
    fx::Rect rect;
};

TEST(ApplyGlow, SubtleKernelsAndTheirColourTest) {
    const double white[3] = {1, 1, 1}, almost[3] = {1, 1, 0.999};
    struct Case {
        int blend;
        float brightness;
        const double* colour;
        int red;  // at a masked pixel of value 100
    };
    // Subtle screen at intensity 1 matches the plain screen result of 161, and 2 gives 198. The
    // almost-white colour gives 220 at the same intensity. Add gives 100 + 100.
    const Case cases[] = {
        {GlowScreen, 0.0f, white, 100}, {GlowScreen, 1.0f, white, 161},
        {GlowScreen, 2.0f, white, 198}, {GlowScreen, 2.0f, almost, 220},
        {GlowAdd, 1.0f, white, 200},    {GlowAdd, 0.0f, almost, 100},
        {7, 1.0f, white, 100},  // an unknown blend writes nothing
    };
    for (const Case& c : cases) {
        GlowFixture f(1);
        f.glow(GlowSubtle, c.blend, c.brightness, c.colour);
        EXPECT_EQ(sample(*f.target, 0, 0, 2), c.red) << c.blend << " " << c.brightness;
        EXPECT_EQ(sample(*f.target, 1, 0, 2), 100);  // mask 0: untouched
        EXPECT_EQ(sample(*f.target, 1, 0, 3), 3);
        EXPECT_EQ(sample(*f.target, 0, 0, 3), 3);
    }
}

TEST(ApplyGlow, SpreadWithoutBlurStillComposites) {
    const double white[3] = {1, 1, 1};
    GlowFixture f(1);
    f.glow(GlowSpread, GlowScreen, 1.0f, white);
    // Without a blur the masked pixel is screened to 161, as in the Subtle mode.
    EXPECT_EQ(sample(*f.target, 0, 0, 0), 161);
    EXPECT_EQ(sample(*f.target, 1, 0, 0), 100);  // no light reaches it without a blur
    EXPECT_EQ(sample(*f.target, 0, 0, 3), 3);

    GlowFixture blurred(1);
    // With radius 1 the blurred glow reaches pixel 1, which has mask 0.
    blurred.glow(GlowSpread, GlowAdd, 1.0f, white, 1.0);
    EXPECT_GT(sample(*blurred.target, 1, 0, 0), 100);  // the blur carries the glow beyond
}

TEST(ApplyGlow, SixteenBitFollowsEightBit) {
    const double colour[3] = {1, 0.7, 0.2};
    for (int mode : {GlowSubtle, GlowSpread})
        for (int blend : {GlowScreen, GlowAdd}) {
            GlowFixture f8(1), f16(2);
            // Both depths run the same mode, blend and intensity 2.5; the 16-bit result, brought
            // back to 8 bits, must be within 3 levels, and no 16-bit sample may pass 32768.
            f8.glow(mode, blend, 2.5f, colour);
            f16.glow(mode, blend, 2.5f, colour);
            fx::PixelBufferPtr back = vtest::to8(*f16.target);
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(sample(*back, x, 0, c), sample(*f8.target, x, 0, c), 3)
                        << mode << " " << blend << " " << x << " " << c;
                    EXPECT_LE(sample(*f16.target, x, 0, c), 32768);
                }
        }
}

TEST(GlowLists, ItemsAndKeys) {
    fx::ParamRecord r[3];
    // The last argument becomes the list's selected value; defineGlowModeList sets the key
    // "glowMode" and the label "Glow" itself.
    defineBlendList(r[0], "glowBlend", "Blend", 1);
    defineSpreadList(r[1], "spread", "Spread", 0);
    defineGlowModeList(r[2], 1);
    EXPECT_STREQ(r[0].v.list.items[1], "ADD");
    EXPECT_EQ(r[0].v.list.value, 1);
    EXPECT_STREQ(r[1].v.list.items[0], "Subtle");
    EXPECT_STREQ(r[2].key, "glowMode");
    EXPECT_STREQ(r[2].label, "Glow");
    EXPECT_STREQ(r[2].v.list.items[1], "Spread");
}

}  // namespace

namespace {

// A huge intensity saturates after a few passes and returns at once.
TEST(ApplyGlow, HugeBrightnessSaturatesQuickly) {
    const double white[3] = {1, 1, 1}, colour[3] = {1, 0.5, 0.25};
    for (int bytes : {1, 2}) {
        // A 300x200 scene under a uniform mask (200, or 25000 at two bytes), run through four
        // glows at intensity 2e6 per depth.
        fx::PixelBufferPtr target = vtest::makeScene(300, 200, bytes);
        fx::PixelBufferPtr mask(new fx::PixelBuffer(300, 200, 1, bytes));
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                vtest::setSample(*mask, x, y, 0, bytes == 1 ? 200 : 25000);
        fx::Rect rect = target->bounds;
        for (int mode : {GlowSubtle, GlowSpread})
            for (const double* c : {white, colour})
                applyGlow(
                    GlowParams{target.get(), mask.get(), &rect, 0, 0, 2e6, mode, GlowScreen, c, 1});
        const int full = bytes == 1 ? 255 : 32768;
        // Alpha at the centre must equal a freshly built scene's, and red must stay at or below
        // full scale.
        EXPECT_EQ(sample(*target, 150, 100, 3),
                  sample(*vtest::makeScene(300, 200, bytes), 150, 100, 3));
        EXPECT_LE(sample(*target, 150, 100, 2), full);
    }
}

}  // namespace
