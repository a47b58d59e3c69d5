// An image intensifier: the picture in black and white, tone-corrected, tinted (green by
// default), its highlights glowing in white light through a luminance selection, and grain
// laid over it.

#include "effectkit/bwFilter.h"
#include "effectkit/colorAdjust.h"
#include "effectkit/glow.h"
#include "effectkit/grainEngine.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/tinter.h"
#include "effects/mist.h"
#include "effects/modules.h"

namespace {

// Builds a night-vision look in two stages: a selection-glow pass, then grain. renderSelectionGlow
// runs the look callback, which turns the picture black and white, tone-corrects it when any tone
// value is non-zero, and tints it. On the Output view only, grain is then laid over the
// destination. The Record indices are shared by define, kLayout, kGlowGroup and the shared glow
// helpers, so they must stay in step. reach feeds expandRect, so the margins requested match what
// the glow and grain blur consume.
enum Record {
    kInput = 0,
    kView = 1,
    kFilter = 2,
    kTintGroup = 3,
    kTintColor = 4,
    kTintMode = 5,
    kHighlights = 6,
    kTintEnd = 7,
    kGlow = 8,
    kGlowMode = 9,
    kBlend = 10,
    kBrightness = 11,
    kBlurH = 12,
    kBlurV = 13,
    kGang = 14,
    kGlowEnd = 15,
    kGrain = 16,
    kGrainSize = 17,
    kGrainAmount = 18,
    kGrainSoftness = 19,
    kGrainEnd = 20,
    kDensity = 21,
    kToneBrightness = 22,
    kToneContrast = 23,
    kToneGamma = 24,
    kDensityEnd = 25,
    kMatte = 26,
    // The count runs past kMatte to leave indices 26 to 30 for the records that
    // defineSelectionGroup builds at r + kMatte.
    kRecordCount = 31,
};
constexpr uint32_t kModuleMark = 0x4000;
constexpr uint32_t kIntegerRange = 0x2000;

// The shared selection-glow helpers read records by these indices, so each entry must follow the
// enum above; kMatte + 1 points inside the selection group.
constexpr GlowLayout kLayout{
    kInput, kView, kGlowMode, kBlend, kBrightness, kBlurH, -1, kMatte + 1, GlowSize::Thousandths};

constexpr GlowGroupSpec kGlowGroup{
    "glow", "Glow",      "glowMode",  "Glow",         "glowBlend", GlowScreen, "glowBrightness",
    75,     "glowBlurH", "glowBlurV", "glowBlurGang", 50,          true,       nullptr};

// The base is given the descriptor, the record count and kBlurH as template arguments.
class NightVision : public GlowModule<&nightVisionDescriptor, kRecordCount, kBlurH> {
public:
    NightVision() { define(); }
    // The grain engine's settings come along with fresh noise; the records carry the defaults.
    NightVision(const NightVision& source) : GlowModule(source), grain_(source.grain_) { define(); }

    // Preserve Highlights is enabled only while the tint mode is HLS; every other index goes to
    // the glow base.
    int parameterChanged(int index) {
        if (index == kTintMode) {
            records[kHighlights].setEnabled(fx::listIndex(*this, kTintMode) == TintHls);
            return 1;
        }
        return GlowModule::parameterChanged(index);
    }
    void render(fx::Plugin::RenderInfo& request);
    // Uses the same reach as render, so the margins asked for equal the margins the passes read.
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }

private:
    void define();
    // The selection and the glow one after the other, then the grain's softness blur.
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const;
    void setUpGrain(const fx::Plugin::RenderInfo& request);
    void addGrain(fx::PixelBuffer& picture, const fx::Rect& rect, fx::Plugin::RenderInfo& request);

    // Holds the grain settings that setUpGrain writes before each addGrain.
    GrainEngine grain_;
};

// The records are filled in enum order and then handed over together by setParams at the end.
void NightVision::define() {
    addFlags(0x9);
    fx::ParamRecord* r = records;
    r[kInput].initInput("background", "Background");
    r[kView].initList("view", "View", kSelectionViewItems, 3, kGlowViewOutput);
    r[kFilter].initList("filter", "Black and White", kBwFilterItems, BwFilterCount, BwNormal);
    r[kTintGroup].initGroup("Tint", "Tint", true);
    // The default tint is pure green (0, 1, 0).
    r[kTintColor].initColor("TintColor", "Color", 0, 1, 0);
    Tinter::defineModeParameter(r[kTintMode], "tintMode", "Tint Mode", 2);
    Tinter::setMode(r[kTintMode], TintHls);
    r[kHighlights].initRange("highlights", "Preserve Highlights", 0, 100, 75, 1);
    r[kTintEnd].initGroupEnd();
    defineGlowGroup(r + kGlow, kGlowGroup);
    r[kGrain].initGroup("grain", "Grain", true);
    r[kGrainSize].initRange("GrainSize", "Size", 1, 10, 1, 1);
    r[kGrainSize].addFlags(kIntegerRange);
    r[kGrainAmount].initRange("GrainAmount", "Amount", 0, 100, 25, 1);
    r[kGrainAmount].addFlags(kModuleMark);
    r[kGrainSoftness].initRange("GrainSoftness", "Softness", 0, 10, 0, 1);
    r[kGrainEnd].initGroupEnd();
    r[kDensity].initGroup("density", "Color Correct", true);
    r[kToneBrightness].initRange("brightness", "Brightness", -100, 100, 0, 1);
    r[kToneContrast].initRange("contrast", "Contrast", -100, 100, 0, 1);
    r[kToneGamma].initRange("gamma", "Gamma", -100, 100, 0, 1);
    // Gives kModuleMark to the three tone records, indices 22 to 24.
    for (int i = kToneBrightness; i <= kToneGamma; ++i) r[i].addFlags(kModuleMark);
    r[kDensityEnd].initGroupEnd();
    defineSelectionGroup(r + kMatte, 100, 80);
    setParams(r, kRecordCount);
}

// Other views skip the grain, so only the Output view gets the extra margin.
fx::Reach NightVision::reach(const fx::Plugin::RenderInfo& request) const {
    fx::Reach reach = selectionGlowReach(*this, kLayout, request);
    if (fx::listIndex(*this, kView) != kGlowViewOutput) return reach;
    const double softness = fx::rangeValue(*this, kGrainSoftness);
    // The grain blur adds reach only when both softness and amount are positive. It is scaled by
    // the proxy scale: softness 4 at a scale of 0.5 reaches 2 pixels.
    if (softness > 0 && fx::rangeValue(*this, kGrainAmount) > 0)
        reach.then(fx::Reach().blur(float(request.proxyScaleX * softness),
                                    float(request.proxyScaleY * softness), false,
                                    request.intParam0));
    return reach;
}

void NightVision::setUpGrain(const fx::Plugin::RenderInfo& request) {
    // Amount is a percentage turned into a fraction, so the default 25 becomes 0.25.
    grain_.setUniform(fx::rangeValueF(*this, kGrainSize),
                      fx::rangeValueF(*this, kGrainAmount) / 100,
                      fx::rangeValueF(*this, kGrainSoftness));
    // The seed is always 0: every request the framework builds carries 0 there.
    grain_.setSeed(0);
    // The same proxy scale and blur iterations (intParam0) that reach used, so the grain blur
    // stays within the margin requested.
    grain_.setScale(request.proxyScaleX, request.proxyScaleY);
    grain_.setBlurIterations(request.intParam0);
}

// The grain engine softens its noise over the rectangle it renders; so that a band softens the
// noise as the whole picture does, the grain is made over the whole buffer (the band and its
// margins) on a copy, and only the rectangle is kept.
void NightVision::addGrain(fx::PixelBuffer& picture, const fx::Rect& rect,
                           fx::Plugin::RenderInfo& request) {
    // With no softness there is no blur, so the grain is drawn straight onto the rectangle.
    if (fx::rangeValue(*this, kGrainSoftness) == 0) {
        grain_.render(&picture, &rect, this, &request, false);
        return;
    }
    fx::PixelBufferPtr work = cloneRows(request, picture);
    // If the copy cannot be made, the picture keeps the glow result and gets no grain.
    if (!work) return;
    const fx::Rect asked = request.bufferRect;
    // The request's buffer rectangle is switched to the copy's bounds while the engine runs, then
    // put back before copyRows uses the request.
    request.bufferRect = work->bounds;
    const bool done = grain_.render(work.get(), &work->bounds, this, &request, false);
    request.bufferRect = asked;
    // Rows are copied back only if the engine reported success.
    if (done) copyRows(request, picture, *work, rect);
}

void NightVision::render(fx::Plugin::RenderInfo& request) {
    const int filter = fx::listIndex(*this, kFilter);
    // The tone sliders run from -100 to 100 and become fractions; contrast 50 gives 0.5.
    const double b = fx::rangeValue(*this, kToneBrightness) / 100.0;
    const double c = fx::rangeValue(*this, kToneContrast) / 100.0;
    const double g = fx::rangeValue(*this, kToneGamma) / 100.0;
    const int mode = fx::listIndex(*this, kTintMode);
    const double highlights = fx::rangeValue(*this, kHighlights) / 100.0;
    uint8_t tint8[4];
    colorPixel8(kTintColor, tint8);
    fx::Pixel16 p16;
    colorPixel16(kTintColor, p16);
    // The 16-bit tint is in blue, green, red, alpha order, with alpha at 32768.
    const uint16_t tint16[4] = {p16.blue, p16.green, p16.red, 32768};
    const PictureFilter look = [&](fx::PixelBuffer& picture, const fx::Rect& area,
                                   const fx::PixelBuffer&) {
        bwFilterF(picture, area, filter);
        // adjustColor runs only when at least one tone value is non-zero.
        if (b != 0.0 || c != 0.0 || g != 0.0) adjustColor(&picture, &area, 0, 0, b, c, g, 0, 0, 0);
        // A new Tinter is made for each call, at full opacity.
        Tinter tinter;
        if (picture.bytesPerChannel == 1)
            tinter.tint8(picture, area, tint8, 1.0, mode, highlights);
        else
            tinter.tint16(picture, area, tint16, 1.0, mode, highlights);
    };
    renderSelectionGlow(*this, kLayout, request, look);
    // Grain applies only to the Output view of a request that has not been cancelled.
    if (fx::listIndex(*this, kView) != kGlowViewOutput || request.isCanceled()) return;
    RenderSource in;
    // The grain goes on the destination buffer and rectangle that renderSource reports.
    if (!renderSource(*this, kInput, request, in)) return;
    setUpGrain(request);
    addGrain(*in.destination, in.rect, request);
}

const char* name() {
    return "Vexo Night Vision";
}
const char* category() {
    return "Carrowin Vexo v1 Effects";
}
const char* description() {
    return "Creates the effect of a Night Vision lens.";
}

}  // namespace

// The descriptor is built from the three text functions above.
const fx::PluginDescriptor nightVisionDescriptor =
    fx::module::describe<NightVision>(name, category, description);
