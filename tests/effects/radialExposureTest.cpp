#include <gtest/gtest.h>

#include "effectkit/renderInfo.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

fx::PixelBufferPtr grey(int width, int height, int bytes, int level) {
    return vtest::makePicture(width, height, bytes, [&](int, int, int c) {
        return c == 3 ? (bytes == 1 ? 200 : 25000) : level;
    });
}

TEST(RadialExposure, RecordsAndActivity) {
    EffectInstance e(radialExposureDescriptor);
    EXPECT_EQ(e->paramCount, 13);
    EXPECT_EQ(e->flags & 0xau, 0xau);
    EXPECT_STREQ(e->param(0)->key, "background");
    EXPECT_STREQ(e->param(2)->key, "blur");  // the exposure group keeps its stored key
    EXPECT_STREQ(e->param(2)->label, "Exposure");
    EXPECT_TRUE(e->param(2)->hasFlag(0x200));
    EXPECT_FALSE(e.isActive());
    e.set("view", 1);
    EXPECT_TRUE(e.isActive());
    e.set("view", 0);
    e.set("edges", -1);
    EXPECT_TRUE(e.isActive());
    e.set("view", 2);
    EXPECT_FALSE(e.isActive());
}

// Edges and centre each change only their own part, in linear light; the layer mask stays.
TEST(RadialExposure, EdgesAndCentreApart) {
    for (int bytes : {1, 2}) {
        const int level = bytes == 1 ? 100 : 12000;
        fx::PixelBufferPtr picture = grey(60, 60, bytes, level);
        EffectInstance e(radialExposureDescriptor);
        e.set("sRadius", 30);
        e.set("sFalloffRadius", 0);
        e.set("edges", -1);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        const int roundTrip = bytes == 1 ? 1 : 4;                // through linear light and back
        EXPECT_NEAR(sample(*out, 30, 30, 1), level, roundTrip);  // inside the spot
        EXPECT_LT(sample(*out, 2, 2, 1), level * 8 / 10);        // a stop darker outside
        EXPECT_EQ(sample(*out, 2, 2, 3), sample(*picture, 2, 2, 3));
        e.set("edges", 0);
        e.set("center", 1);
        out = vtest::renderWhole(e.get(), *picture);
        EXPECT_GT(sample(*out, 30, 30, 1), level * 12 / 10);
        EXPECT_NEAR(sample(*out, 2, 2, 1), level, roundTrip);
    }
}

// The spot view: falloff radius 0 gives a hard edge; an aspect of 200 makes the spot twice as
// wide as high; the spot radius is measured in half the shorter side.
TEST(RadialExposure, SpotShape) {
    fx::PixelBufferPtr picture = grey(200, 100, 1, 50);
    EffectInstance e(radialExposureDescriptor);
    e.set("view", 1);
    e.set("sRadius", 40);  // 20 pixels
    e.set("sFalloffRadius", 0);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    for (int x = 0; x < 200; ++x) {
        const int v = sample(*out, x, 50, 1);
        ASSERT_TRUE(v == 0 || v == 255) << x;
        ASSERT_EQ(sample(*out, x, 50, 3), 200);  // the layer mask stays
    }
    EXPECT_EQ(sample(*out, 118, 50, 1), 255);
    EXPECT_EQ(sample(*out, 122, 50, 1), 0);
    e.set("sAspect", 200);
    out = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(sample(*out, 138, 50, 1), 255);
    EXPECT_EQ(sample(*out, 142, 50, 1), 0);
    EXPECT_EQ(sample(*out, 100, 68, 1), 255);
    EXPECT_EQ(sample(*out, 100, 72, 1), 0);
    // The falloff curve: 0 starts slowly (q^3), 100 quickly (1 - (1 - q)^3).
    e.set("sAspect", 100);
    e.set("sFalloffRadius", 40);
    const int slow = sample(*vtest::renderWhole(e.get(), *picture), 125, 50, 1);
    e.set("sFalloff", 100);
    const int quick = sample(*vtest::renderWhole(e.get(), *picture), 125, 50, 1);
    EXPECT_GT(slow, quick);
}

// A cached mask is made again when the whole picture's size changes, even with the same buffer
// and rectangle; one-pixel pictures work.
TEST(RadialExposure, MaskCacheFollowsThePicture) {
    fx::PixelBufferPtr picture = grey(40, 40, 1, 50);
    EffectInstance e(radialExposureDescriptor), fresh(radialExposureDescriptor);
    e.set("view", 1);
    fresh.set("view", 1);
    vtest::renderWhole(e.get(), *picture);  // caches the mask of a 40 x 40 picture

    auto part = [&](const EffectInstance& x) {
        fx::PixelBufferPtr wide = grey(80, 40, 1, 50);
        vtest::PictureCaller caller(*wide, 2);
        fx::PixelBufferPtr buffer = picture->clone();
        RenderInfo request(&caller);
        request.setImage(buffer.get(), buffer->bounds);
        request.regionRect = fx::Rect{0, 0, 40, 40};
        request.fullWidth = 80;
        request.fullHeight = 40;
        fx::renderInstance(x.get(), request);
        return buffer;
    };
    EXPECT_EQ(maxDifference(*part(e), *part(fresh)), 0);

    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr one = grey(1, 1, bytes, 10);
        e.set("view", 0);
        e.set("edges", 2);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *one);
        EXPECT_EQ(sample(*out, 0, 0, 3), sample(*one, 0, 0, 3));
        e.set("view", 1);
        out = vtest::renderWhole(e.get(), *one);
        EXPECT_EQ(sample(*out, 0, 0, 1), bytes == 1 ? 255 : 32768);
    }
}

// A gain that pushes a channel past full scale clamps there.
TEST(RadialExposure, GainsClampAtFullScale) {
    fx::PixelBufferPtr picture = grey(30, 30, 2, 30000);
    EffectInstance e(radialExposureDescriptor);
    e.set("center", 5);
    e.set("edges", 5);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(sample(*out, 15, 15, 0), 32768);
    EXPECT_EQ(sample(*out, 0, 0, 2), 32768);
}

}  // namespace
