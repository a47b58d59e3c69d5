#pragma once

// Integer luma of one pixel in memory order blue, green, red, alpha. The weights sum to full
// scale, so white stays white: 255 in 8 bits, 32768 in 16 bits.

#include <cstdint>

inline int lumaOf8(int red, int green, int blue) {
    return (76 * red + 150 * green + 29 * blue) / 255;
}
inline int lumaOf16(int red, int green, int blue) {
    return (9798 * red + 19235 * green + 3735 * blue) >> 15;
}
inline int luma8(const uint8_t* bgra) {
    return lumaOf8(bgra[2], bgra[1], bgra[0]);
}
inline int luma16(const uint16_t* bgra) {
    return lumaOf16(bgra[2], bgra[1], bgra[0]);
}
