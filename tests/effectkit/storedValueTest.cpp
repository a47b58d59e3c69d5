// Stored values are untrusted: the readers turn whatever a preset, recorded text or catalogue
// holds into a value the module can use without indexing past a table or overflowing.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "effectkit/storedValue.h"

namespace {

// Non-finite inputs that probe each reader's clamping.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* const kItems[] = {"First", "Second", "Third"};

// A module with one record of each kind that is read through the helpers.
struct Records : fx::Plugin {
    // Record indexes; kCount sizes the array and is the count given to setParams.
    enum { kList, kRange, kFirst, kSecond, kGang, kColor, kEmptyList, kCount };
    fx::ParamRecord records[kCount];
    Records() {
        records[kList].initList("list", "List", kItems, 3, 1);
        // Range -100 to 100 with default 20, which is what a NaN value reads as.
        records[kRange].initRange("range", "Range", -100, 100, 20, 1);
        // kFirst and kSecond form a ganged pair (0 to 300, default 10), with the kGang toggle on
        // by default.
        records[kFirst].initRange("first", "First", 0, 300, 10, 1);
        records[kSecond].initRange("second", "Second", 0, 300, 10, 1);
        records[kGang].initToggle("gang", "Gang", true);
        records[kColor].initColor("color", "Color", 1, 0.5, 0.25);
        // A list of zero items, so every stored index falls outside it.
        records[kEmptyList].initList("empty", "Empty", kItems, 0, 0);
        setParams(records, kCount);
    }
};

TEST(StoredValue, ListIndexOutsideItsListIsTheFirstItem) {
    Records m;
    const struct {
        int stored, read;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {INT_MIN, 0}, {INT_MAX, 0}};
    for (const auto& c : cases) {
        m.records[Records::kList].v.list.value = c.stored;
        EXPECT_EQ(fx::listIndex(m, Records::kList), c.read) << c.stored;
        EXPECT_EQ(fx::listIndex(m.records[Records::kList]), c.read) << c.stored;
    }
    m.records[Records::kEmptyList].v.list.value = 5;
    // With zero items there is no valid index, and the reader still answers 0.
    EXPECT_EQ(fx::listIndex(m, Records::kEmptyList), 0);
}

TEST(StoredValue, TableRowsAreRangeChecked) {
    static const int table[] = {10, 11, 12, 13};
    const struct {
        int row, entry;
    } cases[] = {{0, 10}, {3, 13}, {4, 10}, {-1, 10}, {INT_MIN, 10}, {INT_MAX, 10}};
    // tableEntry takes the array's size from its type: rows 0..3 read through, and any other row
    // reads row 0.
    for (const auto& c : cases) EXPECT_EQ(fx::tableEntry(table, c.row), c.entry) << c.row;
    // tableRow(row, count) keeps row in 0..count-1 and otherwise gives 0, including when count is
    // 0.
    EXPECT_EQ(fx::tableRow(7, 8), 7);
    EXPECT_EQ(fx::tableRow(8, 8), 0);
    EXPECT_EQ(fx::tableRow(0, 0), 0);
}

TEST(StoredValue, RangeValuesAreHeldToTheirRange) {
    Records m;
    fx::ParamRecord& r = m.records[Records::kRange];
    const struct {
        double stored, read;
    } cases[] = {{55.5, 55.5},           {-100, -100},   {100, 100},  {100.0001, 100}, {-250, -100},
                 {1e300, 100},           {-1e300, -100}, {kInf, 100}, {-kInf, -100},   {kNaN, 20},
                 {double(INT_MIN), -100}};
    // Finite values clamp to -100..100, infinities to the matching end, and NaN gives the default
    // 20; the float reader matches.
    for (const auto& c : cases) {
        r.v.range.value = c.stored;
        EXPECT_EQ(fx::rangeValue(m, Records::kRange), c.read) << c.stored;
        EXPECT_EQ(fx::rangeValue(r), c.read) << c.stored;
        EXPECT_EQ(fx::rangeValueF(m, Records::kRange), float(c.read)) << c.stored;
    }
    // A default that is itself wild (a record built from stored text) gives way to the range.
    r.v.range.value = kNaN;
    r.v.range.defaultValue = kNaN;
    // With a NaN default as well, the reader falls to the minimum -100; a huge default clamps to
    // 100.
    EXPECT_EQ(fx::rangeValue(r), -100);
    r.v.range.defaultValue = 1e300;
    EXPECT_EQ(fx::rangeValue(r), 100);
}

TEST(StoredValue, GangedRangesFollowTheToggleAndTheRange) {
    Records m;
    m.records[Records::kFirst].v.range.value = 1e300;
    m.records[Records::kSecond].v.range.value = -4;
    double x = 0, y = 0;
    // Ganged: the second output copies the first, both clamped from 1e300 to 300.
    fx::gangedRange(m, Records::kFirst, &x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 300);
    m.records[Records::kGang].v.toggle.value = 0;
    // Gang off: the second output reads kSecond's own value, -4 clamped to 0.
    fx::gangedRange(m, Records::kFirst, &x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 0);
    m.records[Records::kFirst].v.range.value = kNaN;
    // NaN falls back to the first record's default 10, and a null second pointer is accepted.
    fx::gangedRange(m, Records::kFirst, &x, nullptr);
    EXPECT_EQ(x, 10);
}

TEST(StoredValue, ColourChannelsAreHeldToUnit) {
    Records m;
    double* stored = m.records[Records::kColor].v.color.value;
    const double in[3] = {kNaN, 1e300, -kInf};
    std::copy(in, in + 3, stored);
    double rgb[3];
    // Each channel clamps to 0..1, and NaN reads as 0.
    fx::unitColor(m, Records::kColor, rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 1);
    EXPECT_EQ(rgb[2], 0);
    stored[0] = 0.25, stored[1] = -1e300, stored[2] = 2;
    fx::unitColor(m, Records::kColor, rgb);
    EXPECT_EQ(rgb[0], 0.25);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 1);
}

TEST(StoredValue, FloatToIntegerConversionsSaturate) {
    const struct {
        double v;
        int32_t truncated, rounded, byte;  // saturateInt, roundInt, clampInt(v, 0, 255)
    } cases[] = {
        {0, 0, 0, 0},
        {2.5, 2, 3, 2},
        {-2.5, -2, -3, 0},
        {2.4999, 2, 2, 2},
        {254.9, 254, 255, 254},
        {255.5, 255, 256, 255},
        {kNaN, 0, 0, 0},
        {kInf, INT_MAX, INT_MAX, 255},
        {-kInf, INT_MIN, INT_MIN, 0},
        {1e300, INT_MAX, INT_MAX, 255},
        {-1e300, INT_MIN, INT_MIN, 0},
        {double(INT_MIN), INT_MIN, INT_MIN, 0},
        {double(INT_MIN) - 0.4, INT_MIN, INT_MIN, 0},
        {double(INT_MAX), INT_MAX, INT_MAX, 255},
        {double(INT_MAX) + 0.6, INT_MAX, INT_MAX, 255},
        {2147483646.5, 2147483646, INT_MAX, 255},
    };
    // saturateInt truncates toward zero, roundInt rounds halves away from zero, and clampInt
    // truncates before clamping (254.9 gives 254); NaN is 0 for all three, and values beyond int
    // saturate.
    for (const auto& c : cases) {
        EXPECT_EQ(fx::saturateInt(c.v), c.truncated) << c.v;
        EXPECT_EQ(fx::roundInt(c.v), c.rounded) << c.v;
        EXPECT_EQ(fx::clampInt(c.v, 0, 255), c.byte) << c.v;
    }
    EXPECT_EQ(fx::clampInt(1e300, INT_MIN, INT_MAX), INT_MAX);
    EXPECT_EQ(fx::clampInt(-1e300, INT_MIN, INT_MAX), INT_MIN);
    // For clampInt a NaN gives the lower bound, -7 here.
    EXPECT_EQ(fx::clampInt(kNaN, -7, 7), -7);
    EXPECT_EQ(fx::clampInt(-3.9, -7, 7), -3);
}

TEST(StoredValue, ProductsOfLevelsAndSizesAreWide) {
    // Results are 64-bit: 30000 x 30000 x 8 is 7,200,000,000, past INT_MAX, and INT_MIN x 2 is
    // -2^32.
    EXPECT_EQ(fx::wideProduct(32768, 32768), int64_t(1) << 30);
    EXPECT_EQ(fx::wideProduct(INT_MAX, INT_MAX), int64_t(INT_MAX) * INT_MAX);
    EXPECT_EQ(fx::wideProduct(30000, 30000, 8), int64_t(7200000000));
    EXPECT_EQ(fx::wideProduct(32768, 32768, 32768), int64_t(1) << 45);
    EXPECT_EQ(fx::wideProduct(INT_MIN, 2), -(int64_t(1) << 32));
}

}  // namespace
