#pragma once

// The depth ramp of the fog effects: the distance of a pixel from a vanishing point, measured
// against the distance of the picture corner farthest from that point (0 at the point, 1 at
// that corner). Squares are taken in 64 bits, so that pictures of any size (100000 x 10000,
// say) and vanishing points far off the picture cannot overflow them.

#include <cstdint>

#include "fx/rect.h"

class FogDistance {
public:
    // The vanishing point and the picture's size, in whole-picture pixels. The farthest corner
    // is the right column when the point lies left of the middle (integer halves), else the left
    // one; the bottom row when it lies above the middle, else the top one.
    FogDistance(fx::Point vanish, int width, int height);

    // The distance of the whole-picture pixel (x, y) over the farthest corner's; 0 when the
    // farthest corner is the point itself (a 1 x 1 picture).
    double at(int x, int y) const {
        return farthest_ > 0.0 ? distance(x, y) / farthest_ : 0.0;
    }
    double distance(int x, int y) const;
    double farthest() const { return farthest_; }

private:
    int64_t x_;
    int64_t y_;
    double farthest_;
};
