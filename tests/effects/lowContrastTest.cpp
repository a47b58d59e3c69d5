#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "effects/modules.h"
#include "fx/blurFilter.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

enum View { kOutput = 0, kSelection = 1, kSpread = 2, kOriginal = 3 };

TEST(LowContrast, RecordsAsDefined) {
    EffectInstance e(lowContrastDescriptor);
    EXPECT_EQ(e->paramCount, 12);
    EXPECT_EQ(e->flags & 0x8u, 0x8u);
    const char* keys[] = {"background",       "view",  "contrast", "lightBrightness", "lightSpread",
                          "shadowBrightness", nullptr, "matte",    "mattePosition",   "matteRange",
                          "matteBlur",        nullptr};
    for (int i = 0; i < 12; ++i) EXPECT_STREQ(e->param(i)->key, keys[i]) << i;
    for (int i : {2, 6, 7, 11}) EXPECT_TRUE(e->param(i)->hasFlag(0x200)) << i;
    EXPECT_TRUE(e.record("mattePosition").hasFlag(0x4000));
    EXPECT_EQ(e.record("lightBrightness").v.range.maximum, 800);
    EXPECT_EQ(e.record("lightSpread").v.range.defaultValue, 200);
    EXPECT_EQ(e.record("shadowBrightness").v.range.maximum, 30);
    EXPECT_STREQ(e.record("view").v.list.items[2], "Spread");
    EXPECT_STREQ(lowContrastDescriptor.name(), "Vexo Low Contrast");
    EXPECT_STREQ(lowContrastDescriptor.category(), "Carrowin Vexo v1 Color Correct");
}

// Neutral settings give the input back while the effect reports itself active.
TEST(LowContrast, NeutralSettingsStayActiveAndChangeNothing) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 4);
        EffectInstance e(lowContrastDescriptor);
        e.set("lightBrightness", 0);
        e.set("shadowBrightness", 0);
        EXPECT_TRUE(e.isActive());
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    }
}

// The shadow lift raises black by the lift's share of full scale and leaves white alone.
TEST(LowContrast, ShadowsLiftByTheirShareOfFullScale) {
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        fx::PixelBufferPtr picture = vtest::makePicture(
            8, 2, bytes, [&](int x, int, int c) { return c == 3 ? full / 2 : (x < 4 ? 0 : full); });
        EffectInstance e(lowContrastDescriptor);
        e.set("lightBrightness", 0);
        e.set("shadowBrightness", 30);
        const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        EXPECT_EQ(sample(*out, 1, 1, 1), int(0.3 * full));
        EXPECT_EQ(sample(*out, 6, 0, 2), full);
        EXPECT_EQ(sample(*out, 6, 0, 3), full / 2);
    }
}

// Without spread the blurred matte is the matte: the ring is m + m - 2 m m / full, shown in the
// Spread view, and the output is the picture screened once (brightness 100) by itself weighted
// by the ring. An 8-bit picture's light is weighted on the 16-bit scale and rounded to 8 bits.
TEST(LowContrast, RingAndOneScreenPassFollowTheClosedForm) {
    for (int bytes : {1, 2}) {
        const int64_t full = bytes == 1 ? 255 : 32768;
        fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 6);
        EffectInstance e(lowContrastDescriptor);
        e.set("lightSpread", 0);
        e.set("shadowBrightness", 0);
        e.set("mattePosition", 70);
        e.set("view", kSelection);
        const fx::PixelBufferPtr matte = vtest::renderWhole(e.get(), *picture);
        e.set("view", kSpread);
        const fx::PixelBufferPtr ring = vtest::renderWhole(e.get(), *picture);
        e.set("view", kOutput);
        const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        int partial = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const int64_t m = sample(*matte, x, y, 0);
                const int64_t d =
                    bytes == 1 ? m + m - 2 * m * m / 255 : m + m - (m * m / 32768) * 2;
                ASSERT_EQ(sample(*ring, x, y, 0), d) << x << ", " << y;
                ASSERT_EQ(sample(*ring, x, y, 3), sample(*picture, x, y, 3));
                partial += d > 0;
                for (int c = 0; c < 3; ++c) {
                    const int64_t p = sample(*picture, x, y, c);
                    int64_t light = p * d / full;
                    if (bytes == 1) {
                        const int64_t m16 = (m * 32768 + 127) / 255, p16 = (p * 32768 + 127) / 255;
                        const int64_t d16 = m16 + m16 - (m16 * m16 / 32768) * 2;
                        light = (p16 * d16 / 32768 * 255 + 16384) >> 15;
                    }
                    ASSERT_EQ(sample(*out, x, y, c), light + p - p * light / full)
                        << x << ", " << y;
                }
            }
        EXPECT_GT(partial, 0);
    }
}

// The spread blur runs on the matte and again on the ringed picture: the margin holds the matte
// and both.
TEST(LowContrast, TheMarginHoldsTheMatteAndBothSpreadBlurs) {
    fx::PixelBufferPtr picture = vtest::makeScene(100, 100, 1);
    EffectInstance e(lowContrastDescriptor);
    e.set("matteBlur", 30);    // 3 pixels
    e.set("lightSpread", 50);  // 5 pixels
    const vtest::Margins m = vtest::effectMargins(e.get(), *picture, fx::Rect{40, 40, 60, 60});
    const int expected =
        fx::BlurFilter::margin(3.0f, false, 1) + 2 * fx::BlurFilter::margin(5.0f, false, 1);
    EXPECT_EQ(m.top, expected);
    EXPECT_EQ(m.left, expected);
}

}  // namespace
