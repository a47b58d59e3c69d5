#include "effects/recordGlow.h"

#include "effectkit/glow.h"
#include "effectkit/storedValue.h"

namespace {

enum Record {
    kMode = 3,
    kBlend = 4,
    kBrightness = 5,
    kBlurX = 6,
    kBlurY = 7,
    kGang = 8,
    kColor = 9,
};

// The ganged blur sizes in pixels of the request's buffer.
void radii(const fx::Plugin& instance, const fx::Plugin::RenderInfo& request, float& x, float& y) {
    const double h = fx::rangeValue(instance, kBlurX);
    const double v = instance.boolValue(kGang) ? h : fx::rangeValue(instance, kBlurY);
    x = request.scaleX(h);
    y = request.scaleY(v);
}

}  // namespace

void applyRecordGlow(const fx::Plugin& instance, fx::PixelBuffer& target, fx::PixelBuffer& mask,
                     const fx::Rect& rect, const fx::Plugin::RenderInfo& request) {
    float x, y;
    radii(instance, request, x, y);
    double color[3];
    instance.colorValue(kColor, color[0], color[1], color[2]);
    for (double& c : color) c = fx::clampUnit(c);
    fx::Rect r = rect;
    GlowParams g;
    g.target = &target;
    g.mask = &mask;
    g.rect = &r;
    g.radiusX = x;
    g.radiusY = y;
    g.brightness = fx::rangeValue(instance, kBrightness) / 100.0;
    g.mode = fx::listIndex(instance, kMode);
    g.blend = fx::listIndex(instance, kBlend);
    g.color = color;
    g.iterations = request.intParam0;
    applyGlow(g);
}

fx::Reach recordGlowReach(const fx::Plugin& instance, const fx::Plugin::RenderInfo& request) {
    float x, y;
    radii(instance, request, x, y);
    return fx::Reach().blur(x, y, false, request.intParam0);
}
