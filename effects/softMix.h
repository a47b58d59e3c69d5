#pragma once

// The soft-focus step that Halo, Soft Effects and Warm Soft Effects share: the destination is
// blurred over the rectangle and the unblurred source is mixed back, so that the result is
// blurred x opacity + source x (1 - opacity).

#include "effectkit/blurFilter.h"

// Nothing happens when both radii (pixels of the request's buffer) are 0 or the opacity (0..1)
// is not above 0. False when the render was stopped: during the blur, the destination then
// holds the blurred, unmixed picture; during the mix, which polls too, a partly mixed one.
bool softMix(BlurFilter& blur, fx::Plugin::RenderInfo& request, fx::PixelBuffer& destination,
             const fx::PixelBuffer& source, const fx::Rect& rect, float radiusX, float radiusY,
             float opacity);
