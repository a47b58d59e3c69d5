// The correction set of a selected area, prepared from its nine records and applied to rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "effectkit/hsvCorrection.h"

namespace {

class HsvCorrectionRows : public testing::Test {
protected:
    HsvCorrectionRows() { HsvCorrection::defineParameters(records, 0); }
    void set(int record, double value) { records[record].v.range.value = value; }

    fx::ParamRecord records[HsvCorrection::kRecordCount];
    HsvCorrection correction;
};

TEST_F(HsvCorrectionRows, HueShiftAndSaturationClosedForms) {
    struct Case {
        double hue, saturation;
        int r, g, b;
        int er, eg, eb;
    };
    const Case cases[] = {
        {120, 0, 200, 100, 50, 50, 200, 100},    // hue 20 -> 140
        {20, 0, 240, 0, 40, 240, 40, 0},         // hue 350 -> 10: wraps once
        {0, 100, 240, 120, 60, 240, 80, 0},      // saturation 0.75 doubled, clamped to 1
        {0, -100, 240, 120, 60, 240, 240, 240},  // no saturation left
        {200, 100, 90, 90, 90, 90, 90, 90},      // greys have no hue
    };
    for (const Case& c : cases) {
        set(HsvCorrection::kHue, c.hue);
        set(HsvCorrection::kSaturation, c.saturation);
        correction.prepare(records, 1);
        const uint8_t in[4] = {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), 77};
        uint8_t out[4];
        correction.correctRow8(in, out, 1);
        EXPECT_NEAR(out[2], c.er, 1) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(out[1], c.eg, 1);
        EXPECT_NEAR(out[0], c.eb, 1);
        EXPECT_EQ(out[3], 77);
    }
}

// Levels above full scale read the tables at full scale, with and without the HSV step; alpha
// is left as it is.
TEST_F(HsvCorrectionRows, SixteenBitLevelsAboveFullScaleReadTheTablesAtFullScale) {
    set(HsvCorrection::kContrast, 100);  // a step at the middle: full scale stays full scale
    set(HsvCorrection::kGreen, -50);
    for (double hue : {0.0, 30.0}) {
        set(HsvCorrection::kHue, hue);
        correction.prepare(records, 2);
        const uint16_t wild[8] = {65535, 40000, 1000, 65535, 32768, 32768, 1000, 50000};
        const uint16_t tame[8] = {32768, 32768, 1000, 65535, 32768, 32768, 1000, 50000};
        uint16_t a[8], b[8];
        correction.correctRow16(wild, a, 2);
        correction.correctRow16(tame, b, 2);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], b[i]) << hue << ": " << i;
        EXPECT_EQ(a[3], 65535);
        EXPECT_EQ(a[7], 50000);
    }
}

// The tables follow the settings and the depth: a change of either between two prepares is
// seen, and the first prepare builds them.
TEST_F(HsvCorrectionRows, TablesFollowSettingsAndDepth) {
    set(HsvCorrection::kRed, 50);
    correction.prepare(records, 1);
    const uint8_t in8[4] = {50, 100, 100, 255};
    uint8_t out8[4];
    correction.correctRow8(in8, out8, 1);
    EXPECT_EQ(out8[2], 150);
    correction.prepare(records, 2);
    const uint16_t in16[4] = {6400, 12800, 12800, 32768};
    uint16_t out16[4];
    correction.correctRow16(in16, out16, 1);
    EXPECT_EQ(out16[2], 19200);
    set(HsvCorrection::kRed, -50);
    correction.prepare(records, 2);
    correction.correctRow16(in16, out16, 1);
    EXPECT_EQ(out16[2], 6400);
    EXPECT_EQ(out16[1], 12800);
    // warm/cool alone is a correction of its own, after the tables
    set(HsvCorrection::kRed, 0);
    set(HsvCorrection::kWarmCool, 50);
    EXPECT_TRUE(HsvCorrection::active(records));
    correction.prepare(records, 2);
    correction.correctRow16(in16, out16, 1);
    EXPECT_EQ(out16[2], 6400);
    EXPECT_EQ(out16[0], 9600);
}

}  // namespace
