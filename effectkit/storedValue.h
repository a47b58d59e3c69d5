#pragma once

// Stored values are untrusted: presets, recorded parameter text and catalogues can hold any
// number. Every module reads its records through these helpers, so that a wild value acts as a
// documented, harmless one instead of indexing past a table or overflowing a conversion.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "effectkit/plugin.h"
#include "fx/numeric.h"

namespace fx {

// The list record's index; an index outside its list acts as the first item (0).
inline int listIndex(const Plugin& instance, int record) {
    const ParamRecord& r = *instance.param(record);
    const int i = r.v.list.value;
    return i >= 0 && i < r.v.list.count ? i : 0;
}

// A row of a fixed table: a row outside 0..rows-1 acts as row 0.
inline int tableRow(int row, int rows) {
    return row >= 0 && row < rows ? row : 0;
}
template <class T, size_t N>
const T& tableEntry(const T (&table)[N], int row) {
    return table[tableRow(row, int(N))];
}

// The range record's value held to its minimum and maximum; NaN reads as the default (itself
// held to the range).
inline double rangeValue(const Plugin& instance, int record) {
    const ParamRecord::RangeValue& r = instance.param(record)->v.range;
    double v = r.value;
    if (std::isnan(v)) v = r.defaultValue;
    if (std::isnan(v)) v = r.minimum;
    if (v < r.minimum) v = r.minimum;
    if (v > r.maximum) v = r.maximum;
    return v;
}
inline float rangeValueF(const Plugin& instance, int record) {
    return float(rangeValue(instance, record));
}

// Float-to-integer conversions that saturate at the int range and take NaN as 0.
inline int32_t saturateInt(double v) {
    return truncToInt(v);
}
inline int32_t roundInt(double v) {
    return std::isnan(v) ? 0 : truncToInt(v < 0 ? v - 0.5 : v + 0.5);
}
// A value held to lo..hi and converted; NaN gives lo.
inline int32_t clampInt(double v, int32_t lo, int32_t hi) {
    if (!(v >= double(lo))) return lo;
    if (v >= double(hi)) return hi;
    return int32_t(v);
}

// Products of levels and sizes are taken in 64 bits.
inline int64_t wideProduct(int64_t a, int64_t b) {
    return a * b;
}

}  // namespace fx
