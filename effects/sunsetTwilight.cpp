// A three-colour graduated filter for sunset and twilight skies: three colours, each with its
// own opacity, laid along a grad between four corner handles, the picture filtered through the
// coloured ramp with highlight protection and exposure compensation. The colours come from a
// table of sunset and twilight presets, or each from the grad colours, or are set freely.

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
    Preset = 2,
    Color1Group = 3,  // each colour: group, preset list, colour, opacity, group end
    Color1Presets = 4,
    Color1 = 5,
    Opacity1 = 6,
    HighlightsGroup = 18,
    Highlights = 19,
    Exposure = 20,
    HighlightsEnd = 21,
    Grad = 22,
    Direction = 23,
    GradSize = 24,
    UpperLeft = 25,
    GradEnd = 29,
    RecordCount = 30,
};
}  // namespace rec
constexpr int kColourStride = 5;  // from one colour's records to the next
enum View { kViewOutput = 0, kViewGrad = 1, kViewOriginal = 2 };
constexpr uint32_t kGroupFlag = 0x200;

struct SunsetRow {
    const char* name;
    int32_t reserved;
    double colours[3][3];
};

const SunsetRow kSunsetPresets[] = {
    {"Custom", 0, {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}}},
    {"Sunset 1", 0, {{1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}}},
    {"Sunset 2", 0, {{1, 0, 0}, {1, 0.5, 0}, {1, 0.5, 0}}},
    {"Sunset 3", 0, {{1, 0, 0}, {1, 1, 0}, {1, 1, 0}}},
    {"Twilight 1", 0, {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}}},
    {"Twilight 2", 0, {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}}},
    {"Twilight 3", 0, {{1, 0, 1}, {1, 0.5, 0}, {1, 1, 0}}},
};
constexpr int kSunsetRows = 7;
const char* const kSunsetNames[] = {"Custom",     "Sunset 1",   "Sunset 2",   "Sunset 3",
                                    "Twilight 1", "Twilight 2", "Twilight 3", nullptr};

class SunsetTwilight : public GelEngine {
public:
    SunsetTwilight() : GelEngine(&sunsetTwilightDescriptor, 0xa) { define(); }
    // A clone has the defaults; the framework applies the values.
    SunsetTwilight(const SunsetTwilight& source) : GelEngine(source) { define(); }

    bool isActive() const { return fx::listIndex(*this, rec::View) != kViewOriginal; }
    int parameterChanged(int index);
    // Nothing to prepare: the ramp is made at every render.
    void prepare() {}
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord params_[rec::RecordCount];

private:
    void define();
    void presetChanged();
    void colourListChanged(int n);
    // Red, green, blue and opacity of colour n (0..2).
    void sample(int n, double out[4]) const;

    ListFill presetFill_;
    ListFill colourFill_[3];
    ScratchImage scratch_;
};

void SunsetTwilight::define() {
    setGelTable(namedGradColors());
    params_[rec::Input].initInput("background", "Background");
    params_[rec::View].initList("view", "View", kGradViewItems, 3, kViewOutput);
    params_[rec::Preset].initList("preset", "Presets", kSunsetNames, kSunsetRows, 0);
    params_[rec::Preset].addFlags(0x110);
    static const char* const groups[3] = {"Color1", "Color2", "Color3"};
    static const char* const labels[3] = {"Color 1", "Color 2", "Color 3"};
    static const char* const lists[3] = {"color1presets", "color2presets", "color3presets"};
    static const char* const colours[3] = {"color1", "color2", "color3"};
    static const char* const opacities[3] = {"opacity1", "opacity2", "opacity3"};
    for (int n = 0; n < 3; ++n) {
        fx::ParamRecord* r = params_ + rec::Color1Group + n * kColourStride;
        const double* c = kSunsetPresets[0].colours[n];
        r[0].initGroup(groups[n], labels[n], true);
        r[0].addFlags(kGroupFlag);
        r[1].initList(lists[n], "Presets", presetNames(), kGradColorRows, 0);
        r[1].addFlags(0x310);
        r[2].initColor(colours[n], "Color", c[0], c[1], c[2]);
        r[3].initRange(opacities[n], "Opacity", 0, 100, 100, 1);
        r[4].initGroupEnd();
        r[4].addFlags(kGroupFlag);
    }
    params_[rec::HighlightsGroup].initGroup("highlightsGroup", "Highlights", true);
    params_[rec::Highlights].initRange("highlights", "Preserve Highlights", 0, 100, 50, 1);
    params_[rec::Exposure].initRange("exposure", "Exposure Compensation", 0, 100, 0, 1);
    params_[rec::HighlightsEnd].initGroupEnd();
    params_[rec::Grad].initGroup("Grad", "Grad", true);
    defineGradPlacement(&params_[rec::Direction]);
    params_[rec::GradEnd].initGroupEnd();
    setParams(params_, rec::RecordCount);
}

// Picking a preset sets the three colour lists back to "Custom" and fills the colours from the
// preset's row; the colour controls are enabled only for "Custom".
void SunsetTwilight::presetChanged() {
    const int p = fx::listIndex(*this, rec::Preset);
    const bool fill = (flags & fx::PluginHosted) && presetFill_.take(p);
    for (int n = 0; n < 3; ++n) {
        fx::ParamRecord& list = params_[rec::Color1Presets + n * kColourStride];
        fx::ParamRecord& colour = params_[rec::Color1 + n * kColourStride];
        colour.setEnabled(p == 0 &&
                          fx::listIndex(*this, rec::Color1Presets + n * kColourStride) == 0);
        if (!fill) continue;
        list.v.list.value = 0;
        list.setChangedByEffect(true);
        colourFill_[n].setShown(0);
        colour.setEnabled(p == 0);
        writeColour(colour, kSunsetPresets[p].colours[n]);
    }
}

void SunsetTwilight::colourListChanged(int n) {
    const int listRecord = rec::Color1Presets + n * kColourStride;
    followGradList(*this, listRecord, rec::Color1 + n * kColourStride, colourFill_[n],
                   fx::listIndex(*this, listRecord) == 0 && fx::listIndex(*this, rec::Preset) == 0);
}

int SunsetTwilight::parameterChanged(int index) {
    if (index == rec::Preset) {
        presetChanged();
        return 1;
    }
    for (int n = 0; n < 3; ++n)
        if (index == rec::Color1Presets + n * kColourStride) {
            colourListChanged(n);
            return 1;
        }
    return 0;
}

void SunsetTwilight::sample(int n, double out[4]) const {
    const int p = fx::listIndex(*this, rec::Preset);
    if (p != 0) {
        for (int c = 0; c < 3; ++c) out[c] = kSunsetPresets[p].colours[n][c];
    } else {
        gradListColour(fx::listIndex(*this, rec::Color1Presets + n * kColourStride),
                       params_[rec::Color1 + n * kColourStride].v.color.value, out);
    }
    out[3] = fx::rangeValue(*this, rec::Opacity1 + n * kColourStride) / 100.0;
}

void SunsetTwilight::render(fx::Plugin::RenderInfo& request) {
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
    double samples[12];
    for (int n = 0; n < 3; ++n) sample(n, samples + 4 * n);
    const RampRecords ramp{rec::UpperLeft, rec::GradSize, rec::Direction, rec::Highlights,
                           rec::Exposure};
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    filterThroughRamp(*this, scratch_, ramp, samples, 3, v == kViewGrad, request, src, dst, r,
                      &callbacks);
}

const char* name() {
    return "Vexo Sunset/Twilight";
}
const char* category() {
    return "Carrowin Vexo v1 Grads / Tints";
}
const char* description() {
    return "Tint a gradiated portion of the image.";
}

}  // namespace

const fx::PluginDescriptor sunsetTwilightDescriptor =
    fx::module::describe<SunsetTwilight>(name, category, description);
