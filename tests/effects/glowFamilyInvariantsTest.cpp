// The invariants every effect of the mist and glow family keeps: "Original" gives the input
// back, a banded render equals the whole render with large glow blurs and a selection blur (their
// reaches add), also over a filter rectangle away from the picture's edges, 8-bit and 16-bit
// renders agree after scaling, and the layer mask (alpha) is kept by the output and by the mask
// view alike.

#include <gtest/gtest.h>

#include <functional>

#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

struct FamilyCase {
    const char* name;
    const fx::PluginDescriptor* descriptor;
    // Large blurs and a non-zero selection blur: the widest margins the effect asks for.
    std::function<void(const EffectInstance&)> wide;
    // 8-bit against 16-bit after scaling: the 8-bit glow truncates its light, which the
    // brightness then multiplies.
    int tolerance16;
};

void mistWide(const EffectInstance& e) {
    e.set("glowBrightness", 180);
    e.set("glowBlurH", 240);
    e.set("matteBlur", 40);
    e.set("matteRange", 100);
}

void glowWide(const EffectInstance& e) {
    e.set("glowBrightness", 180);
    e.set("glowHBlur", 240);
    e.set("matteBlur", 40);
    e.set("matteRange", 100);
}

void fogWide(const EffectInstance& e) {
    e.set("fogLevel", 180);
    e.set("fogBlurH", 30);  // pixels
    e.set("matteBlur", 40);
}

void doubleFogWide(const EffectInstance& e) {
    e.set("glowBrightness", 180);
    e.set("glowHBlur", 300);
    e.set("matteBlur", 40);
    e.set("matteRange", 100);
    e.set("density", 60);
    e.record("vanish").v.point.value[0] = 0.3;  // off the centre: the ramp is not symmetric
    e.record("vanish").v.point.value[1] = -0.2;
}

void edgeGlowWide(const EffectInstance& e) {
    e.set("glowBrightness", 180);
    e.set("glowHBlur", 240);
    e.set("EdgeBlur", 60);
    // The edge brightness multiplies the edge map's 8-bit quantisation along with the edges.
    e.set("EdgeBrightness", 1.5);
}

const FamilyCase kCases[] = {
    {"BlackMist", &blackMistDescriptor, mistWide, 8},
    {"CoolMist", &coolMistDescriptor, mistWide, 8},
    {"Mist", &mistDescriptor, mistWide, 8},
    {"WarmMist", &warmMistDescriptor, mistWide, 8},
    {"WarmBlackMist", &warmBlackMistDescriptor, mistWide, 8},
    {"Glow", &glowDescriptor, glowWide, 10},
    {"Fog", &fogDescriptor, fogWide, 8},
    {"DoubleFog", &doubleFogDescriptor, doubleFogWide, 8},
    {"EdgeGlow", &edgeGlowDescriptor, edgeGlowWide, 12},
};

void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << c.name;
}

class GlowFamily : public testing::TestWithParam<FamilyCase> {};

TEST_P(GlowFamily, OriginalGivesTheInputBack) {
    const FamilyCase& c = GetParam();
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(48, 36, bytes, 4);
        EffectInstance e(*c.descriptor);
        c.wide(e);
        EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        e.set("view", 2);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        EXPECT_EQ(maxDifference(*vtest::renderBanded(e.get(), *picture, 7), *picture), 0);
    }
}

TEST_P(GlowFamily, BandedEqualsWholeWithWideBlurs) {
    const FamilyCase& c = GetParam();
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        fx::PixelBufferPtr picture = vtest::makeScene(80, 120, bytes, 9);
        EffectInstance e(*c.descriptor);
        c.wide(e);
        fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
        for (int band : {5, 32}) {
            fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, band);
            EXPECT_EQ(maxDifference(*whole, *banded), 0)
                << band << ": " << vtest::firstDifference(*whole, *banded);
        }
        // A filter rectangle away from every edge: inside it the whole render's pixels,
        // outside it the picture's.
        const fx::Rect selection{30, 17, 95, 61};
        fx::PixelBufferPtr part = vtest::renderBanded(e.get(), *picture, 16, selection);
        EXPECT_EQ(maxDifference(*whole, *part, selection), 0)
            << vtest::firstDifference(*whole, *part, selection);
        EXPECT_EQ(maxDifference(*picture, *part, fx::Rect{0, 0, 30, 80}), 0);
        EXPECT_EQ(maxDifference(*picture, *part, fx::Rect{30, 61, 95, 80}), 0);
    }
}

TEST_P(GlowFamily, EightAndSixteenBitAgreeAndTheLayerMaskIsKept) {
    const FamilyCase& c = GetParam();
    fx::PixelBufferPtr picture8 = vtest::makeScene(72, 54, 1, 3);
    fx::PixelBufferPtr picture16 = vtest::to16(*picture8);
    EffectInstance e(*c.descriptor);
    c.wide(e);
    for (int view : {0, 1}) {
        SCOPED_TRACE(view);
        e.set("view", view);
        fx::PixelBufferPtr out8 = vtest::renderWhole(e.get(), *picture8);
        fx::PixelBufferPtr out16 = vtest::renderWhole(e.get(), *picture16);
        EXPECT_LE(maxDifference(*out8, *vtest::to8(*out16)), c.tolerance16)
            << vtest::firstDifference(*out8, *vtest::to8(*out16));
        for (int y = 0; y < 54; ++y)
            for (int x = 0; x < 72; ++x) {
                ASSERT_EQ(sample(*out8, x, y, 3), sample(*picture8, x, y, 3));
                ASSERT_EQ(sample(*out16, x, y, 3), sample(*picture16, x, y, 3));
                for (int k = 0; k < 3; ++k) ASSERT_LE(sample(*out16, x, y, k), 32768);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, GlowFamily, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FamilyCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
