#pragma once

// The picture's own half-size grid, windowed to a buffer: a band of the picture reduced to half
// size and enlarged again gives the same pixels as the whole picture reduced and enlarged, for
// any band start and size, because half-size pixel (X, Y) always covers the picture's pixels
// 2X, 2X + 1 and 2Y, 2Y + 1, wherever the buffer begins. Reduction filters with the triangle,
// enlargement with the cubic B-spline of the resampling kernels (what the image scaler's
// quality 5 uses); beyond the buffer's rectangle the edge pixels repeat.

#include <vector>

#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"

namespace fx {

// The half-size pixels (in half-size picture coordinates) that cover rect of a buffer whose
// pixel (0, 0) is the picture's pixel `origin`: at least one pixel for a rectangle that is not
// empty.
Rect halfWindow(const Rect& rect, const Point& origin);

// A new buffer of the window's size and the source's format (1 or 4 channels of 1 or 2 bytes)
// holding rect of the source reduced to half size; only rect is read. Null for other formats or
// an empty rectangle, and when `callbacks` (polled on the calling thread as the rows are done)
// asked to stop.
PixelBufferPtr reduceToHalf(const PixelBuffer& source, const Rect& rect, const Point& origin,
                            const Rect& window, BlurFilter::Callbacks* callbacks = nullptr);

// Enlarges a half-size window image back to full size, row by row.
class HalfEnlarger {
public:
    // half: the window's image (from reduceToHalf, or built on its grid); origin: the picture
    // position of pixel (0, 0) of the buffers the rows are asked for.
    HalfEnlarger(const PixelBuffer& half, const Rect& window, const Point& origin);

    // The enlarged samples of buffer row y, columns left .. right - 1, channel by channel into
    // out ((right - left) x channels values, not rounded). scratch is the caller's, one per
    // thread.
    void row(int y, int left, int right, std::vector<float>& scratch, float* out) const;

private:
    const PixelBuffer& half_;
    Rect window_;
    Point origin_;
};

}  // namespace fx
