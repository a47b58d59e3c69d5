/*
 * Checks how TestMask renders, merges and grows regions over blank pictures, with SizedCaller
 * supplying the picture size and scale. The first test shows render leaving invert and opacity
 * alone while the mask's ownInvert and ownOpacity flags are set, and applying them itself once
 * they are cleared. It also shows that a soft feather equals a hard render blurred afterwards with
 * MaskRaster::feather. The other two cover merging a second mask by its combine mode and how far
 * expandRect reaches for each feather type.
 */
#include <gtest/gtest.h>

#include "fx/maskRaster.h"
#include "tests/pellux/modelFixture.h"
#include "tests/pellux/testMask.h"
#include "tests/support/pictures.h"

namespace {

using vtest::sample;

// The whole picture known by its size, at a scale.
struct SizedCaller : vtest::TestCaller {
    // The size set here is what sourceSize() reports, and mode 2 replaces TestCaller's mode 1.
    SizedCaller(int w, int h, float s) : TestCaller(s) {
        size = QSize(w, h);
        mode = 2;
    }
};

// Every channel of every pixel is zero, so the output depends only on the mask's shape and
// settings.
fx::PixelBufferPtr picture(int w, int h, int bytes) {
    return vtest::makePicture(w, h, bytes, [](int, int, int) { return 0; });
}

TEST(Mask, RenderLeavesWhatTheTypeDoesNotDoToThisClass) {
    const fx::PixelBufferPtr source = picture(40, 20, 1);
    SizedCaller caller(40, 20, 1.0f);
    TestMask m(0, 0, 0.5, 1);  // left half

    fx::PixelBufferPtr c = m.render(*source, source->bounds, caller);
    ASSERT_EQ(c->channels, 1);
    ASSERT_EQ(c->bytesPerChannel, 1);
    // The box covers columns 0 to 19 of 40, so x 0 is fully set and x 39 is empty.
    EXPECT_EQ(sample(*c, 0, 0, 0), 255);
    EXPECT_EQ(sample(*c, 39, 0, 0), 0);

    m.setInvert(true);
    m.setOpacity(0.5f);
    c = m.render(*source, source->bounds, caller);  // the type says it did both: untouched
    EXPECT_EQ(sample(*c, 0, 0, 0), 255);
    // With both flags cleared render applies invert and opacity itself: the covered left side
    // becomes 0 and the right side becomes 255 scaled by 0.5.
    m.ownInvert = m.ownOpacity = false;
    c = m.render(*source, source->bounds, caller);
    EXPECT_EQ(sample(*c, 0, 0, 0), 0);     // inverted
    EXPECT_EQ(sample(*c, 39, 0, 0), 127);  // then 255 * 0.5, truncated

    // A feather of 0.1 of the picture height: the soft edge of a box blur of radius 2.
    m.setInvert(false);
    m.setOpacity(1.0f);
    m.setFeather(0.1f);
    m.setFeatherType(fx::FeatherSoft);
    c = m.render(*source, source->bounds, caller);
    m.setFeather(0.0f);
    const fx::PixelBufferPtr hard = m.render(*source, source->bounds, caller);
    // feather works in place on hard, with radius 0.1 * 20 rows * scale 1 = 2 on both axes.
    fx::MaskRaster::feather(*hard, hard->bounds, 2.0f, 2.0f, fx::FeatherSoft);
    EXPECT_EQ(vtest::maxDifference(*c, *hard), 0);
    // Column 20, the first column outside the box, gains some coverage and column 19 loses some.
    EXPECT_GT(sample(*c, 20, 10, 0), 0);
    EXPECT_LT(sample(*c, 19, 10, 0), 255);
}

TEST(Mask, LaterMasksMergeWithTheirOwnMode) {
    const fx::PixelBufferPtr source = picture(10, 4, 2);
    SizedCaller caller(10, 4, 1.0f);
    TestMask all(0, 0, 1, 1), right(0.5, 0, 1, 1);
    fx::PixelBufferPtr c = all.render(*source, source->bounds, caller);
    // With 2 bytes per channel a fully covered pixel reads 0x8000 here.
    EXPECT_EQ(sample(*c, 0, 0, 0), 0x8000);
    right.setCombineMode(fx::CombineSubtract);
    // Subtracting right's coverage leaves x 0, outside right, at 0x8000 and clears x 9, inside it.
    right.mergeInto(*c, *right.render(*source, source->bounds, caller), c->bounds);
    EXPECT_EQ(sample(*c, 0, 0, 0), 0x8000);
    EXPECT_EQ(sample(*c, 9, 0, 0), 0);
}

TEST(Mask, ExpandRectReachesAsFarAsTheFeather) {
    TestMask m(0, 0, 1, 1);
    SizedCaller caller(300, 200, 0.5f);
    const fx::Rect r{50, 60, 70, 80};
    // With no feather a rect reaching past the bounds is cut back to {0, 0, 200, 300}, and one
    // inside is returned unchanged.
    EXPECT_EQ(m.expandRect(fx::Rect{-5, -5, 250, 400}, caller), (fx::Rect{0, 0, 200, 300}));
    EXPECT_EQ(m.expandRect(r, caller), r);
    m.setFeather(0.101f);  // 0.101 * 0.5 * 200 = 10.1: 11 pixels
    // Each edge moves out by the 11 pixels: 50 - 11 = 39 and 80 + 11 = 91.
    EXPECT_EQ(m.expandRect(r, caller), (fx::Rect{39, 49, 81, 91}));
    m.setFeatherType(fx::FeatherExpand);  // the expanding edge reaches twice as far
    // Here the reach is 22: 50 - 22 = 28 and 80 + 22 = 102.
    EXPECT_EQ(m.expandRect(r, caller), (fx::Rect{28, 38, 92, 102}));
    m.setFeatherType(fx::FeatherContract);
    // A contracting feather reaches only as far as the soft one.
    EXPECT_EQ(m.expandRect(r, caller), (fx::Rect{39, 49, 81, 91}));
}

}  // namespace
