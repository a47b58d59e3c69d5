// Skipped bleach: a silver-like grey layer stays over the colours. Each pixel (optionally
// resaturated) is overlaid with a contrast-shaped grey of its own luma, mixed back over the
// source by an amount, and may be warmed or cooled afterwards.

#include <memory>
#include <vector>

#include "effectkit/colorKernels.h"
#include "effectkit/hsv.h"
#include "effectkit/luma.h"
#include "effectkit/lut.h"
#include "effectkit/module.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "fx/numeric.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kAmount = 2,
    kSaturation = 3,
    kContrast = 4,
    kTemperature = 5,
    kRecordCount = 6,
};
constexpr int kViewOutput = 0;
constexpr uint32_t kTemperatureSlider = 0x10000;

const char* const kViewItems[] = {"Output", "Original"};

class BleachBypass : public fx::Plugin {
public:
    BleachBypass() : fx::Plugin(&bleachBypassDescriptor) {
        addFlags(0xa);
        define();
    }
    // A clone carries the module's defaults; the framework applies the values.
    BleachBypass(const BleachBypass& source) : fx::Plugin(source) {
        addFlags(0x10a);
        define();
    }

    bool isActive() const {
        return (fx::rangeValue(*this, kAmount) > 0.0 ||
                fx::rangeValue(*this, kTemperature) != 0.0) &&
               fx::listIndex(*this, kView) == kViewOutput;
    }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
};

void BleachBypass::define() {
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 2, 0);
    records[kAmount].initRange("amount", "Amount", 0, 100, 100, 1);
    records[kSaturation].initRange("saturation", "Saturation", -100, 100, 0, 1);
    records[kContrast].initRange("contrast", "Contrast", -100, 100, 0, 1);
    records[kTemperature].initRange("temperature", "Temperature", -100, 100, 0, 1);
    records[kTemperature].addFlags(kTemperatureSlider);
    setParams(records, kRecordCount);
}

// The colour of p with its saturation scaled by (1 + S); a pixel without hue stays as it is.
template <class T, int Full>
void resaturate(const T* p, T* q, float factor) {
    const float scale = 1.0f / float(Full);
    float h, s, v;
    if constexpr (Full == 255)
        rgbToHsv(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, &h, &s, &v);
    else
        rgbToHsv(p[2] * scale, p[1] * scale, p[0] * scale, &h, &s, &v);
    if (h == -1.0f) {
        q[0] = p[0], q[1] = p[1], q[2] = p[2];
        return;
    }
    s = float(fx::clampUnit(double(factor) * s));
    float r, g, b;
    hsvToRgb(h, s, v, &r, &g, &b);
    q[0] = T(unitToLevel(b, Full)), q[1] = T(unitToLevel(g, Full)), q[2] = T(unitToLevel(r, Full));
}

// The 8-bit result of a colour channel without resaturation: the channel's overlay with the
// grey, mixed over the channel by the amount. It depends on the channel and the grey alone, so
// one table of 256 x 256 entries, indexed by channel x 256 + grey, holds every pixel's result.
std::vector<uint8_t> plainMixTable(double amount) {
    const uint8_t a = uint8_t(fx::truncToInt(amount * 255));
    std::vector<uint8_t> table(256 * 256);
    for (int v = 0; v < 256; ++v)
        for (int g = 0; g < 256; ++g) {
            const uint8_t over[4] = {uint8_t(overlayChannel8(v, g)), 0, 0, a};
            const uint8_t in[4] = {uint8_t(v), 0, 0, 0};
            uint8_t mixed[4];
            blendOver8(over, in, mixed);
            table[size_t(v * 256 + g)] = mixed[0];
        }
    return table;
}

void bleachPlain8(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r, int top,
                  int bottom, const Lut8& grey, const uint8_t* table) {
    for (int y = top; y < bottom; ++y) {
        const uint8_t* p = src.scanLine(y) + 4 * r.left;
        uint8_t* d = dst.scanLine(y) + 4 * r.left;
        for (int x = r.left; x < r.right; ++x, p += 4, d += 4) {
            const int g = grey.entries[lumaOf8(p[2], p[1], p[0])];
            const uint8_t alpha = p[3];
            d[0] = table[p[0] * 256 + g];
            d[1] = table[p[1] * 256 + g];
            d[2] = table[p[2] * 256 + g];
            d[3] = alpha;
        }
    }
}

// The rows [top, bottom) of r.
template <class T, int Full, class Table>
void bleach(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r, int top,
            int bottom, const Table& grey, float saturation, double amount) {
    constexpr bool eight = Full == 255;
    const T a = T(fx::truncToInt(amount * Full));
    const float factor = 1.0f + saturation;
    for (int y = top; y < bottom; ++y) {
        const T* p = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * r.left;
        T* d = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * r.left;
        for (int x = r.left; x < r.right; ++x, p += 4, d += 4) {
            T in[4];
            for (int c = 0; c < 4; ++c) in[c] = T(p[c] > Full ? Full : p[c]);
            T q[4] = {in[0], in[1], in[2], in[3]};
            if (saturation != 0.0f) resaturate<T, Full>(in, q, factor);
            const int luma = eight ? lumaOf8(in[2], in[1], in[0]) : lumaOf16(in[2], in[1], in[0]);
            const int g = grey.entries[luma];
            T over[4];
            for (int c = 0; c < 3; ++c)
                over[c] = T(eight ? overlayChannel8(q[c], g) : overlayChannel16(q[c], g));
            over[3] = a;
            T mixed[4];
            if constexpr (eight)
                blendOver8(over, in, mixed);
            else
                blendOver16(over, in, mixed);
            d[0] = mixed[0], d[1] = mixed[1], d[2] = mixed[2];
            d[3] = p[3];
        }
    }
}

void BleachBypass::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::PixelBuffer* src = in.source.get();
    const fx::Rect r = in.rect;
    // Stored values are held to their ranges: an amount beyond 0..100 would wrap the integer
    // weight.
    const double amount = fx::rangeValue(*this, kAmount) / 100.0;
    const float saturation = float(fx::rangeValue(*this, kSaturation) / 100.0);
    const double contrast = fx::rangeValue(*this, kContrast) / 100.0;
    const double temperature = fx::rangeValue(*this, kTemperature) / 100.0;
    // The warming or cooling follows each band's rows while they are still in the cache.
    if (dst->bytesPerChannel == 1) {
        Lut8 grey;
        grey.fromTone(0, contrast, 0);
        const std::vector<uint8_t> table =
            saturation == 0.0f ? plainMixTable(amount) : std::vector<uint8_t>();
        renderRows(request, r, [&](int top, int bottom) {
            if (!table.empty())
                bleachPlain8(*src, *dst, r, top, bottom, grey, table.data());
            else
                bleach<uint8_t, 255>(*src, *dst, r, top, bottom, grey, saturation, amount);
            applyWarmCool(*dst, fx::Rect{top, r.left, bottom, r.right}, temperature);
        });
    } else if (dst->bytesPerChannel == 2) {
        auto grey = std::make_unique<Lut16>();
        grey->fromTone(0, contrast, 0);
        renderRows(request, r, [&](int top, int bottom) {
            bleach<uint16_t, 32768>(*src, *dst, r, top, bottom, *grey, saturation, amount);
            applyWarmCool(*dst, fx::Rect{top, r.left, bottom, r.right}, temperature);
        });
    }
}

const char* name() {
    return "Vexo Bleach Bypass";
}
const char* category() {
    return "Carrowin Vexo v1 Film Lab";
}
const char* description() {
    return "Tint a gradiated portion of the image.";
}

}  // namespace

const fx::PluginDescriptor bleachBypassDescriptor =
    fx::module::describe<BleachBypass>(name, category, description);
