#pragma once

#include <algorithm>
#include <cstdint>

namespace fx {

// A pixel position: column x, row y.
struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

// Integer rectangle of pixels; bottom and right are exclusive.
struct Rect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }

    bool operator==(const Rect& o) const = default;

    bool contains(const Point& p) const {
        return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
    }

    // Clips this rectangle to `other` in place. The first two tests are strict on purpose: a
    // rectangle that only touches `other` at its right or bottom edge clips to an empty one and
    // still reports true.
    bool intersect(const Rect& other) {
        if (right < other.left || bottom < other.top || left >= other.right || top >= other.bottom)
            return false;
        left = std::max(left, other.left);
        top = std::max(top, other.top);
        right = std::min(right, other.right);
        bottom = std::min(bottom, other.bottom);
        return true;
    }
};

}  // namespace fx
