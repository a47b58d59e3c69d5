// One tint colour over the picture through the tinter (HSV, HLS or Replace), optionally confined
// to a linear grad placed by four corner handles, with neutral-density darkening under the grad.

#include "effectkit/gradTools.h"
#include "effectkit/gradientRamp.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/tinter.h"
#include "effects/modules.h"

namespace {

// Positions of the parameters in records. Indices 14 to 16 have no name here: they lie between
// kUpperLeft and kGradEnd, and define never sets them up by name, only through
// defineGradPlacement, which is handed records[kDirection].
enum Record {
    kInput = 0,
    kView = 1,
    kTintGroup = 2,
    kOpacity = 3,
    kTint = 4,
    kTintMode = 5,
    kHighlights = 6,
    kTintEnd = 7,
    kGrad = 8,
    kGradEnable = 9,
    kGradNd = 10,
    kDirection = 11,
    kGradSize = 12,
    kUpperLeft = 13,
    kGradEnd = 17,
    kRecordCount = 18,
};
enum View { kViewOutput = 0, kViewGrad = 1, kViewOriginal = 2 };
constexpr uint32_t kGroupFlag = 0x200;

class Tint : public fx::Plugin {
public:
    Tint() : fx::Plugin(&tintDescriptor) {
        addFlags(2);
        define();
    }
    // A clone has the defaults; the framework applies the values.
    Tint(const Tint& source) : fx::Plugin(source) { define(); }

    // At opacity 0 the output is the input even with an ND grad: only the view "Grad" renders.
    bool isActive() const {
        // Examples: with view Output and opacity 0 this returns false. With view Original it
        // returns false whatever the opacity. With view Grad it returns true even when the grad is
        // disabled.
        const int v = fx::listIndex(*this, kView);
        return v == kViewGrad || (v == kViewOutput && fx::rangeValue(*this, kOpacity) > 0);
    }
    int parameterChanged(int index);
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    Tinter tinter_;
    ScratchImage scratch_;
};

// All records are filled before setParams hands the whole array to the plugin. Only the Grad
// group's begin and end records carry kGroupFlag.
void Tint::define() {
    addFlags(8);
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kGradViewItems, 3, kViewOutput);
    records[kTintGroup].initGroup("Tint", "Tint", true);
    records[kOpacity].initRange("opacity", "Opacity", 0, 100, 100, 1);
    records[kTint].initColor("tint", "Tint", 1.0, 0.6, 0.39);
    Tinter::defineModeParameter(records[kTintMode]);
    records[kHighlights].initRange("highlights", "Preserve Highlights", 0, 100, 100, 1);
    records[kTintEnd].initGroupEnd();
    records[kGrad].initGroup("Grad", "Grad", true);
    records[kGrad].addFlags(kGroupFlag);
    records[kGradEnable].initToggle("gradEnable", "Enable", false);
    records[kGradEnable].addFlags(fx::ParamNotify);
    records[kGradNd].initRange("grad_nd", "ND Brightness", 0, 100, 0, 1);
    defineGradPlacement(&records[kDirection]);
    records[kGradEnd].initGroupEnd();
    records[kGradEnd].addFlags(kGroupFlag);
    setParams(records, kRecordCount);
}

// Returns 1 when the index changed which controls are enabled, and 0 for every other parameter.
// Preserve Highlights is enabled only in the HLS mode.
int Tint::parameterChanged(int index) {
    if (index == kTintMode) {
        records[kHighlights].setEnabled(fx::listIndex(*this, kTintMode) == TintHls);
        return 1;
    }
    if (index == kGradEnable) {
        const bool on = boolValue(kGradEnable);
        // Enables or disables kGradNd through index 16, so the placement records go with it. The
        // closing kGradEnd record is left alone.
        for (int i = kGradNd; i < kGradEnd; ++i) records[i].setEnabled(on);
        return 1;
    }
    return 0;
}

// Original returns after a plain copy, before any grad work is done.
void Tint::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int v = fx::listIndex(*this, kView);
    if (v == kViewOriginal) {
        copyRows(request, dst, src, r);
        return;
    }
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    fx::PixelBufferPtr mask;
    // The mask is also built for the Grad view when the grad is disabled, so that the view can
    // still show it.
    if (boolValue(kGradEnable) || v == kViewGrad) {
        const GradFrame frame = gradFrame(*this, kUpperLeft, kGradSize, request);
        mask = renderGradMaskFor(scratch_, src, frame, r, fx::listIndex(*this, kDirection),
                                 &callbacks);
        if (request.isCanceled()) return;
        if (v == kViewGrad) {
            fx::showGreyView(*mask, dst, r);
            return;
        }
    }
    // The tint works in place on dst, so the source rows must be copied in first. A false return
    // from copyRows ends the render.
    if (!copyRows(request, dst, src, r)) return;
    // Sliders in percent become fractions, for example an opacity of 60 becomes 0.6.
    const double opacity = fx::rangeValue(*this, kOpacity) / 100.0;
    const double highlights = fx::rangeValue(*this, kHighlights) / 100.0;
    const int mode = fx::listIndex(*this, kTintMode);
    tintWithRecord(tinter_, *this, kTint, dst, nullptr, r, opacity, mode, highlights, &callbacks);
    // The mask is applied after the tint, reading the untouched src and the tinted dst. The ND
    // slider is passed as a fraction, for example 25 becomes 0.25.
    if (mask && !request.isCanceled())
        showThroughMask(src, dst, *mask, r, fx::rangeValue(*this, kGradNd) / 100.0, &callbacks);
}

const char* name() {
    return "Vexo Tint";
}
const char* category() {
    return "Carrowin Vexo v1 Grads / Tints";
}
const char* description() {
    return "Tints the image with a selected color.";
}

}  // namespace

const fx::PluginDescriptor tintDescriptor = fx::module::describe<Tint>(name, category, description);
