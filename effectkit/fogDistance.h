#pragma once

// Distances from a point of the whole picture (a vanishing point, a fog centre), as the fog
// effects measure depth. Differences and squares are taken in 64 bits: a point far outside a
// huge picture must not overflow.

#include <cmath>
#include <cstdint>

#include "fx/rect.h"

namespace fx {

// The distance between the point and the pixel (x, y).
inline double fogDistance(const Point& p, int64_t x, int64_t y) {
    const double dx = double(int64_t(p.x) - x), dy = double(int64_t(p.y) - y);
    return std::sqrt(dx * dx + dy * dy);
}

// The distance from the point to the corner of a width x height picture farthest from it: the
// column width - 1 when the point lies left of the middle, else 0; the same for rows.
inline double farthestCornerDistance(const Point& p, int width, int height) {
    const int64_t cx = p.x < width / 2 ? int64_t(width) - 1 : 0;
    const int64_t cy = p.y < height / 2 ? int64_t(height) - 1 : 0;
    return fogDistance(p, cx, cy);
}

// distance / scale, or 0 when the scale is 0 (a one-pixel picture with the point on it).
inline double fogRatio(double distance, double scale) {
    return scale > 0.0 ? distance / scale : 0.0;
}

}  // namespace fx
