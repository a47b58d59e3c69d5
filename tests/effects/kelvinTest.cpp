// Kelvin: the colour-matching table against the published file, the light sources, the
// quantised gains of the closed-form cases, the per-pixel conversion and the preset handler.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "effects/kelvin.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/testPaths.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

TEST(KelvinTables, ColourMatchingRowsAreThoseOfTheFile) {
    std::ifstream in(std::string(SHARED_DATA_DIR) + "/stiles_burch_1955_2deg_rgb_cmf.csv");
    ASSERT_TRUE(in) << "the colour-matching file is missing";
    std::string line;
    std::getline(in, line);  // header
    int row = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        ASSERT_LT(row, kColorMatchingRows);
        std::stringstream fields(line);
        std::string f[4];
        for (std::string& s : f) std::getline(fields, s, ',');
        const ColorMatchingRow& r = kColorMatching[row];
        EXPECT_EQ(r.wavelength, std::atoi(f[0].c_str())) << line;
        EXPECT_EQ(r.red, std::strtod(f[1].c_str(), nullptr)) << line;
        EXPECT_EQ(r.green, std::strtod(f[2].c_str(), nullptr)) << line;
        EXPECT_EQ(r.blue, std::strtod(f[3].c_str(), nullptr)) << line;
        EXPECT_EQ(r.wavelength, 390 + 5 * row);
        ++row;
    }
    EXPECT_EQ(row, kColorMatchingRows);
}

TEST(KelvinTables, LightSourcesCarryTheirTemperature) {
    EXPECT_STREQ(kLightSources[0].label, "Custom");
    EXPECT_EQ(kLightSources[0].kelvin, 3200);
    const std::regex inParentheses(R"(\((\d+)K\)$)");
    for (int i = 1; i < kLightSourceCount; ++i) {
        std::cmatch m;
        ASSERT_TRUE(std::regex_search(kLightSources[i].label, m, inParentheses))
            << kLightSources[i].label;
        EXPECT_EQ(kLightSources[i].kelvin, std::stoi(m[1].str())) << kLightSources[i].label;
        EXPECT_GE(kLightSources[i].kelvin, kMinKelvin);
        EXPECT_LE(kLightSources[i].kelvin, kMaxKelvin);
    }
    EXPECT_STREQ(kLightSources[10].label, "Acetylene Lamp  (2415K)");  // two spaces, as listed
    EXPECT_STREQ(kLightSources[59].label, "Skylight (12000K)");
}

struct GainCase {
    double source, destination;
    int red, green, blue;  // in 255ths
};

TEST(KelvinGains, QuantisedGainsOfTheClosedFormCases) {
    const GainCase cases[] = {
        {3200, 5500, 86, 121, 255},
        {5500, 3200, 255, 181, 86},
        {3200, 3200, 255, 255, 255},
        {6500, 6500, 255, 255, 255},
    };
    for (const GainCase& c : cases) {
        double k[3];
        kelvinGains(c.source, c.destination, k);
        EXPECT_EQ(k[0], c.red / 255.0) << c.source << " to " << c.destination;
        EXPECT_EQ(k[1], c.green / 255.0) << c.source << " to " << c.destination;
        EXPECT_EQ(k[2], c.blue / 255.0) << c.source << " to " << c.destination;
    }
}

// Temperatures beyond the range (a stored value) would give infinite exponents and 0/0 gains:
// they are held to the range, NaN reads as 3200.
TEST(KelvinGains, TemperaturesOutsideTheRangeAreHeld) {
    double held[3], wild[3], nan[3], plain[3];
    kelvinGains(1300, 14000, held);
    kelvinGains(0, 1e300, wild);
    for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(std::isfinite(wild[c]));
        EXPECT_EQ(wild[c], held[c]);
    }
    kelvinGains(-5, std::nan(""), nan);
    kelvinGains(1300, 3200, plain);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(nan[c], plain[c]);
}

fx::PixelBufferPtr grey(int bytes, int level) {
    const int alpha = bytes == 1 ? 180 : 21000;
    return vtest::makePicture(8, 6, bytes, [=](int, int, int c) { return c == 3 ? alpha : level; });
}

TEST(Kelvin, ConvertsWithOpacityAndExposure) {
    EffectInstance e(colorTempDescriptor);
    e.set("highlights", 0);
    e.set("sourceKelvin", 3200);
    e.set("destKelvin", 5500);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *grey(1, 200));
    EXPECT_EQ(sample(*out, 1, 1, 2), 200 * 86 / 255);   // red
    EXPECT_EQ(sample(*out, 1, 1, 1), 200 * 121 / 255);  // green
    EXPECT_EQ(sample(*out, 1, 1, 0), 200);              // blue
    EXPECT_EQ(sample(*out, 1, 1, 3), 180);
    // Exposure 100 puts the lost luma back (up to truncation).
    e.set("exposure", 100);
    out = vtest::renderWhole(e.get(), *grey(1, 120));
    const int luma =
        (76 * sample(*out, 1, 1, 2) + 150 * sample(*out, 1, 1, 1) + 29 * sample(*out, 1, 1, 0)) /
        255;
    EXPECT_NEAR(luma, 120 * 255 / 255, 2);
    // Opacity 0 leaves the picture; above 100 (stored) it acts as 100, not wrapped.
    e.set("exposure", 0);
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = vtest::makeScene(30, 20, bytes, 4);
        e.set("opacity", 0);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        e.set("opacity", 100);
        const fx::PixelBufferPtr full = vtest::renderWhole(e.get(), *picture);
        e.set("opacity", 250);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *full), 0);
        e.set("opacity", 100);
    }
}

TEST(Kelvin, SameTemperaturesAndOriginalGiveTheInputBack) {
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = vtest::makeScene(30, 20, bytes, 6);
        EffectInstance e(colorTempDescriptor);
        e.set("destKelvin", 3200);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        e.set("destKelvin", 9000);
        EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        e.set("view", 2);
        EXPECT_FALSE(e.isActive());
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    }
}

// Picking a light source in an adopted instance sets its temperature; the handler run again for
// the row already shown (as after a load) leaves a recorded temperature alone.
TEST(Kelvin, PresetsFillTheDestinationOnlyWhenPicked) {
    EffectInstance e(colorTempDescriptor);
    fx::ParamRecord& dest = e.record("destKelvin");
    e->flags &= ~uint32_t(fx::PluginHosted);
    e.set("presets", 2);  // before adoption: only enables
    EXPECT_FALSE(dest.isEnabled());
    EXPECT_EQ(dest.v.range.value, 3200);
    e.set("presets", 0);
    EXPECT_TRUE(dest.isEnabled());

    e->addFlags(fx::PluginHosted);
    e.set("destKelvin", 5000);
    e.set("presets", 0);
    EXPECT_EQ(dest.v.range.value, 5000);
    e.set("presets", 2);
    EXPECT_EQ(dest.v.range.value, 1850);
    EXPECT_TRUE(dest.isEnabled()) << "the source's temperature is the user's to fine-tune";
    e.set("presets", 0);
    EXPECT_EQ(dest.v.range.value, 3200);
    EXPECT_TRUE(dest.isEnabled());
    for (int wild : {60, 1000, -3}) {
        e.set("destKelvin", 4321);
        e.set("presets", wild);
        EXPECT_EQ(dest.v.range.value, 4321) << wild;
    }
}

// A light source beside another temperature (a stored text's load leaves the recorded one, the
// user fine-tunes the one a pick filled in): an adopted instance renders the slider's temperature
// and keeps the slider enabled; without a framework the source renders its own and the slider
// counts only under "Custom".
TEST(Kelvin, ALightSourceBesideAnotherTemperature) {
    const fx::PixelBufferPtr picture = vtest::makeScene(30, 20, 1, 3);
    const auto renderAt = [&](double kelvin) {
        EffectInstance custom(colorTempDescriptor);
        custom.set("destKelvin", kelvin);
        return vtest::renderWhole(custom.get(), *picture);
    };
    const struct {
        bool hosted;
        int source;
        double destKelvin;
        double rendered, notRendered;
        bool sliderEnabled;
    } cases[] = {
        {true, 2, 4000, 4000, 1850, true},      // "Candle Flame (1850K)"
        {true, 59, 9000, 9000, 12000, true},    // "Skylight (12000K)"
        {true, 7, 2000, 2000, 2080, true},      // fine-tuned by a few kelvin
        {true, 0, 4000, 4000, 3200, true},      // "Custom"
        {false, 2, 4000, 1850, 4000, false},    // no framework: the source's own
        {false, 59, 9000, 12000, 9000, false},  // no framework: the source's own
        {false, 0, 4000, 4000, 3200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << kLightSources[c.source].label << " beside "
                                        << c.destKelvin << (c.hosted ? "" : ", no framework"));
        EffectInstance e(colorTempDescriptor);
        if (!c.hosted) e->flags &= ~uint32_t(fx::PluginHosted);
        e.set("presets", c.source);
        e.set("destKelvin", c.destKelvin);
        EXPECT_EQ(e.record("destKelvin").isEnabled(), c.sliderEnabled);
        EXPECT_EQ(e.record("destKelvin").v.range.value, c.destKelvin);
        const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        EXPECT_EQ(maxDifference(*renderAt(c.rendered), *out), 0);
        EXPECT_GT(maxDifference(*renderAt(c.notRendered), *out), 0);
    }
}

TEST(Kelvin, GradViewKeepsTheMaskAndBandsMatch) {
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = vtest::makeScene(40, 36, bytes, 8);
        EffectInstance e(colorTempDescriptor);
        e.set("view", 1);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        for (int y = 0; y < 36; y += 5) EXPECT_EQ(sample(*out, 3, y, 3), sample(*picture, 3, y, 3));
        EXPECT_GT(sample(*out, 3, 0, 0), sample(*out, 3, 35, 0));
        e.set("view", 0);
        e.set("destKelvin", 8000);
        e.set("gradEnable", 1);
        e.set("grad_nd", 30);
        e.set("exposure", 40);
        e.set("opacity", 80);
        const fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
        EXPECT_EQ(maxDifference(*whole, *vtest::renderBanded(e.get(), *picture, 7)), 0);
        const fx::Rect part{5, 4, 30, 33};
        EXPECT_EQ(maxDifference(*whole, *vtest::renderBanded(e.get(), *picture, 6, part), part), 0);
    }
}

}  // namespace
