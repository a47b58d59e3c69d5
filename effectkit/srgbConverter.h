#pragma once

// Conversion between sRGB-encoded pictures and 16-bit linear light (0..32768), so that effects
// can add and scale light as light. Four shared tables, built once for the process, do the work.
// The conversions poll the callbacks they are given (may be null) on the calling thread as the
// rows go.

#include <cstdint>

#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"

class SrgbConverter {
public:
    // Makes sure the shared tables exist.
    SrgbConverter();

    // BGRA 8- or 16-bit sRGB to BGRA 16-bit linear over rect. The destination may be the source
    // itself when that is 16-bit. Alpha is carried over on an exact scale, not through the curve.
    void toLinear(const fx::PixelBuffer& source, fx::PixelBuffer& destination, const fx::Rect& rect,
                  fx::BlurFilter::Callbacks* callbacks = nullptr) const;
    // BGRA 16-bit linear to sRGB at the destination's depth over rect; alpha as in toLinear.
    void fromLinear(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                    const fx::Rect& rect, fx::BlurFilter::Callbacks* callbacks = nullptr) const;

    // As above, for a picture decoded from `original` (the destination's depth, a buffer of its
    // own): a channel whose linear value is still what the original's level decodes to comes
    // back as that level, so that what a step left alone stays exactly as it was, also where
    // several 16-bit levels decode to one linear value.
    void fromLinear(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                    const fx::Rect& rect, const fx::PixelBuffer& original,
                    fx::BlurFilter::Callbacks* callbacks = nullptr) const;

    // The shared tables themselves, for a pass that decodes, works on and encodes each pixel in
    // one go instead of converting whole buffers: 8-bit levels (256 entries) and 16-bit levels
    // (0..32768) to linear light, linear light (0..32768) to 8-bit and 16-bit levels. Callers
    // hold indices to the tables' ranges.
    struct Tables {
        const uint16_t* decode8;
        const uint16_t* decode16;
        const uint8_t* encode8;
        const uint16_t* encode16;
    };
    Tables tables() const;
};
