// Defringe: removes colour fringes by pulling pixels of selected hues towards their own grey.
// Six hue ranges (red, green, blue, cyan, magenta, yellow) each have an amount, a position on
// the hue circle and a width; a view shows one range's weight as a grey matte.

#include <algorithm>
#include <memory>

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

// The order red, green, blue, cyan, magenta, yellow is shared by kRangeTexts, ranges_, the records
// and view items 1 to 6.
constexpr int kRanges = 6;  // red, green, blue, cyan, magenta, yellow
// Slot 0 is the input and slot 1 is the view. Each range then takes five slots: group, amount,
// position, range and group end. That gives 2 + 5 × 6 = 32.
constexpr int kRecordCount = 2 + 5 * kRanges;
// Original is the last of the eight view items. A view from 1 to 6 shows range view - 1.
enum View { kViewOutput = 0, kViewOriginal = 7 };

const char* const kViewItems[] = {"Output", "Red",     "Green",  "Blue",
                                  "Cyan",   "Magenta", "Yellow", "Original"};

// Holds the keys and labels of one range's records. position is the default of its Position
// slider, in per cent.
struct RangeText {
    const char *group, *groupLabel, *key, *label, *pos, *range;
    double position;
};
const RangeText kRangeTexts[kRanges] = {
    {"redGroup", "Red", "red", "Red", "redPos", "redRange", 100},
    {"greenGroup", "Green", "green", "Green", "greenPos", "greenRange", 33},
    {"blueGroup", "Blue", "blue", "Blue", "bluePos", "blueRange", 66},
    {"cyanGroup", "Cyan", "cyan", "Cyan", "cyanPos", "cyanRange", 50},
    {"magentaGroup", "Magenta", "magenta", "Magenta", "magentaPos", "magentaRange", 83},
    {"yellowGroup", "Yellow", "yellow", "Yellow", "yellowPos", "yellowRange", 16},
};

// The amount is the second slot of range k's block, and its position and range follow it. For
// example, blue (k = 2) gives amount 13, position 14 and range 15.
int amountRecord(int k) {
    return 3 + 5 * k;
}

// One hue range: its strength and its weight by hue index, for both depths. The hue circle is
// not wrapped: a band reaching past 0 or 1 loses that part.
struct HueRange {
    // Stored as a fraction from 0 to 1; update divides the slider by 100.
    float amount = 0;
    float position = 0;
    float range = 0;
    // Stays false until the first set, so the first call always builds the tables.
    bool built = false;
    std::unique_ptr<Lut8> weights8 = std::make_unique<Lut8>();
    std::unique_ptr<Lut16> weights16 = std::make_unique<Lut16>();

    // p and q are fractions from 0 to 1. An unchanged pair keeps the tables already built, so a
    // change of amount alone costs no rebuild.
    void set(float p, float q) {
        if (built && p == position && q == range) return;
        position = p, range = q, built = true;
        // A range of 0 is a band of no width: it weighs 0 everywhere.
        const ToneCurve curve = bandCurve(p, q, 0.2);
        // The same curve fills both depths' tables, so a change of depth needs no rebuild.
        weights8->fromCurve(curve);
        weights16->fromCurve(curve);
    }
};

template <int Full>
inline int hueIndex(float h) {
    // Maps degrees to a table index, using 255 at 8 bits and 32768 at 16 bits. For example, 180
    // degrees gives int(127.5) = 127 at 8 bits and 16384 at 16 bits.
    return int(h / 360.0f * float(Full == 255 ? 255 : 32768));
}

template <class T, int Full>
float hueOf(const T* p) {
    // Channels are clamped to full scale, and the memory order is blue, green, red, so p[2] is
    // red. Callers treat a hue of -1 as a pixel with no hue and give it no weight.
    const float unit = Full == 255 ? 1.0f / 255.0f : 1.0f / 32768.0f;
    float h, s, v;
    rgbToHsv(float(std::min<int>(p[2], Full)) * unit, float(std::min<int>(p[1], Full)) * unit,
             float(std::min<int>(p[0], Full)) * unit, &h, &s, &v);
    return h;
}

template <class T, int Full>
int weightAt(const HueRange& range, float h) {
    // The clamp keeps any hue outside 0 to 360 within the table's indices.
    const int i = std::clamp(hueIndex<Full>(h), 0, Full == 255 ? 255 : 32768);
    if constexpr (Full == 255)
        return range.weights8->entries[i];
    else
        return range.weights16->entries[i];
}

// Writes one range's table weight into all three colour channels. The weight is not scaled by the
// amount, so a range shows even at amount 0; a pixel with no hue shows black.
template <class T, int Full>
void showRange(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
               const HueRange& range, fx::BlurFilter::Callbacks* callbacks) {
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const T* p = reinterpret_cast<const T*>(src.scanLine(y));
                T* q = reinterpret_cast<T*>(dst.scanLine(y));
                for (int x = r.left; x < r.right; ++x) {
                    const float h = hueOf<T, Full>(p + 4 * x);
                    const T w = T(h == -1.0f ? 0 : weightAt<T, Full>(range, h));
                    q[4 * x] = q[4 * x + 1] = q[4 * x + 2] = w;
                    q[4 * x + 3] = p[4 * x + 3];  // the layer mask stays
                }
            }
        },
        callbacks);
}

template <class T, int Full>
void defringe(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
              const HueRange* ranges, fx::BlurFilter::Callbacks* callbacks) {
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const T* p = reinterpret_cast<const T*>(src.scanLine(y));
                T* q = reinterpret_cast<T*>(dst.scanLine(y));
                for (int x = r.left; x < r.right; ++x) {
                    const T* s = p + 4 * x;
                    const double R = std::min<int>(s[2], Full), G = std::min<int>(s[1], Full),
                                 B = std::min<int>(s[0], Full);
                    // A luma of 0.30 red, 0.59 green and 0.11 blue, with a small constant added
                    // before truncation and the result clamped to full scale. Every range pulls
                    // towards this single grey, which comes from the source pixel.
                    const int g =
                        Full == 255
                            ? std::min(int(G * 0.59 + R * 0.30 + B * 0.11 + 0.008784313725490198),
                                       255)
                            : std::min(int(R * 0.30 + G * 0.59 + B * 0.11 + 0.000068359375), 32768);
                    // The working pixel starts as the clamped source, and its alpha is the
                    // source's.
                    T o[4] = {T(B), T(G), T(R), s[3]};
                    // Each range sees the result of the ranges before it; the hue is taken anew
                    // only when a range changed the pixel.
                    bool stale = true;
                    float h = -1.0f;
                    for (int k = 0; k < kRanges; ++k) {
                        if (ranges[k].amount == 0) continue;
                        if (stale) h = hueOf<T, Full>(o), stale = false;
                        if (h == -1.0f) continue;
                        // The table weight is scaled by the range's amount and truncated. For
                        // example, a weight of 200 at amount 0.5 gives 100, while an amount small
                        // enough to give 0 leaves the pixel alone.
                        const int w =
                            int(float(weightAt<T, Full>(ranges[k], h)) * ranges[k].amount);
                        if (w == 0) continue;
                        // The scaled weight becomes the grey's alpha channel in the blend over the
                        // working pixel.
                        const T grey[4] = {T(g), T(g), T(g), T(w)};
                        if constexpr (Full == 255)
                            blendOver8(grey, o, o);
                        else
                            blendOver16(grey, o, o);
                        stale = true;
                    }
                    T* d = q + 4 * x;
                    d[0] = o[0], d[1] = o[1], d[2] = o[2];
                    // The layer mask is taken from the source, never from the blend.
                    d[3] = s[3];
                }
            }
        },
        callbacks);
}

class Defringe : public fx::Plugin {
public:
    Defringe() : fx::Plugin(&defringeDescriptor) {
        addFlags(0xa);
        define();
    }
    // A clone carries the module's defaults and fresh hue ranges.
    Defringe(const Defringe& source) : fx::Plugin(source) { define(); }

    // Original is never active and a single-range view always is. Output is active only when some
    // amount is non-zero; those amounts are set only by update, so before the first update they
    // are all 0.
    bool isActive() const {
        const int view = fx::listIndex(*this, 1);
        if (view == kViewOriginal) return false;
        if (view != kViewOutput) return true;
        for (const HueRange& r : ranges_)
            if (r.amount != 0) return true;
        return false;
    }
    // Calls update, which render also calls.
    void prepare() { update(); }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    // Amounts every time; the tables on the first call and when a position or range changes.
    void update();

    // ranges_[k] belongs to kRangeTexts[k], to the record block 2 + 5k and to view k + 1.
    HueRange ranges_[kRanges];
};

void Defringe::define() {
    records[0].initInput("background", "Background");
    records[1].initList("view", "View", kViewItems, 8, kViewOutput);
    for (int k = 0; k < kRanges; ++k) {
        const RangeText& t = kRangeTexts[k];
        fx::ParamRecord* g = &records[2 + 5 * k];
        g[0].initGroup(t.group, t.groupLabel, true);
        g[1].initRange(t.key, t.label, 0, 100, 0, 1);
        // Positions are per cent of the hue circle; blue's default of 66, for example, comes from
        // the table.
        g[2].initRange(t.pos, "Position", 0, 100, t.position, 1);
        g[3].initRange(t.range, "Range", 0, 100, 15, 1);
        g[4].initGroupEnd();
    }
    setParams(records, kRecordCount);
}

// Position and range go to set as fractions, which rebuilds the tables only when one of them
// changed.
void Defringe::update() {
    for (int k = 0; k < kRanges; ++k) {
        const int a = amountRecord(k);
        ranges_[k].amount = fx::rangeValueF(*this, a) / 100.0f;
        ranges_[k].set(fx::rangeValueF(*this, a + 1) / 100.0f,
                       fx::rangeValueF(*this, a + 2) / 100.0f);
    }
}

void Defringe::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, 0, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    // The ranges follow the values as they are now, also when prepare was not called.
    update();
    const int view = fx::listIndex(*this, 1);
    const bool eight = dst.bytesPerChannel == 1;
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    // Original, or any depth other than 1 or 2 bytes, gets a plain copy of the source.
    if (view == kViewOriginal || (!eight && dst.bytesPerChannel != 2)) {
        copyRows(request, dst, src, r);
    } else if (view != kViewOutput) {
        // Views 1 to 6 map to ranges 0 to 5, so Red (1) shows ranges_[0].
        const HueRange& range = ranges_[view - 1];
        eight ? showRange<uint8_t, 255>(src, dst, r, range, &callbacks)
              : showRange<uint16_t, 32768>(src, dst, r, range, &callbacks);
    } else {
        // All six ranges go in, and each is applied in turn to every pixel.
        eight ? defringe<uint8_t, 255>(src, dst, r, ranges_, &callbacks)
              : defringe<uint16_t, 32768>(src, dst, r, ranges_, &callbacks);
    }
}

const char* name() {
    return "Vexo Defringe";
}
const char* category() {
    return "Carrowin Vexo v1 Lens";
}
const char* description() {
    return "Simulates the effect of infra-red photography.";
}

}  // namespace

// The descriptor pairs Defringe with the three text functions, and Defringe's constructor points
// back at it.
const fx::PluginDescriptor defringeDescriptor =
    fx::module::describe<Defringe>(name, category, description);
