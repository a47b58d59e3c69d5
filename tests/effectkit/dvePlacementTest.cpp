#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effectkit/dvePlacement.h"
#include "tests/support/pictures.h"

namespace {

using vtest::sample;

struct DveFixture : ::testing::Test {
    fx::ParamRecord records[DvePlacement::kParamCount];
    DvePlacement dve;

    void SetUp() override { dve.defineParams(records, DvePlacement::kParamCount, nullptr); }
    fx::ParamRecord& rec(const char* key) {
        for (auto& r : records)
            if (r.key && std::string(r.key) == key) return r;
        throw std::runtime_error(key);
    }
    void set(const char* key, double v) { rec(key).v.range.value = v; }

    // The bounding box of pixels with alpha above half.
    static fx::Rect opaqueBox(const fx::PixelBuffer& b) {
        fx::Rect box{b.height, b.width, 0, 0};
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                if (sample(b, x, y, 3) > 127) {
                    box.top = std::min(box.top, y), box.left = std::min(box.left, x);
                    box.bottom = std::max(box.bottom, y + 1),
                    box.right = std::max(box.right, x + 1);
                }
        return box;
    }
};

TEST_F(DveFixture, RecordsAndDefaults) {
    EXPECT_STREQ(records[0].key, "dve");
    EXPECT_EQ(records[0].type, fx::ParamGroup);
    EXPECT_STREQ(records[14].key, "dveScaleX");
    EXPECT_EQ(records[14].v.range.value, 100.0);
    EXPECT_TRUE(records[14].hasFlag(fx::ParamNotify));
    EXPECT_STREQ(records[17].key, "dveRotate");
    EXPECT_TRUE(records[17].hasFlag(0x1000));
    EXPECT_TRUE(records[20].hasFlag(fx::ParamHidden));
    EXPECT_EQ(records[22].type, fx::ParamGroupEnd);
    EXPECT_EQ(records[9].v.point.value[0], 0.5);
    EXPECT_FALSE(dve.update(records));
    EXPECT_FALSE(dve.isTransformed());

    DvePlacement shifted;
    shifted.setPosition(0.25f, 0.0f);
    shifted.setScale(1.8f, 1.8f);
    fx::ParamRecord other[DvePlacement::kParamCount];
    shifted.defineParams(other, DvePlacement::kParamCount, "v");
    EXPECT_STREQ(other[13].key, "vdvePosition");
    EXPECT_EQ(other[13].v.point.value[0], 0.25);
    EXPECT_FLOAT_EQ(float(other[15].v.range.value), 180.0f);
    EXPECT_EQ(other[8].v.point.value[0], -0.5);  // corner defaults are fixed
    EXPECT_EQ(other[6].key, nullptr);
}

TEST_F(DveFixture, GangCopiesScaleAndUpdateUsesScaleXForBoth) {
    set("dveScaleX", 150);
    DvePlacement::parameterChanged(records, DvePlacement::kParamCount, 14);
    EXPECT_EQ(rec("dveScaleY").v.range.value, 150.0);
    EXPECT_TRUE(rec("dveScaleY").hasFlag(fx::ParamChangedByEffect));
    set("dveScaleY", 70);
    EXPECT_TRUE(dve.update(records));
    EXPECT_FLOAT_EQ(dve.scaleY, 1.5f);
    EXPECT_TRUE(dve.isTransformed());
    rec("dveScaleGang").v.toggle.value = 0;
    DvePlacement::parameterChanged(records, DvePlacement::kParamCount, 16);
    EXPECT_TRUE(rec("dveScaleY").isEnabled());
    EXPECT_TRUE(dve.update(records));
    EXPECT_FLOAT_EQ(dve.scaleY, 0.7f);
    EXPECT_FALSE(dve.update(records));
}

TEST_F(DveFixture, DefaultPlacementSamplesHalfAPixelUpAndLeft) {
    auto picture = vtest::makePicture(
        6, 4, 1, [](int x, int y, int c) { return c == 3 ? 200 : 10 * x + 40 * y; });
    auto placed = picture->clone();
    dve.apply(placed.get(), placed->bounds, 1.0f);
    // Interior: the mean of the four pixels around (x - 0.5, y - 0.5).
    EXPECT_EQ(sample(*placed, 3, 2, 0), (60 + 70 + 100 + 110) / 4);
    EXPECT_EQ(sample(*placed, 3, 2, 3), 200);
    // The left column and the top row get half the alpha, the corner a quarter.
    EXPECT_EQ(sample(*placed, 0, 2, 3), 100);
    EXPECT_EQ(sample(*placed, 3, 0, 3), 100);
    EXPECT_EQ(sample(*placed, 0, 0, 3), 50);
    EXPECT_EQ(sample(*placed, 0, 2, 0), 60);  // colour of the edge
}

TEST_F(DveFixture, ZeroScaleGivesTransparentBlack) {
    auto picture = vtest::makeScene(16, 8, 2);
    set("dveScaleX", 0);
    dve.update(records);
    dve.apply(picture.get(), picture->bounds, 1.0f);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 4; ++c) ASSERT_EQ(sample(*picture, x, y, c), 0);
}

TEST_F(DveFixture, SwappedCropEdgesCropAlike) {
    auto scene = vtest::makeScene(20, 20, 1);
    auto a = scene->clone(), b = scene->clone();
    set("dveCropTop", 60), set("dveCropBottom", 40);
    dve.update(records);
    dve.apply(a.get(), a->bounds, 1.0f);
    set("dveCropTop", 40), set("dveCropBottom", 60);
    dve.update(records);
    dve.apply(b.get(), b->bounds, 1.0f);
    EXPECT_EQ(vtest::maxDifference(*a, *b), 0);
    EXPECT_EQ(sample(*a, 10, 3, 3), 0);
    EXPECT_EQ(sample(*a, 10, 13, 3), 0);
}

TEST_F(DveFixture, PositionMovesTheCentreToTheRightEdge) {
    auto picture = vtest::makePicture(16, 4, 1, [](int, int, int) { return 255; });
    rec("dvePosition").v.point.value[0] = 0.5;
    dve.update(records);
    dve.apply(picture.get(), picture->bounds, 1.0f);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(sample(*picture, x, 2, 3), 0) << x;
    for (int x = 9; x < 16; ++x) EXPECT_EQ(sample(*picture, x, 2, 3), 255) << x;
}

TEST_F(DveFixture, RotationKeepsShapesOnAWideFrame) {
    // A 12 x 2 bar in the middle of a frame twice as wide as high.
    auto picture = vtest::makePicture(40, 20, 1, [](int x, int y, int) {
        return x >= 14 && x < 26 && y >= 9 && y < 11 ? 255 : 0;
    });
    set("dveRotate", 90);
    dve.update(records);
    dve.apply(picture.get(), picture->bounds, 1.0f);
    const fx::Rect box = opaqueBox(*picture);
    EXPECT_NEAR(box.width(), 2, 1);
    EXPECT_NEAR(box.height(), 12, 1);
}

TEST_F(DveFixture, ScaleAboutTheCentre) {
    auto picture = vtest::makePicture(40, 40, 2, [](int x, int y, int) {
        return x >= 15 && x < 25 && y >= 15 && y < 25 ? 32768 : 0;
    });
    set("dveScaleX", 200);
    DvePlacement::parameterChanged(records, DvePlacement::kParamCount, 14);
    dve.update(records);
    fx::Plugin::RenderInfo* none = nullptr;
    dve.render(picture.get(), none);  // no request: nothing happens
    EXPECT_EQ(opaqueBox(*picture).width(), 10);
    dve.apply(picture.get(), picture->bounds, 1.0f);
    const fx::Rect box = opaqueBox(*picture);
    EXPECT_NEAR(box.left, 10, 1);
    EXPECT_NEAR(box.right, 30, 1);
    EXPECT_NEAR(box.top, 10, 1);
    EXPECT_NEAR(box.bottom, 30, 1);
}

// A quad with no area has no projective map, and the corner pin falls back to the identity:
// pixel (x, y) reads the source at (x, y) in units of the whole frame. Only pixels 0 and 1 of
// each axis then land within the source's one-pixel soft edge, with one tap of four inside (the
// picture's colour at a quarter of full alpha); all else is transparent black, and a rotation
// about the centre turns even those away. Also run under UBSan: no coordinate conversion of
// an infinite or undefined value.
TEST_F(DveFixture, DegenerateCornerPinLeavesNothingUndefined) {
    const double quads[][8] = {
        {0.1, -0.5, 0.1, -0.4, 0.1, 0.3, 0.1, 0.5},      // on a vertical line
        {-0.5, -0.2, 0.5, -0.2, 0.3, -0.2, -0.1, -0.2},  // on a horizontal line
        {-0.5, -0.5, 0, 0, 0.5, 0.5, 0.2, 0.2},          // on a diagonal
        {0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2},        // one point
    };
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768, unit = bytes == 1 ? 1 : 128;
        const int colour[4] = {40 * unit, 80 * unit, 120 * unit, full};
        for (const auto& quad : quads)
            for (float rotate : {0.0f, 33.0f}) {
                auto picture =
                    vtest::makePicture(24, 16, bytes, [&](int, int, int c) { return colour[c]; });
                DvePlacement placement;
                std::copy(quad, quad + 8, placement.corners);
                placement.rotate = rotate;
                placement.apply(picture.get(), picture->bounds, 1.0f);
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 24; ++x) {
                        const bool corner = rotate == 0.0f && x < 2 && y < 2;
                        for (int c = 0; c < 4; ++c) {
                            const int expected = !corner ? 0 : (c == 3 ? full / 4 : colour[c]);
                            ASSERT_EQ(sample(*picture, x, y, c), expected)
                                << "depth " << bytes << ", quad " << (&quad - quads)
                                << ", rotation " << rotate << " at " << x << "," << y << "," << c;
                        }
                    }
            }
    }
}

}  // namespace
