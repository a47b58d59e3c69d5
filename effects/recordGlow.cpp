/*
 * Reads one instance's glow records into a GlowParams set and runs the toolkit's glow with it. The
 * ganged blur starting at record 6 gives both the radii used here and the reach that
 * recordGlowReach reports, so the area the glow reads and the area the caller expands for agree.
 */
#include "effects/recordGlow.h"

#include "effectkit/glow.h"
#include "effectkit/storedValue.h"
#include "effects/softRecords.h"

namespace {

enum Record {
    kMode = 3,
    kBlend = 4,
    kBrightness = 5,
    kColor = 9,
};
constexpr GangedBlur kBlur{6};  // 6 horizontal, 7 vertical, 8 the gang

}  // namespace

bool applyRecordGlow(const fx::Plugin& instance, fx::PixelBuffer& target, fx::PixelBuffer& mask,
                     const fx::Rect& rect, const fx::Plugin::RenderInfo& request) {
    float x, y;
    kBlur.radii(instance, request, x, y);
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
    // Percent to a factor: a slider at 150 becomes 1.5.
    g.brightness = fx::rangeValue(instance, kBrightness) / 100.0;
    g.mode = fx::listIndex(instance, kMode);
    g.blend = fx::listIndex(instance, kBlend);
    g.color = color;
    // Blur iterations come from the request's first integer parameter.
    g.iterations = request.intParam0;
    // The blur polls the render's progress and cancel; that changes nothing the caller holds.
    g.request = const_cast<fx::Plugin::RenderInfo*>(&request);
    return applyGlow(g);
}

fx::Reach recordGlowReach(const fx::Plugin& instance, const fx::Plugin::RenderInfo& request) {
    return kBlur.reach(instance, request);
}
