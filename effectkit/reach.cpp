/*
 * Accumulates how far an effect reads around a rectangle as two non-negative per-axis counts, each
 * held to 0..Reach::kLimit. Every step funnels into pixels, so every sum is capped the same way.
 * grow widens a rectangle by the counts in 64-bit arithmetic clamped back to int.
 */
#include "effectkit/reach.h"

#include <algorithm>
#include <cstdint>

#include "effectkit/matte.h"
#include "fx/blurFilter.h"

namespace fx {

namespace {

int capped(int64_t v) {
    return int(std::clamp<int64_t>(v, 0, Reach::kLimit));
}

int grown(int64_t edge, int64_t by) {
    return int(std::clamp<int64_t>(edge + by, INT32_MIN, INT32_MAX));
}

}  // namespace

Reach::Reach(int x, int y) : x_(capped(x)), y_(capped(y)) {}

Reach& Reach::pixels(int x, int y) {
    // Negative steps count as 0, so a reach never shrinks: with x_ = 3, pixels(-5, 0) leaves 3.
    x_ = capped(int64_t(x_) + std::max(x, 0));
    y_ = capped(int64_t(y_) + std::max(y, 0));
    return *this;
}

Reach& Reach::blur(float radiusX, float radiusY, bool gaussian, int iterations) {
    return pixels(BlurFilter::margin(radiusX, gaussian, iterations),
                  BlurFilter::margin(radiusY, gaussian, iterations));
}

Reach& Reach::matte(const Matte& m, const Plugin::RenderInfo& request) {
    int x = 0, y = 0;
    m.reach(request, &x, &y);
    return pixels(x, y);
}

Reach& Reach::matte(const ParamRecord* group, int count, const Plugin::RenderInfo& request) {
    int x = 0, y = 0;
    Matte::reach(group, count, request, &x, &y);
    return pixels(x, y);
}

Reach& Reach::edge() {
    return pixels(1, 1);
}

Reach& Reach::then(const Reach& other) {
    return pixels(other.x_, other.y_);
}

Rect Reach::grow(const Rect& rect) const {
    Rect r;
    // Left and top move outward by subtracting the reach; with x_ = 4, left 10 becomes 6 and right
    // 100 becomes 104.
    r.left = grown(rect.left, -int64_t(x_));
    r.top = grown(rect.top, -int64_t(y_));
    r.right = grown(rect.right, x_);
    r.bottom = grown(rect.bottom, y_);
    return r;
}

Point patternOrigin(const Plugin::RenderInfo& request, const Reach& reach) {
    const Rect r = reach.grow(request.regionRect);
    // Only negative coordinates are raised to 0; the origin is not held to the image's size.
    return Point{std::max(r.left, 0), std::max(r.top, 0)};
}

}  // namespace fx
