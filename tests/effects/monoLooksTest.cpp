// Colour temperature and monochrome looks: the black-and-white filter kernels by their formulas
// at both depths, the closed-form cases of each effect, and the invariants every one keeps.

#include <gtest/gtest.h>

#include "effectkit/bwFilter.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/effectInvariants.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

// A one-pixel-colour picture (red, green, blue; alpha a level that is easy to recognise).
fx::PixelBufferPtr solid(int bytes, int red, int green, int blue, int alpha = -1) {
    const int a = alpha >= 0 ? alpha : (bytes == 1 ? 200 : 25000);
    return vtest::makePicture(6, 5, bytes, [=](int, int, int c) {
        return c == 0 ? blue : c == 1 ? green : c == 2 ? red : a;
    });
}

// The grey a filter gives, read from a rendered picture: all three channels must agree.
int greyOf(const fx::PixelBuffer& out) {
    const int v = sample(out, 2, 2, 0);
    EXPECT_EQ(sample(out, 2, 2, 1), v);
    EXPECT_EQ(sample(out, 2, 2, 2), v);
    return v;
}

struct BwCase {
    int type;
    int red, green, blue;
    int expected;
};

// 8-bit: the division by 255 and the halving of green are integer steps.
const BwCase kBw8[] = {
    {BwNormal, 255, 255, 255, 255},                                // 255.0088 truncated
    {BwNormal, 0, 0, 0, 0},         {BwNormal, 100, 50, 200, 81},  // 30 + 29.5 + 22 + 0.0088
    {BwRed, 255, 0, 0, 255},        {BwRed, 10, 200, 90, 10},
    {BwGreen, 10, 200, 90, 200},    {BwBlue, 255, 0, 0, 0},
    {BwBlue, 10, 200, 90, 90},      {BwYellow, 255, 255, 255, 239},  // trunc(226 x 1.06)
    {BwYellow, 100, 50, 0, 62},      // (7600 + 7500) / 255 = 59; x 1.06 = 62.54
    {BwOrange, 255, 255, 255, 240},  // (19380 + 150 x 127) / 255 = 150; x 1.6
    {BwOrange, 255, 0, 0, 121},      // 76 x 1.6 = 121.6
};

// 16-bit, full scale 32768.
const BwCase kBw16[] = {
    {BwNormal, 32768, 32768, 32768, 32768},
    {BwNormal, 1000, 2000, 3000, 1810},  // 300 + 1180 + 330 + 0.00007
    {BwRed, 32768, 0, 0, 32768},
    {BwBlue, 32768, 0, 0, 0},
    {BwGreen, 7, 9, 11, 9},
    {BwYellow, 32768, 32768, 32768, 30774},  // (29033 x 32768) >> 15 = 29033; x 1.06 = 30774.98
    {BwYellow, 16384, 0, 0, 5192},           // 4899 x 1.06 = 5192.94
    {BwOrange, 32768, 32768, 32768, 31064},  // (9798 x 32768 + 19235 x 16384) >> 15 = 19415; x 1.6
};

TEST(BlackAndWhiteKernels, EightBitTable) {
    for (const BwCase& c : kBw8) {
        SCOPED_TRACE(testing::Message()
                     << c.type << " " << c.red << "," << c.green << "," << c.blue);
        EXPECT_EQ(bwLevel8(c.type, c.red, c.green, c.blue), c.expected);
        fx::PixelBufferPtr p = solid(1, c.red, c.green, c.blue);
        bwFilter(*p, p->bounds, c.type);
        EXPECT_EQ(greyOf(*p), c.expected);
        EXPECT_EQ(sample(*p, 2, 2, 3), 200);
    }
}

TEST(BlackAndWhiteKernels, SixteenBitTable) {
    for (const BwCase& c : kBw16) {
        SCOPED_TRACE(testing::Message()
                     << c.type << " " << c.red << "," << c.green << "," << c.blue);
        EXPECT_EQ(bwLevel16(c.type, c.red, c.green, c.blue), c.expected);
        fx::PixelBufferPtr p = solid(2, c.red, c.green, c.blue);
        bwFilter(*p, p->bounds, c.type);
        EXPECT_EQ(greyOf(*p), c.expected);
        EXPECT_EQ(sample(*p, 2, 2, 3), 25000);
    }
}

TEST(BlackAndWhiteKernels, NamedKernelsAreTheTableOnes) {
    for (int v : {0, 1, 128, 254, 255}) EXPECT_EQ(bwRed8(v, 3, 4), bwLevel8(BwRed, v, 3, 4));
    for (int r : {0, 100, 16384, 32768})
        for (int g : {0, 999, 32768}) EXPECT_EQ(bwYellow16(r, g, 5), bwLevel16(BwYellow, r, g, 5));
}

// Levels above full scale (16-bit buffers may carry them) come out at full scale; a type
// outside the table changes nothing; only the rectangle is converted.
TEST(BlackAndWhiteKernels, ClampsOutOfRangeTypesAndKeepsOutsideTheRectangle) {
    for (int type = 0; type < BwFilterCount; ++type) {
        fx::PixelBufferPtr p = solid(2, 65535, 65535, 65535);
        bwFilter(*p, p->bounds, type);
        EXPECT_LE(sample(*p, 0, 0, 0), 32768) << type;
    }
    for (int type : {-1, 6, 1000}) {
        fx::PixelBufferPtr p = solid(1, 10, 20, 30);
        fx::PixelBufferPtr before = solid(1, 10, 20, 30);
        bwFilter(*p, p->bounds, type);
        EXPECT_EQ(maxDifference(*p, *before), 0);
    }
    fx::PixelBufferPtr p = solid(1, 10, 20, 30);
    bwFilter(*p, fx::Rect{1, 1, 2, 3}, BwRed);  // top, left, bottom, right
    EXPECT_EQ(sample(*p, 1, 1, 0), 10);
    EXPECT_EQ(sample(*p, 0, 1, 0), 30);
    EXPECT_EQ(sample(*p, 3, 1, 0), 30);
    EXPECT_EQ(sample(*p, 1, 2, 0), 30);
}

TEST(BlackAndWhite, FiltersThroughTheModuleAndTones) {
    EffectInstance e(blackAndWhiteDescriptor);
    e.set("filter", BwRed);
    EXPECT_EQ(greyOf(*vtest::renderWhole(e.get(), *solid(1, 255, 0, 0))), 255);
    EXPECT_EQ(greyOf(*vtest::renderWhole(e.get(), *solid(2, 32768, 0, 0))), 32768);
    e.set("filter", BwBlue);
    EXPECT_EQ(greyOf(*vtest::renderWhole(e.get(), *solid(1, 255, 0, 0))), 0);
    e.set("filter", BwOrange);
    EXPECT_EQ(greyOf(*vtest::renderWhole(e.get(), *solid(1, 255, 255, 0))), 240);
    // An index outside the list acts as "Normal".
    e.set("filter", 42);
    EXPECT_EQ(greyOf(*vtest::renderWhole(e.get(), *solid(1, 100, 50, 200))), 81);
    e.set("filter", BwNormal);
    e.set("brightness", 40);
    EXPECT_GT(greyOf(*vtest::renderWhole(e.get(), *solid(1, 100, 50, 200))), 81);
}

TEST(Fluorescent, MovesGreenIntoBlueAndRaisesAll) {
    EffectInstance e(fluorescentDescriptor);
    EXPECT_FALSE(e.isActive());
    e.set("temperature", 20);
    EXPECT_TRUE(e.isActive());
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *solid(1, 128, 128, 128));
    EXPECT_EQ(sample(*out, 1, 1, 2), 153);
    EXPECT_EQ(sample(*out, 1, 1, 1), 92);
    EXPECT_EQ(sample(*out, 1, 1, 0), 214);
    EXPECT_EQ(sample(*out, 1, 1, 3), 200);
    // Green below the quantity ends at 0; bright blue and red clip at full scale.
    out = vtest::renderWhole(e.get(), *solid(1, 240, 30, 230));
    EXPECT_EQ(sample(*out, 1, 1, 1), 0);
    EXPECT_EQ(sample(*out, 1, 1, 0), 255);
    EXPECT_EQ(sample(*out, 1, 1, 2), 255);
    out = vtest::renderWhole(e.get(), *solid(2, 65535, 65535, 65535));
    for (int k = 0; k < 3; ++k) EXPECT_LE(sample(*out, 1, 1, k), 32768);
}

TEST(Temperature, TermsMoveTheChannelsTheirWay) {
    const auto render = [](double t, double m) {
        EffectInstance e(temperatureDescriptor);
        e.set("temperature", t);
        e.set("cyanMagenta", m);
        return vtest::renderWhole(e.get(), *solid(1, 128, 128, 128));
    };
    fx::PixelBufferPtr out = render(100, 0);  // red -1, blue +1
    EXPECT_EQ(sample(*out, 1, 1, 2), 0);
    EXPECT_GT(sample(*out, 1, 1, 0), 200);
    EXPECT_EQ(sample(*out, 1, 1, 1), 128);
    out = render(0, 100);  // magenta: green down, red and blue up
    EXPECT_LT(sample(*out, 1, 1, 1), 128);
    EXPECT_GT(sample(*out, 1, 1, 2), 128);
    EXPECT_GT(sample(*out, 1, 1, 0), 128);
    out = render(0, -100);  // cyan: green up, red down, blue still up
    EXPECT_GT(sample(*out, 1, 1, 1), 128);
    EXPECT_LT(sample(*out, 1, 1, 2), 128);
    EXPECT_GT(sample(*out, 1, 1, 0), 128);
}

// One instance renders the bands of a final render and then, with other settings or at the
// other depth, the next: its tables follow the settings and the depth, never the last render.
TEST(Temperature, AReusedInstanceFollowsItsSettingsAndDepth) {
    EffectInstance reused(temperatureDescriptor);
    const auto fresh = [](double t, double shadows, int bytes) {
        EffectInstance e(temperatureDescriptor);
        e.set("temperature", t);
        e.set("Stemperature", shadows);
        return vtest::renderWhole(e.get(), *vtest::makeScene(40, 30, bytes, 5));
    };
    struct Step {
        double temperature, shadows;
        int bytes;
    };
    for (const Step& s : {Step{40, 0, 1}, Step{40, 0, 2}, Step{-60, 0, 2}, Step{-60, 70, 2},
                          Step{-60, 70, 1}, Step{40, 0, 1}}) {
        reused.set("temperature", s.temperature);
        reused.set("Stemperature", s.shadows);
        const fx::PixelBufferPtr picture = vtest::makeScene(40, 30, s.bytes, 5);
        const fx::PixelBufferPtr expected = fresh(s.temperature, s.shadows, s.bytes);
        EXPECT_EQ(maxDifference(*vtest::renderBanded(reused.get(), *picture, 7), *expected), 0)
            << s.temperature << " " << s.shadows << " " << s.bytes;
        EXPECT_EQ(maxDifference(*vtest::renderWhole(reused.get(), *picture), *expected), 0);
    }
}

// The zone views show each zone's weight as grey and keep the layer mask.
TEST(Temperature, ZoneViewsShowTheWeightAndKeepTheMask) {
    EffectInstance e(temperatureDescriptor);
    e.set("view", 3);  // Highlights
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *solid(bytes, 0, 0, 0));
        EXPECT_EQ(greyOf(*out), 0);
        EXPECT_EQ(sample(*out, 1, 1, 3), bytes == 1 ? 200 : 25000);
        const int full = bytes == 1 ? 255 : 32768;
        out = vtest::renderWhole(e.get(), *solid(bytes, full, full, full));
        EXPECT_EQ(greyOf(*out), full);
    }
    e.set("view", 1);  // Shadows
    fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1, 5);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture),
                            *vtest::renderBanded(e.get(), *picture, 7)),
              0);
}

TEST(MonoTint, GreyToneWithTheGel) {
    EffectInstance e(monoTintDescriptor);
    const fx::PixelBufferPtr picture = solid(1, 90, 140, 200);
    // Opacity 0: the plain grey conversion.
    e.set("gelOpacity", 0);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(greyOf(*out), bwLevel8(BwNormal, 90, 140, 200));
    // The default gel warms the grey: red over green over blue.
    e.set("gelOpacity", 100);
    e.set("highlights", 0);
    out = vtest::renderWhole(e.get(), *picture);
    EXPECT_GT(sample(*out, 2, 2, 2), sample(*out, 2, 2, 1));
    EXPECT_GT(sample(*out, 2, 2, 1), sample(*out, 2, 2, 0));
    EXPECT_EQ(sample(*out, 2, 2, 3), 200);
    // Highlights 100 keeps white close to white.
    e.set("highlights", 100);
    out = vtest::renderWhole(e.get(), *solid(1, 255, 255, 255));
    EXPECT_GE(sample(*out, 2, 2, 0), 250);
}

TEST(SelectiveSaturation, BandsWeighTheAmounts) {
    EffectInstance e(selectiveSaturationDescriptor);
    EXPECT_FALSE(e.isActive());
    e.set("view", 2);
    EXPECT_TRUE(e.isActive());
    // Midtones view: a mid-grey pixel (luma 128 near the band's peak) shows a high weight, the
    // layer mask is kept.
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *solid(1, 128, 128, 128));
    EXPECT_GT(greyOf(*out), 240);
    EXPECT_EQ(sample(*out, 2, 2, 3), 200);
    e.set("view", 0);
    // -100 in the midtones band greys a mid-tone pixel out; a weight between 0 and 1 only
    // part of the way (the weight is a real quotient, not 0 or 1).
    e.set("mSat", -100);
    out = vtest::renderWhole(e.get(), *solid(1, 140, 120, 110));
    const int L = (76 * 140 + 150 * 120 + 29 * 110) / 255;
    EXPECT_NEAR(sample(*out, 2, 2, 2), L, 2);
    EXPECT_NEAR(sample(*out, 2, 2, 0), L, 2);
    e.set("mPos", 35);
    out = vtest::renderWhole(e.get(), *solid(1, 140, 120, 110));
    EXPECT_LT(sample(*out, 2, 2, 2), 139);
    EXPECT_GT(sample(*out, 2, 2, 2), L + 1);
    // +100 doubles the distance from grey, clamped.
    e.set("mSat", 0);
    e.set("mPos", 50);
    e.set("hSat", 100);
    e.set("hPos", 100);
    out = vtest::renderWhole(e.get(), *solid(2, 32768, 30000, 16000));
    EXPECT_EQ(sample(*out, 2, 2, 2), 32768);
    EXPECT_LT(sample(*out, 2, 2, 0), 16000);
}

TEST(SplitTone, TintsByBandAndGivesLumaBack) {
    EffectInstance e(splitToneDescriptor);
    EXPECT_FALSE(e.isActive());
    e.set("exposure", 50);
    EXPECT_FALSE(e.isActive());
    e.set("highlights", 0);
    e.set("exposure", 0);
    e.set("m_opacity", 100);
    // A white tint leaves the picture as it is.
    e.setColour("m_tint", 1, 1, 1);
    const fx::PixelBufferPtr mid = solid(1, 128, 128, 128);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *mid), *mid), 0);
    // A black tint at full weight makes the pixel black; exposure 100 gives the luma back.
    e.setColour("m_tint", 0, 0, 0);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *mid);
    EXPECT_LE(sample(*out, 2, 2, 1), 2);
    e.set("exposure", 100);
    out = vtest::renderWhole(e.get(), *mid);
    EXPECT_NEAR(sample(*out, 2, 2, 1), 128, 2);
    EXPECT_EQ(sample(*out, 2, 2, 3), 200);
    // The shadows view shows the band weight and keeps the layer mask, at both depths.
    e.set("view", 1);
    for (int bytes : {1, 2}) {
        out = vtest::renderWhole(e.get(), *solid(bytes, 0, 0, 0));
        EXPECT_EQ(greyOf(*out), bytes == 1 ? 255 : 32768);
        EXPECT_EQ(sample(*out, 2, 2, 3), bytes == 1 ? 200 : 25000);
    }
}

TEST(OldPhoto, ProcessesFillTheirValues) {
    EffectInstance e(oldPhotoDescriptor);
    e->addFlags(fx::PluginHosted);
    e.set("preset", 1);  // Cyanotype
    EXPECT_DOUBLE_EQ(e.record("tint").v.color.value[0], 27 / 255.0);
    EXPECT_DOUBLE_EQ(e.record("tint").v.color.value[2], 218 / 255.0);
    EXPECT_EQ(e.record("sat").v.range.value, 25);
    EXPECT_EQ(e.record("bri").v.range.value, 15);
    EXPECT_EQ(e.record("gam").v.range.value, 35);
    EXPECT_TRUE(e.record("sat").isEnabled());
    e.set("tintMode", 0);
    EXPECT_FALSE(e.record("highlights").isEnabled());
    e.set("tintMode", 1);
    EXPECT_TRUE(e.record("highlights").isEnabled());
    // The cyanotype tone is blue.
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *solid(1, 120, 120, 120));
    EXPECT_GT(sample(*out, 2, 2, 0), sample(*out, 2, 2, 2));
    EXPECT_EQ(sample(*out, 2, 2, 3), 200);
}

// A process index outside the table acts as "Custom", in the handler and the render.
TEST(OldPhoto, ProcessIndexOutsideTheTableActsAsCustom) {
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = vtest::makeScene(24, 18, bytes, 9);
        EffectInstance custom(oldPhotoDescriptor), wild(oldPhotoDescriptor);
        wild.set("preset", 77);
        EXPECT_TRUE(wild.record("tint").isEnabled());
        EXPECT_EQ(maxDifference(*vtest::renderWhole(custom.get(), *picture),
                                *vtest::renderWhole(wild.get(), *picture)),
                  0);
    }
}

struct XRayCase {
    int filter;
    int red, green, blue;
    int expected8;
};

// The inverted grey at opacity 0, by the formulas.
TEST(XRay, FiltersByTheirFormulas) {
    const XRayCase cases[] = {
        {BwNormal, 0, 0, 0, 255},
        {BwNormal, 255, 255, 255, 0},
        {BwRed, 0, 0, 255, 255},
        {BwGreen, 10, 20, 30, 235},
        {BwBlue, 10, 20, 30, 225},
        {BwOrange, 0, 255, 0, 137},
        {BwYellow, 255, 255, 255, 16},
        {BwOrange, 255, 255, 255, 15},
        {BwNormal, 100, 50, 200, 255 - (50 * 150 + 100 * 76 + 200 * 29) / 255},
    };
    EffectInstance e(xRayDescriptor);
    e.set("opacity", 0);
    for (const XRayCase& c : cases) {
        e.set("filter", c.filter);
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(greyOf(*vtest::renderWhole(e.get(), *solid(1, c.red, c.green, c.blue))),
                  c.expected8);
    }
    e.set("filter", BwRed);
    EXPECT_EQ(greyOf(*vtest::renderWhole(e.get(), *solid(2, 8192, 0, 0))), 32768 - 8192);
    e.set("filter", BwNormal);
    EXPECT_EQ(greyOf(*vtest::renderWhole(e.get(), *solid(2, 65535, 65535, 65535))), 0);
    // An index outside the list acts as "Normal".
    e.set("filter", -4);
    EXPECT_EQ(greyOf(*vtest::renderWhole(e.get(), *solid(1, 0, 0, 0))), 255);
}

// The colour tone keeps the host's layer mask (it used to make every pixel opaque), and an
// opacity above 100 acts as 100 instead of wrapping the byte weight.
TEST(XRay, ToneKeepsTheMaskAndHoldsTheOpacity) {
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = vtest::makeScene(24, 18, bytes, 2);
        EffectInstance e(xRayDescriptor);
        const fx::PixelBufferPtr full = vtest::renderWhole(e.get(), *picture);
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 24; ++x)
                ASSERT_EQ(sample(*full, x, y, 3), sample(*picture, x, y, 3));
        e.set("opacity", 400);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *full), 0);
    }
}

// Selection and Original never convert; without glow the output is the corrected picture in
// black and white through the filter.
TEST(Infrared, ConvertsAfterTheGlowOnlyInTheOutput) {
    EffectInstance e(infraredDescriptor);
    e.set("glowBrightness", 0);
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *solid(bytes, full, 0, 0));
        EXPECT_EQ(greyOf(*out), full);  // "Red", the default
        EXPECT_EQ(sample(*out, 2, 2, 3), bytes == 1 ? 200 : 25000);
        e.set("filter", BwBlue);
        EXPECT_EQ(greyOf(*vtest::renderWhole(e.get(), *solid(bytes, full, 0, 0))), 0);
        e.set("filter", BwRed);
    }
    const fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1, 3);
    e.set("view", 1);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    bool coloured = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(sample(*out, x, y, 3), sample(*picture, x, y, 3));
            coloured |= sample(*picture, x, y, 0) != sample(*picture, x, y, 2);
        }
    EXPECT_TRUE(coloured);
    e.set("view", 2);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
}

// The margins cover the selection's blur and the glow's blur one after the other: a band
// render with both blurs large equals the whole render.
TEST(Infrared, MarginsChainTheSelectionAndTheGlow) {
    EffectInstance e(infraredDescriptor);
    e.set("glowBlurH", 250);
    e.set("matteBlur", 200);
    e.set("glowBrightness", 300);
    const fx::PixelBufferPtr picture = vtest::makeScene(60, 80, 2, 12);
    const vtest::Margins m = vtest::effectMargins(e.get(), *picture, fx::Rect{30, 0, 40, 60});
    EXPECT_GT(m.top, 80 * 250 / 1000);
    const fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(maxDifference(*whole, *vtest::renderBanded(e.get(), *picture, 5)), 0);
}

TEST(ColorInfrared, ClosedFormPixels) {
    EffectInstance e(colorInfraredDescriptor);
    e.set("reds", 0);
    e.set("blues", 0);
    e.set("hue", 0);
    e.set("contrast", 0);
    // White and black pass the ink swap unchanged; green takes the blue value.
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *solid(1, 255, 255, 255));
    EXPECT_EQ(greyOf(*out), 255);
    out = vtest::renderWhole(e.get(), *solid(1, 0, 0, 0));
    EXPECT_EQ(greyOf(*out), 0);
    out = vtest::renderWhole(e.get(), *solid(1, 200, 50, 100));
    EXPECT_NEAR(sample(*out, 2, 2, 2), 200, 1);
    EXPECT_NEAR(sample(*out, 2, 2, 1), 100, 1);
    EXPECT_NEAR(sample(*out, 2, 2, 0), 100, 1);
    EXPECT_EQ(sample(*out, 2, 2, 3), 200);
    // The defaults' boosts: red clamps at full, blue rises by about a tenth.
    e.set("reds", 40);
    e.set("blues", 10);
    out = vtest::renderWhole(e.get(), *solid(1, 200, 50, 100));
    EXPECT_EQ(sample(*out, 2, 2, 2), 255);
    EXPECT_NEAR(sample(*out, 2, 2, 0), 110, 2);
    // The hue turn weighs dark blues only: a pixel with blue at 0.6 of full scale or above is
    // not turned.
    e.set("hue", -50);
    const fx::PixelBufferPtr bright = solid(1, 60, 200, 230);
    fx::PixelBufferPtr turned = vtest::renderWhole(e.get(), *bright);
    e.set("hue", 0);
    EXPECT_EQ(maxDifference(*turned, *vtest::renderWhole(e.get(), *bright)), 0);
}

TEST(NightVision, GreenGreyWithGlowAndGrain) {
    EffectInstance e(nightVisionDescriptor);
    e.set("tintMode", 0);
    EXPECT_FALSE(e.record("highlights").isEnabled());
    e.set("tintMode", 1);
    EXPECT_TRUE(e.record("highlights").isEnabled());
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 5);
        e.set("glowBrightness", 0);
        e.set("GrainAmount", 0);
        const fx::PixelBufferPtr plain = vtest::renderWhole(e.get(), *picture);
        // Green dominates, alpha is kept.
        int greener = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                ASSERT_EQ(sample(*plain, x, y, 3), sample(*picture, x, y, 3));
                ASSERT_LE(sample(*plain, x, y, 2), sample(*plain, x, y, 1));
                greener += sample(*plain, x, y, 1) > sample(*plain, x, y, 2);
            }
        EXPECT_GT(greener, 600);
        // The grain runs without the glow; the glow brightens.
        e.set("GrainAmount", 40);
        EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *picture), *plain), 0);
        e.set("GrainAmount", 0);
        e.set("glowBrightness", 200);
        EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *picture), *plain), 0);
        e.set("GrainAmount", 25);
        e.set("glowBrightness", 75);
    }
}

// The grain's softness blur and the chained selection and glow blurs are all in the margins:
// bands render as the whole picture does.
TEST(NightVision, SoftGrainAndLargeBlursRenderTheSameInBands) {
    for (int bytes : {1, 2}) {
        EffectInstance e(nightVisionDescriptor);
        e.set("GrainSoftness", 6);
        e.set("GrainAmount", 60);
        e.set("glowBlurH", 220);
        e.set("matteBlur", 150);
        const fx::PixelBufferPtr picture = vtest::makeScene(50, 64, bytes, 7);
        const fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
        for (int band : {4, 13})
            EXPECT_EQ(maxDifference(*whole, *vtest::renderBanded(e.get(), *picture, band)), 0)
                << bytes << " " << band;
    }
}

using EffectCase = vtest::InvariantCase;

const EffectCase kCases[] = {
    {"BlackAndWhite", &blackAndWhiteDescriptor, [](const EffectInstance& e) { e.set("view", 1); },
     [](const EffectInstance& e) {
         e.set("view", 0);
         e.set("filter", BwYellow);
         e.set("contrast", 30);
         e.set("gamma", -20);
     },
     1, 4},
    {"Fluorescent", &fluorescentDescriptor, [](const EffectInstance&) {},
     [](const EffectInstance& e) { e.set("temperature", 14); }, 1, 2},
    {"Temperature", &temperatureDescriptor, [](const EffectInstance&) {},
     [](const EffectInstance& e) {
         e.set("temperature", 35);
         e.set("cyanMagenta", -20);
         e.set("Sbrightness", 20);
         e.set("Htemperature", -40);
         e.set("McyanMagenta", 30);
     },
     4, 4},
    {"Kelvin", &colorTempDescriptor, [](const EffectInstance&) {},
     [](const EffectInstance& e) {
         e.set("destKelvin", 7500);
         e.set("exposure", 40);
         e.set("opacity", 85);
     },
     2, 3},
    {"MonoTint", &monoTintDescriptor, [](const EffectInstance& e) { e.set("view", 1); },
     [](const EffectInstance& e) {
         e.set("view", 0);
         e.set("filter", BwOrange);
         e.set("contrast", 20);
     },
     1, 6},  // the Orange kernels' rounding differs by about two levels, raised by the contrast
    {"SelectiveSaturation", &selectiveSaturationDescriptor, [](const EffectInstance&) {},
     [](const EffectInstance& e) {
         e.set("sSat", -60);
         e.set("mSat", 50);
         e.set("hSat", 30);
         e.set("hRange", 55);
     },
     4, 3},
    {"SplitTone", &splitToneDescriptor, [](const EffectInstance&) {},
     [](const EffectInstance& e) {
         e.set("s_opacity", 70);
         e.set("m_opacity", 40);
         e.set("h_opacity", 50);
         e.set("exposure", 30);
     },
     4, 3},
    {"OldPhoto", &oldPhotoDescriptor, [](const EffectInstance& e) { e.set("view", 1); },
     [](const EffectInstance& e) {
         e.set("view", 0);
         e.set("preset", 6);
         e.set("bw_filter", BwYellow);
     },
     1, 5},
    {"XRay", &xRayDescriptor, [](const EffectInstance& e) { e.set("view", 1); },
     [](const EffectInstance& e) {
         e.set("view", 0);
         e.set("brightness", 15);
         e.set("gamma", 20);
         e.set("opacity", 70);
     },
     1, 3},
    {"Infrared", &infraredDescriptor, [](const EffectInstance& e) { e.set("view", 2); },
     [](const EffectInstance& e) {
         e.set("view", 0);
         e.set("glowBlurH", 200);
         e.set("matteBlur", 120);
         e.set("glowBrightness", 150);
         e.set("contrast", 15);
     },
     2, 8, false},  // the glow family's tolerance
    // The boosts and the overlay amplify the 8-bit truncation.
    {"ColorInfrared", &colorInfraredDescriptor, [](const EffectInstance& e) { e.set("view", 1); },
     [](const EffectInstance& e) { e.set("view", 0); }, 1, 8, false},
    {"NightVision", &nightVisionDescriptor, [](const EffectInstance& e) { e.set("view", 2); },
     [](const EffectInstance& e) {
         e.set("view", 0);
         e.set("glowBlurH", 180);
         e.set("matteBlur", 90);
         e.set("GrainSoftness", 4);
         e.set("contrast", 10);
     },
     2, 8, false},
};

class MonoLooks : public testing::TestWithParam<EffectCase> {};

TEST_P(MonoLooks, NeutralAndOriginalGiveTheInputBack) {
    vtest::expectNeutralAndOriginalGiveTheInputBack(GetParam());
}

TEST_P(MonoLooks, BandedRenderEqualsTheWholeRender) {
    vtest::expectBandedRenderEqualsTheWholeRender(GetParam());
}

TEST_P(MonoLooks, EightAndSixteenBitAgreeAndAlphaIsKept) {
    vtest::expectEightAndSixteenBitAgreeAndAlphaIsKept(GetParam());
}

INSTANTIATE_TEST_SUITE_P(All, MonoLooks, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
