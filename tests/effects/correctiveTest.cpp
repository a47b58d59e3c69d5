#include <gtest/gtest.h>

#include <cmath>

#include "effectkit/fogDistance.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

fx::PixelBufferPtr flat(int width, int height, int depth, int red, int green, int blue) {
    return vtest::makePicture(width, height, depth, [=](int x, int, int c) {
        return c == 0 ? blue : c == 1 ? green : c == 2 ? red : 15 * (x % 10);
    });
}

void host(const EffectInstance& e) {
    e->flags |= fx::PluginHosted;
}
void unhost(const EffectInstance& e) {
    e->flags &= ~uint32_t(fx::PluginHosted);
}

// ---- Defog

// u = E (v - m c) with E = exp(k depth / 20): at the vanishing point the depth is the larger
// one, at the farthest corner the smaller one.
TEST(Defog, ClearsByTheDepthRamp) {
    EffectInstance e(defogDescriptor);
    e.set("density", 40);
    auto grey = flat(41, 41, 2, 16384, 16384, 16384);
    auto out = vtest::renderWhole(e.get(), *grey);
    const auto expected = [](double depth) {
        const double E = std::exp(0.4 * depth / 20.0), m = 1.0 - 1.0 / E;
        return int(32768.0 * std::clamp(E * (0.5 - m * 0.9), 0.0, 1.0));
    };
    // The centre point (0, 0) is pixel (20, 20); the farthest corner is (40, 40).
    EXPECT_NEAR(sample(*out, 20, 20, 1), expected(100), 1);
    EXPECT_NEAR(sample(*out, 40, 40, 1), expected(50), 1);
    EXPECT_EQ(sample(*out, 7, 3, 3), sample(*grey, 7, 3, 3));
    // Min above max acts like the two swapped.
    e.set("minDepth", 100);
    e.set("maxDepth", 50);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *grey), *out), 0);
    // No density, no change.
    e.set("density", 0);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *grey), *grey), 0);
}

// A one-pixel picture and a vanishing point far outside the picture render without overflow
// or 0 / 0, and bands match the whole render.
TEST(Defog, TinyPicturesAndFarPoints) {
    EffectInstance e(defogDescriptor);
    e.set("density", 30);
    auto one = flat(1, 1, 1, 200, 200, 200);
    auto out = vtest::renderWhole(e.get(), *one);
    EXPECT_LT(sample(*out, 0, 0, 0), 200);  // depth = the larger one at t = 0
    fx::ParamRecord& vanish = e.record("vanish");
    vanish.v.point.value[0] = 3e7;
    vanish.v.point.value[1] = -4e7;
    auto scene = vtest::makeScene(60, 50, 1, 3);
    const auto whole = vtest::renderWhole(e.get(), *scene);
    EXPECT_EQ(maxDifference(*whole, *vtest::renderBanded(e.get(), *scene, 7)), 0);
}

// ---- Enhancing

TEST(Enhancing, PresetAndColourStayInStep) {
    EffectInstance e(enhancingDescriptor);
    host(e);
    e.set("preset", 3);
    const double* c = e.record("hue").v.color.value;
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[2], 1);
    EXPECT_TRUE(e.record("hue").hasFlag(fx::ParamChangedByEffect));
    fx::ParamRecord& hue = e.record("hue");
    hue.v.color.value[2] = 0.99;
    e->descriptor->parameterChanged(e.get(), hue.index);
    EXPECT_EQ(e.record("preset").v.list.value, 0);
    hue.v.color.value[0] = 0, hue.v.color.value[1] = 1, hue.v.color.value[2] = 0;
    e->descriptor->parameterChanged(e.get(), hue.index);
    EXPECT_EQ(e.record("preset").v.list.value, 2);
    // Outside the editor the list only enables the colour.
    EffectInstance f(enhancingDescriptor);
    unhost(f);
    f.set("preset", 1);
    EXPECT_FALSE(f.record("hue").isEnabled());
    f.set("preset", 0);
    EXPECT_TRUE(f.record("hue").isEnabled());
}

// The selected pixels get their saturation doubled at 100; a preset overrides the colour; a
// grey colour selects nothing.
TEST(Enhancing, BoostsTheChosenHue) {
    EffectInstance e(enhancingDescriptor);
    e.set("enhancing", 100);
    e.set("matteRange", 10);
    auto red = flat(8, 6, 1, 200, 150, 150);  // saturation 0.25
    auto green = flat(8, 6, 1, 150, 200, 150);
    auto out = vtest::renderWhole(e.get(), *red);
    EXPECT_EQ(sample(*out, 3, 3, 2), 200);
    EXPECT_NEAR(sample(*out, 3, 3, 1), 100, 1);  // saturation 0.5
    EXPECT_EQ(sample(*out, 3, 3, 3), sample(*red, 3, 3, 3));
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *green), *green), 0);
    unhost(e);
    e.set("preset", 2);  // hue 120, whatever the colour holds
    EXPECT_NEAR(sample(*vtest::renderWhole(e.get(), *green), 3, 3, 0), 100, 1);
    e.set("preset", 0);
    fx::ParamRecord& hue = e.record("hue");
    hue.v.color.value[0] = hue.v.color.value[1] = hue.v.color.value[2] = 0.5;
    for (int view : {0, 1}) {
        e.set("view", view);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *red), *red), 0) << view;
    }
}

// The matte is used as yes or no, so its blur must come out in a band exactly as in the whole
// picture: the margin covers the blur's passes.
TEST(Enhancing, BlurredSelectionsBandLikeTheWhole) {
    EffectInstance e(enhancingDescriptor);
    e.set("enhancing", 80);
    e.set("matteBlur", 40);
    for (int depth : {1, 2}) {
        auto scene = vtest::makeScene(50, 120, depth, 8);
        const auto whole = vtest::renderWhole(e.get(), *scene);
        const auto banded = vtest::renderBanded(e.get(), *scene, 5);
        EXPECT_EQ(maxDifference(*whole, *banded), 0) << vtest::firstDifference(*whole, *banded);
    }
}

// ---- Defringe

TEST(Defringe, PullsTheSelectedHuesToGrey) {
    EffectInstance e(defringeDescriptor);
    EXPECT_FALSE(e.isActive());
    e.set("red", 100);
    EXPECT_TRUE(e.isActive());
    // Pure red (hue 0) lies outside the red range at 100 +- 15; hue 350 lies inside.
    auto pure = flat(6, 4, 1, 255, 0, 0);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *pure), *pure), 0);
    auto magentaRed = flat(6, 4, 1, 255, 0, 42);  // hue about 350
    auto out = vtest::renderWhole(e.get(), *magentaRed);
    EXPECT_LT(sample(*out, 2, 2, 2), 255);
    EXPECT_EQ(sample(*out, 5, 2, 3), sample(*magentaRed, 5, 2, 3));
    // At the range's centre (weight all but full) and amount 100 the pixel becomes its grey.
    e.set("redPos", 97.2);
    out = vtest::renderWhole(e.get(), *magentaRed);
    EXPECT_NEAR(sample(*out, 2, 2, 0), sample(*out, 2, 2, 2), 1);
    EXPECT_NEAR(sample(*out, 2, 2, 1), sample(*out, 2, 2, 2), 1);
    // Grey is never changed, and shows black in a range view.
    auto grey = flat(6, 4, 2, 9000, 9000, 9000);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *grey), *grey), 0);
    e.set("view", 1);
    EXPECT_EQ(sample(*vtest::renderWhole(e.get(), *grey), 1, 1, 0), 0);
}

// A range whose position and range are both 0 weighs nothing (not the identity table), also
// on the first render; a range view draws the weight whatever the amount.
TEST(Defringe, EmptyRangesWeighNothing) {
    EffectInstance e(defringeDescriptor);
    e.set("magenta", 100);
    e.set("magentaPos", 0);
    e.set("magentaRange", 0);
    auto scene = vtest::makeScene(30, 20, 1, 5);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *scene), *scene), 0);
    e.set("view", 5);
    auto view = vtest::renderWhole(e.get(), *scene);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(sample(*view, x, y, 1), 0);
    e.set("view", 2);  // green, amount 0: still drawn
    e.set("greenRange", 40);
    EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *scene), *view), 0);
}

// ---- Day for Night

TEST(DayForNight, RecordsAsDefined) {
    EffectInstance e(dayForNightDescriptor);
    EXPECT_EQ(e->paramCount, 20);
    EXPECT_EQ(e->flags & 0x18u, 0x18u);
    EXPECT_EQ(e.record("sat").v.range.defaultValue, -40);
    EXPECT_EQ(e.record("gam").v.range.defaultValue, -15);
    EXPECT_DOUBLE_EQ(e.record("gelColor").v.color.value[1], 127 / 255.0);
    EXPECT_STREQ(dayForNightDescriptor.name(), "Vexo DayForNight");
    e.set("blurX", 80);
    EXPECT_EQ(e.record("blurY").v.range.value, 80);
}

// The blur moves the layer mask; the mask of the source comes back. The margins count the
// blur's passes whatever the opacity.
TEST(DayForNight, KeepsTheMaskAndBandsWithPasses) {
    EffectInstance e(dayForNightDescriptor);
    e.set("blurX", 120);
    e.set("opacity", 100);
    auto scene = vtest::makeScene(60, 80, 1, 2);
    auto out = vtest::renderWhole(e.get(), *scene);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(sample(*out, x, y, 3), sample(*scene, x, y, 3));
    const fx::Rect band{40, 0, 41, 60};
    const int one = vtest::effectMargins(e.get(), *scene, band).top;
    e.set("opacity", 0);
    EXPECT_EQ(vtest::effectMargins(e.get(), *scene, band).top, one);
    e.set("opacity", 70);
    const auto whole = vtest::renderWhole(e.get(), *scene);
    EXPECT_EQ(maxDifference(*whole, *vtest::renderBanded(e.get(), *scene, 3)), 0);
}

}  // namespace
