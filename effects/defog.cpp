// Defog: removes haze by inverting a simple scattering model. Each pixel is taken as the scene
// attenuated with depth plus a fog colour that grows with depth; depth is a radial ramp, deepest
// at a vanishing point and shallowest at the picture's corner farthest from it. A colour
// correction may follow.

#include <algorithm>
#include <cmath>

#include "effectkit/colorCorrector.h"
#include "effectkit/fogDistance.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kDefogGroup = 2,
    kColor = 3,
    kVanish = 4,
    kDensity = 5,
    kMinDepth = 6,
    kMaxDepth = 7,
    kDefogEnd = 8,
    kColorGroup = 9,
    kHue = 10,
    kSaturation = 11,
    kBrightness = 12,
    kContrast = 13,
    kGamma = 14,
    kRed = 15,
    kGreen = 16,
    kBlue = 17,
    kColorEnd = 18,
    kRecordCount = 19,
};
constexpr int kViewOutput = 0;
constexpr uint32_t kHueSlider = 0x8000;
constexpr uint32_t kModuleMark = 0x4000;
constexpr uint32_t kChannelColour[3] = {0x100, 0x200, 0x400};

const char* const kViewItems[] = {"Output", "Original"};

// The fog model of one render: the vanishing point in whole-picture pixels, the depth ramp and
// the fog colour.
struct Fog {
    FogDistance distance{fx::Point{}, 1, 1};  // the depth ramp's distance, 0..1
    double density, nearDepth, farDepth;
    double colour[3];  // red, green, blue

    // Scene level (0..1) of a channel of level v (0..1) and fog share c at relative distance t.
    void factors(double t, double& e, double& m) const {
        const double depth = nearDepth + (1.0 - t) * (farDepth - nearDepth);
        e = std::exp(density * depth / 20.0);
        m = 1.0 - 1.0 / e;
    }
};

template <class T, int Full>
void clearFog(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
              const fx::Point& origin, const Fog& fog, fx::BlurFilter::Callbacks* callbacks) {
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const T* p = reinterpret_cast<const T*>(src.scanLine(y));
                T* q = reinterpret_cast<T*>(dst.scanLine(y));
                const int Y = y + origin.y;
                for (int x = r.left; x < r.right; ++x) {
                    double e, m;
                    fog.factors(fog.distance.at(x + origin.x, Y), e, m);
                    for (int c = 0; c < 3; ++c) {
                        // Memory order blue, green, red; the colour is red, green, blue.
                        const double v = double(std::min<int>(p[4 * x + c], Full)) / Full;
                        const double u = std::clamp(e * (v - m * fog.colour[2 - c]), 0.0, 1.0);
                        // The tiny term keeps a level that the division and the product round
                        // just below itself (no fog at all must give the input back).
                        q[4 * x + c] = T(std::min(int(double(Full) * u + 1e-9), Full));
                    }
                    q[4 * x + 3] = p[4 * x + 3];
                }
            }
        },
        callbacks);
}

class Defog : public fx::Plugin {
public:
    Defog() : fx::Plugin(&defogDescriptor) {
        addFlags(0xa);
        define();
    }
    // A clone carries the module's defaults and a fresh corrector.
    Defog(const Defog& source) : fx::Plugin(source) { define(); }

    bool isActive() const { return fx::listIndex(*this, kView) == kViewOutput; }
    void prepare(fx::Plugin::RenderInfo& request) { configure(request); }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    void configure(const fx::Plugin::RenderInfo& request);
    Fog fog(const fx::Plugin::RenderInfo& request) const;

    ColorCorrector corrector_;
};

void Defog::define() {
    static const char* const keys[3] = {"red", "green", "blue"};
    static const char* const labels[3] = {"Red", "Green", "Blue"};
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 2, kViewOutput);
    records[kDefogGroup].initGroup("defog", "Defog", true);
    records[kColor].initColor("color", "Color", 0.9, 0.9, 0.9);
    records[kVanish].initPoint("vanish", "Vanishing Point", 0, 0);
    records[kDensity].initRange("density", "Defog", 0, 100, 10, 1);
    records[kMinDepth].initRange("minDepth", "Min Depth", 0, 100, 50, 1);
    records[kMaxDepth].initRange("maxDepth", "Max Depth", 0, 100, 100, 1);
    records[kDefogEnd].initGroupEnd();
    records[kColorGroup].initGroup("colorGroup", "Color", true);
    records[kHue].initRange("hue", "Hue", -360, 360, 0, 1);
    records[kHue].addFlags(kHueSlider);
    records[kSaturation].initRange("saturation", "Saturation", -100, 100, 0, 1);
    records[kSaturation].addFlags(kModuleMark);
    records[kBrightness].initRange("brightness", "Brightness", -100, 100, 0, 1);
    records[kContrast].initRange("contrast", "Contrast", -100, 100, 0, 1);
    records[kGamma].initRange("gamma", "Gamma", -100, 100, 0, 1);
    for (int c = 0; c < 3; ++c) {
        records[kRed + c].initRange(keys[c], labels[c], -100, 100, 0, 1);
        records[kRed + c].addFlags(kChannelColour[c]);
    }
    records[kColorEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

void Defog::configure(const fx::Plugin::RenderInfo& request) {
    corrector_.setDepth(request.bytesPerChannel);
    corrector_.setMaster(
        fx::rangeValueF(*this, kHue), fx::rangeValueF(*this, kSaturation),
        fx::rangeValueF(*this, kBrightness) / 100.0f, fx::rangeValueF(*this, kContrast) / 100.0f,
        fx::rangeValueF(*this, kGamma) / 100.0f, fx::rangeValueF(*this, kRed) / 100.0f,
        fx::rangeValueF(*this, kGreen) / 100.0f, fx::rangeValueF(*this, kBlue) / 100.0f);
}

Fog Defog::fog(const fx::Plugin::RenderInfo& request) const {
    Fog f;
    const int W = request.fullWidth, H = request.fullHeight;
    f.distance = FogDistance(pointToPixel(kVanish, W, H), W, H);
    f.density = fx::rangeValue(*this, kDensity) / 100.0;
    const double a = fx::rangeValue(*this, kMinDepth), b = fx::rangeValue(*this, kMaxDepth);
    // When the minimum exceeds the maximum they swap roles.
    f.nearDepth = std::min(a, b);
    f.farDepth = std::max(a, b);
    fx::unitColor(*this, kColor, f.colour);
    return f;
}

void Defog::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    configure(request);
    if (fx::listIndex(*this, kView) != kViewOutput) {
        copyRows(request, dst, src, r);
        return;
    }
    // The depth ramp is measured in whole-picture pixels.
    const fx::Point origin = fx::patternOrigin(request, fx::Reach());
    const Fog f = fog(request);
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    if (dst.bytesPerChannel == 1)
        clearFog<uint8_t, 255>(src, dst, r, origin, f, &callbacks);
    else if (dst.bytesPerChannel == 2)
        clearFog<uint16_t, 32768>(src, dst, r, origin, f, &callbacks);
    else
        return;
    if (corrector_.active && !request.isCanceled()) corrector_.apply(dst, r, &callbacks);
}

const char* name() {
    return "Vexo Defog";
}
const char* category() {
    return "Carrowin Vexo v1 Diffusion";
}
const char* description() {
    return "Creates the effect of a Night Vision lens.";
}

}  // namespace

const fx::PluginDescriptor defogDescriptor =
    fx::module::describe<Defog>(name, category, description);
