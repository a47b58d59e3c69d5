// The invariants every lens and blur tool keeps: "Original" gives the input back, a banded
// render (odd band starts, single rows, a filter rectangle) equals the whole render at 8 and 16
// bits, 8-bit and 16-bit renders agree after scaling, and alpha (the host's layer mask) is kept.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

struct EffectCase {
    const char* name;
    const fx::PluginDescriptor* descriptor;
    std::function<void(const EffectInstance&)> busy;  // settings that change a lot
    int originalView;
    int tolerance16;          // 8-bit against 16-bit after scaling; -1: not compared
    bool movesAlpha = false;  // moves whole pixels, the layer mask with them
};

const EffectCase kCases[] = {
    // The dodge divides by the blurred grey, which magnifies the 8-bit steps in dark areas.
    {"DepthOfField", &depthOfFieldDescriptor,
     [](const EffectInstance& e) {
         e.set("blurX", 60);
         e.set("mattePosition", 70);
         e.set("matteBlur", 30);
     },
     2, 12},
    {"DepthOfFieldGrad", &depthOfFieldDescriptor,
     [](const EffectInstance& e) {
         e.set("depthSource", 1);
         e.set("blurX", 50);
         e.set("dir", 2);
         e.record("ul").v.point.value[0] = -0.3;
     },
     2, 12},
    {"LensDistortion", &lensDistortionDescriptor,
     [](const EffectInstance& e) {
         e.set("amount", 30);
         e.set("squeeze", 2);
         e.set("asymetricX", 1.5);
         e.record("center").v.point.value[0] = 0.1;
     },
     1, 2, true},
    {"Pencil", &pencilDescriptor, [](const EffectInstance& e) { e.set("amount", 12); }, 1, 24},
    {"RackFocus", &rackFocusDescriptor,
     [](const EffectInstance& e) {
         e.set("size", 12);
         e.set("boost", 150);
         e.set("mattePosition", 70);
         e.set("matteRange", 40);
         e.set("apertureBlur", 10);
         e.set("angle", 20);
     },
     // The selection is a hard threshold: a level at it may light a highlight at one depth only.
     3, 24},
    {"RadialExposure", &radialExposureDescriptor,
     [](const EffectInstance& e) {
         e.set("edges", -2);
         e.set("center", 1.5);
         e.set("sFalloff", 60);
         e.set("sRadius", 40);
         e.set("sAspect", 150);
         e.record("pos").v.point.value[0] = 0.2;
     },
     2, 3},
    {"SkinSmoother", &skinSmootherDescriptor,
     [](const EffectInstance& e) {
         e.set("blurX", 40);
         e.set("EdgeBlur", 20);
         e.set("matteBlur", 30);
         e.set("EdgeOpacity", 70);
     },
     3, 6},
    {"SplitField", &splitFieldDescriptor,
     [](const EffectInstance& e) {
         e.set("blurX", 40);
         e.set("rotate", 30);
         e->param(10)->v.range.value = 60;  // the split blur, keyed "blur" like its group
         e.record("position").v.point.value[1] = 0.1;
     },
     2, 6},
    // Without a host the shape is missing: the vignette covers the whole picture.
    {"Vignette", &vignetteDescriptor,
     [](const EffectInstance& e) {
         e.set("blurX", 40);
         e.set("opacity", 60);
         e.record("color").v.color.value[0] = 0.5;
     },
     2, 6},
};

void PrintTo(const EffectCase& c, std::ostream* os) {
    *os << c.name;
}

class LensEffects : public testing::TestWithParam<EffectCase> {};

TEST_P(LensEffects, OriginalGivesTheInputBack) {
    const EffectCase& c = GetParam();
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(64, 48, bytes);
        EffectInstance e(*c.descriptor);
        c.busy(e);
        EXPECT_TRUE(e.isActive());
        EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        e.set("view", c.originalView);
        EXPECT_FALSE(e.isActive());
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        EXPECT_EQ(maxDifference(*vtest::renderBanded(e.get(), *picture, 9), *picture), 0);
    }
}

TEST_P(LensEffects, BandedRenderEqualsTheWholeRender) {
    const EffectCase& c = GetParam();
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(90, 70, bytes, 11);
        EffectInstance e(*c.descriptor);
        c.busy(e);
        fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
        for (int band : {1, 7, 64}) {
            fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, band);
            EXPECT_EQ(maxDifference(*whole, *banded), 0)
                << bytes << " bytes, bands of " << band << ": "
                << vtest::firstDifference(*whole, *banded);
        }
        // A filter rectangle with odd edges: inside it the whole render's pixels, outside it the
        // picture's. The whole render of the picture reads beyond the rectangle just as the
        // bands do.
        const fx::Rect selection{13, 7, 51, 80};
        fx::PixelBufferPtr part = vtest::renderBanded(e.get(), *picture, 11, selection);
        EXPECT_EQ(maxDifference(*whole, *part, selection), 0)
            << vtest::firstDifference(*whole, *part, selection);
        EXPECT_EQ(maxDifference(*picture, *part, fx::Rect{0, 0, 13, 90}), 0);
        EXPECT_EQ(maxDifference(*picture, *part, fx::Rect{51, 0, 70, 90}), 0);
    }
}

TEST_P(LensEffects, EightAndSixteenBitAgreeAndAlphaIsKept) {
    const EffectCase& c = GetParam();
    fx::PixelBufferPtr picture8 = vtest::makeScene(96, 64, 1, 3);
    fx::PixelBufferPtr picture16 = vtest::to16(*picture8);
    EffectInstance e(*c.descriptor);
    c.busy(e);
    fx::PixelBufferPtr out8 = vtest::renderWhole(e.get(), *picture8);
    fx::PixelBufferPtr out16 = vtest::renderWhole(e.get(), *picture16);
    if (c.tolerance16 >= 0) {
        EXPECT_LE(maxDifference(*out8, *vtest::to8(*out16)), c.tolerance16)
            << vtest::firstDifference(*out8, *vtest::to8(*out16));
    }
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            if (!c.movesAlpha) {
                ASSERT_EQ(sample(*out8, x, y, 3), sample(*picture8, x, y, 3));
                ASSERT_EQ(sample(*out16, x, y, 3), sample(*picture16, x, y, 3));
            }
            for (int k = 0; k < 3; ++k) ASSERT_LE(sample(*out16, x, y, k), 32768);
        }
}

INSTANTIATE_TEST_SUITE_P(Effects, LensEffects, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EffectCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
