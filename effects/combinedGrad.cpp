// A combined graduated filter: a colour correction of the whole picture, then through one linear
// grad a neutral-density darkening and a tint in one of the tinter's modes.

#include "effectkit/colorAdjust.h"
#include "effectkit/colorKernels.h"
#include "effectkit/gradTools.h"
#include "effectkit/gradientRamp.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/tinter.h"
#include "effects/modules.h"

namespace {

// Each value is a slot in the records array, so kRecordCount must stay one past the last slot. The
// slots between kUpperLeft and kSize get no init of their own in define; only the pointer handed
// to defineGradCorners reaches them.
enum Record {
    kInput = 0,
    kView = 1,
    kNdOpacity = 2,
    kOpacity = 3,
    kTint = 4,
    kTintMode = 5,
    kHighlights = 6,
    kGrad = 7,
    kDirection = 8,
    kUpperLeft = 9,
    kSize = 13,
    kGradEnd = 14,
    kDensity = 15,
    kHue = 16,
    kSaturation = 17,
    kBrightness = 18,
    kContrast = 19,
    kGamma = 20,
    kRed = 21,
    kGreen = 22,
    kBlue = 23,
    kWarmCool = 24,
    kDensityEnd = 25,
    kRecordCount = 26,
};
// The values must follow the order of kViewItems, because the list index read back from kView is
// compared against them.
enum View { kViewOutput = 0, kViewGradient = 1, kViewOriginal = 2 };
// Set on both the opening and the closing record of each group.
constexpr uint32_t kGroupFlag = 0x200;

const char* const kViewItems[] = {"Output", "Gradient", "Original"};

class CombinedGrad : public fx::Plugin {
public:
    CombinedGrad() : fx::Plugin(&combinedGradDescriptor) { define(); }
    // A clone has the defaults; the framework applies the values.
    CombinedGrad(const CombinedGrad& source) : fx::Plugin(source) { define(); }

    // Only the Original view reports inactive. The Gradient view changes the output, so it counts
    // as active.
    bool isActive() const { return fx::listIndex(*this, kView) != kViewOriginal; }
    // Only a change of the tint mode is handled, and it is the only case that returns 1. The HLS
    // Highlights slider is enabled only while the mode is TintHls; its value is still read in
    // render whatever the mode.
    int parameterChanged(int index) {
        if (index != kTintMode) return 0;
        records[kHighlights].setEnabled(fx::listIndex(*this, kTintMode) == TintHls);
        return 1;
    }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    // A slider in per cent becomes a fraction. For example, a Saturation of -40 gives -0.4 and an
    // Opacity of 50 gives 0.5.
    double percent(int record) const { return fx::rangeValue(*this, record) / 100.0; }

    // The tinter and the scratch image live as long as the plugin, so every render reuses them.
    // scratch_ is handed to renderGradMaskFor.
    Tinter tinter_;
    ScratchImage scratch_;
};

void CombinedGrad::define() {
    addFlags(0xa);
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 3, kViewOutput);
    records[kNdOpacity].initRange("ndOpacity", "ND Brightness", 0, 100, 50, 1);
    records[kOpacity].initRange("opacity", "Opacity", 0, 100, 50, 1);
    records[kTint].initColor("tint", "Tint", 0, 0, 1);
    Tinter::defineModeParameter(records[kTintMode]);
    records[kHighlights].initRange("highlights", "HLS Highlights", 0, 100, 100, 1);
    records[kGrad].initGroup("grad", "Grad", true);
    records[kGrad].addFlags(kGroupFlag);
    records[kDirection].initList("dir", "Direction", kGradDirectionItems, 4, GradTopToBottom);
    defineGradCorners(&records[kUpperLeft]);
    // The size runs from 1 to 199, with 100 as its default.
    records[kSize].initRange("size", "Size", 1, 199, 100, 1);
    records[kGradEnd].initGroupEnd();
    records[kGradEnd].addFlags(kGroupFlag);
    records[kDensity].initGroup("density", "Color Correct", true);
    records[kDensity].addFlags(kGroupFlag);
    records[kHue].initRange("hue", "Hue", -360, 360, 0, 1);
    records[kSaturation].initRange("saturation", "Saturation", -100, 100, 0, 1);
    records[kBrightness].initRange("brightness", "Brightness", -100, 100, 0, 1);
    records[kContrast].initRange("contrast", "Contrast", -100, 100, 0, 1);
    records[kGamma].initRange("gamma", "Gamma", -100, 100, 0, 1);
    records[kRed].initRange("red", "Red", -100, 100, 0, 1);
    records[kGreen].initRange("green", "Green", -100, 100, 0, 1);
    records[kBlue].initRange("blue", "Blue", -100, 100, 0, 1);
    records[kWarmCool].initRange("warmCool", "Warm/Cool", -50, 50, 0, 1);
    records[kDensityEnd].initGroupEnd();
    records[kDensityEnd].addFlags(kGroupFlag);
    // setParams runs last, after every record has been initialised.
    setParams(records, kRecordCount);
}

// The source rows are copied into dst first, and the Original view stops there. In Output the
// colour correction and warm/cool change all of r before the grad is applied. The mask is then
// built, and every stage that follows is skipped once the request is cancelled.
void CombinedGrad::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    if (!copyRows(request, dst, src, r)) return;
    const int v = fx::listIndex(*this, kView);
    if (v == kViewOriginal) return;
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    if (v == kViewOutput) {
        // Hue is passed in its own units, -360 to 360. Every other slider goes in as a fraction
        // from percent.
        adjustColor(&dst, &r, fx::rangeValue(*this, kHue), percent(kSaturation),
                    percent(kBrightness), percent(kContrast), percent(kGamma), percent(kRed),
                    percent(kGreen), percent(kBlue), false, &callbacks);
        if (request.isCanceled()) return;
        applyWarmCool(dst, r, percent(kWarmCool), &callbacks);
        if (request.isCanceled()) return;
    }
    const GradFrame frame = gradFrame(*this, kUpperLeft, kSize, request);
    // The mask is built from src, not from the corrected dst, so the colour correction never
    // shapes the grad.
    const fx::PixelBufferPtr mask =
        renderGradMaskFor(scratch_, src, frame, r, fx::listIndex(*this, kDirection), &callbacks);
    if (request.isCanceled()) return;
    // The Gradient view skips the correction and shows only the mask in grey.
    if (v == kViewGradient) {
        fx::showGreyView(*mask, dst, r);
        return;
    }
    const double nd = percent(kNdOpacity);
    const double opacity = percent(kOpacity);
    const double highlights = percent(kHighlights);
    const int mode = fx::listIndex(*this, kTintMode);
    // With ND Brightness at 0 the darkening pass is skipped entirely.
    if (nd > 0) {
        // One byte per channel goes to the 8-bit kernel; any other depth goes to the 16-bit one.
        if (dst.bytesPerChannel == 1)
            darkenByMask8(dst, *mask, r, nd, &callbacks);
        else
            darkenByMask16(dst, *mask, r, nd, &callbacks);
        if (request.isCanceled()) return;
    }
    // The tint runs last, through the same mask, with the tint opacity and the mode read above.
    tintWithRecord(tinter_, *this, kTint, dst, mask.get(), r, opacity, mode, highlights,
                   &callbacks);
}

const char* name() {
    return "Vexo Combined Grad";
}
const char* category() {
    return "Carrowin Vexo v1";
}
const char* description() {
    return "Tint a gradiated portion of the image.";
}

}  // namespace

// The descriptor pairs the CombinedGrad type with the three text functions, and CombinedGrad's
// constructor points back at it.
const fx::PluginDescriptor combinedGradDescriptor =
    fx::module::describe<CombinedGrad>(name, category, description);
