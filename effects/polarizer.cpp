// A polarising filter on a landscape: the sky is selected by hue (a matte around the hue of a
// chosen colour, blue by default), optionally limited by a graduated mask, colour-corrected (hue,
// saturation, brightness, contrast, gamma, red/green/blue gains, warm/cool) and optionally
// darkened like a neutral-density filter.

#include <memory>

#include "effectkit/colorCorrector.h"
#include "effectkit/colorKernels.h"
#include "effectkit/gradTools.h"
#include "effectkit/hsv.h"
#include "effectkit/lut.h"
#include "effectkit/maskView.h"
#include "effectkit/matte.h"
#include "effectkit/module.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/rowBlend.h"
#include "effectkit/selectiveCorrect.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

// Record indices. The seven tone sliders sit at consecutive indices from kBrightness, so
// kBrightness + i reads entry i of Tone, and kWarmCool equals kBrightness + 6.
enum Record {
    kInput = 0,
    kView = 1,
    kSkyGroup = 2,
    kHue = 3,
    kSaturation = 4,
    kBrightness = 5,  // then contrast, gamma, red, green, blue, warm/cool
    kWarmCool = 11,
    kSkyEnd = 12,
    kMatteGroup = 13,
    kMatteColor = 14,
    kMatteRange = 15,
    kMatteBlur = 16,
    kMatteEnd = 17,
    kGradGroup = 18,
    kGradEnable = 19,
    kGradOpacity = 20,
    kGradNd = 21,
    kDirection = 22,
    kGradSize = 23,
    kUpperLeft = 24,
    // define sets no record between kDirection and kGradEnd by itself. It hands
    // records[kDirection] to defineGradPlacement.
    kGradEnd = 28,
    kRecordCount = 29,
};
// The values follow the order of kViewItems, which is the index listIndex returns.
enum View { kViewOutput = 0, kViewSelection = 1, kViewGrad = 2, kViewSky = 3, kViewOriginal = 4 };

const char* const kViewItems[] = {"Output", "Selection", "Grad", "Sky", "Original"};

// Brightness, contrast, gamma, red, green, blue and warm/cool, each a fraction.
struct Tone {
    float v[7] = {};
    bool operator==(const Tone&) const = default;
    // Only the first six entries count. Warm/cool (v[6]) is not part of the tone tables and is
    // applied by applyWarmCool, so isActive and render test it separately.
    bool adjusts() const {
        for (int i = 0; i < 6; ++i)
            if (v[i] != 0.0f) return true;
        return false;
    }
};

class Polarizer : public fx::Plugin {
public:
    Polarizer() : fx::Plugin(&polarizerDescriptor) {
        addFlags(0x8);
        define();
    }
    // A clone has the records' defaults and tables of its own; the framework applies the values.
    Polarizer(const Polarizer& source) : fx::Plugin(source) { define(); }

    // Reads the flags that readSettings last cached, not the records, so a slider change shows
    // here only after the next prepare or render.
    bool isActive() const {
        const int view = fx::listIndex(*this, kView);
        if (view == kViewSelection || view == kViewGrad || view == kViewSky) return true;
        return hsvActive_ || toneActive_ || tone_.v[6] != 0.0f;
    }
    void prepare(const fx::Plugin::RenderInfo& request);
    void render(fx::Plugin::RenderInfo& request);
    int parameterChanged(int index);
    // The matte's blur with its passes, from the records.
    void expandRect(const fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    void configure(Matte& matte) const;
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const {
        Matte matte;
        configure(matte);
        return fx::Reach().matte(matte, request);
    }
    void readSettings();
    void buildTables(int bytesPerChannel);

    // Indices 0, 1 and 2 hold red, green and blue. Only the set whose depth equals tablesDepth_
    // holds the current tone.
    std::unique_ptr<Lut8> tables8_[3];  // red, green, blue
    std::unique_ptr<Lut16> tables16_[3];
    // The hue rotation from the Hue record, -360..360.
    float hueShift_ = 0.0f;
    // The Saturation record divided by 100, giving -1..1. The default of 50 gives 0.5, which
    // already makes hsvActive_ true.
    float saturationFactor_ = 0.0f;
    Tone tone_;
    bool toneRead_ = false;  // the tone settings are unset until the first read
    bool hsvActive_ = false;
    bool toneActive_ = false;
    int tablesDepth_ = 0;  // the depth the tables hold, 0 when they must be built again
    // Scratch buffers kept across renders: one for the grad mask and one for the corrected copy of
    // the picture.
    ScratchImage grad_;
    ScratchImage corrected_;
};

void Polarizer::define() {
    // Tables for both depths are allocated up front; buildTables fills one depth at a time.
    for (int c = 0; c < 3; ++c) {
        tables8_[c] = std::make_unique<Lut8>();
        tables16_[c] = std::make_unique<Lut16>();
    }
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 5, kViewOutput);
    records[kSkyGroup].initGroup("cc", "Sky", true);
    records[kHue].initRange("hue", "Hue", -360, 360, 0, 1);
    records[kHue].addFlags(0x8000);
    records[kSaturation].initRange("saturation", "Saturation", -100, 100, 50, 1);
    records[kBrightness].initRange("ccBrightness", "Brightness", -100, 100, 0, 1);
    records[kBrightness + 1].initRange("ccContrast", "Contrast", -100, 100, 0, 1);
    records[kBrightness + 2].initRange("ccGamma", "Gamma", -100, 100, 0, 1);
    records[kBrightness + 3].initRange("ccMasterR", "Red", -100, 100, 0, 1);
    records[kBrightness + 3].addFlags(0x100);
    records[kBrightness + 4].initRange("ccMasterG", "Green", -100, 100, 0, 1);
    records[kBrightness + 4].addFlags(0x200);
    records[kBrightness + 5].initRange("ccMasterB", "Blue", -100, 100, 0, 1);
    records[kBrightness + 5].addFlags(0x400);
    records[kWarmCool].initRange("warmCool", "Temperature", -50, 50, 0, 1);
    records[kWarmCool].addFlags(0x10000);
    records[kSkyEnd].initGroupEnd();
    records[kMatteGroup].initGroup("matte", "Selection", true);
    // Defaults to pure blue. configure keeps only its hue, so the colour's saturation and value do
    // not change the matte.
    records[kMatteColor].initColor("matteColor", "Hue", 0, 0, 1);
    records[kMatteRange].initRange("matteRange", "Range", 0, 100, 30, 1);
    records[kMatteBlur].initRange("matteBlur", "Blur", 0, 300, 0, 1);
    records[kMatteEnd].initGroupEnd();
    records[kGradGroup].initGroup("Grad", "Grad", true);
    // Off by default. It is flagged for notification because parameterChanged ties the other grad
    // records' enabled state to it.
    records[kGradEnable].initToggle("gradEnable", "Enable", false);
    records[kGradEnable].addFlags(fx::ParamNotify);
    records[kGradOpacity].initRange("grad_opacity", "Opacity", 0, 100, 100, 1);
    records[kGradNd].initRange("grad_nd", "ND Brightness", 0, 100, 0, 1);
    defineGradPlacement(&records[kDirection]);
    records[kGradEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

// Only the grad toggle is handled: it enables or disables the grad's other records and returns 1.
// Every other index returns 0.
int Polarizer::parameterChanged(int index) {
    if (index != kGradEnable) return 0;
    const bool on = boolValue(kGradEnable);
    // Runs from kGradOpacity up to, but not including, the group end, so ND Brightness and the
    // placement records follow the toggle too.
    for (int i = kGradOpacity; i < kGradEnd; ++i) records[i].setEnabled(on);
    return 1;
}

// Builds the hue matte. The colour's hue in degrees divided by 360 is the position: pure blue, hue
// 240, gives about 0.667. Range 30 gives 0.3.
void Polarizer::configure(Matte& matte) const {
    double rgb[3], hue, s, v;
    fx::unitColor(*this, kMatteColor, rgb);
    rgbToHsvDouble(rgb[0], rgb[1], rgb[2], &hue, &s, &v);
    matte.setChannel(ExtractHue);
    matte.setPosition(float(hue / 360.0));
    matte.setRange(float(fx::rangeValue(*this, kMatteRange) / 100.0));
    matte.setBlur(fx::rangeValueF(*this, kMatteBlur));
    matte.updateCurve();
}

// Caches hue, saturation and the seven tone fractions. Only a tone change, or the first read,
// resets tablesDepth_ so that buildTables refills. Hue and saturation are passed straight to the
// correction and need no tables.
void Polarizer::readSettings() {
    hueShift_ = fx::rangeValueF(*this, kHue);
    saturationFactor_ = float(fx::rangeValue(*this, kSaturation) / 100.0);
    hsvActive_ = hueShift_ != 0.0f || saturationFactor_ != 0.0f;
    Tone tone;
    // Each slider is a percent: Contrast 25 stores 0.25, and Temperature -50 stores -0.5.
    for (int i = 0; i < 7; ++i) tone.v[i] = float(fx::rangeValue(*this, kBrightness + i) / 100.0);
    // toneRead_ lets the first read through even when every slider is 0 and so equals the zeroed
    // tone_.
    if (!toneRead_ || !(tone == tone_)) {
        tone_ = tone;
        toneRead_ = true;
        tablesDepth_ = 0;
    }
    toneActive_ = tone_.adjusts();
}

// Each channel's table takes the shared brightness, contrast and gamma plus that channel's own
// gain v[3 + c]. Returns at once while the tables already hold this depth.
void Polarizer::buildTables(int bytesPerChannel) {
    if (bytesPerChannel == tablesDepth_) return;
    const Tone& t = tone_;
    for (int c = 0; c < 3; ++c) {
        if (bytesPerChannel == 1)
            fillToneTable(*tables8_[c], t.v[0], t.v[1], t.v[2], t.v[3 + c]);
        else
            fillToneTable(*tables16_[c], t.v[0], t.v[1], t.v[2], t.v[3 + c]);
    }
    tablesDepth_ = bytesPerChannel;
}

void Polarizer::prepare(const fx::Plugin::RenderInfo& request) {
    readSettings();
    // Any depth other than 16-bit builds the 8-bit tables here. render builds again from the
    // destination's own depth.
    buildTables(request.bytesPerChannel == 2 ? 2 : 1);
}

// Copies the input, builds the hue matte, optionally multiplies it by the grad, corrects a scratch
// copy, mixes that in by the mask, then darkens by the ND amount. Each view returns at its own
// stage.
void Polarizer::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in) || in.rect.isEmpty()) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int view = fx::listIndex(*this, kView);
    const int bytes = dst.bytesPerChannel;
    // The destination holds the untouched input first, so any return before the mix (a stop, an
    // unsupported depth or the Original view) leaves the input showing.
    if (!copyRows(request, dst, src, r)) return;
    // Depths other than 8 and 16 bits keep the plain copy.
    if (view == kViewOriginal || (bytes != 1 && bytes != 2)) return;
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    // Read again so that the flags and tables follow the current records and the destination's
    // depth, whatever prepare last saw.
    readSettings();
    buildTables(bytes);

    Matte matte;
    configure(matte);
    fx::PixelBufferPtr selection = matte.render(src, r, &request);
    if (request.isCanceled()) return;
    if (view == kViewSelection) {
        fx::showGreyView(*selection, dst, r);
        return;
    }
    // The grad is built for the Grad view even while the toggle is off, so the mask can be seen
    // before it is enabled.
    if (view == kViewGrad || boolValue(kGradEnable)) {
        GradFrame frame = gradFrame(*this, kUpperLeft, kGradSize, request);
        // The grad lines up across bands from the request's rectangle grown by the margins.
        const fx::Point origin = fx::patternOrigin(request, reach(request));
        frame.offset[0] = origin.x;
        frame.offset[1] = origin.y;
        const fx::PixelBufferPtr grad =
            renderGradMaskFor(grad_, src, frame, r, fx::listIndex(*this, kDirection), &callbacks);
        if (view == kViewGrad) {
            fx::showGreyView(*grad, dst, r);
            return;
        }
        if (request.isCanceled()) return;
        // Writes back into selection itself, so the Sky view and the final mix both see the mask
        // limited by the grad.
        multiplyMasksOpacity(*selection, *grad, *selection, r,
                             fx::rangeValue(*this, kGradOpacity) / 100.0, &callbacks);
        if (request.isCanceled()) return;
    }
    // Sky shows the selection after the grad has limited it, whereas Selection returns before the
    // grad.
    if (view == kViewSky) {
        fx::showGreyView(*selection, dst, r);
        return;
    }

    // The correction goes into a scratch copy of the source, so src stays as it was for the mix.
    const fx::PixelBufferPtr corrected = corrected_.get(src, 4, r, 0, &callbacks);
    if (!copyRows(request, *corrected, src, r)) return;
    // Skipped when no setting changes colour. The copy then equals src, and the mix reproduces the
    // input.
    if (hsvActive_ || toneActive_ || tone_.v[6] != 0.0f) {
        if (bytes == 1)
            hsvLutCorrect8(*corrected, r, tables8_[0]->entries, tables8_[1]->entries,
                           tables8_[2]->entries, hsvActive_, hueShift_, saturationFactor_,
                           &callbacks);
        else
            hsvLutCorrect16(*corrected, r, tables16_[0]->entries, tables16_[1]->entries,
                            tables16_[2]->entries, hsvActive_, hueShift_, saturationFactor_,
                            &callbacks);
        if (request.isCanceled()) return;
        // Temperature is applied last, on the copy that the tables and hue/saturation have already
        // corrected.
        applyWarmCool(*corrected, r, tone_.v[6], &callbacks);
        if (request.isCanceled()) return;
    }
    const fx::PixelBuffer& c = *corrected;
    const fx::PixelBuffer& m = *selection;
    const bool mixed = renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            // Mask rows have one channel, so they are offset by at, while the four-channel picture
            // rows are offset by 4 * at.
            const size_t at = size_t(r.left);
            if (bytes == 1)
                mixRowByMask8(src.scanLine(y) + 4 * at, c.scanLine(y) + 4 * at, m.scanLine(y) + at,
                              dst.scanLine(y) + 4 * at, r.width(), 1.0f);
            else
                mixRowByMask16(reinterpret_cast<const uint16_t*>(src.scanLine(y)) + 4 * at,
                               reinterpret_cast<const uint16_t*>(c.scanLine(y)) + 4 * at,
                               reinterpret_cast<const uint16_t*>(m.scanLine(y)) + at,
                               reinterpret_cast<uint16_t*>(dst.scanLine(y)) + 4 * at, r.width(),
                               1.0f);
        }
    });
    // ND Brightness of 0..100 becomes 0..1. It darkens the destination where the mask is set, and
    // only after the mix finished without a stop.
    const double nd = fx::rangeValue(*this, kGradNd) / 100.0;
    if (mixed && nd > 0.0) {
        if (bytes == 1)
            darkenByMask8(dst, m, r, nd, &callbacks);
        else
            darkenByMask16(dst, m, r, nd, &callbacks);
    }
}

const char* name() {
    return "Vexo Polarizer";
}
const char* category() {
    return "Carrowin Vexo v1 Lens";
}
const char* description() {
    return "Selectively adjust color.";
}

}  // namespace

// The descriptor the constructor points to, built from the name, category and description
// functions.
const fx::PluginDescriptor polarizerDescriptor =
    fx::module::describe<Polarizer>(name, category, description);
