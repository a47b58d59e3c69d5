#pragma once

// Integer luma of a BGRA pixel, the weights every effect uses: (76 R + 150 G + 29 B) / 255 at
// 8 bits, (9798 R + 19235 G + 3735 B) >> 15 at 16 bits (0..32768).

#include <cstdint>

inline int lumaBgra8(const uint8_t* p) {
    return (p[2] * 76 + p[1] * 150 + p[0] * 29) / 255;
}

inline int lumaBgra16(const uint16_t* p) {
    return int((uint32_t(p[2]) * 9798u + uint32_t(p[1]) * 19235u + uint32_t(p[0]) * 3735u) >> 15);
}
