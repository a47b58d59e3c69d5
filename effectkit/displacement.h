#pragma once

#include <limits>

#include "fx/pixelBuffer.h"
#include "fx/rect.h"

// Resamples a 1-channel source through a displacement map: each output pixel samples the source
// bilinearly at its own place in the frame shifted by the map pixel's luma (black -1, mid-grey 0,
// white about +1, times the amounts in frame pixels), scaled into the source by the region's
// extent over the map's size. Taps outside the source read 0. The destination (1 channel, the
// source's depth) gets rows and columns 0 .. map size - 1; the map is BGRA of the same depth and
// lies at (rect.left, rect.top) in the frame; region is x0, y0, x1, y1 in source pixels. A source
// of another channel count is left alone.
void displaceByLuma(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                    const fx::PixelBuffer& map, const fx::Rect* rect, const float region[4],
                    float amountX, float amountY);
// The same with the scale from frame pixels to source pixels given directly: a caller that
// renders a picture in bands passes one scale for every band, so that the bands line up. Only
// rows [top, bottom) of the map are done, for a caller that spreads them over threads.
void displaceByLuma(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                    const fx::PixelBuffer& map, const fx::Rect& rect, double scaleX, double scaleY,
                    float amountX, float amountY, int top = 0,
                    int bottom = std::numeric_limits<int>::max());
