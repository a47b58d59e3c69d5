#pragma once

// The small colour correction that several effects end with: a hue rotation and saturation
// change, then brightness, contrast and gamma with red, green and blue terms, over a region of
// a 4-channel 8- or 16-bit image in place.

#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"

// hue in degrees; saturation a relative change ((1 + saturation) x old); the rest -1..1.
// mode false makes the red, green and blue terms offsets (every caller passes false). The
// callbacks (may be null) are polled on the calling thread as the rows go.
void adjustColor(fx::PixelBuffer* image, const fx::Rect* rect, double hue, double saturation,
                 double brightness, double contrast, double gamma, double red, double green,
                 double blue, bool mode = false, fx::BlurFilter::Callbacks* callbacks = nullptr);
