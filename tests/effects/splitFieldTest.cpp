#include <gtest/gtest.h>

#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

constexpr int kSplitBlur = 10;  // keyed "blur", like the group at record 2

TEST(SplitField, RecordsAsDefined) {
    EffectInstance e(splitFieldDescriptor);
    EXPECT_EQ(e->paramCount, 12);
    EXPECT_EQ(e->flags & 0x18u, 0x18u);
    EXPECT_STREQ(e->param(2)->key, "blur");
    EXPECT_EQ(e->param(2)->type, fx::ParamGroup);
    EXPECT_STREQ(e->param(kSplitBlur)->key, "blur");
    EXPECT_EQ(e->param(kSplitBlur)->type, fx::ParamRange);
    EXPECT_EQ(e->param(kSplitBlur)->v.range.maximum, 300);
    EXPECT_FALSE(e.record("blurY").isEnabled());
    e.set("blurX", 0);
    EXPECT_FALSE(e.isActive());
    e.set("view", 1);
    EXPECT_TRUE(e.isActive());
}

// The split view: rotate 0 marks everything below the line through the position, 180 above
// it; the softness blurs the edge between.
TEST(SplitField, TheLineDividesThePicture) {
    fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1);
    EffectInstance e(splitFieldDescriptor);
    e.set("view", 1);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(sample(*out, 20, 5, 1), 0);
    EXPECT_EQ(sample(*out, 20, 25, 1), 255);
    EXPECT_EQ(sample(*out, 20, 25, 3), sample(*picture, 20, 25, 3));  // the layer mask stays
    e.set("rotate", 180);
    out = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(sample(*out, 20, 5, 1), 255);
    EXPECT_EQ(sample(*out, 20, 25, 1), 0);
    e.set("rotate", 0);
    e->param(kSplitBlur)->v.range.value = 200;  // 6 pixels of softness
    out = vtest::renderWhole(e.get(), *picture);
    const int edge = sample(*out, 20, 15, 1);
    EXPECT_GT(edge, 60);
    EXPECT_LT(edge, 200);
    EXPECT_EQ(maxDifference(*out, *vtest::renderBanded(e.get(), *picture, 4)), 0);
}

// A portrait picture, rotated 90 degrees with the handle high up: the whole left side is
// blurred, down to the last row, and the right side stays sharp.
TEST(SplitField, RotatedOnAPortraitBlursTheWholeSide) {
    fx::PixelBufferPtr picture = vtest::makeScene(40, 120, 1, 8);
    EffectInstance e(splitFieldDescriptor);
    e.set("rotate", 90);
    e.record("position").v.point.value[1] = -0.375;  // row 15 of 120
    e.set("view", 1);
    fx::PixelBufferPtr split = vtest::renderWhole(e.get(), *picture);
    for (int y = 0; y < 120; ++y) {
        ASSERT_EQ(sample(*split, 5, y, 1), 255) << y;
        ASSERT_EQ(sample(*split, 35, y, 1), 0) << y;
    }
    e.set("view", 0);
    e.set("blurX", 60);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    EXPECT_GT(maxDifference(*out, *picture, fx::Rect{110, 0, 120, 15}), 0);
    EXPECT_EQ(maxDifference(*out, *picture, fx::Rect{0, 25, 120, 40}), 0);
}

// A position far outside the picture leaves it wholly on one side.
TEST(SplitField, PositionOutsideThePicture) {
    fx::PixelBufferPtr picture = vtest::makeScene(30, 30, 2);
    EffectInstance e(splitFieldDescriptor);
    e.set("view", 1);
    e.record("position").v.point.value[1] = -3;
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    for (int y = 0; y < 30; ++y) ASSERT_EQ(sample(*out, 15, y, 1), 32768);
    e.record("position").v.point.value[1] = 1e12;
    out = vtest::renderWhole(e.get(), *picture);
    for (int y = 0; y < 30; ++y) ASSERT_EQ(sample(*out, 15, y, 1), 0);
}

// The margins cover the Gaussian depth blur's reach (three times the radius).
TEST(SplitField, MarginsCoverTheGaussianReach) {
    fx::PixelBufferPtr picture = vtest::makeScene(100, 100, 1);
    EffectInstance e(splitFieldDescriptor);
    e.set("blurX", 50);  // 5 pixels
    const vtest::Margins m = vtest::effectMargins(e.get(), *picture, fx::Rect{40, 40, 60, 60});
    EXPECT_GE(m.top, 15);
    EXPECT_GE(m.left, 15);
}

}  // namespace
