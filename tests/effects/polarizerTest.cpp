// Polarizer: the sky selected by hue, limited by a grad, colour-corrected and darkened; and the
// selective-correction kernels it is made of.

#include <gtest/gtest.h>

#include <string>

#include "effectkit/lut.h"
#include "effectkit/selectiveCorrect.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/effectInvariants.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

// Holds a colour in red, green, blue order, while the pictures keep blue in channel 0, green in 1,
// red in 2 and alpha in 3; onePixel8 and expectPixel do the reordering.
struct Rgb {
    int r, g, b;
};

// Alpha is set to 77 so the tests can see that a colour kernel leaves it untouched.
fx::PixelBufferPtr onePixel8(Rgb c) {
    return vtest::makePicture(1, 1, 1, [=](int, int, int k) {
        return k == 0 ? c.b : (k == 1 ? c.g : (k == 2 ? c.r : 77));
    });
}

// Reads red from channel 2 and blue from channel 0 and does not check alpha; `what` tells apart
// the identity and inverse runs when one fails.
void expectPixel(const fx::PixelBuffer& p, int x, int y, Rgb c, int tolerance,
                 const std::string& what) {
    EXPECT_NEAR(sample(p, x, y, 2), c.r, tolerance) << what;
    EXPECT_NEAR(sample(p, x, y, 1), c.g, tolerance) << what;
    EXPECT_NEAR(sample(p, x, y, 0), c.b, tolerance) << what;
}

// Input colour, hue shift in degrees, saturation factor, and the colour expected after the HSV
// step alone, that is, with identity tables.
struct HsvCase {
    const char* name;
    Rgb in;
    float shift, factor;
    Rgb out;
};

// Worked saturation cases: {120,120,200} has saturation 80/200 = 0.4, and times 1.5 gives 0.6, so
// the two lower channels fall to 200 * 0.4 = 80. {50,50,200} has 0.75, times 2 gives 1.5, which is
// held to 1 and drops them to 0. Greys have no saturation, so neither step moves them.
const HsvCase kHsvCases[] = {
    {"HueWrapsOnceAbove360", {240, 0, 40}, 20, 0, {240, 40, 0}},        // 350 + 20 = 10
    {"Exactly360IsKept", {240, 0, 80}, 20, 0, {240, 0, 0}},             // 340 + 20 = 360
    {"HueWrapsOnceBelow0", {240, 0, 0}, -20, 0, {240, 0, 80}},          // 0 - 20 = 340
    {"SaturationTimesOnePlusFactor", {120, 120, 200}, 0, 0.5f, {80, 80, 200}},
    {"SaturationHeldToOne", {50, 50, 200}, 0, 1.0f, {0, 0, 200}},
    {"GreysKeepTheirLevels", {100, 100, 100}, 90, 1.0f, {100, 100, 100}},
};

// Holds no state; each instance only reads its HsvCase through GetParam.
class HsvLutCorrect : public testing::TestWithParam<HsvCase> {};

// With identity tables the HSV step alone shows; with inverting tables every channel is then
// looked up at its converted value. Alpha is never touched.
TEST_P(HsvLutCorrect, MovesHueAndSaturationThenLooksUp) {
    const HsvCase& c = GetParam();
    Lut8 identity;
    Lut8 inverse;
    // Entry j holds 255 - j, so the second run must give the complement of each channel the first
    // run produced.
    for (int j = 0; j < 256; ++j) inverse.entries[j] = uint8_t(255 - j);
    // Two separate pictures make the inverse run start from the original input, not from the
    // identity run's output.
    fx::PixelBufferPtr a = onePixel8(c.in), b = onePixel8(c.in);
    // The boolean turns the HSV step on; the 16-bit test below runs it both off and on.
    hsvLutCorrect8(*a, a->bounds, identity.entries, identity.entries, identity.entries, true,
                   c.shift, c.factor);
    // A tolerance of 1 allows for rounding through the HSV conversion.
    expectPixel(*a, 0, 0, c.out, 1, "identity");
    hsvLutCorrect8(*b, b->bounds, inverse.entries, inverse.entries, inverse.entries, true, c.shift,
                   c.factor);
    expectPixel(*b, 0, 0, {255 - c.out.r, 255 - c.out.g, 255 - c.out.b}, 1, "inverse");
    EXPECT_EQ(sample(*a, 0, 0, 3), 77);
}

// Each instance is named after its case, so a failure reports a name such as HueWrapsOnceAbove360
// instead of an index.
INSTANTIATE_TEST_SUITE_P(SelectiveCorrect, HsvLutCorrect, testing::ValuesIn(kHsvCases),
                         [](const testing::TestParamInfo<HsvCase>& i) {
                             return std::string(i.param.name);
                         });

// 16-bit levels above full scale index the last entry, with and without the HSV step.
TEST(SelectiveCorrect, LevelsAboveFullScaleIndexTheLastEntry) {
    Lut16 table;
    // Entry j holds 32768 - j, so the expected 0 is entry 32768's value; the test takes that to be
    // the last index.
    for (int j = 0; j < Lut16::kSize; ++j) table.entries[j] = uint16_t(32768 - j);
    for (bool hsv : {false, true}) {
        fx::PixelBufferPtr p = vtest::makePicture(3, 1, 2, [](int x, int, int k) {
            // Every level is above the 16-bit full scale of 32768, and 65535 is the largest value
            // a sample can hold.
            const int levels[3] = {40000, 65535, 32769};
            return k == 3 ? 32768 : levels[x];
        });
        // A zero shift and factor leave the HSV step neutral, so any difference from the plain
        // lookup would show in the expected zeros.
        hsvLutCorrect16(*p, p->bounds, table.entries, table.entries, table.entries, hsv, 0, 0);
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(sample(*p, x, 0, k), 0) << hsv << " " << x << " " << k;
    }
}

TEST(SelectiveCorrect, MultiplyMasksOpacity) {
    // Worked 16-bit cases: 20000 * 30000 / 32768 = 18310.5, times 0.25 is 4577.6, expected as
    // 4577; 40000 * 32768 / 32768 = 40000 is expected back as 32768, the full scale.
    const struct {
        int bytes, a, b;
        double opacity;
        int out;
    } cases[] = {
        {1, 200, 100, 1.0, 78},        {1, 200, 100, 0.5, 38},          {1, 255, 255, 1.0, 255},
        {2, 32768, 16384, 1.0, 16384}, {2, 20000, 30000, 0.25, 4577}, {2, 40000, 32768, 1.0, 32768},
    };
    for (const auto& c : cases) {
        // Both masks are one channel at the case's depth and are filled with a single level
        // everywhere.
        fx::PixelBufferPtr a(new fx::PixelBuffer(4, 3, 1, c.bytes));
        fx::PixelBufferPtr b(new fx::PixelBuffer(4, 3, 1, c.bytes));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                vtest::setSample(*a, x, y, 0, c.a);
                vtest::setSample(*b, x, y, 0, c.b);
            }
        // Fields run top, left, bottom, right, so this covers row 1, columns 1 and 2; pixel (2, 1)
        // is inside and (0, 0) outside.
        const fx::Rect rect{1, 1, 2, 3};
        // The first mask is both input and output, so the product is written back over it.
        multiplyMasksOpacity(*a, *b, *a, rect, c.opacity);
        EXPECT_EQ(sample(*a, 2, 1, 0), c.out) << c.bytes << " " << c.a << " " << c.opacity;
        EXPECT_EQ(sample(*a, 0, 0, 0), c.a) << "outside the rectangle";
        // No opacity clears the whole mask, not only the rectangle.
        multiplyMasksOpacity(*a, *b, *a, rect, 0.0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(sample(*a, x, y, 0), 0) << x << "," << y;
    }
}

// Sky (hue 240) on the left, red on the right, over a layer mask that varies.
fx::PixelBufferPtr skyAndRed(int bytes) {
    // 16-bit levels are the 8-bit ones times 128, and 255 gets an extra 128 so it lands exactly on
    // full scale: 255 * 128 + 128 = 32768.
    const int scale = bytes == 1 ? 1 : 128;
    return vtest::makePicture(16, 8, bytes, [=](int x, int y, int k) {
        const Rgb c = x < 8 ? Rgb{120, 120, 200} : Rgb{200, 60, 60};
        // Alpha falls by 20 per row, from 255 at row 0 to 115 at row 7, so a layer mask that was
        // not kept would show.
        const int v = k == 0 ? c.b : (k == 1 ? c.g : (k == 2 ? c.r : 255 - 20 * y));
        return v * scale + (bytes == 2 && v == 255 ? 128 : 0);
    });
}

// The default saturation matches the 1.5 factor of the HSV case, taking {120,120,200} to
// {80,80,200}. The right half must not change, and the alpha column is compared row by row.
TEST(Polarizer, DefaultsSaturateTheSkyOnly) {
    EffectInstance e(polarizerDescriptor);
    ASSERT_TRUE(e.isActive());
    fx::PixelBufferPtr picture = skyAndRed(1);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    expectPixel(*out, 2, 3, {80, 80, 200}, 2, "sky 1.5 times as saturated");
    EXPECT_EQ(maxDifference(*out, *picture, fx::Rect{0, 8, 8, 16}), 0) << "red is not sky";
    for (int y = 0; y < 8; ++y) EXPECT_EQ(sample(*out, 3, y, 3), sample(*picture, 3, y, 3));
}

TEST(Polarizer, ViewsShowTheirMasksAndKeepTheLayerMask) {
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        fx::PixelBufferPtr picture = skyAndRed(bytes);
        for (int view : {1, 2, 3}) {
            EffectInstance e(polarizerDescriptor);
            e.set("view", view);
            // With a view chosen the effect stays active even though saturation is neutral.
            e.set("saturation", 0);
            ASSERT_TRUE(e.isActive());
            fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x) {
                    ASSERT_EQ(sample(*out, x, y, 3), sample(*picture, x, y, 3)) << view;
                    // Equal blue and red channels show that each view is drawn in grey.
                    ASSERT_EQ(sample(*out, x, y, 0), sample(*out, x, y, 2)) << view;
                }
            const int sky = sample(*out, 2, 2, 0), red = sample(*out, 12, 2, 0);
            if (view == 2) {  // the grad, full at the top, whatever the picture
                EXPECT_EQ(sky, red);
                EXPECT_GT(sample(*out, 2, 0, 0), sample(*out, 2, 7, 0));
            } else {
                // 98% of full scale leaves room for the edges of the selection's softening.
                EXPECT_GE(sky, full * 98 / 100) << view;
                EXPECT_EQ(red, 0) << view;
            }
        }
    }
}

// The grad limits the selection: full at its start edge, nothing at the other; at no opacity the
// selection is empty and the output is the input.
TEST(Polarizer, GradLimitsTheSelection) {
    // Every pixel is blue 200, green 120, red 120, the same sky hue as skyAndRed. With 21 rows,
    // row 10 is the middle, where the grad is about half.
    fx::PixelBufferPtr sky = vtest::makePicture(8, 21, 1, [](int, int, int k) {
        return k == 0 ? 200 : (k == 3 ? 255 : 120);
    });
    EffectInstance e(polarizerDescriptor);
    e.set("gradEnable", 1);
    e.set("view", 3);
    fx::PixelBufferPtr matte = vtest::renderWhole(e.get(), *sky);
    EXPECT_GE(sample(*matte, 4, 0, 0), 240);
    EXPECT_NEAR(sample(*matte, 4, 10, 0), 128, 16);
    EXPECT_LE(sample(*matte, 4, 20, 0), 15);
    e.set("view", 0);
    // At zero grad opacity the selection is empty, so view 0 returns the picture unchanged.
    e.set("grad_opacity", 0);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *sky), *sky), 0);
}

// ND Brightness darkens the selected sky by the amount; with every correction neutral the effect
// is inactive and the darkening does not run.
TEST(Polarizer, NdDarkensTheSelectionOnlyWhileActive) {
    fx::PixelBufferPtr picture = skyAndRed(1);
    EffectInstance e(polarizerDescriptor);
    e.set("grad_nd", 50);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    // {40,40,100} is half of the saturated {80,80,200}, so the default saturation applies first
    // and the 50% darkening after it.
    expectPixel(*out, 2, 3, {40, 40, 100}, 2, "sky at half");
    EXPECT_EQ(maxDifference(*out, *picture, fx::Rect{0, 8, 8, 16}), 0);
    // Neutral saturation makes the effect inactive even with grad_nd still at 50.
    e.set("saturation", 0);
    EXPECT_FALSE(e.isActive());
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
}

// The hue matte does not wrap around 0/360 degrees: around red, hue 10 is selected and hue 350
// is not. A grey colour has no hue and sits just below 0.
TEST(Polarizer, HueMatteDoesNotWrap) {
    fx::PixelBufferPtr picture = vtest::makePicture(2, 1, 1, [](int x, int, int k) {
        // By the HSV cases above, {240,40,0} has hue 10 and {240,0,40} has hue 350.
        const Rgb c = x == 0 ? Rgb{240, 40, 0} : Rgb{240, 0, 40};
        return k == 0 ? c.b : (k == 1 ? c.g : (k == 2 ? c.r : 255));
    });
    for (double grey : {0.0, 1.0}) {
        EffectInstance e(polarizerDescriptor);
        e.set("view", 1);
        // Grey 0.5 has no hue, and the expected results are the same as for pure red at hue 0.
        if (grey != 0.0)
            e.setColour("matteColor", 0.5, 0.5, 0.5);
        else
            e.setColour("matteColor", 1, 0, 0);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        EXPECT_GT(sample(*out, 0, 0, 0), 0) << grey;
        EXPECT_EQ(sample(*out, 1, 0, 0), 0) << grey;
    }
}

TEST(Polarizer, GradEnableEnablesTheGradRecords) {
    EffectInstance e(polarizerDescriptor);
    for (int on : {1, 0}) {
        e.set("gradEnable", on);
        for (const char* key : {"grad_opacity", "grad_nd", "dir", "grad_size", "ul", "ll"})
            EXPECT_EQ(e.record(key).isEnabled(), on == 1) << key;
        // matteBlur stays enabled whichever way gradEnable is set.
        EXPECT_TRUE(e.record("matteBlur").isEnabled());
    }
}

// The first setup is the neutral one: zero saturation makes the effect inactive, as the test above
// shows, even with grad_nd set. The second changes many records at once, the grad included.
const vtest::InvariantCase kInvariantCases[] = {
    {"Polarizer", &polarizerDescriptor,
     [](const EffectInstance& e) {
         e.set("saturation", 0);
         e.set("grad_nd", 40);
     },
     [](const EffectInstance& e) {
         e.set("hue", 25);
         e.set("saturation", 60);
         e.set("ccContrast", 20);
         e.set("ccMasterB", 15);
         e.set("warmCool", 10);
         e.set("matteRange", 70);
         e.set("matteBlur", 60);
         e.set("gradEnable", 1);
         e.set("grad_opacity", 80);
         e.set("grad_nd", 30);
     },
     4, 6, false},
};

class PolarizerInvariants : public testing::TestWithParam<vtest::InvariantCase> {};

TEST_P(PolarizerInvariants, NeutralAndOriginalGiveTheInputBack) {
    // The three tests hand the same case to helpers that check, in turn, neutral settings, banded
    // rendering, and agreement between depths.
    vtest::expectNeutralAndOriginalGiveTheInputBack(GetParam());
}
TEST_P(PolarizerInvariants, BandedRenderEqualsTheWholeRender) {
    vtest::expectBandedRenderEqualsTheWholeRender(GetParam());
}
TEST_P(PolarizerInvariants, EightAndSixteenBitAgreeAndAlphaIsKept) {
    vtest::expectEightAndSixteenBitAgreeAndAlphaIsKept(GetParam());
}

// As in the HSV suite, instances take the case's name.
INSTANTIATE_TEST_SUITE_P(Effects, PolarizerInvariants, testing::ValuesIn(kInvariantCases),
                         [](const testing::TestParamInfo<vtest::InvariantCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
