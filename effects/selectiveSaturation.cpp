// The saturation of shadows, midtones and highlights changed separately: three tonal bands
// weight three amounts, and every pixel moves away from (or towards) its own luma by the sum.

#include <algorithm>

#include "effectkit/luma.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "effects/toneBands.h"

namespace {

// Records are addressed by offset: band b starts at kFirstBand + b * kBandStride, so the bands
// take 2..6, 7..11 and 12..16, which is why the count is 17. Within a band, offsets 1, 2 and 3 are
// amount, position and range.
enum Record {
    kInput = 0,
    kView = 1,
    kFirstBand = 2,  // group begin, amount, position, range, group end; three times
    kBandStride = 5,
    kRecordCount = 17,
};

// The keys and label of one band, read by define in this field order.
struct BandKeys {
    const char *group, *label, *amount, *position, *range;
};
const BandKeys kBands[3] = {
    {"Shadows", "Shadows", "sSat", "sPos", "sRange"},
    {"midtones", "Midtones", "mSat", "mPos", "mRange"},
    {"highlights", "Highlights", "hSat", "hPos", "hRange"},
};

class SelectiveSaturation : public fx::Plugin {
public:
    SelectiveSaturation() : fx::Plugin(&selectiveSaturationDescriptor) { define(); }
    // A clone has the defaults and tables of its own; the framework applies the values.
    SelectiveSaturation(const SelectiveSaturation& source) : fx::Plugin(source) { define(); }

    // The original view does nothing, and any view other than output (the band views) always
    // renders; output renders only when some band's amount is not zero.
    bool isActive() const {
        const int v = fx::listIndex(*this, kView);
        if (v == kBandOriginal) return false;
        if (v != kBandOutput) return true;
        for (int b = 0; b < 3; ++b)
            if (amount(b) != 0) return true;
        return false;
    }
    void prepare(const fx::Plugin::RenderInfo& request);
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define() {
        addFlags(0xa);
        records[kInput].initInput("input", "Input");
        records[kView].initList("view", "View", kToneBandViewItems, kBandViewCount, kBandOutput);
        for (int b = 0; b < 3; ++b) {
            fx::ParamRecord* r = records + kFirstBand + b * kBandStride;
            r[0].initGroup(kBands[b].group, kBands[b].label, true);
            r[1].initRange(kBands[b].amount, "Saturation", -100, 100, 0, 1);
            r[2].initRange(kBands[b].position, "Position", 0, 100, ToneBands::defaultPosition(b),
                           1);
            r[3].initRange(kBands[b].range, "Range", 0, 100, ToneBands::defaultRange(b), 1);
            r[4].initGroupEnd();
        }
        setParams(records, kRecordCount);
    }
    // The band's saturation as a fraction: a slider at -50 gives -0.5.
    float amount(int band) const {
        return float(fx::rangeValue(*this, kFirstBand + band * kBandStride + 1) / 100.0);
    }
    // A band's position (offset 2) or range (offset 3), likewise as a fraction.
    float setting(int band, int offset) const {
        return float(fx::rangeValue(*this, kFirstBand + band * kBandStride + offset) / 100.0);
    }

    ToneBands bands_;
};

// Only the band tables depend on prepare; render reads the amounts again on every call.
void SelectiveSaturation::prepare(const fx::Plugin::RenderInfo&) {
    float position[3], range[3];
    for (int b = 0; b < 3; ++b) position[b] = setting(b, 2), range[b] = setting(b, 3);
    bands_.update(position, range);
}

// Full is the channel's full-scale level and the largest table index: 255 for 8-bit, 32768 for
// 16-bit.
template <class T, int Full, class Table>
void saturate(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& src, fx::PixelBuffer& dst,
              const fx::Rect& r, const Table* const tables[3], const float amounts[3]) {
    renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const T* s = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * r.left;
            T* d = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * r.left;
            for (int x = r.left; x < r.right; ++x, s += 4, d += 4) {
                int c[3];
                // Channel values above Full, which 16-bit storage can hold, are clamped before
                // they feed the luma and the mix.
                for (int k = 0; k < 3; ++k) c[k] = std::min<int>(s[k], Full);
                // Luma takes the three channels in reverse storage order.
                const int L = Full == 255 ? lumaOf8(c[2], c[1], c[0]) : lumaOf16(c[2], c[1], c[0]);
                // Each weight is the table's level over full scale, a real quotient.
                float w = 0;
                // The total weight sums each band's amount times its table level, so where bands
                // overlap their amounts add.
                for (int b = 0; b < 3; ++b)
                    w += amounts[b] * float(double(tables[b]->entries[L]) / Full);
                for (int k = 0; k < 3; ++k) {
                    // Each channel moves by w times its distance from the luma. With w = 0.5, c =
                    // 200 and L = 100 it becomes 250; with w = -1 it lands on L, which is grey.
                    const int v = int(w * float(c[k] - L) + float(c[k]));
                    d[k] = T(std::clamp(v, 0, Full));
                }
                // Alpha passes through unchanged.
                d[3] = s[3];
            }
        }
    });
}

void SelectiveSaturation::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::PixelBuffer* src = in.source.get();
    const fx::Rect r = in.rect;
    // For a view the bands draw themselves, showView has drawn it and returns true, which ends the
    // render here.
    if (bands_.showView(*src, *dst, r, fx::listIndex(*this, kView))) return;
    const float amounts[3] = {amount(0), amount(1), amount(2)};
    // Only 8- and 16-bit depths get the saturation pass; any other depth gets none.
    if (dst->bytesPerChannel == 1) {
        const Lut8* tables[3] = {&bands_.table8(0), &bands_.table8(1), &bands_.table8(2)};
        saturate<uint8_t, 255>(request, *src, *dst, r, tables, amounts);
    } else if (dst->bytesPerChannel == 2) {
        const Lut16* tables[3] = {&bands_.table16(0), &bands_.table16(1), &bands_.table16(2)};
        saturate<uint16_t, 32768>(request, *src, *dst, r, tables, amounts);
    }
}

const char* name() {
    return "Vexo Selective Saturation";
}
const char* category() {
    return "Carrowin Vexo v1 Color Correct";
}
const char* description() {
    return "SelectiveSaturation.";
}

}  // namespace

const fx::PluginDescriptor selectiveSaturationDescriptor =
    fx::module::describe<SelectiveSaturation>(name, category, description);
