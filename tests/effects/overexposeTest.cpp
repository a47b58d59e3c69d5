#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effects/modules.h"
#include "fx/blurFilter.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

TEST(Overexpose, RecordsAsDefined) {
    EffectInstance e(overexposeDescriptor);
    EXPECT_EQ(e->paramCount, 7);
    EXPECT_EQ(e->flags & 0x8u, 0x8u);
    const char* keys[] = {"input", "view", "amount", "intensity", "blurX", "blurY", "gang"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(e->param(i)->key, keys[i]);
    EXPECT_STREQ(e.record("blurY").label, "Veritcal Blur");
    EXPECT_EQ(e.record("intensity").v.range.maximum, 1000);
    EXPECT_EQ(e.record("intensity").v.range.defaultValue, 1000);
    EXPECT_EQ(e.record("blurX").v.range.defaultValue, 100);
    EXPECT_STREQ(overexposeDescriptor.category(), "Carrowin Vexo v1 Film Lab");
    // Amount 0 (the default) leaves the picture alone.
    EXPECT_FALSE(e.isActive());
    e.set("amount", 10);
    EXPECT_TRUE(e.isActive());
    e.set("blurX", 30);
    EXPECT_EQ(e.record("blurY").v.range.value, 30);
}

// Without blur the closed form: v = min(full, int(k x value + value)), k = intensity / 100 x a,
// then washed to white by w = int((1 - cos(a x quarter turn)) x full).
TEST(Overexpose, GainAndWashFollowTheClosedForm) {
    struct Case {
        double amount, intensity;
    };
    for (const Case c : {Case{50, 1000}, Case{50, 0}, Case{20, 300}})
        for (int bytes : {1, 2}) {
            const int full = bytes == 1 ? 255 : 32768;
            fx::PixelBufferPtr picture = vtest::makeScene(30, 20, bytes, 7);
            EffectInstance e(overexposeDescriptor);
            e.set("amount", c.amount);
            e.set("intensity", c.intensity);
            e.set("blurX", 0);
            const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
            const double a = c.amount / 100, k = c.intensity / 100 * a;
            const double white = std::sin(a * 1.57079632675 - 1.57079632675) + 1;
            const long w = long(white * full);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 30; ++x) {
                    for (int ch = 0; ch < 3; ++ch) {
                        const int p = sample(*picture, x, y, ch);
                        long v = std::min<long>(full, long(k * p + p));
                        v = (w * full + v * (full - w)) / full;
                        ASSERT_EQ(sample(*out, x, y, ch), v)
                            << c.amount << "/" << c.intensity << " at " << x << ", " << y;
                    }
                    ASSERT_EQ(sample(*out, x, y, 3), sample(*picture, x, y, 3));
                }
        }
}

// Amount 100 washes the rectangle's colours to white and keeps the layer mask and everything
// outside the rectangle; a stored amount above 100 acts as 100 does.
TEST(Overexpose, FullAmountIsWhiteOnlyInsideTheRectangle) {
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        fx::PixelBufferPtr picture = vtest::makeScene(36, 24, bytes, 9);
        const fx::Rect part{3, 4, 20, 30};
        for (double amount : {100.0, 180.0}) {
            EffectInstance e(overexposeDescriptor);
            e.set("amount", amount);
            const fx::PixelBufferPtr out = vtest::renderPart(e.get(), *picture, part);
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 36; ++x)
                    for (int c = 0; c < 4; ++c) {
                        const bool white = part.contains(fx::Point{x, y}) && c < 3;
                        ASSERT_EQ(sample(*out, x, y, c), white ? full : sample(*picture, x, y, c))
                            << amount << " at " << x << ", " << y << " channel " << c;
                    }
        }
    }
}

// The glow is the blurred picture: with intensity and a small amount the brightened picture
// follows the blurred copy.
TEST(Overexpose, TheGlowIsTheBlurredPicture) {
    fx::PixelBufferPtr picture = vtest::makeScene(40, 50, 1, 12);
    EffectInstance e(overexposeDescriptor);
    e.set("amount", 1);  // gain 0.1, w = 0
    e.set("blurX", 60);  // 3 pixels
    const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    // An 8-bit picture is blurred at 16-bit precision and rounded to 8 bits at the end.
    fx::PixelBufferPtr blurred = vtest::to16(*picture);
    fx::BlurFilter f;
    f.setIterations(1);
    f.setRadius(3.0f, 3.0f);
    f.blur(*blurred, blurred->bounds);
    blurred = vtest::to8(*blurred);
    const double white = std::sin(0.01 * 1.57079632675 - 1.57079632675) + 1;
    ASSERT_EQ(int(white * 255), 0);
    for (int y = 0; y < 50; y += 3)
        for (int x = 0; x < 40; x += 3)
            for (int c = 0; c < 3; ++c) {
                const int p = sample(*picture, x, y, c), g = sample(*blurred, x, y, c);
                ASSERT_EQ(sample(*out, x, y, c), std::min(255, int(0.1 * g + p)));
            }
    const vtest::Margins m = vtest::effectMargins(e.get(), *picture, fx::Rect{20, 10, 30, 20});
    EXPECT_EQ(m.top, fx::BlurFilter::margin(3.0f, false, 1));
}

}  // namespace
