// Kelvin: the picture, lit by a black body of the source temperature, re-balanced as if lit by
// one of the destination temperature. The gains come from Planck's law weighed by the
// colour-matching functions; they are applied per pixel with exposure compensation and an
// opacity, and can be faded in along a grad with highlights protected and an ND darkening.

#include "effects/kelvin.h"

#include <algorithm>
#include <cmath>

#include "effectkit/gelEngine.h"
#include "effectkit/gradTools.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/tinter.h"
#include "effects/modules.h"

// blackBody sums every row with equal weight, so the 5 nm spacing acts as the integration step.
// Only ratios of the sums are used, so the table's overall scale drops out.
const ColorMatchingRow kColorMatching[kColorMatchingRows] = {
    {390, 0.0018397, -0.00045393, 0.012152},
    {395, 0.0046153, -0.0010464, 0.03111},
    {400, 0.0096264, -0.0021689, 0.062371},
    {405, 0.018979, -0.0044304, 0.13161},
    {410, 0.030803, -0.0072048, 0.2275},
    {415, 0.042459, -0.012579, 0.35897},
    {420, 0.051662, -0.016651, 0.52396},
    {425, 0.052837, -0.02124, 0.68586},
    {430, 0.044287, -0.019936, 0.79604},
    {435, 0.03222, -0.016097, 0.89459},
    {440, 0.014763, -0.0073457, 0.96395},
    {445, -0.0023392, 0.001369, 0.99814},
    {450, -0.02913, 0.01961, 0.91875},
    {455, -0.060677, 0.043464, 0.82487},
    {460, -0.096224, 0.070954, 0.78554},
    {465, -0.13759, 0.11022, 0.66723},
    {470, -0.17486, 0.15088, 0.61098},
    {475, -0.2126, 0.19794, 0.48829},
    {480, -0.2378, 0.24042, 0.36195},
    {485, -0.25674, 0.27993, 0.26634},
    {490, -0.27727, 0.33353, 0.19593},
    {495, -0.29125, 0.40521, 0.1473},
    {500, -0.295, 0.4906, 0.10749},
    {505, -0.29706, 0.59673, 0.076714},
    {510, -0.26759, 0.70184, 0.050248},
    {515, -0.21725, 0.80852, 0.028781},
    {520, -0.14768, 0.91076, 0.013309},
    {525, -0.035184, 0.98482, 0.002117},
    {530, 0.10614, 1.0339, -0.0041574},
    {535, 0.25981, 1.0538, -0.0083032},
    {540, 0.41976, 1.0512, -0.012191},
    {545, 0.59259, 1.0498, -0.014039},
    {550, 0.79004, 1.0368, -0.014681},
    {555, 1.0078, 0.99826, -0.014947},
    {560, 1.2283, 0.93783, -0.014613},
    {565, 1.4727, 0.88039, -0.013782},
    {570, 1.7476, 0.82835, -0.01265},
    {575, 2.0214, 0.74686, -0.011356},
    {580, 2.2724, 0.6493, -0.0099317},
    {585, 2.4896, 0.56317, -0.0084148},
    {590, 2.6725, 0.47675, -0.007021},
    {595, 2.8093, 0.38484, -0.0057437},
    {600, 2.8717, 0.30069, -0.0042743},
    {605, 2.8525, 0.22853, -0.0029132},
    {610, 2.7601, 0.16575, -0.0022693},
    {615, 2.5989, 0.11373, -0.0019966},
    {620, 2.3743, 0.074682, -0.0015069},
    {625, 2.1054, 0.046504, -0.00093822},
    {630, 1.8145, 0.026333, -0.00055316},
    {635, 1.5247, 0.012724, -0.00031668},
    {640, 1.2543, 0.0045033, -0.00014319},
    {645, 1.0076, 0.000096611, -0.0000040831},
    {650, 0.78642, -0.0019645, 0.00011081},
    {655, 0.59659, -0.0026327, 0.00019175},
    {660, 0.4432, -0.0026262, 0.00022656},
    {665, 0.3241, -0.0023027, 0.0002152},
    {670, 0.23455, -0.00187, 0.00016361},
    {675, 0.16884, -0.0014424, 0.000097164},
    {680, 0.12086, -0.0010755, 0.000051033},
    {685, 0.085811, -0.00079004, 0.000035271},
    {690, 0.06026, -0.00056765, 0.000031211},
    {695, 0.04148, -0.00039274, 0.000024508},
    {700, 0.028114, -0.00026231, 0.000016521},
    {705, 0.019117, -0.00017512, 0.000011124},
    {710, 0.013305, -0.0001214, 0.0000086965},
    {715, 0.0094092, -0.00008576, 0.0000074351},
    {720, 0.0065177, -0.000057677, 0.0000061057},
    {725, 0.0045377, -0.000039003, 0.0000050277},
    {730, 0.0031742, -0.000026511, 0.0000041251},
};

// Row order is the Presets list order: kPresetLabels takes its labels from here, and
// parameterChanged and destination index this table by the list index. Row 0, Custom, carries
// 3200, which is the sliders' default, and every other temperature lies between kMinKelvin and
// kMaxKelvin.
const LightSource kLightSources[kLightSourceCount] = {
    {"Custom", 3200},
    {"Match Flame (1700K)", 1700},
    {"Candle Flame (1850K)", 1850},
    {"Hefner Lamp (1880K)", 1880},
    {"Harcourt Pentane Lamp (1920K)", 1920},
    {"Standard British Candle (1930K)", 1930},
    {"Sunlight-Sunrise or Sunset (2000K)", 2000},
    {"Incandescent Carbon-4 watts/candle (2080K)", 2080},
    {"High Pressure Sodium-Lucalox/Lumalux (2100K)", 2100},
    {"Incandescent Tungsten-1.25 watts/candle (2400K)", 2400},
    {"Acetylene Lamp  (2415K)", 2415},
    {"40watt-general service  (2650K)", 2650},
    {"Fluorescent-Incandescent  (2700K)", 2700},
    {"75watt-general service  (2820K)", 2820},
    {"100watt-general service  (2900K)", 2900},
    {"Fluorescent-Deluxe Warm White  (2950K)", 2950},
    {"Tungsten-Gas Filled Lamps:200-500W  (2980K)", 2980},
    {"200watt-general service  (2980K)", 2980},
    {"Tungsten-Gas Filled Lamps:1000W  (2990K)", 2990},
    {"Fluorescent-Warm White (3050K)", 3050},
    {"Incandescent-Standard & Tungsten/Halogen (3200K)", 3200},
    {"CP Gas Filled (3350K)", 3350},
    {"Carbon Arc-225ABrute-Yellow Flame/YF 101 Filter (3350K)", 3350},
    {"Photoflood (3400K)", 3400},
    {"Fluorescent-White (3500K)", 3500},
    {"Mercury Vapor-Warm Deluxe (3500K)", 3500},
    {"Sunlight-One Hour After Sunrise (3500K)", 3500},
    {"Fluorescent-Natural White (3700K)", 3700},
    {"Metal Halide-Metalarc C (3800K)", 3800},
    {"Clear Aluminum Wire-Filled Flash (3800K)", 3800},
    {"Mercury Vapor-White Deluxe (4000K)", 4000},
    {"Crater of Carbon Arc (4000K)", 4000},
    {"Fluorescent-Deluxe Cool White (4100K)", 4100},
    {"Metal Halide Additive AC Arc-CSI (4200K)", 4200},
    {"Clear Zirconium Wire-Filled Flash (4200K)", 4200},
    {"Fluorescent-Cool White (4300K)", 4300},
    {"Sunlight-Early Morning/Late Afternoon (4300K)", 4300},
    {"Daylight Blue Photoflood (4800K)", 4800},
    {"Flashcube-Magicube or Flipflash (4950K)", 4950},
    {"White Flame Carbon Arc (5000K)", 5000},
    {"Carbon Arc-225ABrute-White Flame/Y-1 Filter (5100K)", 5100},
    {"Fluorescent-Design White (5200K)", 5200},
    {"Sunlight-mean noon (5400K)", 5400},
    {"Photographic Daylight (5500K)", 5500},
    {"High Intensity Carbon Arc-sun arc (5500K)", 5500},
    {"Metal Halide Additive AC Arc-HMI (5600K)", 5600},
    {"Metal Halide Additive AC Arc-CID  (5600K)", 5600},
    {"Carbon Arc-225ABrute-White Flame/No Filter (5800K)", 5800},
    {"Sunlight-Midsummer (5800K)", 5800},
    {"Mercury Vapor-Clear Mercury (5900K)", 5900},
    {"Metal Halide-Multi Arc/Metal Vapor (5900K)", 5900},
    {"Xenon High Pressure DC Short Arc (6000K)", 6000},
    {"Overcast Sky (6000K)", 6000},
    {"Fluorescent-Daylight (6500K)", 6500},
    {"Average Summer Daylight (6500K)", 6500},
    {"Light Summer Shade (7100K)", 7100},
    {"Average Summer Shade (8000K)", 8000},
    {"Partly Cloudy Sky (8000K)", 8000},
    {"Summer Skylight (9500K)", 9500},
    {"Skylight (12000K)", 12000},
};

namespace {

// Planck's law per frequency band, weighed by each colour-matching function.
void blackBody(double kelvin, double sums[3]) {
    // The sums are accumulated, so each call starts them from zero.
    sums[0] = sums[1] = sums[2] = 0;
    for (const ColorMatchingRow& row : kColorMatching) {
        // wavelength is in nm, so multiplying by 1e-6 gives millimetres and by 1e-3 gives
        // micrometres.
        const double mm = row.wavelength * 1e-6, um = mm * 1000;
        // 14.3877 is the second radiation constant in mm·K. Constant factors of Planck's law are
        // left out because they cancel in the ratios kelvinGains takes. At 550 nm and 3200 K the
        // exponent is 14.3877 / 1.76 ≈ 8.17, so p ≈ 1 / (0.166 × 3550) ≈ 0.0017.
        const double p = 1.0 / (um * um * um * (std::exp(14.3877 / (mm * kelvin)) - 1.0));
        sums[0] += row.red * p;
        sums[1] += row.green * p;
        sums[2] += row.blue * p;
    }
}

// NaN falls back to the 3200 default and everything else is clamped, so 20000 renders as 14000 and
// 900 as 1300.
double heldKelvin(double k) {
    if (std::isnan(k)) return 3200;
    return std::clamp(k, kMinKelvin, kMaxKelvin);
}

}  // namespace

void kelvinGains(double source, double destination, double gains[3]) {
    double from[3], to[3];
    blackBody(heldKelvin(source), from);
    blackBody(heldKelvin(destination), to);
    double m = 0;
    for (int c = 0; c < 3; ++c) {
        // Each gain scales the source light to the destination's in that channel, and a negative
        // or NaN ratio becomes 0. m tracks the largest gain.
        gains[c] = std::max(0.0, to[c] / from[c]);
        m = std::max(m, gains[c]);
    }
    // When no gain is positive, the gains are returned unnormalised.
    if (!(m > 0)) return;
    for (int c = 0; c < 3; ++c) {
        // Normalises to the largest gain, quantises to 16 bits, then drops to 8-bit steps. The
        // largest gain gives 65535, then int(255.996 − 0.5) = 255, which is exactly 1. A gain half
        // the largest gives 32768, then int(127.5) = 127, so 127/255 ≈ 0.498. Equal source and
        // destination temperatures therefore give gains of exactly 1.
        const int level = int(0.5 + 65535.0 * gains[c] / m);
        gains[c] = int(level / 256.0 - 0.5) / 255.0;
    }
}

namespace {

// Indices into records. Indices 16 to 18 have no name here and define initialises none of them by
// name. kGradEnd bounds the range that the grad toggle enables.
enum Record {
    kInput = 0,
    kView = 1,
    kColor = 2,
    kPresets = 3,
    kDestKelvin = 4,
    kSourceKelvin = 5,
    kOpacity = 6,
    kHighlights = 7,
    kExposure = 8,
    kColorEnd = 9,
    kGrad = 10,
    kGradEnable = 11,
    kGradNd = 12,
    kDirection = 13,
    kGradSize = 14,
    kUpperLeft = 15,
    kGradEnd = 19,
    kRecordCount = 20,
};
// Indices into kGradViewItems, in list order.
enum View { kViewOutput = 0, kViewGrad = 1, kViewOriginal = 2 };
// Set on both the Color group's start record and its end record.
constexpr uint32_t kGroupFlag = 0x200;

// initList needs an array of label pointers, so this copies each light source's label once, during
// static initialisation. kLightSources holds only constants, so its labels are already in place by
// then.
struct PresetLabels {
    const char* items[kLightSourceCount];
    PresetLabels() {
        for (int i = 0; i < kLightSourceCount; ++i) items[i] = kLightSources[i].label;
    }
};
const PresetLabels kPresetLabels;

class Kelvin : public fx::Plugin {
public:
    // Built with colorTempDescriptor, the descriptor defined at the end of this file.
    Kelvin() : fx::Plugin(&colorTempDescriptor) {
        addFlags(0xa);
        define();
    }
    // A clone has the defaults; the framework applies the values.
    Kelvin(const Kelvin& source) : fx::Plugin(source) { define(); }

    // Only the Original view counts as inactive; equal temperatures still render.
    bool isActive() const { return fx::listIndex(*this, kView) != kViewOriginal; }
    // Returns 1 for the preset list and the grad toggle, whose changes it handles, and 0 for every
    // other record.
    int parameterChanged(int index);
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    double destination() const;

    // Working storage handed to renderGradMaskFor.
    ScratchImage scratch_;
    ListFill fill_;
};

void Kelvin::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kGradViewItems, 3, kViewOutput);
    records[kColor].initGroup("Color", "Color Temperature", true);
    records[kColor].addFlags(kGroupFlag);
    // Lists all 60 light sources and starts on row 0, Custom.
    records[kPresets].initList("presets", "Presets", kPresetLabels.items, kLightSourceCount, 0);
    records[kPresets].addFlags(fx::ParamNotify | 0x300);
    // Both temperatures share the kMinKelvin..kMaxKelvin range that heldKelvin clamps to, and both
    // default to 3200. A fresh instance therefore gets gains of exactly 1, and at full opacity
    // with no exposure the conversion leaves every pixel unchanged.
    records[kDestKelvin].initRange("destKelvin", "Destination Kelvin", kMinKelvin, kMaxKelvin, 3200,
                                   1);
    records[kDestKelvin].addFlags(fx::ParamNotify);
    records[kSourceKelvin].initRange("sourceKelvin", "Source Kelvin", kMinKelvin, kMaxKelvin, 3200,
                                     1);
    records[kSourceKelvin].addFlags(fx::ParamNotify);
    records[kOpacity].initRange("opacity", "Opacity", 0, 100, 100, 1);
    records[kHighlights].initRange("highlights", "Preserve Highlights", 0, 100, 50, 1);
    // The default of 0 skips the luma pass in convert.
    records[kExposure].initRange("exposure", "Exposure Compensation", 0, 100, 0, 1);
    records[kColorEnd].initGroupEnd();
    records[kColorEnd].addFlags(kGroupFlag);
    records[kGrad].initGroup("Grad", "Grad", true);
    // The grad starts off, so by default only highlight protection limits the conversion.
    records[kGradEnable].initToggle("gradEnable", "Enable", false);
    records[kGradEnable].addFlags(fx::ParamNotify);
    records[kGradNd].initRange("grad_nd", "ND Brightness", 0, 100, 0, 1);
    defineGradPlacement(&records[kDirection]);
    records[kGradEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

int Kelvin::parameterChanged(int index) {
    switch (index) {
        case kPresets: {
            const int p = fx::listIndex(*this, kPresets);
            if (flags & fx::PluginHosted) {
                // Picking a light source sets its temperature, "Custom" 3200, and the slider
                // stays the user's to fine-tune it: the temperature renders, not the source's
                // label. Run again for the row it already shows (after reading stored
                // settings), it leaves the stored temperature.
                if (fill_.take(p)) {
                    records[kDestKelvin].v.range.value = kLightSources[p].kelvin;
                    records[kDestKelvin].setChangedByEffect(true);
                }
            } else {
                // Without a framework nobody writes the temperature: a light source renders its
                // own, and the slider counts only under "Custom".
                records[kDestKelvin].setEnabled(p == 0);
            }
            return 1;
        }
        case kGradEnable: {
            const bool on = boolValue(kGradEnable);
            // The toggle enables or disables every record from ND Brightness up to, but not
            // including, the group end, so the placement records are switched with it.
            for (int i = kGradNd; i < kGradEnd; ++i) records[i].setEnabled(on);
            return 1;
        }
        default:
            return 0;
    }
}

double Kelvin::destination() const {
    // An adopted instance renders the temperature the slider holds, which picking a source
    // filled in and the user may have fine-tuned since; a stored text naming a source beside
    // another temperature renders that temperature. Without a framework a chosen source
    // renders its own.
    const int p = fx::listIndex(*this, kPresets);
    if (!(flags & fx::PluginHosted) && p != 0) return kLightSources[p].kelvin;
    return fx::rangeValue(*this, kDestKelvin);
}

// False when the render was stopped.
template <class T, int Full>
bool convert(fx::Plugin::RenderInfo& request, fx::PixelBuffer& image, const fx::Rect& r,
             const double gains[3], double opacity, double exposure) {
    // Opacity becomes a fixed-point weight on the channel scale. At 8 bits 0.5 gives 127; at 16
    // bits 0.5 gives 16384 and 1.0 gives 32768, which equals Full.
    const int a = Full == 255 ? int(opacity * 255) : int(uint16_t(int(opacity * 32768)));
    // Integer luma on the channel scale. The 8-bit weights sum to 255 and the 16-bit ones to
    // 32768, so a white pixel's luma equals Full.
    const auto luma = [](int red, int green, int blue) {
        if constexpr (Full == 255)
            return (76 * red + 150 * green + 29 * blue) / 255;
        else
            return int((int64_t(9798) * red + int64_t(19235) * green + int64_t(3735) * blue) >> 15);
    };
    // Returns renderRows' result, which is false once the request stops; render treats that as the
    // end.
    return renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            // Four channels per pixel. Channel 0 takes gains[2], so the buffer is read as blue,
            // green, red, alpha, and luma gets its arguments reversed to match. Alpha is never
            // written.
            T* p = reinterpret_cast<T*>(image.scanLine(y)) + 4 * r.left;
            for (int x = r.left; x < r.right; ++x, p += 4) {
                int before[3], after[3];
                for (int c = 0; c < 3; ++c) {
                    // Inputs above Full are clamped first, and the scaled value is truncated
                    // toward zero.
                    before[c] = std::min<int>(p[c], Full);
                    after[c] = std::min(int(before[c] * gains[2 - c]), Full);
                }
                if (exposure != 0) {
                    // Adds back a share of the luma the gains removed, equally to each channel. At
                    // 8 bits, a grey of 100 with gains red 1, green 0.8 and blue 0.5 becomes 100,
                    // 80, 50. Luma falls from 100 to 82, so exposure 0.5 adds 9, giving 109, 89,
                    // 59.
                    const int lost =
                        luma(before[2], before[1], before[0]) - luma(after[2], after[1], after[0]);
                    const int lift = int(lost * exposure);
                    for (int c = 0; c < 3; ++c) after[c] = std::clamp(after[c] + lift, 0, Full);
                }
                for (int c = 0; c < 3; ++c) {
                    int v = after[c];
                    // At full opacity the converted value is kept exactly. Otherwise it is mixed
                    // with the clamped input; for example, an 8-bit a of 127 gives (v·127 +
                    // before·128) / 255.
                    if (a < Full) {
                        const int64_t mix = int64_t(v) * a + int64_t(before[c]) * (Full - a);
                        v = int(Full == 255 ? mix / 255 : mix >> 15);
                    }
                    p[c] = T(v);
                }
            }
        }
    });
}

// The source is copied into the destination first, so the Original view, an unsupported depth or
// any later stop leaves the source showing. The conversion runs only in the Output view, and the
// grad and highlight passes then work on its result.
void Kelvin::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    if (!copyRows(request, dst, src, r)) return;
    const int v = fx::listIndex(*this, kView);
    if (v == kViewOriginal) return;
    const bool eight = dst.bytesPerChannel == 1;
    // Only 8- and 16-bit channels go further; other depths keep the copy.
    if (!eight && dst.bytesPerChannel != 2) return;
    if (v == kViewOutput) {
        double gains[3];
        kelvinGains(fx::rangeValue(*this, kSourceKelvin), destination(), gains);
        const double opacity = fx::rangeValue(*this, kOpacity) / 100.0;
        const double exposure = fx::rangeValue(*this, kExposure) / 100.0;
        if (!(eight ? convert<uint8_t, 255>(request, dst, r, gains, opacity, exposure)
                    : convert<uint16_t, 32768>(request, dst, r, gains, opacity, exposure)))
            return;
    }
    // Every pass below polls the request; the first that is told to stop ends the render.
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    // The grad mask is built for the Grad view even when the toggle is off.
    const bool grad = v == kViewGrad || boolValue(kGradEnable);
    fx::PixelBufferPtr gradMask;
    if (grad) {
        const GradFrame frame = gradFrame(*this, kUpperLeft, kGradSize, request);
        gradMask = renderGradMaskFor(scratch_, src, frame, r, fx::listIndex(*this, kDirection),
                                     &callbacks);
        // A missing mask or a stop ends the render, with the conversion, if any, already in place.
        if (!gradMask || request.canceled) return;
        // The Grad view shows only the mask, in grey; no conversion ran for it.
        if (v == kViewGrad) {
            fx::showGreyView(*gradMask, dst, r);
            return;
        }
    }
    if (request.isCanceled()) return;
    // Preserve Highlights on a 0..1 scale; the default of 50 gives 0.5.
    const double h = fx::rangeValue(*this, kHighlights) / 100.0;
    fx::PixelBufferPtr mask = gradMask;
    if (h > 0) {
        fx::PixelBufferPtr highlights = makeHighlightMask(src, r, &callbacks);
        if (!highlights || request.canceled) return;
        // Without a grad, the highlight mask is the only limit. blendByMask gets the source, the
        // converted picture and strength h, and writes into dst. ND is skipped because it needs a
        // grad.
        if (!grad) {
            if (eight)
                blendByMask8(src, dst, *highlights, dst, float(h), r, &callbacks);
            else
                blendByMask16(src, dst, *highlights, dst, float(h), r, &callbacks);
            return;
        }
        // With a grad, the highlight mask is combined with the grad mask in place at strength h,
        // and the result becomes the mask.
        if (eight)
            attenuateMask8(*highlights, *gradMask, *highlights, r, h, 1.0, &callbacks);
        else
            attenuateMask16(*highlights, *gradMask, *highlights, r, h, 1.0, &callbacks);
        if (request.canceled) return;
        mask = highlights;
    }
    // With no grad and no highlight protection, the full conversion stands.
    if (!mask) return;
    // showThroughMask gets the source, the converted picture and whichever mask was chosen above.
    showThroughMask(src, dst, *mask, r, 0.0, &callbacks);
    const double nd = fx::rangeValue(*this, kGradNd) / 100.0;
    // ND darkening follows the grad mask alone, and only when the grad is on and ND Brightness is
    // above 0.
    if (grad && nd > 0 && !request.canceled) {
        if (eight)
            darkenByMask8(dst, *gradMask, r, nd, &callbacks);
        else
            darkenByMask16(dst, *gradMask, r, nd, &callbacks);
    }
}

const char* name() {
    return "Vexo Kelvin";
}
const char* category() {
    return "Carrowin Vexo v1 Color Correct";
}
const char* description() {
    return "ColorTemp.";
}

}  // namespace

// Registers Kelvin under colorTempDescriptor, the same descriptor its constructor passes to
// fx::Plugin.
const fx::PluginDescriptor colorTempDescriptor =
    fx::module::describe<Kelvin>(name, category, description);
