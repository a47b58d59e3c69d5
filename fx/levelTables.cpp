/*
 * Builds both level-conversion tables lazily in function statics, each filled on its first call
 * and kept for the program's life.
 */
#include "fx/levelTables.h"

#include <algorithm>
#include <array>
#include <memory>

namespace fx {

const uint16_t* widenedLevels() {
    static const auto table = [] {
        std::array<uint16_t, 256> t{};
        for (uint32_t v = 0; v < 256; ++v) t[v] = uint16_t((v * 32768u + 127u) / 255u);
        return t;
    }();
    return table.data();
}

const uint8_t* nearestLevels() {
    static const auto table = [] {
        auto t = std::make_unique<std::array<uint8_t, 65536>>();
        for (uint32_t v = 0; v < 65536; ++v)
            (*t)[v] = uint8_t((std::min(v, 32768u) * 255u + 16384u) >> 15);
        return t;
    }();
    return table->data();
}

}  // namespace fx
