#pragma once

// 8-bit pictures taken to the 16-bit scale (0..32768) and back, for steps whose truncation a
// later gain would magnify: such a step runs at 16-bit precision for 8-bit pictures too, and
// its result is reduced to 8 bits once, at the end.

#include <cstdint>

#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"

// A new buffer of the 8-bit source's size and channel count at 2 bytes per channel, whose
// samples over rect are the source's on the 16-bit scale, rounded (the rest 0). With `poll`
// the pass asks it between rows and gives null when it answers stop.
fx::PixelBufferPtr widenTo16(const fx::PixelBuffer& source8, const fx::Rect& rect,
                             fx::BlurFilter::Callbacks* poll = nullptr);

// The 16-bit source's samples over rect into the 8-bit destination of the same channel count,
// rounded to the nearest level (beyond full scale counts as full).
void narrowTo8(const fx::PixelBuffer& source16, fx::PixelBuffer& destination8,
               const fx::Rect& rect);

// An 8-bit BGRA picture premultiplied by an 8-bit one-channel mask, on the 16-bit scale and
// rounded (level x mask / 255 keeps its fraction, and the mask becomes the alpha), made row by
// row as a blur's first pass reads them, with no 16-bit copy of the picture. The picture and the
// mask must outlive the blur.
class PremultipliedRows final : public fx::BlurFilter::RowSource {
public:
    PremultipliedRows(const fx::PixelBuffer& picture, const fx::PixelBuffer& mask)
        : picture_(picture), mask_(mask) {}
    void row(int y, int x, int n, uint16_t* out) const override;

private:
    const fx::PixelBuffer& picture_;
    const fx::PixelBuffer& mask_;
};

// Blurs rect of the image in place through the filter; an 8-bit image is blurred on the 16-bit
// scale and rounded to 8 bits once, since every truncating 8-bit pass would leave it darker than
// the same picture at 16 bits. A cancelled blur leaves the image partly blurred, at either depth.
void blurInPlace(fx::BlurFilter& blur, fx::PixelBuffer& image, const fx::Rect& rect);
