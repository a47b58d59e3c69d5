// The Nimbra zone colour corrector: its records, a zone's weight along every extract channel,
// the Output pass's closed forms, and the settings a stored preset can hold that the lists and
// ranges do not.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effectkit/hsv.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/effectInvariants.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::sample;

namespace {

constexpr int F16 = 32768;

struct Pixel {
    int red, green, blue, alpha;
};

// One row of pixels (memory order blue, green, red, alpha).
fx::PixelBufferPtr row(int bytes, const std::vector<Pixel>& pixels) {
    return vtest::makePicture(int(pixels.size()), 1, bytes, [&](int x, int, int c) {
        const Pixel& p = pixels[size_t(x)];
        return c == 0 ? p.blue : c == 1 ? p.green : c == 2 ? p.red : p.alpha;
    });
}

std::string key(const char* prefix, int zone) {
    return prefix + std::to_string(zone);
}

void setZone(const EffectInstance& e, int zone, const char* prefix, double value) {
    e.set(key(prefix, zone).c_str(), value);
}

TEST(Nimbra, RecordsAsDefined) {
    EffectInstance e(nimbraDescriptor);
    EXPECT_EQ(e->paramCount, 146);
    EXPECT_EQ(e->inputCount, 1);
    EXPECT_STREQ(nimbraDescriptor.name(), "Vexo Nimbra");
    EXPECT_STREQ(nimbraDescriptor.category(), "Carrowin Vexo v1 Color Correct");
    EXPECT_STREQ(nimbraDescriptor.description(), "Color correction");
    EXPECT_EQ(e.record("view").v.list.count, 13);
    EXPECT_STREQ(e.record("view").v.list.items[11], "Zone 10");
    EXPECT_STREQ(e.record("use").v.list.items[7], "Layer Mask");
    // Zone z's group begins at record 3 + 13z; its rows follow in a fixed order.
    const char* rows[] = {"pos", "rng", "hue", "sat", "bri", "con",
                          "gam", "red", "grn", "blu", "tmp"};
    for (int z : {0, 7, 10}) {
        const fx::ParamRecord& group = *e->param(3 + 13 * z);
        EXPECT_EQ(group.type, fx::ParamGroup);
        EXPECT_EQ(key("zone", z), group.key);
        EXPECT_EQ("Zone " + std::to_string(z), group.label);
        EXPECT_TRUE(group.hasFlag(fx::ParamGroupOpen));
        for (int r = 0; r < 11; ++r) EXPECT_EQ(key(rows[r], z), e->param(4 + 13 * z + r)->key);
        EXPECT_EQ(e->param(15 + 13 * z)->type, fx::ParamGroupEnd);
        EXPECT_EQ(e.record(key("pos", z).c_str()).v.range.defaultValue, 10.0 * z);
        EXPECT_EQ(e.record(key("rng", z).c_str()).v.range.defaultValue, 30.0);
    }
    EXPECT_EQ(e.record("hue4").v.range.minimum, -360);
    EXPECT_EQ(e.record("red4").v.range.maximum, 200);
    EXPECT_EQ(e.record("tmp4").flags & fx::ParamSliderStyleMask, 0x10000u);
    EXPECT_EQ(e.record("grn4").flags & fx::ParamSliderStyleMask, 0x200u);
    for (int i = 0; i < e->paramCount; ++i) EXPECT_FALSE(e->param(i)->hasFlag(fx::ParamNotify));
}

// A pixel whose extract index along `channel` is `t` (16 bits), for t a multiple of 4096.
Pixel onChannel(int channel, int t) {
    const int F = F16;
    switch (channel) {
        case 0:  // Luminance: the weights sum to full scale
        case 3:  // Average
            return {t, t, t, 77};
        case 1: {  // Hue: hue t / F x 360 degrees, built on a fully saturated colour
            const double hue = 360.0 * t / F;
            const int k = int(hue / 60.0);
            const int f = int(std::lround((hue / 60.0 - k) * F));
            switch (k) {
                case 0: return {F, f, 0, 77};
                case 1: return {F - f, F, 0, 77};
                case 2: return {0, F, f, 77};
                case 3: return {0, F - f, F, 77};
                case 4: return {f, 0, F, 77};
                default: return {F, 0, F - f, 77};
            }
        }
        case 2: return {F, F - t, F - t, 77};  // Saturation
        case 4: return {t, 1000, 2000, 77};    // Red
        case 5: return {1000, t, 2000, 77};    // Green
        case 6: return {1000, 2000, t, 77};    // Blue
        case 7: return {1000, 2000, 3000, t};  // Layer Mask
        case 8: return {5000, t, t, 77};       // Cyan
        case 9: return {t, 5000, t, 77};       // Magenta
        default: return {t, t, 5000, 77};      // Yellow
    }
}

// A zone at position 0.5 with range 0.25 has its five points at 8192, 12288, 16384, 20480 and
// 24576 on the 16-bit scale: weight 0, 0.2, 1, 0.2, 0 there, and 0 outside. The zone view shows
// that weight, through whichever channel is chosen, as grey, and keeps the layer mask.
TEST(Nimbra, ZoneWeightAlongEveryExtractChannel) {
    const int levels[] = {0, 8192, 12288, 16384, 20480, 24576, F16};
    const int weights[] = {0, 0, 6553, F16, 6553, 0, 0};
    for (int channel = 0; channel < 11; ++channel) {
        EffectInstance e(nimbraDescriptor);
        e.set("use", channel);
        e.set("view", 1 + 3);  // "Zone 3"
        setZone(e, 3, "pos", 50);
        setZone(e, 3, "rng", 25);
        std::vector<Pixel> pixels;
        // Hue 360 is hue 0: the hue channel's top level is the red it started from.
        for (int t : levels) pixels.push_back(onChannel(channel, channel == 1 && t == F16 ? 0 : t));
        fx::PixelBufferPtr in = row(2, pixels);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *in);
        EXPECT_TRUE(e.isActive());
        for (size_t i = 0; i < pixels.size(); ++i) {
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(sample(*out, int(i), 0, c), weights[i])
                    << "channel " << channel << " level " << levels[i];
            EXPECT_EQ(sample(*out, int(i), 0, 3), pixels[i].alpha) << "channel " << channel;
        }
    }
}

// 8 bits: a zone at 0.6 with range 0.4 has its points on whole levels (51, 102, 153, 204, 255).
TEST(Nimbra, ZoneWeightAtEightBits) {
    EffectInstance e(nimbraDescriptor);
    e.set("view", 1 + 10);
    setZone(e, 10, "pos", 60);
    setZone(e, 10, "rng", 40);
    fx::PixelBufferPtr in = row(1, {{0, 0, 0, 9},
                                    {51, 51, 51, 9},
                                    {102, 102, 102, 9},
                                    {153, 153, 153, 9},
                                    {204, 204, 204, 9},
                                    {255, 255, 255, 9}});
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *in);
    const int expected[] = {0, 0, 51, 255, 51, 0};
    for (int x = 0; x < 6; ++x) {
        EXPECT_NEAR(sample(*out, x, 0, 1), expected[x], 1) << x;  // the 0.2 shoulders truncate
        EXPECT_EQ(sample(*out, x, 0, 3), 9);
    }
    EXPECT_EQ(sample(*out, 3, 0, 0), 255);
    EXPECT_EQ(sample(*out, 0, 0, 0), 0);
    // A zone of range 0 weighs nothing anywhere: its view is black.
    setZone(e, 10, "rng", 0);
    out = vtest::renderWhole(e.get(), *in);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(sample(*out, x, 0, 2), 0);
}

// One zone at full weight on a grey of 16384 (x = 0.5): an adjustment a adds x * F * a.
struct OutputCase {
    const char* name;
    const char* prefix;
    double value;
    int red, green, blue;  // the pixel's change
};
const OutputCase kOutputCases[] = {
    {"Red", "red", 50, 8192, 0, 0},
    {"Blue", "blu", -50, 0, 0, -8192},
    {"Green", "grn", 200, 0, 16384, 0},  // +32768, held to full scale
    {"WarmTemperature", "tmp", 50, -8192, 0, 8192},
    {"CoolTemperature", "tmp", -25, 4096, 0, -4096},
    // brightness 0.5 makes 0.5 into 0.75: d = 0.25 on every channel
    {"Brightness", "bri", 50, 4096, 4096, 4096},
    // a grey has no hue: hue and saturation change nothing
    {"HueOnGrey", "hue", 90, 0, 0, 0},
    {"SaturationOnGrey", "sat", 100, 0, 0, 0},
};

class NimbraOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(NimbraOutput, OneZoneAtFullWeight) {
    const OutputCase& c = GetParam();
    EffectInstance e(nimbraDescriptor);
    setZone(e, 6, "pos", 50);
    setZone(e, 6, "rng", 25);
    setZone(e, 6, c.prefix, c.value);
    fx::PixelBufferPtr in = row(2, {{16384, 16384, 16384, 123}});
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *in);
    EXPECT_EQ(sample(*out, 0, 0, 2), 16384 + c.red);
    EXPECT_EQ(sample(*out, 0, 0, 1), 16384 + c.green);
    EXPECT_EQ(sample(*out, 0, 0, 0), 16384 + c.blue);
    EXPECT_EQ(sample(*out, 0, 0, 3), 123);
}

INSTANTIATE_TEST_SUITE_P(Cases, NimbraOutput, testing::ValuesIn(kOutputCases),
                         [](const testing::TestParamInfo<OutputCase>& i) {
                             return std::string(i.param.name);
                         });

// Red +100 at full weight on the luminance channel adds the pixel's luminance to its red; at
// level 0 the zone's colour corrections do nothing (x = 0), so black stays black.
TEST(Nimbra, RedAddsTheLuminanceAndLeavesBlack) {
    EffectInstance e(nimbraDescriptor);
    setZone(e, 0, "red", 100);
    setZone(e, 0, "bri", 100);
    setZone(e, 4, "pos", 50);
    setZone(e, 4, "rng", 25);
    setZone(e, 4, "red", 100);
    fx::PixelBufferPtr in = row(2, {{0, 0, 0, 5}, {16384, 16384, 16384, 5}});
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *in);
    EXPECT_EQ(sample(*out, 0, 0, 2), 0);
    EXPECT_EQ(sample(*out, 0, 0, 1), 0);
    EXPECT_EQ(sample(*out, 1, 0, 2), F16);
    EXPECT_EQ(sample(*out, 1, 0, 1), 16384);
}

// Overlapping zones add: the defaults (positions 0..100 step 10, range 30) put five zones over
// 0.5, whose weights add to more than 1, so red +10 in every zone acts more than one zone alone.
TEST(Nimbra, OverlappingZonesAddAboveOne) {
    EffectInstance all(nimbraDescriptor), one(nimbraDescriptor);
    for (int z = 0; z < 11; ++z) setZone(all, z, "red", 10);
    setZone(one, 5, "red", 10);
    fx::PixelBufferPtr in = row(2, {{16384, 16384, 16384, F16}});
    const int alone = sample(*vtest::renderWhole(one.get(), *in), 0, 0, 2) - 16384;
    const int together = sample(*vtest::renderWhole(all.get(), *in), 0, 0, 2) - 16384;
    EXPECT_EQ(alone, 1638);  // 0.5 x 32768 x 0.1, truncated
    EXPECT_GT(together, 2 * alone);
}

double hueOf(const fx::PixelBuffer& b, int x) {
    double h, s, v;
    rgbToHsvDouble(sample(b, x, 0, 2), sample(b, x, 0, 1), sample(b, x, 0, 0), &h, &s, &v);
    return h;
}

// Hue shifts of several zones add before the wrap: +300 and +100 turn a hue of 10 into 50.
// Saturation -100 at full weight leaves grey at the pixel's value. Extract on the layer mask, so
// that the colour does not move the weights.
TEST(Nimbra, HueAndSaturationOfZonesAdd) {
    EffectInstance e(nimbraDescriptor);
    e.set("use", 7);
    for (int z : {2, 8}) {
        setZone(e, z, "pos", 50);
        setZone(e, z, "rng", 25);
    }
    setZone(e, 2, "hue", 300);
    setZone(e, 8, "hue", 100);
    // hue 10: red full, green a sixth of the way
    fx::PixelBufferPtr in = row(2, {{F16, F16 / 6, 0, 16384}, {F16, F16 / 6, 0, 0}});
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *in);
    EXPECT_NEAR(hueOf(*in, 0), 10, 0.01);
    EXPECT_NEAR(hueOf(*out, 0), 50, 0.01);
    EXPECT_EQ(sample(*out, 1, 0, 1), F16 / 6);  // where the mask is 0 no zone reaches
    setZone(e, 2, "hue", 0);
    setZone(e, 8, "hue", 0);
    setZone(e, 2, "sat", -100);
    out = vtest::renderWhole(e.get(), *in);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(sample(*out, 0, 0, c), F16);
}

// 16-bit levels above full scale (a host's wild samples) are held to full scale before they
// index any table: every channel and view renders them as it renders full scale.
TEST(Nimbra, LevelsAboveFullScaleActAsFullScale) {
    for (int channel = 0; channel < 11; ++channel) {
        for (int view : {0, 11}) {
            EffectInstance e(nimbraDescriptor);
            e.set("use", channel);
            e.set("view", view);
            for (int z = 0; z < 11; ++z) {
                setZone(e, z, "red", 40);
                setZone(e, z, "hue", 30);
                setZone(e, z, "bri", 20);
            }
            fx::PixelBufferPtr wild = row(2, {{65535, 40000, 32769, 65535}});
            fx::PixelBufferPtr full = row(2, {{F16, F16, F16, F16}});
            fx::PixelBufferPtr a = vtest::renderWhole(e.get(), *wild);
            fx::PixelBufferPtr b = vtest::renderWhole(e.get(), *full);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(sample(*a, 0, 0, c), sample(*b, 0, 0, c))
                    << "channel " << channel << " view " << view;
            EXPECT_EQ(sample(*a, 0, 0, 3), 65535);  // the mask is kept as it came
        }
    }
}

// Stored values far outside their ranges (+-1e300, infinities, NaN) act as the range's ends
// (NaN as the default); they never reach a table or a conversion as infinities.
TEST(Nimbra, WildRangeValuesActAsTheRangeEnds) {
    const double huge = 1e300, inf = std::numeric_limits<double>::infinity();
    struct Case {
        double wild, tame;
    } cases[] = {{huge, 1e9}, {-huge, -1e9}, {inf, 1e9}, {-inf, -1e9}};
    const char* prefixes[] = {"pos", "rng", "hue", "sat", "bri", "con",
                              "gam", "red", "grn", "blu", "tmp"};
    fx::PixelBufferPtr picture = vtest::makeScene(24, 16, 2, 3);
    for (const Case& c : cases) {
        for (int view : {0, 5}) {
            EffectInstance wild(nimbraDescriptor), tame(nimbraDescriptor);
            wild.set("view", view);
            tame.set("view", view);
            for (int z = 0; z < 11; z += 2)
                for (const char* p : prefixes) {
                    setZone(wild, z, p, c.wild);
                    const fx::ParamRecord& r = tame.record(key(p, z).c_str());
                    setZone(tame, z, p, c.tame > 0 ? r.v.range.maximum : r.v.range.minimum);
                }
            EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(wild.get(), *picture),
                                           *vtest::renderWhole(tame.get(), *picture)),
                      0)
                << c.wild << " view " << view;
        }
    }
    EffectInstance nan(nimbraDescriptor), neutral(nimbraDescriptor);
    setZone(nan, 5, "red", std::nan(""));
    EXPECT_FALSE(nan.isActive());
    EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(nan.get(), *picture), *picture), 0);
}

// A view outside its list shows the original; a channel outside its list extracts luminance.
TEST(Nimbra, ListValuesOutsideTheirListsAreOriginalAndLuminance) {
    fx::PixelBufferPtr picture = vtest::makeScene(24, 16, 1, 4);
    for (int view : {-1, 13, 1000000, std::numeric_limits<int>::min()}) {
        EffectInstance e(nimbraDescriptor);
        setZone(e, 3, "red", 80);
        e.set("view", view);
        EXPECT_FALSE(e.isActive()) << view;
        EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    }
    for (int use : {-1, 11, 1 << 30}) {
        for (int view : {0, 5}) {
            EffectInstance wild(nimbraDescriptor), luminance(nimbraDescriptor);
            for (const EffectInstance* e : {&wild, &luminance}) {
                e->set("view", view);
                setZone(*e, 4, "sat", 60);
                setZone(*e, 4, "red", -30);
            }
            wild.set("use", use);
            EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(wild.get(), *picture),
                                           *vtest::renderWhole(luminance.get(), *picture)),
                      0)
                << use;
        }
    }
}

// One instance rendered again after a change of its settings or of the depth renders the new
// settings, as a fresh instance does (the tables made for one render serve the next only while
// nothing changed).
TEST(Nimbra, RendersAgainFollowTheSettingsAndTheDepth) {
    fx::PixelBufferPtr p8 = vtest::makeScene(24, 16, 1, 5), p16 = vtest::makeScene(24, 16, 2, 5);
    EffectInstance e(nimbraDescriptor);
    auto same = [](const EffectInstance& a, const EffectInstance& b, const fx::PixelBuffer& p) {
        return vtest::maxDifference(*vtest::renderWhole(a.get(), p),
                                    *vtest::renderWhole(b.get(), p)) == 0;
    };
    for (double red : {40.0, -70.0, 0.0}) {
        setZone(e, 6, "red", red);
        setZone(e, 6, "pos", 55 + red / 10);
        EffectInstance fresh(nimbraDescriptor);
        setZone(fresh, 6, "red", red);
        setZone(fresh, 6, "pos", 55 + red / 10);
        for (const fx::PixelBuffer* p : {p8.get(), p16.get(), p8.get()})
            EXPECT_TRUE(same(e, fresh, *p)) << red;
    }
}

TEST(Nimbra, ActiveFor) {
    EffectInstance e(nimbraDescriptor);
    EXPECT_FALSE(e.isActive());  // every zone neutral
    setZone(e, 7, "pos", 33);    // position and range do not count
    setZone(e, 7, "rng", 80);
    EXPECT_FALSE(e.isActive());
    e.set("view", 9);  // a zone view is active even then
    EXPECT_TRUE(e.isActive());
    e.set("view", 0);
    setZone(e, 7, "tmp", -1);
    EXPECT_TRUE(e.isActive());
    e.set("view", 12);
    EXPECT_FALSE(e.isActive());
}

const vtest::InvariantCase kInvariantCases[] = {
    {"Nimbra", &nimbraDescriptor, [](const EffectInstance&) {},
     [](const EffectInstance& e) {
         setZone(e, 1, "red", 60);
         setZone(e, 2, "bri", 40);
         setZone(e, 3, "con", 30);
         setZone(e, 5, "hue", 45);
         setZone(e, 5, "sat", 50);
         setZone(e, 7, "gam", -40);
         setZone(e, 8, "tmp", 35);
         setZone(e, 9, "blu", -50);
     },
     12, 4},
    {"NimbraOnHue", &nimbraDescriptor,
     [](const EffectInstance& e) {
         e.set("use", 1);
         setZone(e, 4, "pos", 70);  // position and range alone change nothing
     },
     [](const EffectInstance& e) {
         e.set("use", 1);
         setZone(e, 0, "hue", -60);
         setZone(e, 3, "sat", -70);
         setZone(e, 6, "grn", 80);
     },
     12, 6},
};

class NimbraInvariants : public testing::TestWithParam<vtest::InvariantCase> {};

TEST_P(NimbraInvariants, NeutralAndOriginalGiveTheInputBack) {
    vtest::expectNeutralAndOriginalGiveTheInputBack(GetParam());
}
TEST_P(NimbraInvariants, BandedRenderEqualsTheWholeRender) {
    vtest::expectBandedRenderEqualsTheWholeRender(GetParam());
}
TEST_P(NimbraInvariants, EightAndSixteenBitAgreeAndAlphaIsKept) {
    vtest::expectEightAndSixteenBitAgreeAndAlphaIsKept(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Effects, NimbraInvariants, testing::ValuesIn(kInvariantCases),
                         [](const testing::TestParamInfo<vtest::InvariantCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
