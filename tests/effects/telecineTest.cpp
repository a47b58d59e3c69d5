// Telecine: lift, gamma and gain against their closed forms at the zones' centres, the master
// correction, hue and saturation by luminance, the zone views, and stored values that no slider
// gives.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effects/modules.h"
#include "tests/effects/telecineSettings.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

constexpr int kAlpha8 = 33, kAlpha16 = 0x1234;

int fullScale(int bytes) {
    return bytes == 1 ? 255 : 32768;
}

// One pixel per entry, red, green, blue as given (memory order blue, green, red), with a layer
// mask that is neither hidden nor shown.
fx::PixelBufferPtr pixels(int bytes, const std::vector<std::array<int, 3>>& rgb) {
    return vtest::makePicture(int(rgb.size()), 1, bytes, [&](int x, int, int c) {
        if (c == 3) return bytes == 1 ? kAlpha8 : kAlpha16;
        return rgb[size_t(x)][size_t(2 - c)];
    });
}
fx::PixelBufferPtr greys(int bytes, const std::vector<int>& levels) {
    std::vector<std::array<int, 3>> rgb;
    for (int v : levels) rgb.push_back({v, v, v});
    return pixels(bytes, rgb);
}

// A tone table's entry: x in 0..1 to full scale, rounded.
int toneLevel(double x, int full) {
    return int(std::lround(full * x));
}
// A grey level i at a zone's centre (weight 1) whose tone table gives t: the correction scaled by
// the level, i + i / full x (t - i), truncated.
int atCentre(int i, int full, int t) {
    return int(i + double(i) / full * (t - i));
}
// The gamma curve at x, g = gamma / 100.
double gammaCurve(double x, double g) {
    return (std::sqrt((1 - g) * (1 - g) + 4 * g * x) - (1 - g) - g * x) / g;
}

TEST(Telecine, RecordsKeepTheirKeysAndSinglePrecisionZoneDefaults) {
    EffectInstance e(telecineDescriptor);
    ASSERT_EQ(e->paramCount, 40);
    const char* const groups[] = {"masterGroup", "liftGroup", "gammaGroup", "gainGroup"};
    const int at[] = {2, 10, 20, 30};
    for (int g = 0; g < 4; ++g) EXPECT_STREQ(e->param(at[g])->key, groups[g]);
    EXPECT_STREQ(e->param(3)->key, "masterMasterHue");
    EXPECT_STREQ(e->param(14)->key, "liftLiftSat");
    EXPECT_STREQ(e->param(38)->key, "gainPedestal");
    EXPECT_EQ(e->param(39)->type, fx::ParamGroupEnd);
    EXPECT_STREQ(e.record("view").v.list.items[4], "Original");
    EXPECT_NEAR(e.record("liftRange").v.range.defaultValue, 80.0000011920929, 1e-12);
    EXPECT_NEAR(e.record("gammaRange").v.range.defaultValue, 40.0000005960464, 1e-12);
    EXPECT_NEAR(e.record("gainRange").v.range.defaultValue, 80.0000011920929, 1e-12);
    EXPECT_EQ(e.record("gammaPos").v.range.defaultValue, 50);
    EXPECT_EQ(e.record("gainPos").v.range.defaultValue, 100);
}

// A grey level at the centre of one zone (or any level for the master), one setting changed.
struct ToneCase {
    const char* name;
    const char* key;
    double value;
    int bytes;
    int level;
    int expected;
};

const ToneCase kToneCases[] = {
    {"GammaBrightness", "gammaBrightness", 50, 2, 16384, atCentre(16384, 32768, 24576)},
    {"GammaGamma", "gammaGamma", 50, 2, 16384,
     atCentre(16384, 32768, toneLevel(gammaCurve(0.5, 0.5), 32768))},
    {"GammaPedestal", "gammaPedestal", 10, 2, 16384, atCentre(16384, 32768, 16384 + 3276)},
    {"GainBrightness16", "gainBrightness", -50, 2, 32768, 16384},
    {"GainBrightness8", "gainBrightness", -50, 1, 255, toneLevel(0.5, 255)},
    {"GainContrast", "gainContrast", -50, 2, 32768, toneLevel(0.75, 32768)},
    {"GainPedestal", "gainPedestal", -20, 1, 255, 255 - 51},
    {"GainGammaKeepsWhite", "gainGamma", -50, 2, 32768, 32768},
    // Zone corrections are scaled by the level: Lift cannot raise black.
    {"LiftBrightnessAtBlack", "liftBrightness", 100, 1, 0, 0},
    {"LiftPedestalAtBlack", "liftPedestal", 50, 2, 0, 0},
    // The master is not scaled: its pedestal does raise black.
    {"MasterPedestal8", "masterPedestal", 10, 1, 0, 25},
    {"MasterPedestal16", "masterPedestal", 10, 2, 0, 3276},
    {"MasterBrightness", "masterBrightness", 20, 1, 100, 120},
};

class TelecineTone : public testing::TestWithParam<ToneCase> {};

TEST_P(TelecineTone, GreyLevelFollowsTheClosedForm) {
    const ToneCase& c = GetParam();
    EffectInstance e(telecineDescriptor);
    e.set(c.key, c.value);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *greys(c.bytes, {c.level}));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sample(*out, 0, 0, k), c.expected) << "channel " << k;
    EXPECT_EQ(sample(*out, 0, 0, 3), c.bytes == 1 ? kAlpha8 : kAlpha16);
}

INSTANTIATE_TEST_SUITE_P(Zones, TelecineTone, testing::ValuesIn(kToneCases),
                         [](const testing::TestParamInfo<ToneCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(Telecine, MasterHueTurnsAndSaturationRemovesColour) {
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        const int full = fullScale(bytes);
        const int r = bytes == 1 ? 200 : 25000, g = bytes == 1 ? 100 : 12000;
        fx::PixelBufferPtr p = pixels(bytes, {{full, 0, 0}, {r, g, 0}, {g, g, g}});
        {
            EffectInstance e(telecineDescriptor);
            e.set("masterMasterHue", 120);
            fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *p);
            EXPECT_EQ(sample(*out, 0, 0, 2), 0);  // red turned to green
            EXPECT_EQ(sample(*out, 0, 0, 1), full);
            EXPECT_EQ(sample(*out, 0, 0, 0), 0);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(sample(*out, 2, 0, k), g);  // grey has no hue
        }
        EffectInstance e(telecineDescriptor);
        e.set("masterMasterSat", -100);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *p);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(sample(*out, 0, 0, k), full);
            EXPECT_EQ(sample(*out, 1, 0, k), r);  // grey at the colour's value
            EXPECT_EQ(sample(*out, 2, 0, k), g);
        }
    }
}

// A zone's hue and saturation act by the zone's weight of the pixel's luminance: the gain zone
// leaves a dark colour alone, the lift zone a bright one.
TEST(Telecine, ZoneHueAndSaturationFollowTheZoneBand) {
    fx::PixelBufferPtr p = pixels(1, {{60, 0, 0}, {255, 255, 0}});
    for (const char* key : {"gainGainHue", "gainGainSat", "liftLiftHue", "liftLiftSat"}) {
        SCOPED_TRACE(key);
        EffectInstance e(telecineDescriptor);
        e.set(key, std::string(key).find("Hue") != std::string::npos ? 90 : -80);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *p);
        const bool gain = key[1] == 'a';
        const int untouched = gain ? 0 : 1, changed = gain ? 1 : 0;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(sample(*out, untouched, 0, k), sample(*p, untouched, 0, k));
        EXPECT_GT(maxDifference(*out, *p, fx::Rect{0, changed, 1, changed + 1}), 10);
    }
}

// The zone views show each zone's weight of the input's luminance as grey, from the zone's own
// records, and keep the layer mask.
struct ViewCase {
    const char* name;
    int view;
    int bytes;
    int level;
    int expected;  // in full-scale units: 0 or 1
    const char* key = nullptr;
    double value = 0;
};

const ViewCase kViewCases[] = {
    {"LiftAtBlack", 1, 1, 0, 1},
    {"LiftAtWhite", 1, 2, 32768, 0},
    {"GammaAtMidGrey", 2, 2, 16384, 1},
    {"GammaAtBlack", 2, 1, 0, 0},
    {"GainAtBlack", 3, 2, 0, 0},
    {"GainAtWhite", 3, 1, 255, 1},
    {"GammaMoved", 2, 2, 8192, 1, "gammaPos", 25},
    {"GainNarrowed", 3, 2, 16384, 0, "gainRange", 30},
};

class TelecineView : public testing::TestWithParam<ViewCase> {};

TEST_P(TelecineView, ShowsTheZoneWeightAndKeepsTheMask) {
    const ViewCase& c = GetParam();
    EffectInstance e(telecineDescriptor);
    e.set("view", c.view);
    if (c.key) e.set(c.key, c.value);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *greys(c.bytes, {c.level}));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sample(*out, 0, 0, k), c.expected * fullScale(c.bytes));
    EXPECT_EQ(sample(*out, 0, 0, 3), c.bytes == 1 ? kAlpha8 : kAlpha16);
}

INSTANTIATE_TEST_SUITE_P(Views, TelecineView, testing::ValuesIn(kViewCases),
                         [](const testing::TestParamInfo<ViewCase>& i) {
                             return std::string(i.param.name);
                         });

// A view outside the list (a hand-edited preset) shows the original, whatever it would pick by
// arithmetic.
TEST(Telecine, UnknownViewIsOriginal) {
    fx::PixelBufferPtr picture = vtest::makeScene(24, 16, 2);
    for (int view : {-1, 5, 9, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(view);
        EffectInstance e(telecineDescriptor);
        vtest::setBusyTelecine(e);
        e.set("view", view);
        EXPECT_FALSE(e.isActive());
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    }
}

// 16-bit buffers can hold levels above 32768: they act as 32768 in every view, never as an index
// past the tables.
TEST(Telecine, SixteenBitLevelsAboveFullScaleActAsFullScale) {
    const std::vector<int> wild = {32769, 40000, 65535, 50000, 32768, 0};
    auto make = [&](bool clamp) {
        return vtest::makePicture(int(wild.size()), int(wild.size()), 2, [&](int x, int y, int c) {
            if (c == 3) return kAlpha16;
            const int v = wild[size_t((x + y * c) % int(wild.size()))];
            return clamp && v > 32768 ? 32768 : v;
        });
    };
    fx::PixelBufferPtr over = make(false), held = make(true);
    for (int view : {0, 1, 2, 3}) {
        SCOPED_TRACE(view);
        EffectInstance e(telecineDescriptor);
        vtest::setBusyTelecine(e);
        e.set("view", view);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *over);
        EXPECT_EQ(maxDifference(*out, *vtest::renderWhole(e.get(), *held)), 0);
        EXPECT_EQ(vtest::faultOf(*over, *out, over->bounds, vtest::Alpha::Kept), "");
    }
}

// Stored values far outside a record's range (finite in double, infinite in single precision)
// act as the nearer end of the range, and NaN as the default.
struct StoredCase {
    const char* key;
    double stored;
    double equivalent;
    int view = 0;
};

const StoredCase kStoredCases[] = {
    {"masterPedestal", 1e300, 100},
    {"liftPedestal", -1e300, -100},
    {"gammaPedestal", 1e300, 100},
    {"gammaPos", 1e300, 100},
    {"gainRange", -1e300, 0},
    {"liftRange", 1e300, 100, 1},
    {"gammaPos", -1e300, 0, 2},
    {"masterMasterHue", 1e300, 360},
    {"gainGainSat", -1e300, -100},
    {"gammaGamma", 1e300, 100},
    {"masterContrast", -1e300, -100},
    {"liftBrightness", std::numeric_limits<double>::quiet_NaN(), 0},
    {"gainPos", std::numeric_limits<double>::quiet_NaN(), 100},
};

TEST(Telecine, StoredValuesOutsideTheRangeActAsItsEnds) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(32, 24, bytes, 5);
        for (const StoredCase& c : kStoredCases) {
            SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored) + " at " +
                         std::to_string(bytes));
            EffectInstance stored(telecineDescriptor), end(telecineDescriptor);
            for (const EffectInstance* e : {&stored, &end}) {
                e->set("liftBrightness", 10);
                e->set("view", c.view);
            }
            stored.set(c.key, c.stored);
            end.set(c.key, c.equivalent);
            fx::PixelBufferPtr out = vtest::renderWhole(stored.get(), *picture);
            EXPECT_EQ(maxDifference(*out, *vtest::renderWhole(end.get(), *picture)), 0);
        }
    }
}

// The tables follow the settings and the depth: an instance that rendered before gives what a
// fresh one gives.
TEST(Telecine, TablesFollowSettingsAndDepth) {
    fx::PixelBufferPtr p8 = vtest::makeScene(30, 20, 1, 7), p16 = vtest::makeScene(30, 20, 2, 7);
    EffectInstance used(telecineDescriptor);
    vtest::setBusyTelecine(used);
    auto fresh = [&](const fx::PixelBuffer& picture, bool changed) {
        EffectInstance e(telecineDescriptor);
        vtest::setBusyTelecine(e);
        if (changed) e.set("gammaBrightness", 40);
        return vtest::renderWhole(e.get(), picture);
    };
    EXPECT_EQ(maxDifference(*vtest::renderWhole(used.get(), *p8), *fresh(*p8, false)), 0);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(used.get(), *p16), *fresh(*p16, false)), 0);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(used.get(), *p8), *fresh(*p8, false)), 0);
    used.set("gammaBrightness", 40);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(used.get(), *p8), *fresh(*p8, true)), 0);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(used.get(), *p16), *fresh(*p16, true)), 0);
}

}  // namespace
