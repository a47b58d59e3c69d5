#pragma once

#include <cstdint>
#include <limits>

namespace fx {

// Truncates toward zero like a C cast, but saturates at the int range and maps NaN to 0, so that
// wild values from stored settings never reach an undefined float-to-int conversion.
inline int32_t truncToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

inline double clampUnit(double v) {
    return v > 1.0 ? 1.0 : (v > 0.0 ? v : 0.0);
}

}  // namespace fx
