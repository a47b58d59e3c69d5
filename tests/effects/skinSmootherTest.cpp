#include <gtest/gtest.h>

#include "effectkit/renderInfo.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

TEST(SkinSmoother, RecordsAndActivity) {
    EffectInstance e(skinSmootherDescriptor);
    EXPECT_EQ(e->paramCount, 17);
    EXPECT_EQ(e->flags & 0x8u, 0x8u);
    EXPECT_STREQ(e->param(0)->key, "background");
    EXPECT_STREQ(e->param(8)->key, "EdgeBrightness");
    EXPECT_EQ(e.record("blurX").v.range.defaultValue, 5);
    EXPECT_EQ(e.record("matteRange").v.range.defaultValue, 40);
    EXPECT_TRUE(e.isActive());
    e.set("blurX", 0);  // ganged: both sizes 0
    EXPECT_FALSE(e.isActive());
    e.set("view", 2);
    EXPECT_TRUE(e.isActive());
    e.set("view", 3);
    EXPECT_FALSE(e.isActive());
}

// The margins come from the records, before any prepare: a strong preset replayed silently
// renders its bands as its whole picture. The matte blur widens them on its own.
TEST(SkinSmoother, MarginsComeFromTheRecords) {
    fx::PixelBufferPtr picture = vtest::makeScene(120, 100, 1, 2);
    EffectInstance e(skinSmootherDescriptor);
    const fx::Rect band{40, 40, 60, 80};
    const vtest::Margins factory = vtest::effectMargins(e.get(), *picture, band);
    EXPECT_GE(factory.top, 1);
    e.set("matteBlur", 300);
    const vtest::Margins wide = vtest::effectMargins(e.get(), *picture, band);
    EXPECT_GT(wide.top, factory.top + 20);
    e.set("blurX", 150);
    e.set("EdgeBlur", 60);
    // No prepare has run: the bands still agree with the whole picture.
    fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
    fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, 13);
    EXPECT_EQ(maxDifference(*whole, *banded), 0) << vtest::firstDifference(*whole, *banded);
}

// Skin tones are smoothed, edges restored; without edge opacity the edges blur too.
TEST(SkinSmoother, SmoothsSkinAndKeepsEdges) {
    // Mid-grey "skin" with fine noise, and a hard dark line across it.
    fx::PixelBufferPtr picture = vtest::makePicture(80, 60, 1, [](int x, int y, int c) {
        if (c == 3) return 230;
        if (x >= 38 && x < 42) return 10;
        return 128 + ((x * 7 + y * 13) % 5 - 2) * 6;
    });
    EffectInstance e(skinSmootherDescriptor);
    e.set("blurX", 40);
    e.set("EdgeBlur", 0);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    EXPECT_LT(maxDifference(*out,
                            *vtest::makePicture(80, 60, 1,
                                                [](int, int, int c) { return c == 3 ? 230 : 128; }),
                            fx::Rect{10, 5, 50, 25}),
              8);                            // the skin is smoother than the noise of 12 levels
    EXPECT_LT(sample(*out, 40, 30, 1), 40);  // the line stays dark
    EXPECT_EQ(sample(*out, 40, 30, 3), 230);
    e.set("EdgeOpacity", 0);
    fx::PixelBufferPtr soft = vtest::renderWhole(e.get(), *picture);
    // Without the edges restored the dark line bleeds into its neighbours.
    EXPECT_LT(sample(*soft, 37, 30, 1), sample(*out, 37, 30, 1) - 20);
}

// A clone starts at the factory defaults, whatever the source last prepared.
TEST(SkinSmoother, ClonesStartAtTheFactoryDefaults) {
    EffectInstance e(skinSmootherDescriptor);
    e.set("blurX", 120);
    e.set("matteRange", 90);
    fx::PixelBufferPtr picture = vtest::makeScene(30, 30, 1);
    vtest::renderWhole(e.get(), *picture);
    fx::Plugin* copy = skinSmootherDescriptor.clone(e.get());
    ASSERT_NE(copy, nullptr);
    for (int i = 0; i < copy->paramCount; ++i) {
        const fx::ParamRecord& r = *copy->param(i);
        if (r.type == fx::ParamRange) {
            EXPECT_EQ(r.v.range.value, r.v.range.defaultValue) << r.key;
        }
    }
    EXPECT_EQ(copy->param(3)->v.range.defaultValue, 5);
    EXPECT_EQ(copy->param(14)->v.range.defaultValue, 40);
    skinSmootherDescriptor.destroy(copy);
}

// The selection and edge views show grey and keep the layer mask.
TEST(SkinSmoother, ViewsKeepTheLayerMask) {
    fx::PixelBufferPtr picture = vtest::makeScene(50, 40, 2, 7);
    EffectInstance e(skinSmootherDescriptor);
    for (int view : {1, 2}) {
        e.set("view", view);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x) {
                ASSERT_EQ(sample(*out, x, y, 3), sample(*picture, x, y, 3));
                ASSERT_EQ(sample(*out, x, y, 0), sample(*out, x, y, 2));
            }
    }
}

}  // namespace
