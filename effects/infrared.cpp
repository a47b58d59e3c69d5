// Black-and-white infrared film: the picture is tone-corrected, its highlights glow in white
// light (the mist glow through a luminance selection), and it is then turned into black and
// white through a coloured filter, red by default, as infrared emulsion stresses red and green.

#include "effectkit/bwFilter.h"
#include "effectkit/colorAdjust.h"
#include "effectkit/glow.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/mist.h"
#include "effects/modules.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kFilter = 2,
    kGlow = 3,
    kMist = 4,
    kBlend = 5,
    kBrightness = 6,
    kBlurH = 7,
    kBlurV = 8,
    kGang = 9,
    kGlowEnd = 10,
    kDensity = 11,
    kToneBrightness = 12,
    kToneContrast = 13,
    kToneGamma = 14,
    kDensityEnd = 15,
    kMatte = 16,
    kRecordCount = 21,
};
constexpr uint32_t kModuleMark = 0x4000;

// The glow's radii are thousandths of the picture height times the proxy scale once more, as the
// presets were made with.
constexpr GlowLayout kLayout{kInput, kView,       kMist,
                             kBlend, kBrightness, kBlurH,
                             -1,     kMatte + 1,  GlowSize::ThousandthsTimesProxy};

constexpr GlowGroupSpec kGlowGroup{
    "glow", "Mist",      "mist",      "Mist",         "glowBlend", GlowScreen, "glowBrightness",
    75,     "glowBlurH", "glowBlurV", "glowBlurGang", 50,          true,       nullptr};

class Infrared : public GlowModule<&infraredDescriptor, kRecordCount, kBlurH> {
public:
    Infrared() { define(); }
    Infrared(const Infrared& source) : GlowModule(source) { define(); }

    void render(fx::Plugin::RenderInfo& request);
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        selectionGlowMargins(*this, kLayout, request, rect);
    }

private:
    void define() {
        addFlags(0x8);
        fx::ParamRecord* r = records;
        r[kInput].initInput("background", "Background");
        r[kView].initList("view", "View", kSelectionViewItems, 3, kGlowViewOutput);
        r[kFilter].initList("filter", "Black and White", kBwFilterItems, BwFilterCount, BwRed);
        defineGlowGroup(r + kGlow, kGlowGroup);
        r[kDensity].initGroup("density", "Color Correct", true);
        r[kToneBrightness].initRange("brightness", "Brightness", -100, 100, 0, 1);
        r[kToneContrast].initRange("contrast", "Contrast", -100, 100, 0, 1);
        r[kToneGamma].initRange("gamma", "Gamma", -100, 100, 0, 1);
        for (int i = kToneBrightness; i <= kToneGamma; ++i) r[i].addFlags(kModuleMark);
        r[kDensityEnd].initGroupEnd();
        defineSelectionGroup(r + kMatte, 100, 80);
        setParams(r, kRecordCount);
    }
};

void Infrared::render(fx::Plugin::RenderInfo& request) {
    const double b = fx::rangeValue(*this, kToneBrightness) / 100.0;
    const double c = fx::rangeValue(*this, kToneContrast) / 100.0;
    const double g = fx::rangeValue(*this, kToneGamma) / 100.0;
    PictureFilter tone;
    if (b != 0.0 || c != 0.0 || g != 0.0)
        tone = [=](fx::PixelBuffer& picture, const fx::Rect& area, const fx::PixelBuffer&) {
            adjustColor(&picture, &area, 0, 0, b, c, g, 0, 0, 0);
        };
    renderSelectionGlow(*this, kLayout, request, tone);
    // The glow is laid on the colour picture before the conversion, so its colour never shows.
    if (fx::listIndex(*this, kView) != kGlowViewOutput) return;
    RenderSource in;
    if (request.canceled || !renderSource(*this, kInput, request, in)) return;
    const int filter = fx::listIndex(*this, kFilter);
    renderSlabs(request, in.rect,
                [&](const fx::Rect& slab) { bwFilter(*in.destination, slab, filter); });
}

const char* name() {
    return "Vexo Infrared";
}
const char* category() {
    return "Carrowin Vexo v1 Effects";
}
const char* description() {
    return "Simulates the effect of infra-red photography.";
}

}  // namespace

const fx::PluginDescriptor infraredDescriptor =
    fx::module::describe<Infrared>(name, category, description);
