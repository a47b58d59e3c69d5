// The grad colour catalogue, Color Grad's transmission tables, the spot mask and the mask
// arithmetic that the grad and spot effects share.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effectkit/gradColors.h"
#include "effectkit/gradTools.h"
#include "effectkit/renderInfo.h"
#include "effectkit/spotMask.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

namespace {

// One catalogue row as published, with each channel between 0 and 1.
struct PrintedRow {
    const char* name;
    double red, green, blue;
};

// The catalogue as printed, to four decimals ("Cranberry 1" as multiples of 1/255).
const PrintedRow kPrinted[] = {
    {"Custom", 0.9961, 0.7961, 0.4784},
    {"Cranberry 1", 243 / 255.0, 174 / 255.0, 188 / 255.0},
    {"Cranberry 2", 0.8902, 0.5529, 0.5961},
    {"Cranberry 3", 0.7686, 0.0, 0.3529},
    {"Tangerine 1", 0.9961, 0.8157, 0.6196},
    {"Tangerine 2", 0.9882, 0.7373, 0.5255},
    {"Tangerine 3", 0.9804, 0.6706, 0.3765},
    {"Straw 1", 1.0, 0.9412, 0.6667},
    {"Straw 2", 1.0, 0.8314, 0.0},
    {"Straw 3", 0.9922, 0.7216, 0.0706},
    {"Tobacco 1", 1.0, 0.8078, 0.4824},
    {"Tobacco 2", 0.9412, 0.7098, 0.3059},
    {"Tobacco 3", 0.8941, 0.6275, 0.1412},
    {"Chocolate 1", 0.8863, 0.8431, 0.8157},
    {"Chocolate 2", 0.8039, 0.7255, 0.6706},
    {"Chocolate 3", 0.7176, 0.6078, 0.5412},
    {"Plum 1", 0.698, 0.6157, 0.7569},
    {"Plum 2", 0.6196, 0.5216, 0.7059},
    {"Plum 3", 0.5451, 0.451, 0.6706},
    {"Grape 1", 0.6, 0.6157, 0.8078},
    {"Grape 2", 0.5216, 0.5333, 0.7608},
    {"Grape 3", 0.3843, 0.4, 0.6863},
    {"Tropic Blue 1", 0.4549, 0.7686, 0.902},
    {"Tropic Blue 2", 0.1294, 0.6902, 0.8745},
    {"Tropic Blue 3", 0.0, 0.6275, 0.8627},
    {"Coral 1/8", 1.0, 0.9804, 0.9647},
    {"Coral 1/4", 1.0, 0.9725, 0.9294},
    {"Coral 1/2", 1.0, 0.9569, 0.8902},
    {"Coral 1", 1.0, 0.9333, 0.8078},
    {"Coral 2", 1.0, 0.8941, 0.7216},
    {"Coral 3", 1.0, 0.8902, 0.6863},
    {"Coral 4", 1.0, 0.8549, 0.6353},
    {"Coral 5", 0.9961, 0.7961, 0.4784},
    {"Magenta 1", 0.9961, 0.949, 0.9686},
    {"Magenta 2", 0.949, 0.8941, 0.9412},
    {"Magenta 3", 0.9098, 0.7373, 0.8471},
    {"Magenta 4", 0.8667, 0.651, 0.8},
    {"Magenta 5", 0.8235, 0.5686, 0.749},
    {"Pink 1", 0.9922, 0.9098, 0.9451},
    {"Pink 2", 0.9804, 0.8353, 0.898},
    {"Pink 3", 0.9725, 0.7569, 0.851},
    {"Pink 4", 0.9647, 0.6784, 0.8039},
    {"Pink 5", 0.9569, 0.6, 0.7569},
    {"Red 1", 0.9922, 0.9059, 0.8941},
    {"Red 2", 0.9882, 0.8275, 0.8078},
    {"Red 3", 0.9686, 0.6314, 0.6039},
    {"Red 4", 0.9529, 0.4431, 0.3765},
    {"Red 5", 0.9294, 0.098, 0.2275},
    {"Yellow 1", 1.0, 0.9922, 0.9098},
    {"Yellow 2", 0.9882, 0.9882, 0.8353},
    {"Yellow 3", 1.0, 0.9647, 0.5176},
    {"Yellow 4", 1.0, 0.9569, 0.3098},
    {"Yellow 5", 1.0, 0.949, 0.0},
    {"Green 1", 0.9333, 0.9647, 0.9059},
    {"Green 2", 0.8941, 0.9451, 0.8471},
    {"Green 3", 0.7098, 0.8588, 0.6824},
    {"Green 4", 0.6157, 0.8235, 0.6078},
    {"Green 5", 0.2706, 0.7255, 0.4863},
    {"Cyan 1", 0.9255, 0.9725, 0.9961},
    {"Cyan 2", 0.7804, 0.8863, 0.9647},
    {"Cyan 3", 0.6745, 0.8314, 0.9451},
    {"Cyan 4", 0.3255, 0.7176, 0.9098},
    {"Cyan 5", 0.0, 0.6196, 0.8588},
    {"Cool Blue 1", 0.7804, 0.8353, 0.9333},
    {"Cool Blue 2", 0.6824, 0.7608, 0.8941},
    {"Cool Blue 3", 0.4941, 0.6392, 0.8353},
    {"Cool Blue 4", 0.298, 0.502, 0.7373},
    {"Cool Blue 5", 0.1725, 0.4627, 0.7137},
    {"Blue 1", 0.7804, 0.8667, 0.9529},
    {"Blue 2", 0.6745, 0.8039, 0.9255},
    {"Blue 3", 0.4784, 0.6863, 0.8706},
    {"Blue 4", 0.0, 0.5647, 0.8157},
    {"Blue 5", 0.0, 0.4902, 0.7725},
};

TEST(GradColorCatalogue, EveryRowAsPrinted) {
    // The table must hold exactly kGradColorRows rows before its terminator.
    ASSERT_EQ(std::size(kPrinted), size_t(kGradColorRows));
    for (int i = 0; i < kGradColorRows; ++i) {
        SCOPED_TRACE(kPrinted[i].name);
        const GelSwatch& row = GradColorPresets[i];
        EXPECT_STREQ(row.name, kPrinted[i].name);
        EXPECT_EQ(row.reserved, 0);
        // Either the printed decimals or the multiple of 1/255 they round from.
        EXPECT_NEAR(row.red, kPrinted[i].red, 0.5e-4);
        EXPECT_NEAR(row.green, kPrinted[i].green, 0.5e-4);
        EXPECT_NEAR(row.blue, kPrinted[i].blue, 0.5e-4);
        // gradColorNames lists the same strings in the same order, and both arrays end with null
        // at kGradColorRows.
        EXPECT_STREQ(gradColorNames()[i], kPrinted[i].name);
    }
    EXPECT_EQ(GradColorPresets[kGradColorRows].name, nullptr);
    EXPECT_EQ(gradColorNames()[kGradColorRows], nullptr);
    // The named rows are the same rows, not a copy.
    EXPECT_EQ(namedGradColors(), GradColorPresets + 1);
}

TEST(GradColorCatalogue, ListIndexPicksTheRowOrTheCustomColour) {
    const double custom[3] = {0.25, 0.5, 0.75};
    double out[3];
    // Index 72, the last row, takes that row's colour.
    gradListColour(72, custom, out);
    EXPECT_EQ(out[1], GradColorPresets[72].green);
    // Index 0, a negative index, one past the end and a huge index all fall back to the custom
    // colour.
    for (int k : {0, -1, 73, 1 << 30}) {
        gradListColour(k, custom, out);
        EXPECT_EQ(out[0], 0.25) << k;
        EXPECT_EQ(out[2], 0.75) << k;
    }
    const double wild[3] = {NAN, -3, 7};
    // The custom colour is held to 0..1: NaN and -3 become 0, and 7 becomes 1.
    gradListColour(0, wild, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 1.0);
}

TEST(GradColorTables, EntriesAreTheClosedForm) {
    // Covers "Custom", the first named row, a middle row and the last row.
    for (const GelSwatch* row : {&GradColorPresets[0], &GradColorPresets[1], &GradColorPresets[47],
                                 &GradColorPresets[72]}) {
        SCOPED_TRACE(row->name);
        const double colour[3] = {row->red, row->green, row->blue};
        std::vector<uint8_t> t8(3 * 256);
        std::vector<uint16_t> t16(3 * 32769);
        buildGradLut8(t8.data(), colour);
        buildGradLut16(t16.data(), colour);
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(t8[c * 256 + i], int(colour[c] * (i / 255.0) * 255.0)) << c << " " << i;
            for (int i = 0; i <= 32768; ++i)
                ASSERT_EQ(t16[c * 32769 + i], int(colour[c] * (i / 32768.0) * 32768.0))
                    << c << " " << i;
        }
    }
    // White passes everything.
    const double white[3] = {1, 1, 1};
    std::vector<uint8_t> t8(3 * 256);
    buildGradLut8(t8.data(), white);
    // At factor 1 each 8-bit entry equals its index.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t8[2 * 256 + i], i);
}

TEST(SpotMask, FalloffCurveRunsFromZeroToOne) {
    for (double f : {0.0, 0.4, 1.0}) {
        EXPECT_DOUBLE_EQ(spotFalloff(0.0, f), 0.0);
        EXPECT_DOUBLE_EQ(spotFalloff(1.0, f), 1.0);
        // At t = 0.5 the curve is 0.75f + 0.125: falloff 0 gives 0.125, and 0.4 gives 0.425.
        EXPECT_DOUBLE_EQ(spotFalloff(0.5, f), 3 * f * 0.5 - 3 * f * 0.25 + 0.125);
    }
    // A falloff outside 0..1 (a stored value) is held to it: the curve never goes negative.
    EXPECT_GE(spotFalloff(0.9, -5.0), 0.0);
    EXPECT_LE(spotFalloff(0.1, 5.0), 1.0);
}

class SpotMaskTest : public testing::Test {
protected:
    // A 40x20 buffer with four channels at one byte. The request covers it whole, and its
    // full-picture size equals the buffer's.
    fx::PixelBuffer picture{40, 20, 4, 1};
    vtest::PictureCaller caller{picture, 2};
    RenderInfo request{&caller};

    void SetUp() override {
        request.setImage(&picture, picture.bounds);
        request.fullWidth = 40;
        request.fullHeight = 20;
        request.regionRect = picture.bounds;
    }
    // Reads the mask's first channel at a pixel.
    static int at(const fx::PixelBuffer& m, int x, int y) { return m.pixelAddress(x, y)[0]; }
};

TEST_F(SpotMaskTest, ZeroInsideFullOutsideCubicBetween) {
    SpotMask spot;
    // Centre (20, 10); half the smaller side is 10 pixels; radius 0.5, outer 1.0.
    const SpotShape shape{{20, 10}, 0.5, 1.0, 0.0, 1.0};
    const fx::PixelBuffer& m = spot.get(shape, picture, request, fx::Point{0, 0});
    EXPECT_EQ(at(m, 20, 10), 0);
    // Four pixels from the centre is 0.4 units, inside radius 0.5, so 0. Eleven pixels is 1.1
    // units, past the outer 1.0, so 255.
    EXPECT_EQ(at(m, 24, 10), 0);
    EXPECT_EQ(at(m, 31, 10), 255);
    EXPECT_EQ(at(m, 0, 0), 255);
    // Seven pixels out d = 0.7, so t = 0.4 and falloff 0 gives t^3 = 0.064 of full scale.
    EXPECT_EQ(at(m, 27, 10), 16);
    EXPECT_EQ(at(m, 20, 3), 16);
}

TEST_F(SpotMaskTest, TheWholePictureSizeAndTheOriginAreInTheKey) {
    SpotMask spot;
    const SpotShape shape{{20, 10}, 0.2, 0.8, 0.3, 1.0};
    const fx::PixelBuffer& first = spot.get(shape, picture, request, fx::Point{0, 0});
    const int before = at(first, 30, 10);
    // The same buffer as a piece of a picture twice as wide: the unit grows with it.
    request.fullWidth = 80;
    request.fullHeight = 40;
    const fx::PixelBuffer& second = spot.get(shape, picture, request, fx::Point{0, 0});
    EXPECT_LT(at(second, 30, 10), before);
    // The buffer lying further right in the picture moves the spot left in the buffer.
    const fx::PixelBuffer& third = spot.get(shape, picture, request, fx::Point{10, 0});
    EXPECT_EQ(at(third, 10, 10), 0);
}

TEST_F(SpotMaskTest, APictureWithoutASideIsOutsideTheSpot) {
    SpotMask spot;
    // A zero full width makes the smaller side 0. Even radius 2 around the origin covers no pixel,
    // so every value is 255.
    request.fullWidth = 0;
    const SpotShape shape{{0, 0}, 2.0, 3.0, 0.0, 1.0};
    const fx::PixelBuffer& m = spot.get(shape, picture, request, fx::Point{0, 0});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(at(m, x, y), 255);
}

template <class T>
fx::PixelBufferPtr maskOf(int bytes, std::initializer_list<int> values) {
    fx::PixelBufferPtr m(new fx::PixelBuffer(int(values.size()), 1, 1, bytes));
    int i = 0;
    for (int v : values) reinterpret_cast<T*>(m->scanLine(0))[i++] = T(v);
    return m;
}

TEST(MaskArithmetic, AttenuateAndInvert) {
    auto hm = maskOf<uint8_t>(1, {0, 255, 128, 255});
    auto g = maskOf<uint8_t>(1, {200, 200, 255, 0});
    fx::PixelBuffer out(4, 1, 1, 1);
    // Highlight amount 0.5 halves each highlight level before it is removed from the mask. Full
    // highlight: (255 - 127) x 200 / 255 = 100. Level 128: (255 - 64) x 255 / 255 = 191.
    attenuateMask8(*hm, *g, out, out.bounds, 0.5, 1.0);
    const uint8_t* o = out.scanLine(0);
    EXPECT_EQ(o[0], 200);                      // no highlight
    EXPECT_EQ(o[1], (255 - 127) * 200 / 255);  // half of a full highlight taken off
    EXPECT_EQ(o[2], (255 - 64) * 255 / 255);
    EXPECT_EQ(o[3], 0);

    auto hm16 = maskOf<uint16_t>(2, {0, 32768, 40000});
    auto g16 = maskOf<uint16_t>(2, {32768, 32768, 32768});
    fx::PixelBuffer out16(3, 1, 1, 2);
    // At amount 1 a full highlight removes all of the mask, and 40000 is treated as full scale
    // rather than going past it.
    attenuateMask16(*hm16, *g16, out16, out16.bounds, 1.0, 1.0);
    const uint16_t* o16 = reinterpret_cast<const uint16_t*>(out16.scanLine(0));
    EXPECT_EQ(o16[0], 32768);
    EXPECT_EQ(o16[1], 0);
    EXPECT_EQ(o16[2], 0);  // a level above full scale counts as full

    // Inversion gives full scale minus the level: 32768 becomes 0 at 16 bits, and 200 becomes 55
    // at 8 bits.
    invertMask(*g16, g16->bounds);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(g16->scanLine(0))[0], 0);
    // The rectangle runs top, left, bottom, right, so only columns 0 and 1 of the row change.
    invertMask(*g, fx::Rect{0, 0, 1, 2});
    EXPECT_EQ(g->scanLine(0)[0], 55);
    EXPECT_EQ(g->scanLine(0)[2], 255);  // outside the rectangle
}

}  // namespace
