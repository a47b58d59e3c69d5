// Fog: its records, the output without brightness, the selection view, and the margins: the
// fog blur is in pixels of the full-size picture, the selection blur in thousandths of its
// height, and the two reaches add.

#include <gtest/gtest.h>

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
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 3);
        EffectInstance e(fogDescriptor);
        e.set("fogLevel", 0);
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

}  // namespace
