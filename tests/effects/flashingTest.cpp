// Flashing through its descriptor table: its records, closed-form results of the two zones, the
// colour presets of the photographic-filter book, the zone views, and banded renders.

#include <gtest/gtest.h>

#include <algorithm>

#include "effects/gelSwatches.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

enum View { kOutput = 0, kShadowsView = 1, kHighlightsView = 2, kOriginal = 3 };

fx::PixelBufferPtr flat(int value, int bytes, int alpha) {
    return vtest::makePicture(4, 3, bytes, [=](int, int, int c) { return c == 3 ? alpha : value; });
}

void setColour(const EffectInstance& e, const char* key, double r, double g, double b) {
    double* v = e.record(key).v.color.value;
    v[0] = r, v[1] = g, v[2] = b;
}

struct FlashingTest : testing::Test {
    EffectInstance e{flashingDescriptor};
};

TEST_F(FlashingTest, Records) {
    EXPECT_STREQ(flashingDescriptor.name(), "Vexo Flashing");
    EXPECT_STREQ(flashingDescriptor.category(), "Carrowin Vexo v1 Film Lab");
    EXPECT_STREQ(flashingDescriptor.description(), "Shadows and Highlights.");
    ASSERT_EQ(e->paramCount, 16);
    EXPECT_EQ(e->flags & 0xa, 0xau);
    const char* const keys[16] = {"input",    "view",       "shadows",     "sBrightness",
                                  "sPresets", "sColor",     "sPos",        "sRange",
                                  nullptr,    "highlights", "hBrightness", "hPresets",
                                  "hColor",   "hPos",       "hRange",      nullptr};
    for (int i = 0; i < 16; ++i) {
        if (keys[i])
            EXPECT_STREQ(e->param(i)->key, keys[i]) << i;
        else
            EXPECT_EQ(e->param(i)->type, fx::ParamGroupEnd) << i;
    }
    EXPECT_EQ(e.record("sRange").v.range.defaultValue, 80.0000011920929);
    EXPECT_EQ(e.record("hRange").v.range.value, 80.0000011920929);
    EXPECT_EQ(e.record("hPos").v.range.defaultValue, 100);
    EXPECT_EQ(e.record("sColor").v.color.defaultValue[1], 1.0);
    EXPECT_EQ(e.record("hColor").v.color.defaultValue[1], 0.0);
    // One list of 96 items for both zones: "Custom" and the photographic filters.
    const fx::ParamRecord& s = e.record("sPresets");
    const fx::ParamRecord& h = e.record("hPresets");
    EXPECT_EQ(s.v.list.count, 96);
    EXPECT_EQ(s.v.list.items, h.v.list.items);
    EXPECT_STREQ(s.v.list.items[0], "Custom");
    EXPECT_STREQ(s.v.list.items[58], "102  Yellow-Green");
    EXPECT_STREQ(s.v.list.items[95], "CC50M");
    EXPECT_EQ(s.v.list.items[96], nullptr);
    EXPECT_EQ(s.flags & 0x310u, 0x310u);
    EXPECT_EQ(e.record("shadows").flags & 0x200u, 0x200u);
}

TEST_F(FlashingTest, ActivityAndOriginal) {
    const fx::PixelBufferPtr scene = vtest::makeScene(30, 20, 1, 2);
    EXPECT_FALSE(e.isActive());  // both amounts 0
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *scene), *scene), 0);
    e.set("hBrightness", 40);
    EXPECT_TRUE(e.isActive());
    EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *scene), *scene), 0);
    e.set("view", kOriginal);
    EXPECT_FALSE(e.isActive());
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *scene), *scene), 0);
    e.set("hBrightness", 0);
    for (int view : {kShadowsView, kHighlightsView}) {
        e.set("view", view);
        EXPECT_TRUE(e.isActive()) << view;
    }
}

// Shadows lift each channel in proportion to its value; highlights hold back by the complement
// of their colour. A zone at its own position has full weight.
TEST_F(FlashingTest, ClosedFormZones) {
    // White light at full amount doubles a grey of full shadow weight (luma 0.25 at position
    // 25, exact at 16 bits); black stays black.
    e.set("sBrightness", 100);
    e.set("sPos", 25);
    auto out = vtest::renderWhole(e.get(), *flat(8192, 2, 32768));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(sample(*out, 1, 1, c), 16384);
    e.set("sPos", 0);
    out = vtest::renderWhole(e.get(), *flat(0, 1, 255));
    EXPECT_EQ(sample(*out, 1, 1, 1), 0);
    // A red filter's light at half amount lifts red only: 8192 + trunc(8192 x 0.8745 x 0.5).
    e.set("sPos", 25);
    e.set("sBrightness", 50);
    e.set("sPresets", 16);  // "25 Red Tricolor"
    out = vtest::renderWhole(e.get(), *flat(8192, 2, 32768));
    EXPECT_EQ(sample(*out, 1, 1, 2), 8192 + int(8192.0f * (0.8745f * 0.5f)));
    EXPECT_EQ(sample(*out, 1, 1, 1), 8192);
    EXPECT_EQ(sample(*out, 1, 1, 0), 8192);

    // Highlights at 100 with the default black filter: white at full weight becomes black.
    EffectInstance h(flashingDescriptor);
    h.set("hBrightness", 100);
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        out = vtest::renderWhole(h.get(), *flat(full, bytes, full / 2));
        for (int c = 0; c < 3; ++c) EXPECT_EQ(sample(*out, 2, 2, c), 0) << bytes;
        EXPECT_EQ(sample(*out, 2, 2, 3), full / 2);
    }
    // A white highlight colour holds nothing back.
    setColour(h, "hColor", 1, 1, 1);
    const auto white = flat(255, 1, 255);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(h.get(), *white), *white), 0);
}

// Choosing a filter fills the zone's colour and disables it; "Custom" restores the default; a
// colour of one's own survives the handlers running again after a load; an index outside the
// list acts as "Custom" in the handler and in the render.
TEST_F(FlashingTest, ColourPresets) {
    e->addFlags(fx::PluginHosted);
    fx::ParamRecord& colour = e.record("hColor");
    e.set("hPresets", 47);  // "85 Amber"
    EXPECT_FALSE(colour.isEnabled());
    EXPECT_EQ(colour.v.color.value[0], 0.9926);
    EXPECT_EQ(colour.v.color.value[2], 0.632);
    e.set("hPresets", 0);
    EXPECT_TRUE(colour.isEnabled());
    EXPECT_EQ(colour.v.color.value[0], 0.0);
    setColour(e, "hColor", 0.6, 0.4, 0.2);
    e.set("hPresets", 0);
    EXPECT_EQ(colour.v.color.value[0], 0.6);
    // The shadows list is its own.
    e.set("sPresets", 1);
    EXPECT_EQ(e.record("sColor").v.color.value[0], photoFilterSwatches[0].red);
    EXPECT_EQ(colour.v.color.value[0], 0.6);

    e.set("hBrightness", 100);
    e.set("hPos", 50);
    const auto grey = flat(128, 1, 255);
    const auto custom = vtest::renderWhole(e.get(), *grey);
    EXPECT_LT(sample(*custom, 0, 0, 2), 128);  // red held back by 1 - 0.6
    for (int wild : {96, 1000, -1}) {
        e.set("hPresets", wild);
        EXPECT_TRUE(colour.isEnabled()) << wild;
        EXPECT_EQ(colour.v.color.value[0], 0.6) << wild;
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *grey), *custom), 0) << wild;
    }
}

// The zone views show each zone's weight as grey and keep the layer mask.
TEST_F(FlashingTest, ZoneViewsShowTheWeights) {
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        const auto ramp =
            vtest::makePicture(full == 255 ? 256 : 257, 2, bytes, [=](int x, int, int c) {
                return c == 3 ? 77 : std::min(full, x * (full == 255 ? 1 : 128));
            });
        EffectInstance v(flashingDescriptor);
        v.set("view", kShadowsView);
        auto out = vtest::renderWhole(v.get(), *ramp);
        EXPECT_EQ(sample(*out, 0, 0, 0), full);  // black: full shadow weight
        EXPECT_EQ(sample(*out, 250, 0, 1), 0);   // beyond the range
        v.set("view", kHighlightsView);
        out = vtest::renderWhole(v.get(), *ramp);
        EXPECT_EQ(sample(*out, 0, 1, 2), 0);
        EXPECT_EQ(sample(*out, ramp->width - 1, 1, 2), full);  // white: full highlight weight
        for (int x = 0; x < ramp->width; ++x) {
            ASSERT_EQ(sample(*out, x, 0, 3), 77);
            ASSERT_EQ(sample(*out, x, 0, 0), sample(*out, x, 0, 1));
        }
    }
}

TEST_F(FlashingTest, BandedEqualsWholeAndDepthsAgree) {
    e.set("sBrightness", 60);
    e.set("sPresets", 45);  // "82C Bluish"
    e.set("sPos", 15);
    e.set("hBrightness", 45);
    setColour(e, "hColor", 0.2, 0.5, 0.9);
    e.set("hPos", 85);
    e.set("hRange", 50);
    for (int view : {kOutput, kShadowsView, kHighlightsView}) {
        e.set("view", view);
        for (int bytes : {1, 2}) {
            const auto scene = vtest::makeScene(60, 50, bytes, 7);
            const auto whole = vtest::renderWhole(e.get(), *scene);
            for (int band : {1, 9, 32}) {
                const auto banded = vtest::renderBanded(e.get(), *scene, band);
                EXPECT_EQ(maxDifference(*whole, *banded), 0)
                    << view << " " << band << ": " << vtest::firstDifference(*whole, *banded);
            }
            const fx::Rect selection{6, 4, 41, 55};
            const auto part = vtest::renderBanded(e.get(), *scene, 13, selection);
            EXPECT_EQ(maxDifference(*whole, *part, selection), 0);
            EXPECT_EQ(maxDifference(*scene, *part, fx::Rect{0, 0, 6, 60}), 0);
        }
        const auto scene8 = vtest::makeScene(60, 50, 1, 7);
        const auto out8 = vtest::renderWhole(e.get(), *scene8);
        const auto out16 = vtest::renderWhole(e.get(), *vtest::to16(*scene8));
        // A steep zone's weight moves by a few levels for one step of 8-bit luma.
        EXPECT_LE(maxDifference(*out8, *vtest::to8(*out16)), view == kOutput ? 3 : 6) << view;
    }
}

// Levels above full scale in a 16-bit buffer index no table past its end.
TEST_F(FlashingTest, LevelsAboveFullScale) {
    e.set("sBrightness", 100);
    e.set("hBrightness", 100);
    for (int view : {kOutput, kShadowsView, kHighlightsView}) {
        e.set("view", view);
        const auto over = vtest::makePicture(
            3, 3, 2, [](int x, int, int c) { return c == 3 ? 32768 : 32768 + 16383 * x; });
        const auto out = vtest::renderWhole(e.get(), *over);
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) EXPECT_LE(sample(*out, x, 1, c), 32768) << view;
    }
}

}  // namespace
