// Faux Film: gives video-like pictures the look of motion-picture film. A colour correction
// with a warm/cool shift, a mist glow spread from a tonal selection, and film grain on top.

#include "effectkit/colorAdjust.h"
#include "effectkit/colorKernels.h"
#include "effectkit/glow.h"
#include "effectkit/grainEngine.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "effects/recordGlow.h"
#include "effects/softRecords.h"
#include "fx/rowBands.h"

namespace {

// Builds a film look in stages over the requested rectangle: the source is copied into the
// destination, then colour correction with a warm/cool shift, then a mist glow spread from a tonal
// selection matte, then grain, each stage working in place on the destination. The record table
// fixes where the shared helpers read: the glow helpers take a run of records from kMist, the
// grain engine owns the block from kGrain to kGrainEnd, and the matte starts at kMattePosition.
// The view list can end the chain early, with the copied source or with the matte shown as grey.
// expandRect widens the area by the chained reach of matte, glow and grain, because each stage
// reads pixels around what the one before it produced.
enum Record {
    kInput = 0,
    kView = 1,
    kGlowGroup = 2,
    kMist = 3,  // records 3 to 9 as the record glow reads them
    kGlowBlend = 4,
    kBrightness = 5,
    kBlurH = 6,
    kBlurV = 7,
    kGang = 8,
    kGlowColor = 9,
    kGlowEnd = 10,
    kGrainGroup = 11,
    kGrain = 12,  // the 14 records of the grain engine's group
    kGrainEnd = 26,
    kColorGroup = 27,
    kHue = 28,
    kSaturation = 29,
    kColorBrightness = 30,
    kContrast = 31,
    kGamma = 32,
    kRed = 33,
    kGreen = 34,
    kBlue = 35,
    kWarmCool = 36,
    kColorEnd = 37,
    kMatteGroup = 38,
    kMattePosition = 39,
    kMatteRange = 40,
    kMatteBlur = 41,
    kMatteEnd = 42,
    kRecordCount = 43,
};
// Stops the build if the grain engine's record count no longer ends exactly at kGrainEnd, so the
// group end can never land on one of the engine's records.
static_assert(kGrain + GrainEngine::kParamCount == kGrainEnd);
// The values are indices into kViewItems, so the two must stay in the same order.
enum View { kViewOutput = 0, kViewSelection = 1, kViewOriginal = 2 };

// Every change notification is passed to kGlowBlur in parameterChanged; its records start at
// kBlurH.
constexpr GangedBlur kGlowBlur{kBlurH};
constexpr TonalMatte kMatte{kMattePosition};
constexpr uint32_t kModuleMark = 0x4000;
constexpr uint32_t kHueSlider = 0x8000;
constexpr uint32_t kTemperatureSlider = 0x10000;
constexpr uint32_t kChannelColour[3] = {0x100, 0x200, 0x400};

const char* const kViewItems[] = {"Output", "Selection", "Original"};

class FauxFilm : public fx::Plugin {
public:
    FauxFilm() : fx::Plugin(&fauxFilmDescriptor) {
        addFlags(9);
        define();
    }
    // A clone has the module's defaults and a fresh grain engine.
    FauxFilm(const FauxFilm& source) : fx::Plugin(source) { define(); }

    // Reports active whatever the settings, since render always copies the source and always runs
    // the grain engine.
    bool isActive() const { return true; }
    void render(fx::Plugin::RenderInfo& request);
    int parameterChanged(int index) { return kGlowBlur.parameterChanged(*this, index); }
    // Grows the rectangle by the combined reach of the three stages, so pixels near the edge have
    // their surroundings available.
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    // The matte's blur, then the glow's blur of the matte, then the grain: each reads around
    // what the one before it made.
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const {
        return kMatte.reach(*this, request)
            .then(recordGlowReach(*this, request))
            .then(GrainEngine::reach(&records[kGrain], request));
    }
    // False when the render was stopped.
    bool correct(fx::PixelBuffer& image, const fx::Rect& r, fx::Plugin::RenderInfo& request) const;

    GrainEngine grain_;
};

void FauxFilm::define() {
    static const char* const keys[3] = {"red", "green", "blue"};
    static const char* const labels[3] = {"Red", "Green", "Blue"};
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 3, kViewOutput);
    records[kGlowGroup].initGroup("glow", "Mist", true);
    defineSpreadList(records[kMist], "mist", "Mist", GlowSpread);
    defineBlendList(records[kGlowBlend], "glowBlend", "Blend", GlowScreen);
    records[kBrightness].initRange("glowBrightness", "Brightness", 0, 800, 75, 1);
    records[kBrightness].addFlags(kModuleMark);
    records[kBlurH].initRange("glowBlurH", "Horizontal Blur", 0, 300, 50, 1);
    records[kBlurH].addFlags(fx::ParamNotify);
    records[kBlurV].initRange("glowBlurV", "Vertical Blur", 0, 300, 50, 1);
    records[kBlurV].addFlags(fx::ParamNotify);
    records[kBlurV].setEnabled(false);  // the gang starts on
    records[kGang].initToggle("glowBlurGang", "Gang Blur", true);
    records[kGang].addFlags(fx::ParamNotify);
    records[kGlowColor].initColor("glowColor", "Color", 1, 1, 1);
    records[kGlowEnd].initGroupEnd();
    records[kGrainGroup].initGroup("grain", "Grain", true);
    // The grain group's defaults are fixed: never the settings a source engine last rendered
    // with, so that a value equal to its default means the same in every instance.
    GrainEngine defaults;
    defaults.setSize(1);
    defaults.setAmount(25);
    defaults.setSoftness(0, 0, 0);
    // The engine writes its own records starting at kGrain, which the static_assert ties to
    // kGrainEnd.
    defaults.defineParameters(&records[kGrain]);
    records[kGrainEnd].initGroupEnd();
    records[kColorGroup].initGroup("density", "Color Correct", true);
    records[kHue].initRange("hue", "Hue", -360, 360, 0, 1);
    records[kHue].addFlags(kHueSlider);
    records[kSaturation].initRange("saturation", "Saturation", -100, 100, 0, 1);
    records[kColorBrightness].initRange("brightness", "Brightness", -100, 100, 0, 1);
    records[kContrast].initRange("contrast", "Contrast", -100, 100, 0, 1);
    records[kGamma].initRange("gamma", "Gamma", -100, 100, 0, 1);
    // Hue is left out of this loop, so it carries only its hue-slider flag.
    for (int i = kSaturation; i <= kGamma; ++i) records[i].addFlags(kModuleMark);
    for (int c = 0; c < 3; ++c) {
        records[kRed + c].initRange(keys[c], labels[c], -100, 100, 0, 1);
        records[kRed + c].addFlags(kChannelColour[c]);
    }
    records[kWarmCool].initRange("warmCool", "Temperature", -50, 50, 0, 1);
    records[kWarmCool].addFlags(kTemperatureSlider);
    records[kColorEnd].initGroupEnd();
    records[kMatteGroup].initGroup("matte", "Selection", true);
    records[kMattePosition].initRange("mattePosition", "Position", 0, 100, 100, 1);
    records[kMattePosition].addFlags(kModuleMark);
    records[kMatteRange].initRange("matteRange", "Range", 0, 100, 80, 1);
    records[kMatteRange].addFlags(kModuleMark);
    records[kMatteBlur].initRange("matteBlur", "Blur", 0, 300, 0, 1);
    records[kMatteEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

bool FauxFilm::correct(fx::PixelBuffer& image, const fx::Rect& r,
                       fx::Plugin::RenderInfo& request) const {
    // Hue stays in degrees; every other value is divided by 100, so a slider of -100..100 becomes
    // -1..1 and the temperature range of -50..50 becomes -0.5..0.5.
    const double hue = fx::rangeValue(*this, kHue);
    const double v[7] = {
        fx::rangeValue(*this, kSaturation) / 100.0, fx::rangeValue(*this, kColorBrightness) / 100.0,
        fx::rangeValue(*this, kContrast) / 100.0,   fx::rangeValue(*this, kGamma) / 100.0,
        fx::rangeValue(*this, kRed) / 100.0,        fx::rangeValue(*this, kGreen) / 100.0,
        fx::rangeValue(*this, kBlue) / 100.0};
    const double warmCool = fx::rangeValue(*this, kWarmCool) / 100.0;
    // Each row band gets a rectangle with the same columns; both adjustments change the
    // destination in place, so this must run after the copy, and a false result means the render
    // was stopped.
    return renderRows(request, r, [&](int top, int bottom) {
        const fx::Rect rows{top, r.left, bottom, r.right};
        adjustColor(&image, &rows, hue, v[0], v[1], v[2], v[3], v[4], v[5], v[6], false);
        applyWarmCool(image, rows, warmCool);
    });
}

void FauxFilm::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    fx::Rect r = in.rect;
    const int view = fx::listIndex(*this, kView);
    // The copy comes first so every later stage can work in place; a stopped copy or the Original
    // view ends the render here with the source left in the destination.
    if (!copyRows(request, dst, src, r) || view == kViewOriginal) return;
    // The default brightness of 75 gives g = 0.75; at 0 no glow is drawn, and the matte is then
    // built only if the Selection view needs it.
    const double g = fx::rangeValue(*this, kBrightness) / 100.0;
    fx::PixelBufferPtr selection;
    if (view == kViewSelection || g > 0) selection = kMatte.render(*this, src, r, request);
    // Checked after the matte render so that a stopped matte is never shown or used for the glow.
    if (request.canceled) return;
    if (view == kViewSelection) {
        fx::showGreyView(*selection, dst, r);
        return;
    }
    // Correction runs before the glow, so the mist is added on top of corrected pixels.
    if (!correct(dst, r, request)) return;
    if (g > 0 && !applyRecordGlow(*this, dst, *selection, r, request)) return;
    // The engine is set up again on each render: settings from its records, a seed from twice
    // floatParam0 converted with saturation to an int, the proxy scale and the host's blur
    // iteration count.
    grain_.readParameters(&records[kGrain]);
    grain_.setSeed(fx::saturateInt(2.0 * request.floatParam0));
    grain_.setScale(request.proxyScaleX, request.proxyScaleY);
    grain_.setBlurIterations(request.intParam0);
    grain_.render(&dst, &r, this, &request, false);
}

const char* name() {
    return "Vexo Faux Film";
}
const char* category() {
    return "Carrowin Vexo v1 Film Lab";
}
const char* description() {
    return "Gives video the look of motion picture film.";
}

}  // namespace

// Binds the class to its name, category and description functions for the module's registry.
const fx::PluginDescriptor fauxFilmDescriptor =
    fx::module::describe<FauxFilm>(name, category, description);
