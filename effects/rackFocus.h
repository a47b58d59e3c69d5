#pragma once

// What Rack Focus shares with the star effects: the size of an aperture image.

#include <cmath>

#include "effectkit/plugin.h"

// The width and height of an aperture image of the given extent (pixels) turned by the angle
// (degrees): an odd square side large enough for the shape rotated by the angle, so that the
// image has a centre pixel. The request's integer 1 (the DVE mode) 0 doubles the width; the
// framework always passes 2. Extents are held to 0 .. 2^24 so that no size overflows.
inline void apertureKernelSize(double extent, double angle, const fx::Plugin::RenderInfo& request,
                               int& width, int& height) {
    if (!(extent > 0)) extent = 0;
    if (extent > double(1 << 24)) extent = double(1 << 24);
    if (!std::isfinite(angle)) angle = 0;
    const float c = float(int(std::ceil(extent)));
    const double a = angle * 3.1415927 / 180.0;
    int w = int(std::fabs(c * std::sin(a)) + std::fabs(c * std::cos(a)));
    int h = w;
    if (request.intParam1 == 0) w *= 2;
    if (w % 2 == 0) ++w;
    if (h % 2 == 0) ++h;
    width = w;
    height = h;
}
