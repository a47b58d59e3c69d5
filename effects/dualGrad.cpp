// A graduated filter with two colours: a ramp from colour 1 to colour 2, each with its own
// opacity, laid through a four-corner frame; the picture is filtered through it pixel by pixel
// with highlight protection and exposure compensation. Each colour is a named grad colour or
// one of the user's own.

#include "effectkit/gelEngine.h"
#include "effectkit/gradColors.h"
#include "effectkit/gradTools.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

namespace {

// The effect's own records (the engine it derives from names its own records alike).
namespace rec {
enum Record {
    Input = 0,
    View = 1,
    Color1Group = 2,
    Color1Presets = 3,
    Tint1 = 4,
    Opacity1 = 5,
    Color1End = 6,
    Color2Group = 7,
    Color2Presets = 8,
    Tint2 = 9,
    Opacity2 = 10,
    Color2End = 11,
    Highlights = 12,
    Exposure = 13,
    Grad = 14,
    Direction = 15,
    GradSize = 16,
    UpperLeft = 17,
    GradEnd = 21,
    RecordCount = 22,
};
}  // namespace rec
enum View { kViewOutput = 0, kViewGrad = 1, kViewOriginal = 2 };
constexpr uint32_t kGroupFlag = 0x200;
// From the first colour's records to the second's.
constexpr int kSecond = rec::Color2Presets - rec::Color1Presets;

class DualGrad : public GelEngine {
public:
    DualGrad() : GelEngine(&dualGradDescriptor, 0xa) { define(); }
    // A clone has the defaults; the framework applies the values.
    DualGrad(const DualGrad& source) : GelEngine(source) { define(); }

    bool isActive() const { return fx::listIndex(*this, rec::View) != kViewOriginal; }
    int parameterChanged(int index);
    // Nothing to prepare: the ramp is made at every render (the engine's own prepare serves
    // its own records, which this effect does not register).
    void prepare() {}
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord params_[rec::RecordCount];

private:
    void define();
    void defineColour(int first, const char* group, const char* label, const char* presets,
                      const char* tint, const char* opacity, double red, double green, double blue);
    // Red, green, blue and opacity of colour 1 (offset 0) or 2 (kSecond).
    void sample(int offset, double out[4]) const;

    ListFill fill_[2];
    ScratchImage scratch_;
};

void DualGrad::defineColour(int first, const char* group, const char* label, const char* presets,
                            const char* tint, const char* opacity, double red, double green,
                            double blue) {
    fx::ParamRecord* r = params_ + first;
    r[0].initGroup(group, label, true);
    r[0].addFlags(kGroupFlag);
    r[1].initList(presets, "Presets", presetNames(), kGradColorRows, 0);
    r[1].addFlags(fx::ParamNotify | 0x300);
    r[2].initColor(tint, "Color", red, green, blue);
    r[3].initRange(opacity, "Opacity", 0, 100, 100, 1);
    r[4].initGroupEnd();
    r[4].addFlags(kGroupFlag);
}

void DualGrad::define() {
    setGelTable(namedGradColors());
    params_[rec::Input].initInput("background", "Background");
    params_[rec::View].initList("view", "View", kGradViewItems, 3, kViewOutput);
    defineColour(rec::Color1Group, "Color1", "Color 1", "color1presets", "tint1", "opacity1", 0, 0,
                 1);
    defineColour(rec::Color2Group, "Color2", "Color 2", "color2presets", "tint2", "opacity2", 1,
                 0.6, 0.39);
    params_[rec::Highlights].initRange("highlights", "Preserve Highlights", 0, 100, 50, 1);
    params_[rec::Exposure].initRange("exposure", "Exposure Compensation", 0, 100, 0, 1);
    params_[rec::Grad].initGroup("Grad", "Grad", true);
    params_[rec::Grad].addFlags(kGroupFlag);
    defineGradPlacement(&params_[rec::Direction]);
    params_[rec::GradEnd].initGroupEnd();
    params_[rec::GradEnd].addFlags(kGroupFlag);
    setParams(params_, rec::RecordCount);
}

int DualGrad::parameterChanged(int index) {
    if (index != rec::Color1Presets && index != rec::Color2Presets) return 0;
    followGradList(*this, index, index + 1, fill_[index == rec::Color1Presets ? 0 : 1],
                   fx::listIndex(*this, index) == 0);
    return 1;
}

void DualGrad::sample(int offset, double out[4]) const {
    gradListColour(fx::listIndex(*this, rec::Color1Presets + offset),
                   params_[rec::Tint1 + offset].v.color.value, out);
    out[3] = fx::rangeValue(*this, rec::Opacity1 + offset) / 100.0;
}

void DualGrad::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, rec::Input, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int v = fx::listIndex(*this, rec::View);
    if (v == kViewOriginal) {
        copyRows(request, dst, src, r);
        return;
    }
    double samples[8];
    sample(0, samples);
    sample(kSecond, samples + 4);
    const RampRecords ramp{rec::UpperLeft, rec::GradSize, rec::Direction, rec::Highlights,
                           rec::Exposure};
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    filterThroughRamp(*this, scratch_, ramp, samples, 2, v == kViewGrad, request, src, dst, r,
                      &callbacks);
}

const char* name() {
    return "Vexo Dual Grad";
}
const char* category() {
    return "Carrowin Vexo v1 Grads / Tints";
}
const char* description() {
    return "Tint a gradiated portion of the image.";
}

}  // namespace

const fx::PluginDescriptor dualGradDescriptor =
    fx::module::describe<DualGrad>(name, category, description);
