#pragma once

// Stored values are untrusted: presets, recorded parameter text and catalogues can hold any
// number. Every module reads its records through these helpers, so that a wild value acts as a
// documented, harmless one instead of indexing past a table or overflowing a conversion.
//
// - a list index outside its list acts as the first item (0);
// - a row of a fixed table outside the table acts as row 0;
// - a range value is held to the record's minimum and maximum (NaN reads as the default);
// - a colour channel is held to 0..1 (NaN reads as 0);
// - float-to-integer conversions saturate at the int range and take NaN as 0;
// - products of levels and sizes are taken in 64 bits.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "effectkit/plugin.h"
#include "fx/numeric.h"

namespace fx {

// A row of a fixed table: a row outside 0..rows-1 acts as row 0 (rows must be at least 1).
inline int tableRow(int row, int rows) {
    return row >= 0 && row < rows ? row : 0;
}
template <class T, size_t N>
const T& tableEntry(const T (&table)[N], int row) {
    static_assert(N > 0 && N <= size_t(INT32_MAX), "a table has rows");
    return table[tableRow(row, int(N))];
}

// The list record's index; an index outside its list acts as the first item (0).
inline int listIndex(const ParamRecord& r) {
    return tableRow(r.v.list.value, r.v.list.count);
}
inline int listIndex(const Plugin& instance, int record) {
    return listIndex(*instance.param(record));
}

// The range record's value held to its minimum and maximum; NaN reads as the default (itself
// held to the range). Infinities go to the nearer end.
inline double rangeValue(const ParamRecord& record) {
    const ParamRecord::RangeValue& r = record.v.range;
    double v = r.value;
    if (std::isnan(v)) v = r.defaultValue;
    if (std::isnan(v)) v = r.minimum;
    if (v < r.minimum) v = r.minimum;
    if (v > r.maximum) v = r.maximum;
    return v;
}
inline double rangeValue(const Plugin& instance, int record) {
    return rangeValue(*instance.param(record));
}
inline float rangeValueF(const Plugin& instance, int record) {
    return float(rangeValue(instance, record));
}

// A ganged pair of range records from `index` (first value, second value, gang toggle), each
// held to its range: the second is the first one's while the toggle is on.
inline void gangedRange(const Plugin& instance, int index, double* first, double* second) {
    const double x = rangeValue(instance, index);
    if (first) *first = x;
    if (second) *second = instance.boolValue(index + 2) ? x : rangeValue(instance, index + 1);
}

// The colour record's red, green and blue, each held to 0..1 (NaN reads as 0).
inline void unitColor(const Plugin& instance, int record, double rgb[3]) {
    const ParamRecord::ColorValue& c = instance.param(record)->v.color;
    for (int i = 0; i < 3; ++i) rgb[i] = clampUnit(c.value[i]);
}

// Float-to-integer conversions that saturate at the int range and take NaN as 0.
inline int32_t saturateInt(double v) {
    return truncToInt(v);
}
// To the nearest integer, halves away from zero.
inline int32_t roundInt(double v) {
    return std::isnan(v) ? 0 : truncToInt(v < 0 ? v - 0.5 : v + 0.5);
}
// A value held to lo..hi (lo <= hi) and truncated; NaN gives lo.
inline int32_t clampInt(double v, int32_t lo, int32_t hi) {
    if (!(v >= double(lo))) return lo;
    if (v >= double(hi)) return hi;
    return int32_t(v);
}

// Products of levels and sizes are taken in 64 bits: a level times a level times a weight, or a
// width times a height times bytes per pixel, never overflows an int on the way.
inline int64_t wideProduct(int64_t a, int64_t b) {
    return a * b;
}
inline int64_t wideProduct(int64_t a, int64_t b, int64_t c) {
    return a * b * c;
}

}  // namespace fx
