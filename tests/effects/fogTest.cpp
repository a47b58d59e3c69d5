// Fog and Double Fog. Fog: its records, the output without brightness, the selection view, and
// the margins: the fog blur is in pixels of the full-size picture, the selection blur in
// thousandths of its height, and the two reaches add. Double Fog: the depth ramp from the
// vanishing point, its neutral settings, tiny and huge pictures.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "effectkit/fogDistance.h"
#include "effectkit/renderInfo.h"
#include "effects/modules.h"
#include "fx/blurFilter.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

TEST(Fog, RecordsAndIdentity) {
    EffectInstance e(fogDescriptor);
    ASSERT_EQ(e->paramCount, 16);
    EXPECT_TRUE(e->flags & 0x8u);
    EXPECT_EQ(e.record("fogLevel").v.range.value, 100);
    EXPECT_EQ(e.record("fogBlurH").v.range.value, 75);
    EXPECT_EQ(e.record("matteRange").v.range.value, 100);
    EXPECT_EQ(e.record("fogBlend").v.list.value, 0);  // Screen
    EXPECT_TRUE(e.record("fog").hasFlag(fx::ParamGroupOpen));
    EXPECT_TRUE(e.record("fog").hasFlag(fx::ParamChanged));
    EXPECT_STREQ(fogDescriptor.name(), "Vexo Fog");
    EXPECT_STREQ(fogDescriptor.description(),
                 "Creates a soft, misty atmosphere over the whole picture.");
}

TEST(Fog, NoBrightnessGivesTheSourceAndTheSelectionViewStillShowsTheMatte) {
    for (int bytes : {1, 2})
        for (const auto& [d, level] : {std::pair{&fogDescriptor, "fogLevel"},
                                       std::pair{&doubleFogDescriptor, "glowBrightness"}}) {
        SCOPED_TRACE(d->name());
        fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 3);
        EffectInstance e(*d);
        e.set(level, 0);
        if (d == &doubleFogDescriptor) e.set("density", 0);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        e.set("view", 1);
        fx::PixelBufferPtr view = vtest::renderWhole(e.get(), *picture);
        EXPECT_GT(maxDifference(*view, *picture), 0);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                ASSERT_EQ(sample(*view, x, y, 0), sample(*view, x, y, 2));
                ASSERT_EQ(sample(*view, x, y, 1), sample(*view, x, y, 2));
                ASSERT_EQ(sample(*view, x, y, 3), sample(*picture, x, y, 3));
            }
    }
}

// Margins around a rectangle of a 100 x 200 picture at the given proxy scale.
fx::Rect grown(const EffectInstance& e, float proxy) {
    fx::PixelBuffer picture(100, 200, 4, 1);
    vtest::PictureCaller caller(picture, 2);
    RenderInfo request(&caller);
    request.fullWidth = 100;
    request.fullHeight = 200;
    request.proxyScaleX = request.proxyScaleY = proxy;
    fx::Rect r{50, 20, 60, 80};
    e->descriptor->expandRect(e.get(), &request, &r);
    return r;
}

TEST(Fog, MarginsAddTheSelectionBlurInThousandthsToTheFogBlurInPixels) {
    EffectInstance e(fogDescriptor);
    e.set("fogBlurGang", 0);
    e.set("fogBlurH", 20);  // pixels
    e.set("fogBlurV", 8);
    e.set("matteBlur", 30);  // 30 thousandths of 200 rows: 6 pixels
    const int matte = fx::BlurFilter::margin(6.0f, false, 1);
    fx::Rect r = grown(e, 1.0f);
    EXPECT_EQ(20 - r.left, matte + fx::BlurFilter::margin(20.0f, false, 1));
    EXPECT_EQ(50 - r.top, matte + fx::BlurFilter::margin(8.0f, false, 1));
    // A preview at half scale: the fog blur is half as many pixels (the selection blur follows
    // the picture height the request gives).
    r = grown(e, 0.5f);
    EXPECT_EQ(50 - r.top, matte + fx::BlurFilter::margin(4.0f, false, 1));
    e.set("fogBlurH", 0);
    e.set("fogBlurV", 0);
    e.set("matteBlur", 0);
    EXPECT_EQ(grown(e, 1.0f), (fx::Rect{50, 20, 60, 80}));
}

// A flat grey picture of the given depth.
fx::PixelBufferPtr flat(int width, int height, int bytes, int level) {
    return vtest::makePicture(width, height, bytes, [&](int, int, int c) {
        return c == 3 ? (bytes == 1 ? 255 : 32768) : level;
    });
}

TEST(DoubleFog, RecordsAndIdentity) {
    EffectInstance e(doubleFogDescriptor);
    ASSERT_EQ(e->paramCount, 22);
    EXPECT_STREQ(e->param(4)->key, "vanish");
    EXPECT_EQ(e.record("density").v.range.value, 10);
    EXPECT_EQ(e.record("glowBrightness").v.range.maximum, 1000);
    EXPECT_EQ(e.record("glowHBlur").v.range.maximum, 500);
    EXPECT_EQ(e.record("matteRange").v.range.value, 20);
    EXPECT_STREQ(doubleFogDescriptor.name(), "Vexo Double Fog");
    EXPECT_STREQ(doubleFogDescriptor.category(), "Carrowin Vexo v1 Diffusion");
}

// At the defaults (density 10, depths 50 to 100) a black fog lets exp(-0.5) of the light
// through at the vanishing point and exp(-0.25) at the farthest corner.
TEST(DoubleFog, DepthRampFromTheVanishingPointToTheFarthestCorner) {
    for (int bytes : {1, 2}) {
        const int level = bytes == 1 ? 200 : 25600;
        fx::PixelBufferPtr picture = flat(41, 31, bytes, level);
        EffectInstance e(doubleFogDescriptor);
        e.set("glowBrightness", 0);
        e.setColour("color", 0, 0, 0);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        // The point (0, 0) is pixel (20, 15); the farthest corner then is (0, 0).
        EXPECT_NEAR(sample(*out, 20, 15, 1), level * std::exp(-0.5), 1.0);
        EXPECT_NEAR(sample(*out, 0, 0, 2), level * std::exp(-0.25), 1.0);
        EXPECT_EQ(sample(*out, 0, 0, 3), sample(*picture, 0, 0, 3));
        // The fog is thickest at the point and thins towards the corner.
        EXPECT_LT(sample(*out, 20, 15, 0), sample(*out, 10, 8, 0));
        EXPECT_LT(sample(*out, 10, 8, 0), sample(*out, 0, 0, 0));
    }
}

TEST(DoubleFog, NeutralFogGivesTheSourceAndColoursPullOneWay) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 4);
        EffectInstance e(doubleFogDescriptor);
        e.set("glowBrightness", 0);
        e.set("density", 0);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        e.set("density", 60);
        fx::PixelBufferPtr white = vtest::renderWhole(e.get(), *picture);
        e.setColour("color", 0, 0, 0);
        fx::PixelBufferPtr black = vtest::renderWhole(e.get(), *picture);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                for (int k = 0; k < 3; ++k) {
                    ASSERT_GE(sample(*white, x, y, k), sample(*picture, x, y, k));
                    ASSERT_LE(sample(*black, x, y, k), sample(*picture, x, y, k));
                }
    }
}

// A 1 x 1 picture has no distance to measure: the pixel is taken as at the vanishing point.
TEST(DoubleFog, OnePixelPicture) {
    fx::PixelBufferPtr picture = flat(1, 1, 1, 200);
    EffectInstance e(doubleFogDescriptor);
    e.setColour("color", 0, 0, 0);
    e.set("glowBrightness", 0);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    EXPECT_NEAR(sample(*out, 0, 0, 0), 200 * std::exp(-0.5), 1.0);
}

TEST(FogDistance, FarthestCornerAndHugePictures) {
    // 100000 x 10000: the squares of the distances pass 2^31. The point is not left of the
    // middle (integer halves), so the farthest corner is the top left.
    const FogDistance d(fx::Point{50000, 5000}, 100000, 10000);
    EXPECT_DOUBLE_EQ(d.farthest(), std::sqrt(50000.0 * 50000.0 + 5000.0 * 5000.0));
    EXPECT_DOUBLE_EQ(d.at(50000, 5000), 0.0);
    EXPECT_DOUBLE_EQ(d.at(0, 0), 1.0);
    EXPECT_NEAR(d.at(99999, 9999), std::sqrt(49999.0 * 49999.0 + 4999.0 * 4999.0) / d.farthest(),
                1e-12);
    // Left of and above the middle: the corner is the bottom right.
    const FogDistance left(fx::Point{1, 1}, 10, 10);
    EXPECT_DOUBLE_EQ(left.farthest(), std::sqrt(8.0 * 8.0 * 2));
    // Nothing to measure against.
    const FogDistance one(fx::Point{0, 0}, 1, 1);
    EXPECT_EQ(one.farthest(), 0.0);
    EXPECT_EQ(one.at(0, 0), 0.0);
    // A point at the ends of the int range stays finite.
    const FogDistance far(fx::Point{INT_MIN, INT_MAX}, 100000, 10000);
    EXPECT_TRUE(std::isfinite(far.at(INT_MAX, INT_MIN)));
    EXPECT_GT(far.at(99999, 0), 0.0);
}

}  // namespace
