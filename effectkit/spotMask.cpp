#include "effectkit/spotMask.h"

#include <algorithm>
#include <cmath>

#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "fx/numeric.h"

namespace {

// The horizontal scale the caller asks for; every caller gives 1. A value that could not scale
// a distance counts as 1.
double columnScale(const fx::Plugin::RenderInfo& request) {
    double k = request.floatParam2;
    if (request.intParam1 == 0 && request.proxyScaleX > 0.0f && request.proxyScaleY > 0.0f)
        k /= double(request.proxyScaleX) / double(request.proxyScaleY);
    return std::isfinite(k) && k > 0.0 ? k : 1.0;
}

// Draws the mask in row bands, asking the request as it goes; false when it was stopped.
template <class T, int Full>
bool buildRows(fx::PixelBuffer& mask, const SpotShape& s, fx::Point origin, double half,
               double scale, fx::Plugin::RenderInfo& request) {
    const double rowUnit = half;
    const double columnUnit = half * s.aspect / scale;
    const double span = s.outer - s.radius;
    return renderRows(request, mask.bounds, [&](int top, int bottom) {
        for (int i = top; i < bottom; ++i) {
            T* m = reinterpret_cast<T*>(mask.scanLine(i));
            const double dy = (double(s.centre.y) - origin.y - i) / rowUnit;
            for (int j = 0; j < mask.width; ++j) {
                const double dx = (double(s.centre.x) - origin.x - j) / columnUnit;
                const double d = std::sqrt(dx * dx + dy * dy);
                int v;
                if (d < s.radius)
                    v = 0;
                else if (!(d < s.outer))
                    v = Full;
                else
                    v = std::min(
                        fx::truncToInt(spotFalloff((d - s.radius) / span, s.falloff) * Full), Full);
                m[j] = T(v < 0 ? 0 : v);
            }
        }
    });
}

}  // namespace

SpotShape spotShape(const fx::Plugin& instance, int position, int aspect, int radius,
                    int falloffRadius, int falloff, const fx::Plugin::RenderInfo& request) {
    SpotShape s;
    double px, py;
    instance.pointValue(position, px, py);
    // A stored position far outside the picture is held a thousand pictures away.
    auto held = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -1000.0, 1000.0); };
    s.centre.x = fx::truncToInt((held(px) + 0.5) * request.fullWidth);
    s.centre.y = fx::truncToInt((held(py) + 0.5) * request.fullHeight);
    s.radius = fx::rangeValue(instance, radius) / 100.0;
    s.outer = s.radius + fx::rangeValue(instance, falloffRadius) / 100.0;
    s.falloff = fx::rangeValue(instance, falloff) / 100.0;
    // The aspect divides a distance: below its range it would reach 0.
    s.aspect = std::max(fx::rangeValue(instance, aspect), 1.0) / 100.0;
    return s;
}

double spotFalloff(double t, double falloff) {
    const double F = fx::clampUnit(falloff);
    return 3.0 * F * t - 3.0 * F * t * t + t * t * t;
}

bool SpotMask::Key::operator==(const Key& o) const {
    return shape.centre.x == o.shape.centre.x && shape.centre.y == o.shape.centre.y &&
           shape.radius == o.shape.radius && shape.outer == o.shape.outer &&
           shape.falloff == o.shape.falloff && shape.aspect == o.shape.aspect &&
           origin.x == o.origin.x && origin.y == o.origin.y && fullWidth == o.fullWidth &&
           fullHeight == o.fullHeight && scale == o.scale;
}

const fx::PixelBuffer& SpotMask::get(const SpotShape& shape, const fx::PixelBuffer& like,
                                     fx::Plugin::RenderInfo& request, fx::Point origin) {
    Key key;
    key.shape = shape;
    key.origin = origin;
    key.fullWidth = request.fullWidth;
    key.fullHeight = request.fullHeight;
    key.scale = columnScale(request);
    const bool fits = mask_ && mask_->width == like.width && mask_->height == like.height &&
                      mask_->bytesPerChannel == like.bytesPerChannel;
    if (fits && whole_ && key == key_) return *mask_;
    key_ = key;
    if (!fits)
        mask_ = fx::PixelBufferPtr(
            new fx::PixelBuffer(like.width, like.height, 1, like.bytesPerChannel));
    // Half the smaller side of the picture is the unit of the radii. A picture without one puts
    // every pixel outside the spot.
    const double half = std::min(request.fullWidth, request.fullHeight) / 2.0;
    SpotShape s = shape;
    if (!(half > 0.0)) s.radius = s.outer = -1.0;
    const double unit = half > 0.0 ? half : 1.0;
    // A mask cut short by a stop is not kept as if it were whole: the next call draws it again.
    whole_ = like.bytesPerChannel == 1
                 ? buildRows<uint8_t, 255>(*mask_, s, origin, unit, key.scale, request)
                 : buildRows<uint16_t, 0x8000>(*mask_, s, origin, unit, key.scale, request);
    return *mask_;
}
