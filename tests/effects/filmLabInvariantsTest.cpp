// The invariants every effect of the film-lab and corrective family keeps: neutral settings and
// the "Original" view give the input back, a banded render and a selection in bands equal the
// whole render, 8-bit and 16-bit renders agree after scaling, and alpha (the host's layer mask)
// is kept.

#include <gtest/gtest.h>

#include <string>

#include "effects/modules.h"
#include "tests/support/effectInvariants.h"

using vtest::EffectInstance;

namespace {

using FilmCase = vtest::InvariantCase;

void noMasterCorrection(const EffectInstance& e) {
    for (const char* key : {"hue", "sat", "bri", "con", "gam", "red", "grn", "blu"}) e.set(key, 0);
}

const FilmCase kCases[] = {
    {"Grain", &grainDescriptor,
     [](const EffectInstance& e) {
         for (const char* key : {"grainAmountRed", "grainAmountGrn", "grainAmountBlu"})
             e.set(key, 0);
     },
     [](const EffectInstance& e) {
         for (const char* key : {"grainAmountRed", "grainAmountGrn", "grainAmountBlu"})
             e.set(key, 60);
         e.set("grainSoftnessGrn", 1.5);
         e.set("grainSizeBlu", 3);
     },
     // 8-bit and 16-bit grain weigh the same noise by slightly different response indices.
     1, 12},
    {"UltraContrast", &ultraContrastDescriptor,
     [](const EffectInstance& e) {
         e.set("sGamma", 0);
         e.set("hGamma", 0);
     },
     [](const EffectInstance& e) {
         e.set("sGamma", 70);
         e.set("hGamma", 60);
         e.set("hRange", 60);
     },
     3, 4},
    {"ThreeStrip", &threeStripDescriptor, [](const EffectInstance& e) { e.set("opacity", 0); },
     [](const EffectInstance& e) {
         e.set("redI", 30);
         e.set("grnS", 20);
         e.set("bluS", 8);
         e.set("opacity", 80);
         e.set("sat", 20);
     },
     // 8-bit box passes truncate, and the products of three truncated levels enlarge that.
     4, 8},
    {"TwoStrip", &twoStripDescriptor,
     [](const EffectInstance& e) {
         e.set("opacity", 0);
         noMasterCorrection(e);
     },
     [](const EffectInstance& e) {
         e.set("grnI", 40);
         e.set("redS", 12);
         e.set("opacity", 90);
     },
     4, 8},
    {"DayForNight", &dayForNightDescriptor,
     [](const EffectInstance& e) {
         e.set("opacity", 0);
         e.set("gelOpacity", 0);
         for (const char* key : {"hue", "sat", "bri", "con", "gam"}) e.set(key, 0);
     },
     [](const EffectInstance& e) {
         e.set("blurX", 60);
         e.set("opacity", 60);
         e.set("highlights", 70);
     },
     // 8-bit box passes truncate, and the default contrast enlarges that.
     1, 10},
    {"Defog", &defogDescriptor, [](const EffectInstance& e) { e.set("density", 0); },
     [](const EffectInstance& e) {
         e.set("density", 40);
         e.set("minDepth", 20);
         e.set("saturation", 15);
     },
     1, 6},
    {"Enhancing", &enhancingDescriptor, [](const EffectInstance& e) { e.set("enhancing", 0); },
     [](const EffectInstance& e) {
         e.set("enhancing", 100);
         e.set("matteRange", 80);
         e.set("matteBlur", 30);
     },
     // A pixel just inside or outside the 8-bit and 16-bit selections takes the whole boost.
     2, 255},
    {"Defringe", &defringeDescriptor, [](const EffectInstance&) {},
     [](const EffectInstance& e) {
         for (const char* key : {"red", "green", "blue", "cyan", "magenta", "yellow"})
             e.set(key, 90);
         e.set("yellowRange", 30);
     },
     // The 16-bit weight tables are finer: a hue near a band's edge weighs a little apart.
     7, 10},
    {"FauxFilm", &fauxFilmDescriptor,
     [](const EffectInstance& e) {
         e.set("glowBrightness", 0);
         for (const char* key : {"grainRAmount", "grainGAmount", "grainBAmount"}) e.set(key, 0);
     },
     [](const EffectInstance& e) {
         e.set("glowBrightness", 150);
         e.set("glowBlurH", 40);
         e.set("matteBlur", 15);
         e.set("grainGSoftness", 2);
         e.set("warmCool", 20);
         e.set("contrast", 10);
     },
     // The grain's response indices differ a little between the depths, and the glow's
     // brightness enlarges the truncation of the 8-bit box passes.
     2, 14, false},
};

class FilmLab : public testing::TestWithParam<FilmCase> {};

TEST_P(FilmLab, NeutralAndOriginalGiveTheInputBack) {
    vtest::expectNeutralAndOriginalGiveTheInputBack(GetParam());
}

TEST_P(FilmLab, BandedRenderEqualsTheWholeRender) {
    vtest::expectBandedRenderEqualsTheWholeRender(GetParam());
}

TEST_P(FilmLab, EightAndSixteenBitAgreeAndAlphaIsKept) {
    vtest::expectEightAndSixteenBitAgreeAndAlphaIsKept(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Effects, FilmLab, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FilmCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
