#pragma once

// Graduated masks and ramps: a tiny one-dimensional source stretched by the corner-pin warp into
// the quadrilateral that the user places, so that the fade runs from the start edge of the quad
// to the opposite edge.

#include <cstdint>

#include "fx/pixelBuffer.h"
#include "fx/rect.h"

// The edge of the quadrilateral where a grad starts (the effects' "dir" list).
enum GradDirection : int {
    GradTopToBottom = 0,
    GradBottomToTop = 1,
    GradLeftToRight = 2,
    GradRightToLeft = 3,
};

// Writes the linear fade into every pixel of rect of a 1-channel 8- or 16-bit destination: full
// scale at the start edge, 0 at the opposite one. corners: upper-left, upper-right, lower-right,
// lower-left in whole-picture pixels; offset: where the destination's pixel (0, 0) lies in the
// picture; size: the warp's zoom (1 spans the quad exactly).
void renderGradMask(fx::PixelBuffer& destination, const double corners[8], double size,
                    const int32_t offset[2], const int32_t fullSize[2], const fx::Rect& rect,
                    int direction);
// The same with n samples from the start edge: one double 0..1 each for a 1-channel destination,
// four (red, green, blue, alpha) for a 4-channel one.
void renderGradRamp(const double* samples, int n, fx::PixelBuffer& destination,
                    const double corners[8], double size, const int32_t offset[2],
                    const int32_t fullSize[2], const fx::Rect& rect, int direction);

// One ramp sample per pixel, in reverse order when asked; values are clamped to 0..1.
void rampToGrey8(const double* samples, int n, uint8_t* out, bool reverse);
void rampToGrey16(const double* samples, int n, uint16_t* out, bool reverse);
// Samples of (red, green, blue, alpha) to pixels in memory order blue, green, red, alpha.
void rampToBgra8(const double* samples, int n, uint8_t* out, bool reverse);
void rampToBgra16(const double* samples, int n, uint16_t* out, bool reverse);
