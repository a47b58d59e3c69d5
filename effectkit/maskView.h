#pragma once

// Views of intermediate masks ("Selection", "Grad", a zone...). The fourth channel is the
// host's layer mask: a view shows its grey in the colour channels only and keeps the mask, and
// writes nothing outside the rectangle.

#include "fx/pixelBuffer.h"
#include "fx/rect.h"

namespace fx {

// Writes the one-channel grey (same depth as target, addressed with target's row and column
// numbers) into blue, green and red of the 4-channel target inside rect; alpha is kept, so a
// target that does not hold the picture yet gets it (or its alpha) first. Rect is clipped to
// both buffers; 16-bit grey above 32768 shows as 32768. Buffers of other shapes or depths are
// left alone.
void showGreyView(const PixelBuffer& grey, PixelBuffer& target, const Rect& rect);

}  // namespace fx

namespace fx {

// Puts the source's fourth channel (the host's layer mask) back into the 4-channel target inside
// rect, after a step that worked on all four (a blur of the picture that is a look, not a move).
// Buffers of other shapes, or of depths that differ, are left alone.
void keepLayerMask(const PixelBuffer& source, PixelBuffer& target, const Rect& rect);

}  // namespace fx
