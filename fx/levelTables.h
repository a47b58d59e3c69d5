#pragma once

// The two conversions between the 8-bit scale (0..255) and the 16-bit scale (0..32768) that
// steps at 16-bit precision for 8-bit pictures use, as tables built once.

#include <algorithm>
#include <cstdint>

namespace fx {

// 256 entries: an 8-bit level on the 16-bit scale, rounded to the nearest.
const uint16_t* widenedLevels();
// 65536 entries: a 16-bit sample's nearest 8-bit level; beyond full scale counts as full.
const uint8_t* nearestLevels();
// nearestLevels()'s entry for the low 16 bits of v, computed: for loops that vectorise where
// the table lookups would not.
inline uint8_t nearestLevel(uint32_t v) {
    return uint8_t((std::min(v & 0xffffu, 32768u) * 255u + 16384u) >> 15);
}

}  // namespace fx
