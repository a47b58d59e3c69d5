// Colour infrared film: each pixel goes through CMYK with its magenta replaced by its yellow (so
// green takes the value blue carries), red and blue are boosted, the hue of the dark blues can
// be turned, and the picture is overlaid with its own boosted red as grey, mixed by a contrast
// amount. Per pixel, no margin.

#include <algorithm>

#include "effectkit/hsv.h"
#include "effectkit/lut.h"
#include "effectkit/module.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/toneCurve.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

// Record indices address the records array directly, so define() must give each record the slot
// its value names.
enum Record {
    kInput = 0,
    kView = 1,
    kReds = 2,
    kBlues = 3,
    kHue = 4,
    kContrast = 5,
    kRecordCount = 6,
};
// Every other view index, including values outside the list, makes render copy the source
// unchanged.
constexpr int kViewOutput = 0;

const char* const kViewItems[] = {"Output", "Original"};

// The weight of the hue turn by the blue level: a band peaking at a tenth of full scale, 0 from
// six tenths up.
struct HueWeights {
    // Both tables are built from the same curve and are indexed by a pixel's boosted blue level,
    // one for each bit depth.
    Lut8 eight;
    Lut16 sixteen;
    HueWeights() {
        const ToneCurve band = bandCurve(double(0.1f), 0.5, 0.2);
        eight.fromCurve(band);
        sixteen.fromCurve(band);
    }
};

// The function-local static is built once, on first call; define() calls this so the tables exist
// before any render.
const HueWeights& hueWeights() {
    static const HueWeights weights;
    return weights;
}

class ColorInfrared : public fx::Plugin {
public:
    ColorInfrared() : fx::Plugin(&colorInfraredDescriptor) { define(); }
    // A clone has the defaults; the framework applies the values.
    ColorInfrared(const ColorInfrared& source) : fx::Plugin(source) { define(); }

    // Even at zero settings the ink swap still moves blue's value into green, so the filter never
    // passes the picture through.
    bool isActive() const { return true; }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define() {
        addFlags(0xa);
        records[kInput].initInput("background", "Background");
        records[kView].initList("view", "View", kViewItems, 2, kViewOutput);
        records[kReds].initRange("reds", "Magenta", -100, 100, 40, 1);
        records[kBlues].initRange("blues", "Blue", -100, 100, 10, 1);
        records[kHue].initRange("hue", "Hue", -360, 360, -50, 1);
        records[kContrast].initRange("contrast", "Contrast", 0, 100, 100, 1);
        setParams(records, kRecordCount);
        hueWeights();
    }
};

struct Settings {
    float reds, blues, hue;
    int a;  // the overlay's weight, 0..full
};

// Red, green and blue (0..1) through CMYK with the magenta ink replaced by the yellow one.
void swapMagentaForYellow(float red, float green, float blue, float out[3]) {
    // k is the black ink, the smallest of the three. Pure black (k == 1) would divide by zero, so
    // its inks are zeroed. Example: red 1, green 0.5, blue 0.2 gives c 0, y 0.8, k 0, so the
    // output is red 1, green 0.2, blue 0.2.
    float c = 1 - red, m = 1 - green, y = 1 - blue;
    const float k = std::min(c, std::min(m, y));
    if (k == 1) {
        c = m = y = 0;
    } else {
        c = std::clamp((c - k) / (1 - k), 0.0f, 1.0f);
        y = std::clamp((y - k) / (1 - k), 0.0f, 1.0f);
    }
    (void)m;
    // Red comes from cyan, while both green and blue come from yellow; the magenta ink is never
    // read.
    const float inks[3] = {c, y, y};
    for (int i = 0; i < 3; ++i) out[i] = 1 - std::min(1.0f, k + (1 - k) * inks[i]);
}

template <class T, int Full, class Table>
void infrared(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
              const Settings& s, const Table& weights, fx::Plugin::RenderInfo& request) {
    // The blend is picked at compile time from Full, so the 8-bit and 16-bit paths share one loop.
    const auto over = [](const T* top, const T* base, T* out) {
        if constexpr (Full == 255)
            blendOver8(top, base, out);
        else
            blendOver16(top, base, out);
    };
    renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const T* sp = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * r.left;
            T* d = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * r.left;
            for (int x = r.left; x < r.right; ++x, sp += 4, d += 4) {
                const T alpha = sp[3];
                float rgb[3];
                // Pixels are stored blue, green, red, alpha. Levels above Full are clamped, so the
                // inputs stay in 0..1.
                swapMagentaForYellow(float(std::min<int>(sp[2], Full)) / Full,
                                     float(std::min<int>(sp[1], Full)) / Full,
                                     float(std::min<int>(sp[0], Full)) / Full, rgb);
                int red = int(rgb[0] * Full), green = int(rgb[1] * Full), blue = int(rgb[2] * Full);
                // The boost is proportional. With red 200 and reds 0.4, the result is 200 + 80 =
                // 280, which is clamped to 255; reds -1 gives 0.
                red = std::clamp(red + int(float(red) * s.reds), 0, Full);
                blue = std::clamp(blue + int(float(blue) * s.blues), 0, Full);
                d[0] = T(blue), d[1] = T(green), d[2] = T(red), d[3] = alpha;
                // A hue of -1 from rgbToHsv is skipped, leaving that pixel unturned.
                if (s.hue != 0) {
                    float h, sat, v;
                    rgbToHsv(float(red) / Full, float(green) / Full, float(blue) / Full, &h, &sat,
                             &v);
                    if (h != -1.0f) {
                        h += s.hue;
                        // One wrap is enough, because h + hue stays within -360..720. Example: h
                        // 10 with hue -50 gives -40, which becomes 320.
                        if (h > 360.0f)
                            h -= 360.0f;
                        else if (h < 0.0f)
                            h += 360.0f;
                        float tr, tg, tb;
                        hsvToRgb(h, sat, v, &tr, &tg, &tb);
                        // The turned colour's alpha is the band weight of the boosted blue, so
                        // over() mixes in the turn only where that weight is nonzero.
                        const T turned[4] = {T(unitToLevel(tb, Full)), T(unitToLevel(tg, Full)),
                                             T(unitToLevel(tr, Full)), T(weights[d[0]])};
                        over(turned, d, d);
                    }
                }
                // The grey is the boosted red, overlaid on the result so far.
                const T grey[4] = {T(red), T(red), T(red), alpha};
                T overlaid[4];
                if constexpr (Full == 255)
                    overlayPixel8(overlaid, d, grey);
                else
                    overlayPixel16(overlaid, d, grey);
                // The overlay's alpha is set to the contrast weight for the mix. The source alpha
                // is then restored, so the output keeps the input's transparency.
                overlaid[3] = T(s.a);
                over(overlaid, d, d);
                d[3] = alpha;
            }
        }
    });
}

void ColorInfrared::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::PixelBuffer* src = in.source.get();
    const fx::Rect r = in.rect;
    if (fx::listIndex(*this, kView) != kViewOutput) {
        dst->copyRect(*src, r);
        return;
    }
    // Contrast becomes a fraction 0..1. It is scaled to the depth's full level below; for example,
    // 50 in 8-bit gives a weight of 127.
    const double contrast = fx::rangeValue(*this, kContrast) / 100.0;
    Settings s{float(fx::rangeValue(*this, kReds) / 100.0),
               float(fx::rangeValue(*this, kBlues) / 100.0), fx::rangeValueF(*this, kHue), 0};
    if (dst->bytesPerChannel == 1) {
        s.a = int(contrast * 255);
        infrared<uint8_t, 255>(*src, *dst, r, s, hueWeights().eight, request);
    } else if (dst->bytesPerChannel == 2) {
        // At 16-bit depth, full scale is 32768, matching the Full passed to infrared.
        s.a = int(contrast * 32768);
        infrared<uint16_t, 32768>(*src, *dst, r, s, hueWeights().sixteen, request);
    }
}

const char* name() {
    return "Vexo Color Infrared";
}
const char* category() {
    return "Carrowin Vexo v1 Effects";
}
const char* description() {
    return "Simulates the effect of infra-red photography.";
}

}  // namespace

const fx::PluginDescriptor colorInfraredDescriptor =
    fx::module::describe<ColorInfrared>(name, category, description);
