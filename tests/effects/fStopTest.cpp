// F-Stop and Printer Points: exposure by stops or printer points in linear light, for the whole
// picture and per tonal zone. The expected levels are the closed forms: a channel's linear light
// times 2 to the power of the stops, back through the sRGB curve.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "effectkit/srgbConverter.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/effectInvariants.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

using Settings = std::function<void(const EffectInstance&)>;

// A 16-bit level whose linear light is multiplied by m: the closed form of one channel. Light
// that the multiplier leaves as it was keeps its level.
int exposed16(int level, double m) {
    const SrgbConverter::Tables t = SrgbConverter().tables();
    const double v = std::floor(double(t.decode16[level]) * m);
    if (v == t.decode16[level]) return level;
    return t.encode16[v >= 32768 ? 32768 : int(v)];
}

fx::PixelBufferPtr flat16(int red, int green, int blue, int alpha = 32768) {
    return vtest::makePicture(8, 6, 2, [=](int, int, int c) {
        return c == 0 ? blue : (c == 1 ? green : (c == 2 ? red : alpha));
    });
}

// A grey ramp over the 16-bit scale along x, with a layer mask that varies along y.
fx::PixelBufferPtr greyRamp16(int width) {
    return vtest::makePicture(width, 4, 2, [=](int x, int y, int c) {
        return c == 3 ? 8192 * (y + 1) : int(int64_t(x) * 32768 / (width - 1));
    });
}

struct ExposureCase {
    const char* name;
    const fx::PluginDescriptor* descriptor;
    Settings settings;
    int red, green, blue;  // the pixel, 16-bit
    double m[3];           // the multipliers of red, green and blue
};

const ExposureCase kExposureCases[] = {
    {"FStopMasterPlusOne", &fStopDescriptor, [](const EffectInstance& e) { e.set("red", 1); },
     9000, 14000, 20000, {2, 1, 1}},
    {"FStopMasterMinusOne", &fStopDescriptor, [](const EffectInstance& e) { e.set("red", -1); },
     9000, 14000, 20000, {0.5, 1, 1}},
    {"FStopDoublingClampsAtFullScale", &fStopDescriptor,
     [](const EffectInstance& e) { e.set("blue", 3); }, 9000, 14000, 30000, {1, 1, 8}},
    {"FStopGangDrivesAllThreeFromRed", &fStopDescriptor,
     [](const EffectInstance& e) {
         e.set("green", -3);
         e.set("blue", 4);
         e.set("gang", 1);
         e.set("red", -2);
     },
     9000, 14000, 20000, {0.25, 0.25, 0.25}},
    {"PrinterPoints37IsMinusOneStop", &printerPointsDescriptor,
     [](const EffectInstance& e) { e.set("red", 37); }, 9000, 14000, 20000, {0.5, 1, 1}},
    {"PrinterPoints13IsPlusOneStop", &printerPointsDescriptor,
     [](const EffectInstance& e) { e.set("green", 13); }, 9000, 14000, 20000, {1, 2, 1}},
    {"PrinterPointsGang49IsMinusTwoStops", &printerPointsDescriptor,
     [](const EffectInstance& e) {
         e.set("mGang", 1);
         e.set("gang", 1);
         e.set("red", 49);
     },
     9000, 14000, 20000, {0.25, 0.25, 0.25}},
    // White lies at the highlights zone's centre (weight 1) and outside the other two.
    {"FStopHighlightsOnWhite", &fStopDescriptor,
     [](const EffectInstance& e) {
         e.set("hGreen", -1);
         e.set("sRed", 3);
         e.set("mBlue", 2);
     },
     32768, 32768, 32768, {1, 0.5, 1}},
    {"PrinterPointsHighlightsOnWhite", &printerPointsDescriptor,
     [](const EffectInstance& e) { e.set("hBlue", 49); }, 32768, 32768, 32768, {1, 1, 0.25}},
    // A zone of no width weighs nothing.
    {"ZoneRangeZeroWeighsNothing", &fStopDescriptor,
     [](const EffectInstance& e) {
         e.set("hRange", 0);
         e.set("hRed", 2);
         e.set("red", -1);
     },
     32768, 32768, 32768, {0.5, 1, 1}},
    // Zone corrections have no effect on black, whatever the stops.
    {"BlackStaysBlack", &fStopDescriptor,
     [](const EffectInstance& e) {
         e.set("red", 5);
         e.set("sGreen", 5);
         e.set("sGang", 1);
     },
     0, 0, 0, {32, 32, 32}},
};

class Exposure : public testing::TestWithParam<ExposureCase> {};

TEST_P(Exposure, EachChannelIsItsLinearLightTimesTwoToTheStops) {
    const ExposureCase& c = GetParam();
    EffectInstance e(*c.descriptor);
    c.settings(e);
    ASSERT_TRUE(e.isActive());
    fx::PixelBufferPtr picture = flat16(c.red, c.green, c.blue, 12000);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    const int level[3] = {c.red, c.green, c.blue};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(sample(*out, 3, 2, 2 - k), exposed16(level[k], c.m[k])) << "channel " << k;
    EXPECT_EQ(sample(*out, 3, 2, 3), 12000);
}

INSTANTIATE_TEST_SUITE_P(FStop, Exposure, testing::ValuesIn(kExposureCases),
                         [](const testing::TestParamInfo<ExposureCase>& i) {
                             return std::string(i.param.name);
                         });

// The Shadows view of a grey ramp: full weight at black, 0.2 halfway down the band, nothing from
// 80 % of full scale up; the layer mask stays as it was.
TEST(FStopZones, ShadowsViewShowsTheBandAndKeepsTheLayerMask) {
    for (const fx::PluginDescriptor* d : {&fStopDescriptor, &printerPointsDescriptor}) {
        EffectInstance e(*d);
        e.set("view", 1);
        ASSERT_TRUE(e.isActive());  // even with every slider neutral
        const int width = 81;       // x / 80 of full scale
        fx::PixelBufferPtr picture = greyRamp16(width);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        const struct {
            int x, weight;
        } points[] = {{0, 32768}, {32, 6553}, {64, 0}, {72, 0}, {80, 0}};
        for (const auto& p : points)
            EXPECT_NEAR(sample(*out, p.x, 1, 0), p.weight, 2) << d->name() << " x " << p.x;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(sample(*out, x, y, 3), sample(*picture, x, y, 3)) << x << "," << y;
                ASSERT_EQ(sample(*out, x, y, 0), sample(*out, x, y, 2));
            }
    }
}

// Settings of a stored preset are read before anything was prepared: the first render builds
// from them, zone positions included, whatever came before.
TEST(FStopZones, FirstRenderBuildsFromTheStoredZones) {
    fx::PixelBufferPtr picture = vtest::makeScene(48, 32, 2, 5);
    auto settings = [](const EffectInstance& e) {
        e.set("mPos", 30);
        e.set("mRange", 25);
        e.set("mRed", 2);
        e.set("mBlue", -1);
    };
    EffectInstance fresh(fStopDescriptor);
    settings(fresh);
    EffectInstance used(fStopDescriptor);
    used.set("sRed", 1);
    vtest::renderWhole(used.get(), *picture);
    used.set("sRed", 0);
    settings(used);
    fx::PixelBufferPtr a = vtest::renderWhole(fresh.get(), *picture);
    EXPECT_GT(maxDifference(*a, *picture), 0);
    EXPECT_EQ(maxDifference(*a, *vtest::renderWhole(used.get(), *picture)), 0);

    // The zone view of a fresh instance shows the stored zone, not the default one.
    EffectInstance view(fStopDescriptor);
    view.set("view", 2);
    view.set("mPos", 90);
    fx::PixelBufferPtr ramp = greyRamp16(11);
    fx::PixelBufferPtr shown = vtest::renderWhole(view.get(), *ramp);
    EXPECT_NEAR(sample(*shown, 9, 0, 1), 32768, 2);
    EXPECT_EQ(sample(*shown, 5, 0, 1), 0);
}

// Moving a zone with every slider neutral changes nothing and leaves the effect inactive; so
// does Printer Points with every slider at 25.
TEST(FStopZones, NeutralSlidersStayInactiveWhereverTheZonesLie) {
    fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1, 2);
    for (const fx::PluginDescriptor* d : {&fStopDescriptor, &printerPointsDescriptor}) {
        EffectInstance e(*d);
        e.set("sPos", 40);
        e.set("hRange", 10);
        e.set("mRange", 0);
        EXPECT_FALSE(e.isActive()) << d->name();
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    }
    EffectInstance pp(printerPointsDescriptor);
    pp.set("hGreen", 26);
    EXPECT_TRUE(pp.isActive());
    pp.set("hGreen", 25);
    EXPECT_FALSE(pp.isActive());
}

TEST(FStopGang, GangDisablesGreenAndBlueOfItsGroupOnly) {
    const char* const groups[4][3] = {{"gang", "green", "blue"},
                                      {"sGang", "sGreen", "sBlue"},
                                      {"mGang", "mGreen", "mBlue"},
                                      {"hGang", "hGreen", "hBlue"}};
    EffectInstance e(printerPointsDescriptor);
    for (const auto& g : groups) {
        e.set(g[0], 1);
        EXPECT_FALSE(e.record(g[1]).isEnabled()) << g[0];
        EXPECT_FALSE(e.record(g[2]).isEnabled()) << g[0];
        EXPECT_TRUE(e.record("red").isEnabled());
        e.set(g[0], 0);
        EXPECT_TRUE(e.record(g[1]).isEnabled()) << g[0];
        EXPECT_TRUE(e.record(g[2]).isEnabled()) << g[0];
    }
}

// Printer Points reverses the exposure sliders' gradients; F-Stop does not.
TEST(FStopRecords, PrinterPointsSlidersRunTheOtherWay) {
    EffectInstance f(fStopDescriptor), p(printerPointsDescriptor);
    for (const char* key : {"red", "sGreen", "mBlue", "hRed"}) {
        EXPECT_FALSE(f.record(key).hasFlag(0x40000)) << key;
        EXPECT_TRUE(p.record(key).hasFlag(0x40000)) << key;
    }
    EXPECT_EQ(f.record("red").v.range.maximum, 5);
    EXPECT_EQ(p.record("red").v.range.minimum, -25);
    EXPECT_EQ(p.record("red").v.range.maximum, 75);
    EXPECT_EQ(p.record("hBlue").v.range.defaultValue, 25);
    EXPECT_DOUBLE_EQ(p.record("sRange").v.range.defaultValue, double(0.8f) * 100.0);
    EXPECT_DOUBLE_EQ(p.record("mRange").v.range.defaultValue, double(0.4f) * 100.0);
}

// Stored values far outside a slider's range act as its end, not as an infinity; 16-bit levels
// above full scale act as full scale, in the output and in the zone views.
TEST(FStopHostile, WildValuesActAsTheNearestEnd) {
    fx::PixelBufferPtr picture = vtest::makeScene(32, 24, 2, 4);
    for (double far : {1e300, -1e300}) {
        EffectInstance wild(fStopDescriptor), end(fStopDescriptor);
        wild.set("mGreen", far);
        wild.set("red", far);
        end.set("mGreen", far > 0 ? 5 : -5);
        end.set("red", far > 0 ? 5 : -5);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(wild.get(), *picture),
                                *vtest::renderWhole(end.get(), *picture)),
                  0)
            << far;
    }
    for (int view : {0, 1, 3}) {
        EffectInstance e(printerPointsDescriptor);
        e.set("view", view);
        e.set("sBlue", 1);
        fx::PixelBufferPtr over = flat16(40000, 65535, 32769);
        fx::PixelBufferPtr full = flat16(32768, 32768, 32768);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *over),
                                *vtest::renderWhole(e.get(), *full)),
                  0)
            << view;
    }
}

const vtest::InvariantCase kInvariantCases[] = {
    {"FStop", &fStopDescriptor, [](const EffectInstance&) {},
     [](const EffectInstance& e) {
         e.set("red", 0.5);
         e.set("sBlue", 1.5);
         e.set("mGreen", -1);
         e.set("hGang", 1);
         e.set("hRed", -0.7);
     },
     4, 3},
    {"PrinterPoints", &printerPointsDescriptor,
     [](const EffectInstance& e) { e.set("mPos", 30); },
     [](const EffectInstance& e) {
         e.set("blue", 31);
         e.set("sRed", 13);
         e.set("mGreen", 40);
         e.set("hBlue", 19);
     },
     4, 3},
};

class FStopInvariants : public testing::TestWithParam<vtest::InvariantCase> {};

TEST_P(FStopInvariants, NeutralAndOriginalGiveTheInputBack) {
    vtest::expectNeutralAndOriginalGiveTheInputBack(GetParam());
}
TEST_P(FStopInvariants, BandedRenderEqualsTheWholeRender) {
    vtest::expectBandedRenderEqualsTheWholeRender(GetParam());
}
TEST_P(FStopInvariants, EightAndSixteenBitAgreeAndAlphaIsKept) {
    vtest::expectEightAndSixteenBitAgreeAndAlphaIsKept(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Effects, FStopInvariants, testing::ValuesIn(kInvariantCases),
                         [](const testing::TestParamInfo<vtest::InvariantCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
