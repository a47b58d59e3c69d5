// The invariants every effect of the film-lab and colour-correction group keeps: "Original" and
// neutral settings give the input back, a banded render equals the whole render, 8-bit and
// 16-bit renders agree after scaling, and alpha is kept.

#include <gtest/gtest.h>

#include <functional>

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
    std::function<void(const EffectInstance&)> neutral;  // settings that change nothing
    std::function<void(const EffectInstance&)> busy;     // settings that change a lot
    int originalView;
    int tolerance16;  // 8-bit against 16-bit after scaling
};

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
};

void PrintTo(const EffectCase& c, std::ostream* os) {
    *os << c.name;
}

class ColourEffects : public testing::TestWithParam<EffectCase> {};

TEST_P(ColourEffects, NeutralAndOriginalGiveTheInputBack) {
    const EffectCase& c = GetParam();
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(64, 48, bytes);
        EffectInstance e(*c.descriptor);
        c.neutral(e);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        EXPECT_EQ(maxDifference(*vtest::renderBanded(e.get(), *picture, 10), *picture), 0);
        c.busy(e);
        EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        e.set("view", c.originalView);
        EXPECT_FALSE(e.isActive());
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    }
}

TEST_P(ColourEffects, BandedRenderEqualsTheWholeRender) {
    const EffectCase& c = GetParam();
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

TEST_P(ColourEffects, EightAndSixteenBitAgreeAndAlphaIsKept) {
    const EffectCase& c = GetParam();
    fx::PixelBufferPtr picture8 = vtest::makeScene(96, 64, 1, 3);
    fx::PixelBufferPtr picture16 = vtest::to16(*picture8);
    EffectInstance e(*c.descriptor);
    c.busy(e);
    fx::PixelBufferPtr out8 = vtest::renderWhole(e.get(), *picture8);
    fx::PixelBufferPtr out16 = vtest::renderWhole(e.get(), *picture16);
    EXPECT_LE(maxDifference(*out8, *vtest::to8(*out16)), c.tolerance16);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            ASSERT_EQ(sample(*out8, x, y, 3), sample(*picture8, x, y, 3));
            ASSERT_EQ(sample(*out16, x, y, 3), sample(*picture16, x, y, 3));
            for (int k = 0; k < 3; ++k) ASSERT_LE(sample(*out16, x, y, k), 32768);
        }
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
