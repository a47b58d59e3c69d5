#pragma once

// The raster work that every mask shares: inverting coverage, scaling it by an opacity,
// feathering it, and merging masks. Coverage buffers have one channel; full coverage is 255,
// 0x8000 (16-bit) or 1.0 (float).

#include <cstdint>
#include <vector>

#include "fx/pixelBuffer.h"
#include "fx/rect.h"

namespace fx {

enum FeatherType : int32_t { FeatherContract = 0, FeatherSoft = 1, FeatherExpand = 2 };
enum CombineMode : int32_t { CombineAdd = 0, CombineSubtract = 1, CombineMultiply = 2 };

struct MaskRaster {
    // v becomes full - v over the rectangle.
    static void invertPixels(PixelBuffer& buffer, const Rect& rect);
    // Every non-zero value becomes v * opacity, truncated for integer samples.
    static void scaleByOpacity(PixelBuffer& buffer, const Rect& rect, float opacity);
    // Two box passes per line (a local filter), then the feather type's table.
    static void feather(PixelBuffer& buffer, const Rect& rect, float rx, float ry, int featherType);

    // The tables applied after the feather blur: contract pulls the edge in, expand pushes it
    // out. Built once, on first use.
    static const std::vector<uint8_t>& contractTable8();
    static const std::vector<uint8_t>& expandTable8();
    static const std::vector<uint16_t>& contractTable16();
    static const std::vector<uint16_t>& expandTable16();
};

// Merges the source coverage into the destination over the rectangle: 0 add, 1 subtract,
// 2 multiply. Buffers of different formats, other modes and other depths are left alone.
void combineMasks(PixelBuffer& dst, const PixelBuffer& src, const Rect& rect, int mode);

}  // namespace fx
