// A graduated neutral-density filter: the picture darkened by a number of stops in linear light,
// faded across the frame by a linear grad, with highlights protected. Presets name the usual
// filter densities.

#include <cmath>

#include "effectkit/gelEngine.h"
#include "effectkit/gradTools.h"
#include "effectkit/gradientRamp.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/renderSource.h"
#include "effectkit/srgbConverter.h"
#include "effectkit/storedValue.h"
#include "effectkit/tinter.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

// Records 12 to 14 have no names here. They are filled by defineGradPlacement along with
// kDirection, kGradSize and kUpperLeft, and they are enabled and disabled together with them.
enum Record {
    kInput = 0,
    kView = 1,
    kMaster = 2,
    kPreset = 3,
    kExposure = 4,
    kHighlights = 5,
    kMasterEnd = 6,
    kGrad = 7,
    kGradEnable = 8,
    kDirection = 9,
    kGradSize = 10,
    kUpperLeft = 11,
    kGradEnd = 15,
    kRecordCount = 16,
};
// These are indices into the three-item kGradViewItems list that the view record uses.
enum View { kViewOutput = 0, kViewGrad = 1, kViewOriginal = 2 };
constexpr uint32_t kGroupFlag = 0x200;

// This list's order is also the order of kPresetStops, so an index into the list is an index into
// the table of stops.
const char* const kPresetItems[] = {"Custom", "ND.3", "ND.6", "ND.9", "ND1.2"};
// Stops of each preset; "Custom" starts at 5.
constexpr float kPresetStops[] = {5, 1, 2, 3, 4};

class NdGrad : public fx::Plugin {
public:
    NdGrad() : fx::Plugin(&ndGradDescriptor) {
        addFlags(0xa);
        define();
    }
    // A clone has the defaults; the framework applies the values.
    NdGrad(const NdGrad& source) : fx::Plugin(source) { define(); }

    // In "Original" the module reports itself inactive, although render still copies the source to
    // the destination.
    bool isActive() const { return fx::listIndex(*this, kView) != kViewOriginal; }
    int parameterChanged(int index);
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    double stops() const;

    // The converter, the two scratch images and the fill persist between calls. linear_ supplies
    // the 16-bit copy for 8-bit input, and fill_ remembers which preset row was last applied.
    SrgbConverter converter_;
    ScratchImage scratch_;
    ScratchImage linear_;
    ListFill fill_;
};

void NdGrad::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kGradViewItems, 3, kViewOutput);
    records[kMaster].initGroup("master", "F-Stop", true);
    records[kMaster].addFlags(0x300);
    records[kPreset].initList("preset", "Preset", kPresetItems, 5, 0);
    // ParamNotify makes changes to the preset, the exposure and the grad toggle reach
    // parameterChanged. Changes to highlights do not reach it.
    records[kPreset].addFlags(fx::ParamNotify);
    records[kExposure].initRange("exposure", "Exposure", 0, 11, 5, 1);
    records[kExposure].addFlags(fx::ParamNotify);
    records[kHighlights].initRange("highlights", "Preserve Highlights", 0, 100, 0, 1);
    records[kMasterEnd].initGroupEnd();
    records[kMasterEnd].addFlags(kGroupFlag);
    records[kGrad].initGroup("Grad", "Grad", true);
    records[kGrad].addFlags(kGroupFlag);
    records[kGradEnable].initToggle("gradEnable", "Enable", true);
    records[kGradEnable].addFlags(fx::ParamNotify);
    defineGradPlacement(&records[kDirection]);
    records[kGradEnd].initGroupEnd();
    records[kGradEnd].addFlags(kGroupFlag);
    setParams(records, kRecordCount);
}

// When hosted, picking a preset writes its stops into the exposure. For example, ND.6 sets 2.
// Otherwise the exposure is editable only under "Custom", and stops() reads the table directly.
// The method returns 1 for the records it handles and 0 for any other.
int NdGrad::parameterChanged(int index) {
    switch (index) {
        case kPreset: {
            const int p = fx::listIndex(*this, kPreset);
            if (flags & fx::PluginHosted) {
                // Picking a preset sets its stops, "Custom" 5. Run again for the row it already
                // shows (after reading stored settings), it leaves the stored exposure.
                if (fill_.take(p)) {
                    records[kExposure].v.range.value = fx::tableEntry(kPresetStops, p);
                    records[kExposure].setChangedByEffect(true);
                }
            } else {
                records[kExposure].setEnabled(p == 0);
            }
            return 1;
        }
        // Editing the exposure by hand turns the preset back to "Custom". The fill is told that
        // row 0 is now shown, so that its record agrees with the list.
        case kExposure:
            records[kPreset].v.list.value = 0;
            records[kPreset].setChangedByEffect(true);
            fill_.setShown(0);
            return 1;
        case kGradEnable: {
            const bool on = boolValue(kGradEnable);
            // The range runs from 9 to 14 and covers every placement record, including the unnamed
            // ones.
            for (int i = kDirection; i < kGradEnd; ++i) records[i].setEnabled(on);
            return 1;
        }
        default:
            return 0;
    }
}

double NdGrad::stops() const {
    const int p = fx::listIndex(*this, kPreset);
    // When not hosted, a preset other than "Custom" wins over the exposure record. For example,
    // ND1.2 gives 4 stops whatever the exposure says.
    if (!(flags & fx::PluginHosted) && p != 0) return fx::tableEntry(kPresetStops, p);
    return fx::rangeValue(*this, kExposure);
}

// Every colour channel of the linear picture times m; alpha untouched.
void scaleLight(fx::PixelBuffer& linear, const fx::Rect& r, float m,
                fx::BlurFilter::Callbacks* callbacks) {
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                // The buffer must hold four 16-bit channels per pixel. Only the first three are
                // scaled, and the offset 4 * r.left moves to the rectangle's first pixel.
                uint16_t* p = reinterpret_cast<uint16_t*>(linear.scanLine(y)) + 4 * r.left;
                for (int x = r.left; x < r.right; ++x, p += 4)
                    for (int c = 0; c < 3; ++c) {
                        const float v = float(p[c]) * m;
                        // The product is truncated toward zero and held within 0 to 32768.
                        p[c] = uint16_t(v > 32768.0f ? 32768 : (v > 0.0f ? int(v) : 0));
                    }
            }
        },
        callbacks);
}

void NdGrad::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    // The source is copied first, so any early return or cancel leaves the unaltered picture in
    // the rectangle.
    if (!copyRows(request, dst, src, r)) return;
    const int v = fx::listIndex(*this, kView);
    if (v == kViewOriginal) return;
    const bool eight = dst.bytesPerChannel == 1;
    // The grad view always draws the grad mask, even when the grad is disabled.
    const bool grad = v == kViewGrad || boolValue(kGradEnable);
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);

    if (v == kViewOutput) {
        const double s = stops();
        if (s != 0) {
            // m is 2 to the power of minus the stops. ND.9 gives 3 stops and m = 0.125, and the
            // "Custom" default of 5 gives 1/32. An exposure of 0 skips the darkening entirely.
            const float m = float(1.0 / std::pow(2.0, s));
            // 8-bit pictures are darkened in a 16-bit linear copy, so dark tones keep their
            // precision.
            fx::PixelBufferPtr copy;
            if (eight) copy = linear_.get(src, 4, r, 2, &callbacks);
            // 16-bit pictures are converted in place in the destination. 8-bit pictures go through
            // the scratch copy.
            fx::PixelBuffer& linear = eight ? *copy : dst;
            if (request.isCanceled()) return;
            converter_.toLinear(src, linear, r, &callbacks);
            if (request.isCanceled()) return;
            scaleLight(linear, r, m, &callbacks);
            if (request.isCanceled()) return;
            converter_.fromLinear(linear, dst, r, src, &callbacks);
            if (request.isCanceled()) return;
        }
    }
    const double h = fx::rangeValue(*this, kHighlights) / 100.0;
    fx::PixelBufferPtr highlightMask;
    // The highlight mask is taken from the undarkened source. It is built only for the output
    // view, and only when the protection is above 0.
    if (v == kViewOutput && h > 0) {
        highlightMask = makeHighlightMask(src, r, &callbacks);
        if (!highlightMask || request.isCanceled()) return;
    }

    if (!grad) {
        // With no grad and no protection, the uniform darkening already in the destination is the
        // result.
        if (!highlightMask) return;
        // Without a grad, the highlight mask alone, at strength h, mixes the source back into the
        // darkened picture.
        if (eight)
            blendByMask8(src, dst, *highlightMask, dst, float(h), r, &callbacks);
        else
            blendByMask16(src, dst, *highlightMask, dst, float(h), r, &callbacks);
        return;
    }
    const GradFrame frame = gradFrame(*this, kUpperLeft, kGradSize, request);
    fx::PixelBufferPtr mask =
        renderGradMaskFor(scratch_, src, frame, r, fx::listIndex(*this, kDirection), &callbacks);
    if (request.isCanceled()) return;
    // The grad view shows only the mask as grey. The darkening was not applied, because it runs
    // only in the output view.
    if (v == kViewGrad) {
        fx::showGreyView(*mask, dst, r);
        return;
    }
    // The highlight mask is combined with the grad mask into highlightMask, which then replaces
    // the grad mask for the final step.
    if (highlightMask) {
        if (eight)
            attenuateMask8(*highlightMask, *mask, *highlightMask, r, h, 1.0, &callbacks);
        else
            attenuateMask16(*highlightMask, *mask, *highlightMask, r, h, 1.0, &callbacks);
        if (request.isCanceled()) return;
        mask = highlightMask;
    }
    showThroughMask(src, dst, *mask, r, 0.0, &callbacks);
}

// These three functions sit in the unnamed namespace, so each module file can use the same names
// without clashing. They are handed to describe below.
const char* name() {
    return "Vexo ND Grad";
}
const char* category() {
    return "Carrowin Vexo v1 Grads / Tints";
}
const char* description() {
    return "F-Stop or Printer Point adjustments.";
}

}  // namespace

const fx::PluginDescriptor ndGradDescriptor =
    fx::module::describe<NdGrad>(name, category, description);
