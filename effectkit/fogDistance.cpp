#include "effectkit/fogDistance.h"

#include <algorithm>
#include <cmath>

namespace {

// A vanishing point a few hundred million pixels off the picture acts as one further away does;
// holding it there keeps every square of a difference below 2^63.
constexpr int64_t kFarthestPoint = int64_t(1) << 29;

int64_t held(int32_t v) {
    return std::clamp<int64_t>(v, -kFarthestPoint, kFarthestPoint);
}

double length(int64_t dx, int64_t dy) {
    const uint64_t sum = uint64_t(dx * dx) + uint64_t(dy * dy);
    return std::sqrt(double(sum));
}

}  // namespace

FogDistance::FogDistance(fx::Point vanish, int width, int height)
    : x_(held(vanish.x)), y_(held(vanish.y)) {
    const int64_t cx = x_ < width / 2 ? int64_t(width) - 1 : 0;
    const int64_t cy = y_ < height / 2 ? int64_t(height) - 1 : 0;
    farthest_ = length(x_ - cx, y_ - cy);
}

double FogDistance::distance(int x, int y) const {
    return length(x_ - x, y_ - y);
}
