// The invariants every effect of the film-lab and colour-correction group keeps: "Original" and
// neutral settings give the input back, a banded render equals the whole render, 8-bit and
// 16-bit renders agree after scaling, and alpha is kept.

#include <gtest/gtest.h>

#include <functional>

#include "effects/modules.h"
#include "tests/effects/telecineSettings.h"
#include "tests/support/effectHarness.h"
#include "tests/support/effectInvariants.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

using EffectCase = vtest::InvariantCase;

void setColour(const EffectInstance& e, const char* key, double r, double g, double b) {
    fx::ParamRecord& rec = e.record(key);
    rec.v.color.value[0] = r;
    rec.v.color.value[1] = g;
    rec.v.color.value[2] = b;
}

const EffectCase kCases[] = {
    {"BleachBypass", &bleachBypassDescriptor, [](const EffectInstance& e) { e.set("amount", 0); },
     [](const EffectInstance& e) {
         e.set("amount", 70);
         e.set("saturation", -40);
         e.set("contrast", 35);
         e.set("temperature", 20);
     },
     1, 4},
    {"ColorCorrect", &colorCorrectDescriptor, [](const EffectInstance&) {},
     [](const EffectInstance& e) {
         e.set("ccMasterHue", 35);
         e.set("ccMasterSat", 25);
         e.set("ccContrast", 20);
         e.set("ccMasterB", -20);
         e.set("ccTintAmount", 15);
         setColour(e, "ccTintColor", 1, 0.6, 0.2);
         e.set("ccShadBri", 30);
         e.set("ccMidR", 25);
         e.set("ccHighGam", -30);
     },
     4, 4},
    {"CrossProcessing", &crossProcessingDescriptor,
     [](const EffectInstance& e) { e.set("amount", 0); },
     [](const EffectInstance& e) { e.set("amount", 65); }, 1, 3},
    {"Telecine", &telecineDescriptor, [](const EffectInstance&) {}, vtest::setBusyTelecine, 4, 3},
    // A steep band: half an 8-bit level of luminance moves the weight by up to 8.
    {"TelecineGammaView", &telecineDescriptor, [](const EffectInstance&) {},
     [](const EffectInstance& e) {
         vtest::setBusyTelecine(e);
         e.set("view", 2);
     },
     4, 8},
};

class ColourEffects : public testing::TestWithParam<EffectCase> {};

TEST_P(ColourEffects, NeutralAndOriginalGiveTheInputBack) {
    vtest::expectNeutralAndOriginalGiveTheInputBack(GetParam());
}

TEST_P(ColourEffects, BandedRenderEqualsTheWholeRender) {
    vtest::expectBandedRenderEqualsTheWholeRender(GetParam());
}

TEST_P(ColourEffects, EightAndSixteenBitAgreeAndAlphaIsKept) {
    vtest::expectEightAndSixteenBitAgreeAndAlphaIsKept(GetParam());
}

// An amount above the range (a stored preset) renders as the full amount does, not with a
// weight that wrapped around.
TEST(ColourEffectsAmount, AboveTheRangeActsAsFull) {
    for (const fx::PluginDescriptor* d : {&bleachBypassDescriptor, &crossProcessingDescriptor}) {
        for (int bytes : {1, 2}) {
            fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 2);
            EffectInstance full(*d), over(*d);
            over.set("amount", 150);
            EXPECT_EQ(maxDifference(*vtest::renderWhole(full.get(), *picture),
                                    *vtest::renderWhole(over.get(), *picture)),
                      0)
                << d->name() << " " << bytes;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, ColourEffects, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EffectCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
