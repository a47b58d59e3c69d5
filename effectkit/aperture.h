#pragma once

// The lens aperture of out-of-focus highlights: a polygon of 3 to 15 facets whose corners can be
// rounded off towards a circle, rotated, as a one-channel mask image with a centre pixel. The
// sizing rule is shared by every effect that stamps apertures.

#include "effectkit/plugin.h"
#include "fx/pixelBuffer.h"

namespace fx {

// Width and height of an aperture image for an extent (pixels) and an angle (degrees): the
// extent rounded up, turned by the angle (|c sin a| + |c cos a|), doubled in width when the
// request's DVE-mode integer (intParam1) is 0, and made odd so that the image has a centre pixel.
// A negative or NaN extent counts as 0; a huge one is held to kMaxApertureExtent.
constexpr float kMaxApertureExtent = 32768.0f;
void apertureKernelSize(float extent, float angle, const Plugin::RenderInfo& request, int* width,
                        int* height);

// The aperture's shape: facets, curvature 0..1 (0 a sharp polygon, 1 every corner a curve from
// one edge midpoint to the next), angle in degrees and extent (the polygon's circumscribed
// diameter) in pixels; the x and y scales stretch it (2 horizontally for a DVE-mode 0 request).
struct ApertureShape {
    int facets = 0;
    float curvature = 0.0f;
    float angle = 0.0f;
    float extent = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

// Draws the aperture, centred, into a cleared one-channel mask of 1 or 2 bytes per channel: its
// pixels are not 0 where the aperture covers them (white, 255 or 0x8000, inside).
void drawAperture(PixelBuffer& mask, const ApertureShape& shape);

}  // namespace fx
