#include <gtest/gtest.h>

#include <string>

#include "effects/grain.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::firstDifference;
using vtest::maxDifference;

namespace {

constexpr int kPresetRecord = 2;
const char* const kSizeKeys[3] = {"grainSizeRed", "grainSizeGrn", "grainSizeBlu"};
const char* const kAmountKeys[3] = {"grainAmountRed", "grainAmountGrn", "grainAmountBlu"};
const char* const kSoftKeys[3] = {"grainSoftnessRed", "grainSoftnessGrn", "grainSoftnessBlu"};

// The film stocks as published for the effect: name, mono, size, amount, softness. Big
// Monochrome's size is whole, as its integer records store it and its stored presets hold it.
struct Stock {
    const char* name;
    bool mono;
    double size[3], amount[3], softness[3];
};
const Stock kStocks[] = {
    {"Basic", false, {1, 1, 1}, {15, 15, 15}, {0, 0, 0}},
    {"Basic Monochrome", true, {1, 1, 1}, {25, 25, 25}, {0, 0, 0}},
    {"Big", false, {2, 2, 2}, {50, 50, 50}, {0, 0, 0}},
    {"Big Monochrome", true, {2, 2, 2}, {75, 75, 75}, {0, 0, 0}},
    {"Heavy", false, {1, 1, 1}, {50, 50, 50}, {0, 0, 0}},
    {"Heavy Monochrome", true, {1, 1, 1}, {75, 75, 75}, {0, 0, 0}},
    {"25ASA", false, {1, 1, 1}, {10, 10, 10}, {0, 0, 0}},
    {"5245 50ASA", false, {1, 1, 1}, {10, 10, 30}, {0.1, 0.1, 0.3}},
    {"100ASA", false, {1, 1, 1}, {13, 13, 13}, {0.1, 0.1, 0.3}},
    {"5247 100ASA", false, {1, 1, 1}, {30, 30, 40}, {0.2, 0.2, 0.2}},
    {"5248 100ASA", false, {1, 1, 1}, {22, 10, 25}, {0.1, 0.1, 0.2}},
    {"5254 100ASA", false, {1, 1, 1}, {22, 10, 25}, {0.6, 0.6, 0.6}},
    {"5274 200ASA", false, {1, 1, 1}, {12, 15, 27}, {0.2, 0.1, 0.2}},
    {"5287 200ASA", false, {1, 1, 1}, {50, 40, 90}, {0.3, 0.3, 0.3}},
    {"5293 200ASA", false, {1, 1, 1}, {35, 35, 55}, {0.4, 0.4, 0.4}},
    {"SFX 200", false, {1, 1, 1}, {25, 17, 35}, {0.2, 0.2, 0.3}},
    {"5246 250ASA", false, {1, 1, 1}, {20, 16, 20}, {0.1, 0.2, 0.3}},
    {"5277 320ASA", false, {1, 1, 1}, {15, 16, 33}, {0.1, 0.2, 0.3}},
    {"5294 400ASA", false, {1, 1, 1}, {15, 14, 30}, {0.1, 0.1, 0.2}},
    {"400ASA", false, {1, 1, 1}, {20, 20, 20}, {0, 0, 0}},
    {"5279 500ASA", false, {1, 1, 1}, {22, 20, 50}, {0.1, 0.2, 0.3}},
    {"5284 500ASA", false, {1, 1, 1}, {13, 22, 43}, {0.1, 0.2, 0.3}},
    {"5289 800ASA", false, {1, 1, 1}, {25, 25, 55}, {0.2, 0.2, 0.4}},
    {"5296 500ASA", false, {1, 1, 1}, {25, 22, 48}, {0.1, 0.1, 0.3}},
    {"5298 500ASA", false, {1, 1, 1}, {33, 30, 70}, {0.7, 0.7, 0.8}},
    {"800ASA", false, {1, 1, 1}, {28, 28, 28}, {0, 0, 0}},
    {"1600ASA", false, {1, 1, 1}, {38, 38, 38}, {0, 0, 0}},
};

// The editor hosts an instance (the harness makes hosted ones); a silent replay does not.
void host(const EffectInstance& e) {
    e->flags |= fx::PluginHosted;
}
void unhost(const EffectInstance& e) {
    e->flags &= ~uint32_t(fx::PluginHosted);
}

// Chooses a film stock in the editor: the framework sets the list and tells the effect.
void choose(const EffectInstance& e, int preset) {
    e.set("preset", preset);
}

// Copies a stock's values into the sliders by hand, as a user would.
void setByHand(const EffectInstance& e, const Stock& s) {
    e.set("grainMono", s.mono);
    for (int c = 0; c < 3; ++c) {
        e.set(kSizeKeys[c], s.size[c]);
        e.set(kAmountKeys[c], s.amount[c]);
        e.set(kSoftKeys[c], s.softness[c]);
    }
}

TEST(Grain, RecordsAsDefined) {
    EffectInstance e(grainDescriptor);
    EXPECT_EQ(e->paramCount, 18);
    EXPECT_EQ(e->flags & 0x9u, 0x9u);
    const fx::ParamRecord& preset = e.record("preset");
    ASSERT_EQ(preset.v.list.count, 28);
    EXPECT_STREQ(preset.v.list.items[0], "Custom");
    for (int i = 1; i < 28; ++i) EXPECT_STREQ(preset.v.list.items[i], kStocks[i - 1].name) << i;
    EXPECT_TRUE(preset.hasFlag(0x10) && preset.hasFlag(0x200));
    EXPECT_TRUE(e.record("grainSizeRed").hasFlag(fx::ParamInteger | 0x100));
    EXPECT_EQ(e.record("grainAmountBlu").v.range.defaultValue, 25);
    EXPECT_EQ(e.record("grainSoftnessGrn").v.range.maximum, 10);
    EXPECT_EQ(e.record("grainResponseRange").v.range.defaultValue, 80);
    EXPECT_EQ(e.record("grainResponseMin").v.range.defaultValue, 20);
    EXPECT_STREQ(grainDescriptor.name(), "Vexo Grain");
    EXPECT_STREQ(grainDescriptor.description(), "Add film grain");
}

// Every film stock, chosen in a hosted instance, fills in exactly its row.
TEST(Grain, FilmStocksFillTheSlidersRowForRow) {
    ASSERT_EQ(std::size(kStocks) + 1, size_t(grain::kStockCount));
    for (int p = 1; p < grain::kStockCount; ++p) {
        const Stock& s = kStocks[p - 1];
        EffectInstance e(grainDescriptor);
        host(e);
        choose(e, p);
        EXPECT_EQ(e.record("grainMono").v.toggle.value != 0, s.mono) << s.name;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(e.record(kSizeKeys[c]).v.range.value, s.size[c]) << s.name;
            EXPECT_EQ(e.record(kAmountKeys[c]).v.range.value, s.amount[c]) << s.name;
            EXPECT_EQ(e.record(kSoftKeys[c]).v.range.value, s.softness[c]) << s.name;
            EXPECT_TRUE(e.record(kAmountKeys[c]).hasFlag(fx::ParamChangedByEffect));
        }
        // The sliders stay editable; green and blue only in colour grain.
        EXPECT_TRUE(e.record("grainSizeRed").isEnabled());
        EXPECT_EQ(e.record("grainAmountGrn").isEnabled(), !s.mono) << s.name;
    }
}

TEST(Grain, CustomAndIndicesOutsideTheTableLeaveTheSliders) {
    for (int p : {0, 28, -3, 1000}) {
        EffectInstance e(grainDescriptor);
        host(e);
        e.set("grainAmountRed", 61);
        choose(e, p);
        EXPECT_EQ(e.record("grainAmountRed").v.range.value, 61) << p;
        EXPECT_TRUE(e.record("grainAmountGrn").isEnabled());
    }
    // Outside the editor a stock disables the sliders; an index outside the table is "Custom".
    EffectInstance e(grainDescriptor);
    unhost(e);
    choose(e, 5);
    EXPECT_FALSE(e.record("grainAmountRed").isEnabled());
    EXPECT_FALSE(e.record("grainResponsePos").isEnabled());
    choose(e, 77);
    EXPECT_TRUE(e.record("grainAmountRed").isEnabled());
    e.set("grainMono", 1);
    EXPECT_FALSE(e.record("grainSizeGrn").isEnabled());
    EXPECT_FALSE(e.record("grainSoftnessBlu").isEnabled());
    EXPECT_TRUE(e.record("grainSoftnessRed").isEnabled());
}

TEST(Grain, InactiveWithoutAmountOrInTheOriginalView) {
    EffectInstance e(grainDescriptor);
    EXPECT_TRUE(e.isActive());
    for (const char* key : kAmountKeys) e.set(key, 0);
    EXPECT_FALSE(e.isActive());
    e.set("grainAmountBlu", 5);
    EXPECT_TRUE(e.isActive());
    e.set("view", 1);
    EXPECT_FALSE(e.isActive());
    // A stock outside the editor brings its own amounts.
    EffectInstance f(grainDescriptor);
    unhost(f);
    for (const char* key : kAmountKeys) f.set(key, 0);
    choose(f, 10);
    EXPECT_TRUE(f.isActive());
}

// A render with a film stock outside the editor (a silent replay of a preset that names only
// the stock) equals the render of the stock's values set by hand in the editor, whole and in
// bands whose margins are asked before anything was prepared.
TEST(Grain, StockOutsideTheEditorRendersAsItsValues) {
    for (int p : {4, 12, 25}) {
        const Stock& s = kStocks[p - 1];
        for (int depth : {1, 2}) {
            auto scene = vtest::makeScene(61, 47, depth, 5);
            EffectInstance byHand(grainDescriptor);
            host(byHand);
            setByHand(byHand, s);
            const auto expected = vtest::renderWhole(byHand.get(), *scene);
            ASSERT_GT(maxDifference(*expected, *scene), 0);
            EffectInstance replay(grainDescriptor);
            unhost(replay);
            choose(replay, p);
            ASSERT_EQ(replay.record("grainAmountRed").v.range.value, 25);
            const auto banded = vtest::renderBanded(replay.get(), *scene, 6);
            EXPECT_EQ(maxDifference(*expected, *banded), 0)
                << s.name << ", depth " << depth << ": " << firstDifference(*expected, *banded);
            EXPECT_EQ(maxDifference(*expected, *vtest::renderWhole(replay.get(), *scene)), 0);
        }
    }
}

// Grain is a function of the picture position: bands of any height, and a filter rectangle
// that does not start at the top, give the whole render's grain, also when the soft noise is
// blurred and the grain is coarse.
TEST(Grain, BandsAndFilterRectanglesEqualTheWholeRender) {
    struct Case {
        const char* what;
        double size, softness;
        bool mono;
    };
    const Case cases[] = {
        {"fine, soft", 1, 2.5, false},
        {"coarse, soft", 3, 1.2, false},
        {"mono, soft", 1, 4, true},
        {"fine, hard", 1, 0, false},
    };
    const fx::Rect filter{9, 5, 44, 50};
    for (const Case& c : cases) {
        for (int depth : {1, 2}) {
            EffectInstance e(grainDescriptor);
            e.set("grainMono", c.mono);
            for (int k = 0; k < 3; ++k) {
                e.set(kSizeKeys[k], c.size);
                e.set(kAmountKeys[k], 70);
                e.set(kSoftKeys[k], c.softness);
            }
            auto scene = vtest::makeScene(58, 52, depth, 9);
            const auto whole = vtest::renderWhole(e.get(), *scene);
            ASSERT_GT(maxDifference(*whole, *scene), 0) << c.what;
            for (int band : {3, 17}) {
                const auto banded = vtest::renderBanded(e.get(), *scene, band);
                EXPECT_EQ(maxDifference(*whole, *banded), 0)
                    << c.what << ", depth " << depth << ", bands of " << band << ": "
                    << firstDifference(*whole, *banded);
            }
            const auto part = vtest::renderBanded(e.get(), *scene, 8, filter);
            EXPECT_EQ(maxDifference(*whole, *part, filter), 0) << c.what << ", depth " << depth;
            EXPECT_EQ(maxDifference(*scene, *part, fx::Rect{0, 0, 9, 58}), 0) << c.what;
        }
    }
}

// The margins follow the records, before any prepare: they cover the largest size and the
// softness blur.
TEST(Grain, MarginsComeFromTheRecords) {
    auto scene = vtest::makeScene(200, 200, 1);
    const fx::Rect band{100, 0, 110, 200};
    EffectInstance e(grainDescriptor);
    const vtest::Margins plain = vtest::effectMargins(e.get(), *scene, band);
    e.set("grainSizeGrn", 6);
    EXPECT_EQ(vtest::effectMargins(e.get(), *scene, band).top, 6);
    e.set("grainSoftnessRed", 4);
    EXPECT_GT(vtest::effectMargins(e.get(), *scene, band).top, 6 + 2);
    EffectInstance stock(grainDescriptor);
    unhost(stock);
    choose(stock, 25);  // softness 0.8 at most
    EXPECT_GT(vtest::effectMargins(stock.get(), *scene, band).top, plain.top);
}

}  // namespace
