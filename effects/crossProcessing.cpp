// Film developed in the other kind of chemistry: a colour correction chosen by the mode and
// scaled by the amount, whose result is overlaid on the unprocessed picture and mixed in by the
// same amount.

#include <vector>

#include "effectkit/colorCorrector.h"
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
    kMode = 2,
    kAmount = 3,
    kRecordCount = 4,
};
constexpr int kViewOutput = 0;
constexpr int kPrintToSlide = 0;

const char* const kViewItems[] = {"Output", "Original"};
const char* const kModeItems[] = {"Print to Slide", "Slide to Print"};

class CrossProcessing : public fx::Plugin {
public:
    CrossProcessing() : fx::Plugin(&crossProcessingDescriptor) {
        addFlags(0xa);
        define();
    }
    // A clone has the defaults and a corrector of its own; the framework applies the values.
    CrossProcessing(const CrossProcessing& source) : fx::Plugin(source) {
        addFlags(0xa);
        define();
    }

    bool isActive() const { return fx::listIndex(*this, kView) == kViewOutput && amount() > 0.0; }
    // An amount beyond 0..100 (a stored preset) would wrap the integer weight of the mix: it is
    // held to the range, for the correction as for the mix.
    double amount() const { return fx::rangeValue(*this, kAmount) / 100.0; }
    void prepare(const fx::Plugin::RenderInfo& request);
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];
    ColorCorrector corrector;

private:
    void define() {
        records[kInput].initInput("background", "Background");
        records[kView].initList("view", "View", kViewItems, 2, kViewOutput);
        records[kMode].initList("mode", "Mode", kModeItems, 2, 1);
        records[kAmount].initRange("amount", "Amount", 0, 100, 100, 1);
        records[kAmount].addFlags(0x4000);
        setParams(records, kRecordCount);
    }
};

// Every entry of the mode table is divided by 100, the saturation too: at full amount "Print to
// Slide" asks for 0.2 per cent more saturation. Kept as the look the presets were made with.
void CrossProcessing::prepare(const fx::Plugin::RenderInfo& request) {
    const float a = float(amount());
    corrector.setDepth(request.bytesPerChannel);
    if (fx::listIndex(*this, kMode) == kPrintToSlide)
        corrector.setMaster(0, 20 * a / 100, 0, 0, 10 * a / 100, -70 * a / 100, 0, 20 * a / 100);
    else
        corrector.setMaster(0, 0, 0, 0, 70 * a / 100, -50 * a / 100, 0, 100 * a / 100);
}

// The corrected picture c overlaid on the source s (s is the base), then mixed over c by the
// amount; alpha follows c, which is the source's. One pass over the rows [top, bottom) of r: each
// row is corrected from the source and mixed while it is in the cache.
template <int Full>
struct MixWeights {
    explicit MixWeights(double x)
        : whole(x == 1.0),
          g(Full == 255 ? (fx::truncToInt(x * 255.0) & 0xff)
                        : (fx::truncToInt(x * 32768.0) & 0xffff)),
          h(Full - g) {}
    // The overlay o of a channel mixed over its corrected value c.
    int64_t mix(int64_t c, int64_t o) const { return whole ? o : (c * h + o * g) / Full; }
    bool whole;
    int64_t g, h;
};

// In 8 bits a channel's result depends on its source and corrected values alone: one table of
// 256 x 256 entries, indexed by source x 256 + corrected, holds them all. The alpha mix gives
// the alpha back (h + g is full scale), so alpha is left as it is.
std::vector<uint8_t> overlayMixTable(double x) {
    const MixWeights<255> w(x);
    std::vector<uint8_t> table(256 * 256);
    for (int s = 0; s < 256; ++s)
        for (int c = 0; c < 256; ++c)
            table[size_t(s * 256 + c)] = uint8_t(w.mix(c, overlayChannel8(s, c)));
    return table;
}

void correctAndMix8(const ColorCorrector& corrector, const fx::PixelBuffer& src,
                    fx::PixelBuffer& dst, const fx::Rect& r, int top, int bottom,
                    const uint8_t* table) {
    for (int y = top; y < bottom; ++y) {
        const uint8_t* s = src.scanLine(y) + 4 * r.left;
        uint8_t* c = dst.scanLine(y) + 4 * r.left;
        corrector.applyRow8(s, c, r.width());
        for (int i = r.left; i < r.right; ++i, s += 4, c += 4)
            for (int k = 0; k < 3; ++k) c[k] = table[s[k] * 256 + c[k]];
    }
}

template <class T, int Full>
void correctAndMix(const ColorCorrector& corrector, const fx::PixelBuffer& src,
                   fx::PixelBuffer& dst, const fx::Rect& r, int top, int bottom, double x) {
    constexpr bool eight = Full == 255;
    const MixWeights<Full> w(x);
    for (int y = top; y < bottom; ++y) {
        const T* s = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * r.left;
        T* c = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * r.left;
        if constexpr (eight)
            corrector.applyRow8(s, c, r.width());
        else
            corrector.applyRow16(s, c, r.width());
        for (int i = r.left; i < r.right; ++i, s += 4, c += 4) {
            int o[4];
            for (int k = 0; k < 3; ++k) {
                const int base = s[k] > Full ? Full : s[k];
                const int blend = c[k] > Full ? Full : c[k];
                o[k] = eight ? overlayChannel8(base, blend) : overlayChannel16(base, blend);
            }
            o[3] = c[3];
            for (int k = 0; k < 4; ++k) c[k] = T(w.mix(c[k], o[k]));
        }
    }
}

void CrossProcessing::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::PixelBuffer* src = in.source.get();
    const fx::Rect r = in.rect;
    const double x = amount();
    const std::vector<uint8_t> table =
        dst->bytesPerChannel == 1 ? overlayMixTable(x) : std::vector<uint8_t>();
    renderRows(request, r, [&](int top, int bottom) {
        if (dst->bytesPerChannel == 1)
            correctAndMix8(corrector, *src, *dst, r, top, bottom, table.data());
        else if (dst->bytesPerChannel == 2)
            correctAndMix<uint16_t, 32768>(corrector, *src, *dst, r, top, bottom, x);
        else
            dst->copyRect(*src, fx::Rect{top, r.left, bottom, r.right});
    });
}

const char* name() {
    return "Vexo Cross Processing";
}
const char* category() {
    return "Carrowin Vexo v1 Film Lab";
}
const char* description() {
    return "Tint a gradiated portion of the image.";
}

}  // namespace

const fx::PluginDescriptor crossProcessingDescriptor =
    fx::module::describe<CrossProcessing>(name, category, description);
