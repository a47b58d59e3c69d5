// The invariants the light effects keep: neutral settings and the "Original" view give the
// input back, a banded render and a selection in bands equal the whole render, 8-bit and 16-bit
// renders agree after scaling, and alpha (the host's layer mask) is kept.

#include <gtest/gtest.h>

#include <string>

#include "effects/modules.h"
#include "tests/support/effectInvariants.h"

using vtest::EffectInstance;

namespace {

using LightCase = vtest::InvariantCase;

const LightCase kCases[] = {
    {"GoldReflector", &goldReflectorDescriptor,
     [](const EffectInstance& e) { e.set("brightness", 0); },
     [](const EffectInstance& e) {
         e.set("brightness", 200);
         e.set("range", 60);
     },
     // The brightness of 2 doubles the 8-bit truncation of the lit level.
     2, 3},
    {"SilverReflector", &silverReflectorDescriptor,
     [](const EffectInstance& e) { e.set("brightness", 0); },
     [](const EffectInstance& e) { e.set("brightness", 120); }, 2, 3},
    {"Star", &starDescriptor, [](const EffectInstance& e) { e.set("StarBrightness", 0); },
     [](const EffectInstance& e) {
         e.set("StarBrightness", 400);
         e.set("StarSize", 150);
         e.set("mattePosition", 60);
         e.set("matteRange", 40);
         e.set("matteBlur", 10);
     },
     // Box passes truncate at 8 bits, and four ray masks are screened together.
     3, 8, false},
    {"Streaks", &streaksDescriptor, [](const EffectInstance& e) { e.set("glowBrightness", 0); },
     [](const EffectInstance& e) {
         e.set("glowBrightness", 300);
         e.set("glowHBlur", 120);
         e.set("glowVBlur", 200);
         e.set("mattePosition", 70);
         e.set("matteBlur", 12);
     },
     // The brightness of 3 triples the truncation of the 8-bit box passes.
     2, 12, false},
    {"Light", &lightDescriptor, [](const EffectInstance& e) { e.set("lBrightness", 0); },
     [](const EffectInstance& e) {
         e.set("lBrightness", 200);
         e.set("lBlend", 1);
         e.set("lBlurX", 30);
         e.set("sBrightness", 40);
         e.set("mattePosition", 70);
         e.set("extractOn", 4);
     },
     // The brightness of 2 doubles the truncation of the 8-bit matte, blur and light levels.
     3, 8, false},
    {"ReLight", &reLightDescriptor, [](const EffectInstance& e) { e.set("lBrightness", 0); },
     [](const EffectInstance& e) {
         e.set("lBrightness", 150);
         e.set("compositeFunc", 4);
         e.set("dveRotate", 20);
         e.set("sRadius", 30);
     },
     // The spot is drawn at each depth's own levels, then scaled by the brightness of 1.5.
     3, 8, false},
    {"VariStar", &variStarDescriptor, [](const EffectInstance& e) { e.set("brightness", 0); },
     [](const EffectInstance& e) {
         e.set("brightness", 400);
         e.set("radius1", 20);
         e.set("angle", 30);
         e.set("starBlur", 10);
         e.set("mattePosition", 80);
         e.set("matteRange", 40);
     },
     // A spot stamps a star only above a third of full scale: a level of the 8-bit matte that
     // rounds across that line starts a faint star the 16-bit render lacks, and the brightness
     // of 4 multiplies it.
     3, 24},
};

class LightEffects : public testing::TestWithParam<LightCase> {};

TEST_P(LightEffects, NeutralAndOriginalGiveTheInputBack) {
    vtest::expectNeutralAndOriginalGiveTheInputBack(GetParam());
}

TEST_P(LightEffects, BandedRenderEqualsTheWholeRender) {
    vtest::expectBandedRenderEqualsTheWholeRender(GetParam());
}

TEST_P(LightEffects, EightAndSixteenBitAgreeAndAlphaIsKept) {
    vtest::expectEightAndSixteenBitAgreeAndAlphaIsKept(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Effects, LightEffects, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LightCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
