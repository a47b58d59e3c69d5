// The invariants every effect of the soft and diffusion family keeps: neutral settings and the
// "Original" view give the input back, a banded render and a selection in bands equal the
// whole render, 8-bit and 16-bit renders agree after scaling, and alpha (the host's layer mask)
// is kept.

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

struct SoftCase {
    const char* name;
    const fx::PluginDescriptor* descriptor;
    std::function<void(const EffectInstance&)> neutral;  // settings that change nothing
    std::function<void(const EffectInstance&)> busy;     // settings that change a lot
    int originalView;
    int tolerance16;  // 8-bit against 16-bit after scaling
    bool originalInactive = true;  // Low Contrast reports itself active in every view
};

const SoftCase kCases[] = {
    {"Diffusion", &diffusionDescriptor, [](const EffectInstance& e) { e.set("glowBrightness", 0); },
     [](const EffectInstance& e) {
         e.set("glowBrightness", 180);
         e.set("glowBlurH", 60);
         e.set("mattePosition", 80);
         e.set("matteBlur", 20);
     },
     // The glow's brightness of 1.8 enlarges the truncation of the 8-bit box passes.
     3, 8, false},
    {"Halo", &haloDescriptor,
     [](const EffectInstance& e) {
         e.set("opacity", 0);
         for (const char* key : {"sat", "bri", "con", "gam"}) e.set(key, 0);
     },
     [](const EffectInstance& e) {
         e.set("blurX", 60);
         e.set("opacity", 70);
         e.set("hue", 20);
     },
     // 8-bit box passes truncate (up to 3 levels here), and the default contrast and gamma
     // enlarge that.
     1, 10},
    {"SoftEffects", &softEffectsDescriptor, [](const EffectInstance& e) { e.set("opacity", 0); },
     [](const EffectInstance& e) {
         e.set("blurX", 90);
         e.set("opacity", 80);
     },
     1, 3},
    {"WarmSoftEffects", &warmSoftEffectsDescriptor,
     [](const EffectInstance& e) {
         e.set("blurOpacity", 0);
         e.set("warmingOpacity", 0);
     },
     [](const EffectInstance& e) {
         e.set("blurGang", 0);
         e.set("blurX", 120);
         e.set("blurY", 30);
         e.set("blurOpacity", 60);
         e.set("warmingOpacity", 80);
     },
     1, 4},
    {"Overexpose", &overexposeDescriptor, [](const EffectInstance& e) { e.set("amount", 0); },
     [](const EffectInstance& e) {
         e.set("amount", 30);
         e.set("intensity", 400);
     },
     // The gain of 1.2 enlarges the truncation of the 8-bit box passes.
     1, 6},
    {"LowContrast", &lowContrastDescriptor,
     [](const EffectInstance& e) {
         e.set("lightBrightness", 0);
         e.set("shadowBrightness", 0);
     },
     [](const EffectInstance& e) {
         e.set("lightBrightness", 250);
         e.set("lightSpread", 80);
         e.set("shadowBrightness", 20);
         e.set("mattePosition", 70);
         e.set("matteBlur", 15);
     },
     3, 6, false},
};

void PrintTo(const SoftCase& c, std::ostream* os) {
    *os << c.name;
}

class SoftEffects : public testing::TestWithParam<SoftCase> {};

TEST_P(SoftEffects, NeutralAndOriginalGiveTheInputBack) {
    const SoftCase& c = GetParam();
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(64, 48, bytes);
        EffectInstance e(*c.descriptor);
        c.neutral(e);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        EXPECT_EQ(maxDifference(*vtest::renderBanded(e.get(), *picture, 10), *picture), 0);
        c.busy(e);
        EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        e.set("view", c.originalView);
        EXPECT_EQ(e.isActive(), !c.originalInactive);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    }
}

TEST_P(SoftEffects, BandedRenderEqualsTheWholeRender) {
    const SoftCase& c = GetParam();
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(90, 70, bytes, 11);
        EffectInstance e(*c.descriptor);
        c.busy(e);
        fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
        for (int band : {1, 9, 64}) {
            fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, band);
            EXPECT_EQ(maxDifference(*whole, *banded), 0)
                << band << ": " << vtest::firstDifference(*whole, *banded);
        }
        const fx::Rect selection{12, 7, 50, 80};
        fx::PixelBufferPtr part = vtest::renderBanded(e.get(), *picture, 16, selection);
        EXPECT_EQ(maxDifference(*whole, *part, selection), 0);
        EXPECT_EQ(maxDifference(*picture, *part, fx::Rect{0, 0, 12, 90}), 0);
    }
}

TEST_P(SoftEffects, EightAndSixteenBitAgreeAndAlphaIsKept) {
    const SoftCase& c = GetParam();
    fx::PixelBufferPtr picture8 = vtest::makeScene(96, 64, 1, 3);
    fx::PixelBufferPtr picture16 = vtest::to16(*picture8);
    EffectInstance e(*c.descriptor);
    c.busy(e);
    fx::PixelBufferPtr out8 = vtest::renderWhole(e.get(), *picture8);
    fx::PixelBufferPtr out16 = vtest::renderWhole(e.get(), *picture16);
    EXPECT_LE(maxDifference(*out8, *vtest::to8(*out16)), c.tolerance16)
        << vtest::firstDifference(*out8, *vtest::to8(*out16));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            ASSERT_EQ(sample(*out8, x, y, 3), sample(*picture8, x, y, 3));
            ASSERT_EQ(sample(*out16, x, y, 3), sample(*picture16, x, y, 3));
            for (int k = 0; k < 3; ++k) ASSERT_LE(sample(*out16, x, y, k), 32768);
        }
}

INSTANTIATE_TEST_SUITE_P(Effects, SoftEffects, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SoftCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
