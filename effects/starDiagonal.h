#pragma once

// Star's diagonal rays: the matte blurred along one diagonal of the picture.

#include "effectkit/blurFilter.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"

// The one-channel matte m blurred over rect along one diagonal, down-right (rising = false) or
// up-right, as far as a straight ray of `straight` pixels reaches, and weighed to be as bright as
// a straight ray at the same distance. The diagonal through a pixel is blurred as a line of its
// own, with the box of `blur` (its iteration count) by straight / sqrt 2 steps; samples beyond
// rect count as 0. The result has m's size and is 0 outside rect. Null when the blur's
// callbacks, polled through every step, asked to stop. Memory and time grow with the area of rect.
fx::PixelBufferPtr starDiagonalBlur(const fx::PixelBuffer& m, const fx::Rect& rect, bool rising,
                                    float straight, BlurFilter& blur);
