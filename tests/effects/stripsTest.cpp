#include <gtest/gtest.h>

#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

void noCorrection(const EffectInstance& e) {
    for (const char* key : {"hue", "sat", "bri", "con", "gam", "red", "grn", "blu"}) e.set(key, 0);
}

// A picture of one colour (red, green, blue levels) with a graded layer mask.
fx::PixelBufferPtr flat(int depth, int red, int green, int blue) {
    return vtest::makePicture(12, 10, depth, [=](int x, int, int c) {
        return c == 0 ? blue : c == 1 ? green : c == 2 ? red : 20 * x;
    });
}

TEST(Strips, RecordsAsDefined) {
    for (const fx::PluginDescriptor* d : {&threeStripDescriptor, &twoStripDescriptor}) {
        EffectInstance e(*d);
        EXPECT_EQ(e->paramCount, 21);
        EXPECT_EQ(e.record("redI").v.range.maximum, 90);
        EXPECT_EQ(e.record("bluS").v.range.defaultValue, 3);
        EXPECT_TRUE(e.record("hue").hasFlag(0x8000));
    }
    EXPECT_EQ(EffectInstance(threeStripDescriptor).record("blu").v.range.defaultValue, 0);
    EXPECT_EQ(EffectInstance(twoStripDescriptor).record("blu").v.range.defaultValue, -10);
    EXPECT_STREQ(twoStripDescriptor.name(), "Vexo Two Strip");
    EXPECT_STREQ(threeStripDescriptor.name(), "Vexo Three Strip");
}

// A neutral grey has no excess: every strip is full scale and the print is the source. A
// saturated red keeps its red and stays without green and blue.
TEST(Strips, GreyStaysAndPureRedKeepsItsRed) {
    for (const fx::PluginDescriptor* d : {&threeStripDescriptor, &twoStripDescriptor})
        for (int depth : {1, 2}) {
            EffectInstance e(*d);
            noCorrection(e);
            const int full = depth == 1 ? 255 : 32768;
            auto grey = flat(depth, full / 2, full / 2, full / 2);
            EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *grey), *grey), 0);
            auto red = flat(depth, full, 0, 0);
            auto out = vtest::renderWhole(e.get(), *red);
            EXPECT_EQ(sample(*out, 5, 5, 2), full);
            EXPECT_EQ(sample(*out, 5, 5, 1), 0);
            EXPECT_EQ(sample(*out, 5, 5, 0), 0);
            EXPECT_EQ(sample(*out, 7, 5, 3), sample(*red, 7, 5, 3));
        }
}

TEST(Strips, TwoStripPrintsGreenAndBlueAlike) {
    EffectInstance e(twoStripDescriptor);
    noCorrection(e);
    for (int depth : {1, 2}) {
        auto scene = vtest::makeScene(40, 30, depth, 4);
        auto out = vtest::renderWhole(e.get(), *scene);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(sample(*out, x, y, 0), sample(*out, x, y, 1));
    }
}

// Opacity 0 makes the effect inactive (the correction goes with it); a stored intensity beyond
// the range acts as its maximum instead of dividing by zero.
TEST(Strips, OpacityZeroIsInactiveAndWildIntensitiesAreHeld) {
    EffectInstance e(threeStripDescriptor);
    e.set("opacity", 0);
    EXPECT_FALSE(e.isActive());
    e.set("view", 2);
    EXPECT_TRUE(e.isActive());
    e.set("view", 4);
    EXPECT_FALSE(e.isActive());
    e.set("view", 0);
    e.set("opacity", 100);
    auto scene = vtest::makeScene(30, 20, 1, 2);
    e.set("redI", 90);
    const auto atMaximum = vtest::renderWhole(e.get(), *scene);
    e.set("redI", 100);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *scene), *atMaximum), 0);
    e.set("redI", 1e9);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *scene), *atMaximum), 0);
}

// The strip views show the softened strip as grey and keep the layer mask.
TEST(Strips, ViewsShowTheStripsAsGrey) {
    EffectInstance e(threeStripDescriptor);
    auto red = flat(1, 200, 40, 40);
    e.set("view", 1);
    auto out = vtest::renderWhole(e.get(), *red);
    // Excess red 160: the red strip is 255 - 160.
    EXPECT_EQ(sample(*out, 5, 5, 0), 95);
    EXPECT_EQ(sample(*out, 5, 5, 2), 95);
    EXPECT_EQ(sample(*out, 9, 5, 3), sample(*red, 9, 5, 3));
    e.set("view", 2);
    EXPECT_EQ(sample(*vtest::renderWhole(e.get(), *red), 5, 5, 1), 255);
}

// Small smoothing radii still get a margin that covers the box blur: bands of one row equal
// the whole render.
TEST(Strips, SmallRadiiBandsEqualTheWholeRender) {
    for (double smooth : {1.0, 5.0, 12.0}) {
        EffectInstance e(threeStripDescriptor);
        for (const char* key : {"redS", "grnS", "bluS"}) e.set(key, smooth);
        e.set("grnI", 30);
        auto scene = vtest::makeScene(50, 300, 1, 6);  // 300 rows: 1 thousandth is 0.3 pixels
        const auto whole = vtest::renderWhole(e.get(), *scene);
        const auto banded = vtest::renderBanded(e.get(), *scene, 1);
        EXPECT_EQ(maxDifference(*whole, *banded), 0)
            << smooth << ": " << vtest::firstDifference(*whole, *banded);
    }
}

}  // namespace
