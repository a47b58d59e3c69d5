// Shadows, midtones and highlights tinted with three colours, each through its own tonal band
// and opacity: a multiply blend faded in by the band's weight, then part of the source luma
// given back (exposure compensation) and the brightest areas protected.

#include <algorithm>

#include "effectkit/gelEngine.h"
#include "effectkit/luma.h"
#include "effectkit/module.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/tinter.h"
#include "effects/modules.h"
#include "effects/toneBands.h"
#include "fx/rowBands.h"

namespace {

// Each of the three bands takes six records from record 2 on, so band b's record i sits at 2 + 6b
// + i: shadows use 2..7, midtones 8..13 and highlights 14..19. For example, the midtones tint is 2
// + 6 + 2 = 10.
enum Record {
    kInput = 0,
    kView = 1,
    kFirstBand = 2,  // group begin, opacity, tint, position, range, group end; three times
    kBandStride = 6,
    kHighlights = 20,
    kExposure = 21,
    kRecordCount = 22,
};

struct BandKeys {
    const char *group, *label, *opacity, *tint, *position, *range;
    double red, green, blue;
};
// Default tints are given as unit red, green and blue values in the order of the band records.
const BandKeys kBands[3] = {
    {"shadowsGroup", "Shadows", "s_opacity", "s_tint", "s_pos", "s_range", 1.0, 0.6,
     0.38823529411764707},
    {"midtonesGroup", "Midtones", "m_opacity", "m_tint", "m_pos", "m_range", 1.0, 1.0,
     0.49839215686274513},
    {"highlightsGroup", "Highlights", "h_opacity", "h_tint", "h_pos", "h_range", 1.0 / 3, 2.0 / 3,
     1.0},
};

class SplitTone : public fx::Plugin {
public:
    SplitTone() : fx::Plugin(&splitToneDescriptor) { define(); }
    // A clone has the defaults and tables of its own; the framework applies the values.
    SplitTone(const SplitTone& source) : fx::Plugin(source) { define(); }

    // Every view except Output and Original shows something and so stays active. In Output, all
    // opacities at 0 make the tone pass skip every band, so the effect is active only while some
    // band's opacity is above 0.
    bool isActive() const {
        const int v = fx::listIndex(*this, kView);
        if (v == kBandOriginal) return false;
        if (v != kBandOutput) return true;
        for (int b = 0; b < 3; ++b)
            if (setting(b, 1) != 0) return true;
        return false;
    }
    void prepare(const fx::Plugin::RenderInfo& request);
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define() {
        addFlags(0xa);
        records[kInput].initInput("background", "Background");
        records[kView].initList("view", "View", kToneBandViewItems, kBandViewCount, kBandOutput);
        for (int b = 0; b < 3; ++b) {
            const BandKeys& k = kBands[b];
            fx::ParamRecord* r = records + kFirstBand + b * kBandStride;
            r[0].initGroup(k.group, k.label, true);
            r[1].initRange(k.opacity, "Opacity", 0, 100, 0, 1);
            r[2].initColor(k.tint, "Tint", k.red, k.green, k.blue);
            r[3].initRange(k.position, "Position", 0, 100, ToneBands::defaultPosition(b), 1);
            r[4].initRange(k.range, "Range", 0, 100, ToneBands::defaultRange(b), 1);
            r[5].initGroupEnd();
        }
        records[kHighlights].initRange("highlights", "Preserve Highlights", 0, 100, 50, 1);
        records[kExposure].initRange("exposure", "Exposure Compensation", 0, 100, 0, 1);
        setParams(records, kRecordCount);
    }
    // Reads record `offset` of band `band` as a fraction: 1 is opacity, 3 is position, 4 is range.
    // For example, a stored 50 gives 0.5.
    double setting(int band, int offset) const {
        return fx::rangeValue(*this, kFirstBand + band * kBandStride + offset) / 100.0;
    }

    ToneBands bands_;
};

// Rebuilds the per-band luminance tables from the bands' positions and ranges. Render reads these
// tables through table8 and table16, so they reflect the records only as of the last call here.
void SplitTone::prepare(const fx::Plugin::RenderInfo&) {
    float position[3], range[3];
    for (int b = 0; b < 3; ++b) position[b] = float(setting(b, 3)), range[b] = float(setting(b, 4));
    bands_.update(position, range);
}

// One band's tint: colour (blue, green, red) and its weight k (0..full).
struct BandTint {
    int colour[3];
    int k;
};

// Tints src into dst over r. Luma L is taken once from the clamped source pixel, and the bands are
// applied in turn, each to the previous band's result. With 8-bit values c=200, tint 128, table
// entry 255 and k=255: m=100, so c becomes 100. At k=127, w=127, so
// c=(100·127+55·200)/255=(12700+11000)/255=92.
template <class T, int Full, class Table>
void tone(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
          const Table* const tables[3], const BandTint tints[3], double exposure,
          fx::BlurFilter::Callbacks* callbacks) {
    const auto luma = [](const int* c) {
        return Full == 255 ? lumaOf8(c[2], c[1], c[0]) : lumaOf16(c[2], c[1], c[0]);
    };
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const T* s = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * r.left;
                T* d = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * r.left;
                for (int x = r.left; x < r.right; ++x, s += 4, d += 4) {
                    int c[3];
                    // Channels above Full are clamped before the luma lookup, so L stays within
                    // the table.
                    for (int k = 0; k < 3; ++k) c[k] = std::min<int>(s[k], Full);
                    const int L = luma(c);
                    for (int b = 0; b < 3; ++b) {
                        const BandTint& t = tints[b];
                        if (t.k == 0) continue;
                        // The band's weight is the table entry at L scaled by opacity, in the
                        // range 0..Full.
                        const int64_t w = int64_t(tables[b]->entries[L]) * t.k / Full;
                        for (int k = 0; k < 3; ++k) {
                            const int64_t m = int64_t(t.colour[k]) * c[k] / Full;
                            // A multiply blend faded in by weight w: w = Full gives the pure
                            // multiply, and w = 0 leaves c unchanged.
                            c[k] = int((m * w + (Full - w) * c[k]) / Full);
                        }
                    }
                    if (exposure != 0) {
                        // Adds back a share of the luma the tint took away. For example, L=180,
                        // tinted luma 120 and exposure 0.5 add 30 to every channel before
                        // clamping.
                        const int g = int((L - luma(c)) * exposure);
                        for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k] + g, 0, Full);
                    }
                    for (int k = 0; k < 3; ++k) d[k] = T(c[k]);
                    // Alpha is copied straight from the source.
                    d[3] = s[3];
                }
            }
        },
        callbacks);
}

void SplitTone::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::PixelBuffer* src = in.source.get();
    const fx::Rect r = in.rect;
    // Ends the render when showView reports that it drew the chosen view instead of the output.
    if (bands_.showView(*src, *dst, r, fx::listIndex(*this, kView))) return;
    const bool eight = dst->bytesPerChannel == 1;
    // Only one or two bytes per channel are tinted.
    if (!eight && dst->bytesPerChannel != 2) return;
    BandTint tints[3];
    for (int b = 0; b < 3; ++b) {
        const int record = kFirstBand + b * kBandStride + 2;
        const float opacity = float(setting(b, 1));
        if (eight) {
            uint8_t p[4];
            colorPixel8(record, p);
            // The 8-bit weight is opacity times 255, truncated, so 0.5 gives 127. The 16-bit
            // branch below uses 32768 as full.
            tints[b] = {{p[0], p[1], p[2]}, int(opacity * 255)};
        } else {
            fx::Pixel16 p;
            colorPixel16(record, p);
            tints[b] = {{p.blue, p.green, p.red}, int(opacity * 32768)};
        }
    }
    const double exposure = fx::rangeValue(*this, kExposure) / 100.0;
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    if (eight) {
        const Lut8* tables[3] = {&bands_.table8(0), &bands_.table8(1), &bands_.table8(2)};
        tone<uint8_t, 255>(*src, *dst, r, tables, tints, exposure, &callbacks);
    } else {
        const Lut16* tables[3] = {&bands_.table16(0), &bands_.table16(1), &bands_.table16(2)};
        tone<uint16_t, 32768>(*src, *dst, r, tables, tints, exposure, &callbacks);
    }
    // Highlight protection blends the source back into the tinted result through a highlight mask
    // of the source, at strength p. A stop, or a null mask, leaves the tint unprotected.
    const double p = fx::rangeValue(*this, kHighlights) / 100.0;
    if (p > 0 && !request.isCanceled()) {
        const fx::PixelBufferPtr mask = makeHighlightMask(*src, r, &callbacks);
        if (!mask || request.isCanceled()) return;
        if (eight)
            blendByMask8(*src, *dst, *mask, *dst, float(p), r, &callbacks);
        else
            blendByMask16(*src, *dst, *mask, *dst, float(p), r, &callbacks);
    }
}

const char* name() {
    return "Vexo Split Tone";
}
const char* category() {
    return "Carrowin Vexo v1 Grads / Tints";
}
const char* description() {
    return "Tints the image with a selected color.";
}

}  // namespace

const fx::PluginDescriptor splitToneDescriptor =
    fx::module::describe<SplitTone>(name, category, description);
