// Selective Color Correct: the correction set applied through the selection matte, its views,
// its margins (the matte's shrink/grow and blurs, from the records as they stand) and wild
// stored values.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/effectInvariants.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::firstDifference;
using vtest::maxDifference;
using vtest::renderBanded;
using vtest::renderWhole;
using vtest::sample;

namespace {

constexpr int kViewSelection = 1;
constexpr int kViewOriginal = 2;
constexpr int kExtractRed = 4;
constexpr int kExtractLayerMask = 7;

// Selects by the layer mask: a fully shown pixel is fully selected, a hidden one not at all
// (the band curve is 1 at 1 and reaches 0 at 0).
void selectByLayerMask(const EffectInstance& e) {
    e.set("extractOn", kExtractLayerMask);
    e.set("position", 100);
    e.set("range", 50);
}

// Left half shown (selected), right half hidden (kept), every pixel the same colour.
fx::PixelBufferPtr halves(int bytes, int red, int green, int blue) {
    const int full = bytes == 1 ? 255 : 32768;
    return vtest::makePicture(8, 4, bytes, [=](int x, int, int c) {
        const int bgra[4] = {blue, green, red, x < 4 ? full : 0};
        return bgra[c];
    });
}

// ---------------------------------------------------------------------------------------------
// The invariants of the effect harness, with a matte that grows or shrinks and blurs.

const vtest::InvariantCase kInvariantCases[] = {
    {"GrowAndBlur", &selectiveColorDescriptor, [](const EffectInstance&) {},
     [](const EffectInstance& e) {
         e.set("hue", 40);
         e.set("saturation", 30);
         e.set("ccContrast", 20);
         e.set("ccMasterB", -20);
         e.set("warmCool", 15);
         e.set("position", 60);
         e.set("range", 30);
         e.set("matteAdjust", 4);
         e.set("matteBlurGang", 0);
         e.set("matteBlurX", 30);
         e.set("matteBlurY", 60);
     },
     kViewOriginal, 6},
    {"ShrinkInvertedRed", &selectiveColorDescriptor, [](const EffectInstance& e) {
         // A selection with no correction changes nothing.
         e.set("extractOn", kExtractRed);
         e.set("matteAdjust", -5);
         e.set("invert", 1);
     },
     [](const EffectInstance& e) {
         e.set("extractOn", kExtractRed);
         e.set("position", 70);
         e.set("range", 25);
         e.set("clipBlack", 10);
         e.set("matteAdjust", -5);
         e.set("invert", 1);
         e.set("saturation", -60);
         e.set("ccGamma", 30);
         e.set("ccMasterR", 25);
     },
     kViewOriginal, 4},
};

class SelectiveColorInvariants : public testing::TestWithParam<vtest::InvariantCase> {};

TEST_P(SelectiveColorInvariants, NeutralAndOriginalGiveTheInputBack) {
    vtest::expectNeutralAndOriginalGiveTheInputBack(GetParam());
}
TEST_P(SelectiveColorInvariants, BandedRenderEqualsTheWholeRender) {
    vtest::expectBandedRenderEqualsTheWholeRender(GetParam());
}
TEST_P(SelectiveColorInvariants, EightAndSixteenBitAgreeAndAlphaIsKept) {
    vtest::expectEightAndSixteenBitAgreeAndAlphaIsKept(GetParam());
}

INSTANTIATE_TEST_SUITE_P(SelectiveColor, SelectiveColorInvariants,
                         testing::ValuesIn(kInvariantCases));

// ---------------------------------------------------------------------------------------------
// Closed forms: one colour (R 200, G 100, B 50: hue 20, saturation 0.75) corrected in the
// selected half and kept in the other. 16-bit pictures are the same levels times 128, with full
// scale 32768 where the 8-bit result is 255.

struct Correction {
    const char* name;
    std::vector<std::pair<const char*, double>> settings;
    int red, green, blue;  // input, 8-bit levels
    int expected[3];       // red, green, blue
};

const Correction kCorrections[] = {
    // hue 20 + 120 = 140: (p, v, t) = (50, 200, 100)
    {"HueShift", {{"hue", 120}}, 200, 100, 50, {50, 200, 100}},
    // hue 350 + 20 wraps to 10: (v, t, p) = (240, 40, 0)
    {"HueWrapsOnce", {{"hue", 20}}, 240, 0, 40, {240, 40, 0}},
    {"FullTurnBack", {{"hue", -360}}, 200, 100, 50, {200, 100, 50}},
    {"FullTurnForward", {{"hue", 360}}, 200, 100, 50, {200, 100, 50}},
    // -100 takes all colour away: every channel becomes the value
    {"Desaturate", {{"saturation", -100}}, 200, 100, 50, {200, 200, 200}},
    // factor 1 doubles s = 0.75, clamped to 1: the least channel goes to 0, the middle one to
    // v x 1/3 (hue 20)
    {"Saturate", {{"saturation", 100}}, 240, 120, 60, {240, 80, 0}},
    // the gain adds gain x level: 100 + 50, 50 - 25
    {"Gains", {{"ccMasterR", 50}, {"ccMasterB", -50}}, 100, 100, 50, {150, 100, 25}},
    // contrast 1 is a step at the middle level
    {"FullContrast", {{"ccContrast", 100}}, 200, 100, 50, {255, 0, 0}},
    // cool 0.5: blue x 1.5, red x 0.5
    {"Cool", {{"warmCool", 50}}, 200, 100, 50, {100, 100, 75}},
    {"Warm", {{"warmCool", -50}}, 100, 100, 200, {150, 100, 100}},
    // a grey has no hue: a hue shift and a saturation leave it alone
    {"GreyKeepsItsLevel", {{"hue", 90}, {"saturation", 80}}, 120, 120, 120, {120, 120, 120}},
};

class SelectiveColorClosedForm : public testing::TestWithParam<Correction> {};

TEST_P(SelectiveColorClosedForm, CorrectsTheSelectionOnly) {
    const Correction& c = GetParam();
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        const int scale = bytes == 1 ? 1 : 128;
        auto level = [&](int v) { return bytes == 2 && v == 255 ? 32768 : v * scale; };
        EffectInstance e(selectiveColorDescriptor);
        selectByLayerMask(e);
        for (const auto& [key, value] : c.settings) e.set(key, value);
        ASSERT_TRUE(e.isActive());
        const fx::PixelBufferPtr in = halves(bytes, c.red * scale, c.green * scale, c.blue * scale);
        const fx::PixelBufferPtr out = renderWhole(e.get(), *in);
        const int tolerance = bytes == 1 ? 1 : 2;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_NEAR(sample(*out, x, y, 2), level(c.expected[0]), tolerance) << x << "," << y;
                EXPECT_NEAR(sample(*out, x, y, 1), level(c.expected[1]), tolerance);
                EXPECT_NEAR(sample(*out, x, y, 0), level(c.expected[2]), tolerance);
            }
        }
        // The unselected half and the layer mask everywhere are the input's.
        EXPECT_EQ(maxDifference(*out, *in, fx::Rect{0, 4, 4, 8}), 0);
        for (int x = 0; x < 8; ++x) EXPECT_EQ(sample(*out, x, 0, 3), sample(*in, x, 0, 3));
    }
}

INSTANTIATE_TEST_SUITE_P(SelectiveColor, SelectiveColorClosedForm, testing::ValuesIn(kCorrections),
                         [](const testing::TestParamInfo<Correction>& i) { return i.param.name; });

// A part-selected pixel is the mix of the input and the corrected colour by the matte weight.
TEST(SelectiveColor, PartSelectionMixesByTheMatte) {
    EffectInstance e(selectiveColorDescriptor);
    selectByLayerMask(e);
    e.set("ccMasterR", 100);  // 100 -> 200
    // The curve's falloff is not linear: the weight of a layer mask of 170 is read from the
    // Selection view and the mix checked against it.
    const fx::PixelBufferPtr in = vtest::makePicture(4, 2, 1, [](int, int, int c) {
        const int bgra[4] = {60, 80, 100, 170};
        return bgra[c];
    });
    const fx::PixelBufferPtr out = renderWhole(e.get(), *in);
    e.set("view", kViewSelection);
    const int w = sample(*renderWhole(e.get(), *in), 0, 0, 0);
    ASSERT_GT(w, 0);
    ASSERT_LT(w, 255);
    EXPECT_NEAR(sample(*out, 0, 0, 2), (200 * w + 100 * (255 - w)) / 255, 1);
    EXPECT_EQ(sample(*out, 0, 0, 1), 80);
    EXPECT_EQ(sample(*out, 0, 0, 3), 170);
}

// ---------------------------------------------------------------------------------------------
// Views and activity.

TEST(SelectiveColor, DefaultsPassTheInputAndTheSelectionShowsTheMatte) {
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        const fx::PixelBufferPtr in = vtest::makePicture(6, 3, bytes, [=](int x, int y, int c) {
            if (c == 3) return full * (y + 1) / 4;  // a layer mask that is neither 0 nor full
            return x < 3 ? full : full / 5;          // white on the left, dark grey on the right
        });
        EffectInstance e(selectiveColorDescriptor);
        EXPECT_FALSE(e.isActive());
        EXPECT_EQ(maxDifference(*renderWhole(e.get(), *in), *in), 0);
        e.set("view", kViewSelection);
        EXPECT_TRUE(e.isActive());
        const fx::PixelBufferPtr view = renderWhole(e.get(), *in);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(sample(*view, x, y, 0), sample(*view, x, y, 2));
                EXPECT_EQ(sample(*view, x, y, 1), sample(*view, x, y, 2));
                EXPECT_EQ(sample(*view, x, y, 3), sample(*in, x, y, 3)) << "the layer mask";
            }
        // A wide band centred on white: white fully selected, dark grey partly.
        EXPECT_EQ(sample(*view, 0, 0, 0), full);
        EXPECT_GT(sample(*view, 5, 0, 0), 0);
        EXPECT_LT(sample(*view, 5, 0, 0), full);
        e.set("invert", 1);
        EXPECT_EQ(sample(*renderWhole(e.get(), *in), 0, 0, 0), 0);
    }
}

TEST(SelectiveColor, ActiveForAnyCorrectionAndNotForOriginal) {
    const char* const keys[] = {"hue",      "saturation", "ccBrightness", "ccContrast", "ccGamma",
                                "ccMasterR", "ccMasterG", "ccMasterB",    "warmCool"};
    for (const char* key : keys) {
        EffectInstance e(selectiveColorDescriptor);
        e.set(key, -5);
        EXPECT_TRUE(e.isActive()) << key;
        e.set("view", kViewOriginal);
        EXPECT_FALSE(e.isActive()) << key;
    }
}

// ---------------------------------------------------------------------------------------------
// Margins: from the records as they stand when the framework asks (before any prepare), with
// the matte's shrink/grow and both blurs.

TEST(SelectiveColor, MarginsFollowShrinkGrowAndTheBlurs) {
    const fx::PixelBufferPtr picture = vtest::makeScene(200, 200, 1);
    const fx::Rect band{100, 50, 110, 150};
    EffectInstance e(selectiveColorDescriptor);
    vtest::Margins m = vtest::effectMargins(e.get(), *picture, band);
    EXPECT_EQ(m.top + m.left + m.bottom + m.right, 0);
    for (double adjust : {6.0, -6.0}) {
        e.set("matteAdjust", adjust);
        m = vtest::effectMargins(e.get(), *picture, band);
        EXPECT_GE(m.top, 6) << adjust;
        EXPECT_GE(m.left, 6) << adjust;
        EXPECT_GE(m.bottom, 6) << adjust;
        EXPECT_GE(m.right, 6) << adjust;
    }
    // Ganged, the vertical blur is the horizontal one whatever matteBlurY holds.
    e.set("matteAdjust", 0);
    e.set("matteBlurX", 50);
    e.set("matteBlurY", 0);
    m = vtest::effectMargins(e.get(), *picture, band);
    EXPECT_GT(m.left, 0);
    EXPECT_EQ(m.top, m.left);
    e.set("matteBlurGang", 0);
    EXPECT_EQ(vtest::effectMargins(e.get(), *picture, band).top, 0);
    e.set("matteBlurY", 100);
    EXPECT_GT(vtest::effectMargins(e.get(), *picture, band).top, m.left);
}

// A render prepared with a plain matte, then the matte grown and blurred: the banded render
// asks for its margins before the new settings are prepared, and still equals the whole one.
TEST(SelectiveColor, MarginsAreNotThoseOfThePreviousPrepare) {
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = vtest::makeScene(60, 80, bytes, 5);
        EffectInstance e(selectiveColorDescriptor);
        e.set("saturation", -100);
        e.set("extractOn", kExtractRed);
        e.set("range", 20);
        renderWhole(e.get(), *picture);
        e.set("matteAdjust", 7);
        e.set("matteBlurX", 40);
        const fx::PixelBufferPtr banded = renderBanded(e.get(), *picture, 8);
        const fx::PixelBufferPtr whole = renderWhole(e.get(), *picture);
        EXPECT_EQ(maxDifference(*whole, *banded), 0) << firstDifference(*whole, *banded);
    }
}

// Hard-edged shapes whose edges lie on and next to the band boundaries, grown or shrunk with and
// without a blur: every band reads what the matte needs across its edges.
TEST(SelectiveColor, GrowAndShrinkAcrossBandEdgesMatchTheWholeRender) {
    struct Case {
        double adjust, blur;
    };
    const Case cases[] = {{6, 0}, {-1.5, 0}, {-3, 0}, {3.5, 12}, {-1.5, 12}, {50, 0}};
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        // Red bars of four rows that start (left) or end (right) at the multiples of 10 (the band
        // height), a block across row 40 and one-pixel specks.
        const fx::PixelBufferPtr picture = vtest::makePicture(40, 70, bytes, [=](int x, int y, int c) {
            const bool bar = (y % 10 < 4 && x < 20) || (y % 10 >= 6 && x >= 20 && x < 36) ||
                             (y >= 34 && y < 46 && x >= 8 && x < 30) ||
                             (x >= 36 && (x + y) % 9 == 0);
            if (c == 3) return full;
            if (c == 2) return bar ? full : full / 10;
            return full / 4 + (x + y) % 5;
        });
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes, adjust " << k.adjust << ", blur "
                                            << k.blur);
            EffectInstance e(selectiveColorDescriptor);
            e.set("extractOn", kExtractRed);
            e.set("position", 100);
            e.set("range", 20);
            e.set("matteAdjust", k.adjust);
            e.set("matteBlurX", k.blur);
            e.set("ccMasterG", 80);
            e.set("hue", 45);
            const fx::PixelBufferPtr whole = renderWhole(e.get(), *picture);
            EXPECT_GT(maxDifference(*whole, *picture), 0);
            for (int band : {10, 7}) {
                const fx::PixelBufferPtr banded = renderBanded(e.get(), *picture, band);
                EXPECT_EQ(maxDifference(*whole, *banded), 0)
                    << band << ": " << firstDifference(*whole, *banded);
            }
            e.set("view", kViewSelection);
            EXPECT_EQ(maxDifference(*renderWhole(e.get(), *picture),
                                    *renderBanded(e.get(), *picture, 10)),
                      0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Untrusted input.

// 16-bit levels above full scale act as full scale: no table is read past its end.
TEST(SelectiveColor, SixteenBitLevelsAboveFullScaleActAsFullScale) {
    for (bool hsv : {false, true}) {
        EffectInstance e(selectiveColorDescriptor);
        selectByLayerMask(e);
        e.set("ccMasterR", -40);
        e.set("ccGamma", 20);
        if (hsv) e.set("hue", 30);
        auto picture = [](int over) {
            return vtest::makePicture(5, 3, 2, [=](int x, int, int c) {
                const int bgra[4] = {x == 0 ? over : 9000, x == 1 ? over : 20000, over, 32768};
                return bgra[c];
            });
        };
        const fx::PixelBufferPtr wild = renderWhole(e.get(), *picture(65535));
        const fx::PixelBufferPtr full = renderWhole(e.get(), *picture(32768));
        EXPECT_EQ(maxDifference(*wild, *full), 0) << hsv << ": " << firstDifference(*wild, *full);
    }
}

// A stored value outside its record acts as the nearest end, NaN as the default, and a list
// index outside its list as the first item.
TEST(SelectiveColor, WildStoredValuesActAsTheirRangeEnds) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* key;
        double wild, tame;
    };
    const Case cases[] = {
        {"hue", 1e300, 360},          {"hue", -1e300, -360},        {"saturation", 1e300, 100},
        {"saturation", kNaN, 0},      {"ccBrightness", -1e300, -100}, {"ccContrast", 1e300, 100},
        {"ccGamma", kNaN, 0},         {"ccMasterR", 1e300, 100},    {"ccMasterB", -1e300, -100},
        {"warmCool", 1e300, 50},      {"warmCool", -1e300, -50},    {"position", -1e300, 0},
        {"range", 1e300, 100},        {"clipBlack", 1e300, 100},    {"matteAdjust", 1e300, 50},
        {"matteAdjust", -1e300, -50}, {"matteBlurX", 1e300, 300},   {"matteBlurX", kNaN, 0},
        {"extractOn", 99, 0},         {"extractOn", -3, 0},         {"view", 17, 0},
    };
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = vtest::makeScene(24, 20, bytes, 9);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.key << " " << c.wild << " at " << bytes);
            EffectInstance wild(selectiveColorDescriptor), tame(selectiveColorDescriptor);
            for (const EffectInstance* e : {&wild, &tame}) {
                e->set("saturation", 40);
                e->set("ccMasterG", -30);
                e->set("range", 40);
            }
            wild.set(c.key, c.wild);
            tame.set(c.key, c.tame);
            const fx::PixelBufferPtr a = renderWhole(wild.get(), *picture);
            const fx::PixelBufferPtr b = renderWhole(tame.get(), *picture);
            EXPECT_EQ(maxDifference(*a, *b), 0) << firstDifference(*a, *b);
            EXPECT_EQ(maxDifference(*renderBanded(wild.get(), *picture, 6), *b), 0);
        }
    }
}

// The gang toggle enables the vertical blur exactly while it is off.
TEST(SelectiveColor, GangToggleEnablesTheVerticalBlur) {
    EffectInstance e(selectiveColorDescriptor);
    const fx::ParamRecord& gang = e.record("matteBlurGang");
    const fx::ParamRecord& vertical = e.record("matteBlurY");
    for (int on : {0, 1, 0}) {
        e.set("matteBlurGang", on);
        e->descriptor->parameterChanged(e.get(), gang.index);
        EXPECT_EQ(vertical.isEnabled(), on == 0);
    }
}

}  // namespace
