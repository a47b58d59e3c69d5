// Double Fog: fog with depth (the scene fades into the fog colour with its distance from a
// vanishing point, the Defog model run forwards) and a glow spread from a luminance selection.

#include <cmath>

#include "effectkit/fogDistance.h"
#include "effectkit/glow.h"
#include "effectkit/module.h"
#include "effectkit/storedValue.h"
#include "effects/mist.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kFogGroup = 2,
    kFogColor = 3,
    kVanish = 4,
    kDensity = 5,
    kMinDepth = 6,
    kMaxDepth = 7,
    kFogEnd = 8,
    kGlowGroup = 9,
    kBlend = 10,
    kBrightness = 11,
    kBlurH = 12,  // horizontal, vertical and gang: a ganged pair
    kBlurV = 13,
    kGang = 14,
    kGlowColor = 15,
    kGlowEnd = 16,
    kMatteGroup = 17,
    kPosition = 18,  // position, range, blur
    kRange = 19,
    kMatteBlur = 20,
    kMatteEnd = 21,
    kRecordCount = 22,
};
constexpr uint32_t kModuleMark = 0x4000;

// The glow always spreads.
constexpr GlowLayout kLayout{kInput,      kView,  -1,         kBlend,
                             kBrightness, kBlurH, kGlowColor, kPosition,
                             GlowSize::ThousandthsTimesProxy};

// The fog's settings for one render, in single precision.
struct FogSettings {
    float colour[3];  // red, green, blue
    float density;
    float low, high;  // depth at the farthest corner and at the vanishing point
};

template <class T, int Full>
void fogRows(const fx::PixelBuffer& source, fx::PixelBuffer& picture, const fx::Rect& area,
             int top, int bottom, const FogSettings& f, const FogDistance& distance,
             fx::Point origin) {
    for (int y = top; y < bottom; ++y) {
        const T* s = reinterpret_cast<const T*>(source.scanLine(y)) + 4 * ptrdiff_t(area.left);
        T* d = reinterpret_cast<T*>(picture.scanLine(y)) + 4 * ptrdiff_t(area.left);
        for (int x = area.left; x < area.right; ++x, s += 4, d += 4) {
            const float t = float(distance.at(x + origin.x, y + origin.y));
            const float depth = f.low + (1.0f - t) * (f.high - f.low);
            const float through = std::exp(-f.density * depth / 20.0f);
            for (int k = 0; k < 3; ++k) {
                // Full x ((v / Full) x T + C x (1 - T)) taken as a step from v towards the
                // fog colour: v stays where T is 1, and a white fog can only brighten, a black
                // one only darken, whatever the rounding.
                const float v = float(s[k]);
                const float u = v + (float(Full) * f.colour[2 - k] - v) * (1.0f - through);
                d[k] = T(u >= float(Full) ? Full : (u > 0.0f ? int(u) : 0));
            }
            d[3] = s[3];
        }
    }
}

class DoubleFog : public GlowModule<&doubleFogDescriptor, kRecordCount, kBlurH> {
public:
    DoubleFog() { define(); }
    DoubleFog(const DoubleFog& source) : GlowModule(source) { define(); }

    void render(fx::Plugin::RenderInfo& request);
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        selectionGlowMargins(*this, kLayout, request, rect);
    }

private:
    void define();
    FogSettings fogSettings() const;
};

void DoubleFog::define() {
    addFlags(0x8);
    fx::ParamRecord* r = records;
    r[kInput].initInput("background", "Background");
    r[kView].initList("view", "View", kSelectionViewItems, 3, kGlowViewOutput);
    r[kFogGroup].initGroup("fogGroup", "Fog", true);
    r[kFogColor].initColor("color", "Color", 1, 1, 1);
    r[kVanish].initPoint("vanish", "Vanishing Point", 0, 0);
    r[kDensity].initRange("density", "Fog", 0, 100, 10, 1);
    r[kMinDepth].initRange("minDepth", "Min Depth", 0, 100, 50, 1);
    r[kMaxDepth].initRange("maxDepth", "Max Depth", 0, 100, 100, 1);
    r[kFogEnd].initGroupEnd();
    r[kGlowGroup].initGroup("glow", "Glow", true);
    defineBlendList(r[kBlend], "glowBlend", "Blend", GlowScreen);
    r[kBrightness].initRange("glowBrightness", "Brightness", 0, 1000, 100, 1);
    r[kBrightness].addFlags(kModuleMark);
    r[kBlurH].initRange("glowHBlur", "Horizontal Blur", 0, 500, 100, 1);
    r[kBlurH].addFlags(fx::ParamNotify);
    r[kBlurV].initRange("glowVBlur", "Vertical Blur", 0, 500, 100, 1);
    r[kGang].initToggle("glowGangBlur", "Gang Blur", true);
    r[kGang].addFlags(fx::ParamNotify);
    r[kGlowColor].initColor("glowColor", "Color", 1, 1, 1);
    r[kGlowEnd].initGroupEnd();
    defineSelectionGroup(&r[kMatteGroup], 100, 20);
    setParams(records, kRecordCount);
}

FogSettings DoubleFog::fogSettings() const {
    FogSettings f;
    for (int k = 0; k < 3; ++k) {
        const double c = records[kFogColor].v.color.value[k];
        f.colour[k] = std::isnan(c) ? 0.0f : float(fx::clampUnit(c));
    }
    f.density = fx::rangeValueF(*this, kDensity) / 100.0f;
    f.low = fx::rangeValueF(*this, kMinDepth);
    f.high = fx::rangeValueF(*this, kMaxDepth);
    if (f.high < f.low) std::swap(f.low, f.high);
    return f;
}

void DoubleFog::render(fx::Plugin::RenderInfo& request) {
    const FogSettings fog = fogSettings();
    const FogDistance distance(pointToPixel(kVanish, request.fullWidth, request.fullHeight),
                               request.fullWidth, request.fullHeight);
    // Where the buffer lies in the picture: the request's region grown by the margins.
    const fx::Point origin =
        fx::patternOrigin(request, selectionGlowReach(*this, kLayout, request));
    const PictureFilter filter = [&](fx::PixelBuffer& picture, const fx::Rect& area,
                                     const fx::PixelBuffer& source) {
        fx::forEachRowBand(area, [&](int top, int bottom) {
            if (picture.bytesPerChannel == 1)
                fogRows<uint8_t, 255>(source, picture, area, top, bottom, fog, distance, origin);
            else if (picture.bytesPerChannel == 2)
                fogRows<uint16_t, 32768>(source, picture, area, top, bottom, fog, distance,
                                         origin);
        });
    };
    renderSelectionGlow(*this, kLayout, request, filter);
}

const char* name() {
    return "Vexo Double Fog";
}
const char* category() {
    return "Carrowin Vexo v1 Diffusion";
}

}  // namespace

const fx::PluginDescriptor doubleFogDescriptor =
    fx::module::describe<DoubleFog>(name, category, atmosphereDescription);
