#pragma once

#include <cstdint>

#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"

// Edge strength of a BGRA picture's luma with the 3 x 3 Sobel operator.
class SobelFilter {
public:
    // A new 1-channel image of the source's size and depth (1 or 2 bytes) whose pixels of rect
    // hold |gradient| / 5.66, which stays within the sample range; the others are 0. Rows and
    // columns beyond the picture repeat its edge, so the picture's border is no edge. Null for a
    // source that is not BGRA at 1 or 2 bytes per channel. The callbacks, when given, are polled
    // on the calling thread as the rows are done; null when they stopped the map.
    fx::PixelBufferPtr edgeMap(const fx::PixelBuffer& source, const fx::Rect& rect,
                               fx::BlurFilter::Callbacks* callbacks = nullptr) const;
    // The 16-bit map of an 8-bit BGRA source taken to the 16-bit scale (rounded), as edgeMap
    // makes it of the widened picture, without widening a copy. Null for other sources.
    fx::PixelBufferPtr edgeMapWide(const fx::PixelBuffer& source, const fx::Rect& rect,
                                   fx::BlurFilter::Callbacks* callbacks = nullptr) const;
};

// The map edgeMapWide makes of an 8-bit BGRA picture, a row at a time as the first pass of
// fx::BlurFilter::blurWide reads it, so that the blur of the map needs no map of the whole
// picture. Each thread keeps the luma of the last rows it read: rows asked for in order cost one
// row of luma each.
class SobelRowsWide final : public fx::BlurFilter::RowSource {
public:
    explicit SobelRowsWide(const fx::PixelBuffer& source);
    void row(int y, int x, int n, uint16_t* out) const override;

private:
    const fx::PixelBuffer& source_;
    uint64_t id_;
};
