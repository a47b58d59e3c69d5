#pragma once

// The blurs written the plain way, line by line as they are described, on one thread: the
// reference that the banded, vectorised filter must match bit for bit.

#include "fx/pixelBuffer.h"
#include "fx/rect.h"

namespace vref {

struct BlurSettings {
    bool gaussian = false;
    float radiusX = 0.0f;  // as the filter stores them (tripled in Gaussian mode)
    float radiusY = 0.0f;
    int iterations = 0;
};

// Blurs as the filter does with `threads` pool threads. The caller's band stops after the
// `stopAfter`-th progress call (-1: never); the worker bands always finish. Returns whether
// the caller's band was stopped.
bool blur(fx::PixelBuffer& buffer, const fx::Rect& rect, const BlurSettings& s, int threads,
          int stopAfter = -1);
bool depthBlur(fx::PixelBuffer& buffer, const fx::Rect& rect, const fx::PixelBuffer& depth,
               float radiusX, float radiusY, int threads, int stopAfter = -1);

}  // namespace vref
