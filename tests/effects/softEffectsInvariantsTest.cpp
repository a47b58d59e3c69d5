// The invariants every effect of the soft and diffusion family keeps: neutral settings and the
// "Original" view give the input back, a banded render and a selection in bands equal the
// whole render, 8-bit and 16-bit renders agree after scaling, and alpha (the host's layer mask)
// is kept.

#include <gtest/gtest.h>

#include <string>

#include "effects/modules.h"
#include "tests/support/effectInvariants.h"

using vtest::EffectInstance;

namespace {

using SoftCase = vtest::InvariantCase;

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

class SoftEffects : public testing::TestWithParam<SoftCase> {};

TEST_P(SoftEffects, NeutralAndOriginalGiveTheInputBack) {
    vtest::expectNeutralAndOriginalGiveTheInputBack(GetParam());
}

TEST_P(SoftEffects, BandedRenderEqualsTheWholeRender) {
    vtest::expectBandedRenderEqualsTheWholeRender(GetParam());
}

TEST_P(SoftEffects, EightAndSixteenBitAgreeAndAlphaIsKept) {
    vtest::expectEightAndSixteenBitAgreeAndAlphaIsKept(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Effects, SoftEffects, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SoftCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
