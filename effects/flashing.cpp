// Flashing, as a film laboratory does it: the shadows get a small extra exposure of coloured
// light, which lifts them in proportion to their value, and the highlights are held back by the
// complementary colour. Each zone is a soft band of luminance with a position and a width; its
// colour is a photographic filter of the swatch book or one of the user's own.

#include <memory>
#include <utility>

#include "effectkit/blurFilter.h"
#include "effectkit/gelEngine.h"
#include "effectkit/luma.h"
#include "effectkit/lut.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/gelSwatches.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

// Lifts the shadows with a coloured light and holds the highlights back by the complement of a
// filter colour, each weighted by a soft band of luminance. prepare, which render also calls
// first, rebuilds each zone's 8-bit and 16-bit weight tables from its position and range, and only
// when one of them changed. The Output path takes each pixel's luminance from the source, looks up
// both zone weights, adds a lift in proportion to the value, then subtracts a hold-back, clamping
// each channel to 0..Full. A preset list picks a swatch whose colour overrides the zone's colour
// record, and parameterChanged keeps that record linked to the chosen preset. The Shadows and
// Highlights views show one zone's weights as a grey picture.
enum Record {
    kInput = 0,
    kView = 1,
    kShadows = 2,
    kShadowBrightness = 3,
    kShadowPresets = 4,
    kShadowColor = 5,
    kShadowPos = 6,
    kShadowRange = 7,
    kShadowsEnd = 8,
    kHighlights = 9,
    kHighlightBrightness = 10,
    kHighlightPresets = 11,
    kHighlightColor = 12,
    kHighlightPos = 13,
    kHighlightRange = 14,
    kHighlightsEnd = 15,
    kRecordCount = 16,
};
// The values are indices into kViewItems and must keep its order.
enum View { kOutput = 0, kShadowsView = 1, kHighlightsView = 2, kOriginal = 3 };
enum Zone { kShadowZone = 0, kHighlightZone = 1 };

const char* const kViewItems[] = {"Output", "Shadows", "Highlights", "Original"};
constexpr uint32_t kGroupFlag = 0x200;
constexpr uint32_t kPresetListFlags = 0x310;
// The single-precision 0.8 as a percentage in double precision.
constexpr double kDefaultRange = double(0.8f) * 100.0;
// One shoulder value is shared by both zones' band curves.
constexpr float kShoulder = 0.2f;

// "Custom", then every photographic filter, then the end of the list.
const char* const* presetNames() {
    // Built once on the first call; the static vector keeps the pointers alive for as long as the
    // list record uses them.
    static const std::vector<const char*> names = [] {
        std::vector<const char*> n{"Custom"};
        // The swatch table ends at a row with a null name, and that row is not copied.
        for (const GelSwatch* row = photoFilterSwatches; row->name; ++row) n.push_back(row->name);
        n.push_back(nullptr);
        return n;
    }();
    return names.data();
}
int presetCount() {
    // Custom plus one entry per swatch; the trailing null is not counted.
    return swatchCount(photoFilterSwatches) + 1;
}

// One tonal zone's records, relative to its brightness record.
struct ZoneRecords {
    int brightness, presets, colour, position, range;
};
// Indexed by Zone; define relies on each zone's group begin sitting just before its brightness
// record and its group end just after its range record.
constexpr ZoneRecords kZones[2] = {
    {kShadowBrightness, kShadowPresets, kShadowColor, kShadowPos, kShadowRange},
    {kHighlightBrightness, kHighlightPresets, kHighlightColor, kHighlightPos, kHighlightRange},
};

// The weight of one zone by luminance, at both depths, and the band it was built for.
struct ZoneTables {
    Lut8 weights8;
    std::unique_ptr<Lut16> weights16 = std::make_unique<Lut16>();
    // Position and range start at -1, which a record scaled to 0..1 cannot produce, so the first
    // build always fills both tables.
    float position = -1.0f;
    float range = -1.0f;

    void build(float p, float r) {
        // An unchanged band costs only this compare, which is why render can call prepare every
        // time.
        if (p == position && r == range) return;
        position = p, range = r;
        // Both depths come from one curve, so the 8-bit and 16-bit outputs weigh a given tone
        // alike.
        const ToneCurve curve = bandCurve(p, r, kShoulder);
        weights8.fromCurve(curve);
        weights16->fromCurve(curve);
    }
};

class Flashing : public fx::Plugin {
public:
    Flashing() : fx::Plugin(&flashingDescriptor) {
        addFlags(0xa);
        define();
    }
    // A clone has the defaults and tables of its own; the framework applies the values.
    Flashing(const Flashing& source) : fx::Plugin(source) { define(); }

    // In the Output view the effect changes pixels only if one of the brightness values is
    // nonzero, since flash skips a zone whose amount is zero; the zone views always draw.
    bool isActive() const {
        switch (fx::listIndex(*this, kView)) {
            case kOriginal:
                return false;
            case kOutput:
                return fx::rangeValue(*this, kShadowBrightness) != 0 ||
                       fx::rangeValue(*this, kHighlightBrightness) != 0;
            default:
                return true;
        }
    }
    // Only the two preset lists are answered: the zone's colour record is updated from the chosen
    // swatch, which is null for Custom, along with the hosted flag; any other index returns 0.
    int parameterChanged(int index) {
        for (int z : {kShadowZone, kHighlightZone}) {
            if (index != kZones[z].presets) continue;
            colourLinks_[z].update(records[kZones[z].colour], fx::listIndex(*this, index),
                                   chosenSwatch(z), flags & fx::PluginHosted);
            return 1;
        }
        return 0;
    }
    // Position and range are scaled from percentages, so the highlight defaults of 100 and 80
    // become 1.0 and 0.8.
    void prepare() {
        for (int z : {kShadowZone, kHighlightZone})
            zones_[z].build(fx::rangeValueF(*this, kZones[z].position) / 100.0f,
                            fx::rangeValueF(*this, kZones[z].range) / 100.0f);
    }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    const GelSwatch* chosenSwatch(int zone) const {
        const int preset = fx::listIndex(*this, kZones[zone].presets);
        // Preset 0 is Custom; preset n picks swatch row n - 1, matching the order of presetNames.
        return preset > 0 ? &photoFilterSwatches[preset - 1] : nullptr;
    }
    // The zone's colour, each channel held to 0..1.
    void zoneColour(int zone, float colour[3]) const {
        // A chosen swatch wins over the colour record, whose value is ignored while a preset is
        // set.
        if (const GelSwatch* row = chosenSwatch(zone)) {
            colour[0] = float(row->red), colour[1] = float(row->green),
            colour[2] = float(row->blue);
        } else {
            colorValueF(kZones[zone].colour, colour[0], colour[1], colour[2]);
        }
        // A value of 1.3 becomes 1 and -0.2 becomes 0; a NaN fails the first compare and also
        // becomes 0.
        for (int c = 0; c < 3; ++c)
            colour[c] = colour[c] >= 0.0f ? (colour[c] <= 1.0f ? colour[c] : 1.0f) : 0.0f;
    }
    template <class T, int Full>
    void flash(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
               fx::Plugin::RenderInfo& request) const;
    template <class T, int Full>
    void showZone(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
                  int zone) const;

    // One table pair and one colour link per zone, indexed by Zone.
    ZoneTables zones_[2];
    SwatchColourLink colourLinks_[2];
};

void Flashing::define() {
    fx::ParamRecord* r = records;
    r[kInput].initInput("input", "Input");
    r[kView].initList("view", "View", kViewItems, 4, kOutput);
    const char* const groupKeys[2] = {"shadows", "highlights"};
    const char* const groupLabels[2] = {"Shadows", "Highlights"};
    const char* const keys[2][5] = {{"sBrightness", "sPresets", "sColor", "sPos", "sRange"},
                                    {"hBrightness", "hPresets", "hColor", "hPos", "hRange"}};
    const double defaultColour[2] = {1.0, 0.0};  // white light, a black holding-back filter
    const double defaultPosition[2] = {0.0, 100.0};
    for (int z : {kShadowZone, kHighlightZone}) {
        const ZoneRecords& k = kZones[z];
        // The group begin is one record before brightness and the group end one record after
        // range, as the Record enum lays them out.
        r[k.brightness - 1].initGroup(groupKeys[z], groupLabels[z], true);
        r[k.brightness - 1].addFlags(kGroupFlag);
        r[k.brightness].initRange(keys[z][0], "Brightness", 0, 100, 0, 1);
        // Each zone starts at preset 0, Custom, so its colour record is in use by default.
        r[k.presets].initList(keys[z][1], "Presets", presetNames(), presetCount(), 0);
        r[k.presets].addFlags(kPresetListFlags);
        r[k.colour].initColor(keys[z][2], "Color", defaultColour[z], defaultColour[z],
                              defaultColour[z]);
        r[k.position].initRange(keys[z][3], "Position", 0, 100, defaultPosition[z], 1);
        r[k.range].initRange(keys[z][4], "Range", 0, 100, kDefaultRange, 1);
        r[k.range + 1].initGroupEnd();
        r[k.range + 1].addFlags(kGroupFlag);
    }
    setParams(records, kRecordCount);
}

// A luminance as an index of a table of Full + 1 entries: levels above full scale in a 16-bit
// buffer would reach past its end.
template <int Full>
inline int lumaIndex(int luma) {
    // For example, a 16-bit luminance of 40000 becomes 32768, the last entry.
    return luma < Full ? luma : Full;
}

template <class T, int Full>
inline int lumaOf(const T* p) {
    // Only the 16-bit path is clamped, because 8-bit channels cannot exceed 255.
    if constexpr (Full == 255)
        return lumaOf8(p[2], p[1], p[0]);
    else
        return lumaIndex<Full>(lumaOf16(p[2], p[1], p[0]));
}

template <class T, int Full>
const T* weightsOf(const ZoneTables& z) {
    if constexpr (Full == 255)
        return z.weights8.entries;
    else
        return z.weights16->entries;
}

template <class T, int Full>
void Flashing::flash(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
                     fx::Plugin::RenderInfo& request) const {
    // Brightness 0..100 becomes an amount of 0..1.
    const float amount[2] = {fx::rangeValueF(*this, kShadowBrightness) / 100.0f,
                             fx::rangeValueF(*this, kHighlightBrightness) / 100.0f};
    float light[3], filter[3];
    zoneColour(kShadowZone, light);
    zoneColour(kHighlightZone, filter);
    std::swap(light[0], light[2]);  // red, green, blue to the pixels' blue, green, red
    std::swap(filter[0], filter[2]);
    // For example, a shadow brightness of 50 with white light gives light = 0.5 per channel, and a
    // highlight brightness of 100 with the default black filter gives filter = 1, which at full
    // weight holds back the whole value.
    for (int c = 0; c < 3; ++c) {
        light[c] *= amount[kShadowZone];                          // S: the shadows' extra light
        filter[c] = (1.0f - filter[c]) * amount[kHighlightZone];  // H: what the filter holds back
    }
    const T* shadowWeights = weightsOf<T, Full>(zones_[kShadowZone]);
    const T* highlightWeights = weightsOf<T, Full>(zones_[kHighlightZone]);
    // Turns a table entry into a weight of 0..1, where an entry of Full counts as 1.
    const float scale = 1.0f / float(Full);
    BlurFilter::BlurCallbacks callbacks;
    callbacks.request = &request;
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const T* s = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * r.left;
                T* d = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * r.left;
                for (int x = r.left; x < r.right; ++x, s += 4, d += 4) {
                    int v[3];
                    for (int c = 0; c < 3; ++c) v[c] = s[c] < Full ? s[c] : Full;
                    // The index comes from the unchanged source pixel, so the highlight weight
                    // belongs to the original tone and not to the lifted one.
                    const int i = lumaOf<T, Full>(s);
                    const float ws = float(shadowWeights[i]) * scale;
                    if (amount[kShadowZone] != 0.0f && ws != 0.0f)
                        for (int c = 0; c < 3; ++c) {
                            // The lift grows with the value: 8-bit 100 with light 0.5 at full
                            // weight becomes 150, and a black pixel stays black.
                            const int lifted = v[c] + int(float(v[c]) * light[c] * ws);
                            v[c] = lifted < Full ? lifted : Full;
                        }
                    const float wh = float(highlightWeights[i]) * scale;
                    if (amount[kHighlightZone] != 0.0f && wh != 0.0f)
                        for (int c = 0; c < 3; ++c) {
                            // For example, 200 with filter 1 and weight 0.5 becomes 100; the
                            // result never falls below 0.
                            const int held = v[c] - int(filter[c] * float(v[c]) * wh);
                            v[c] = held > 0 ? held : 0;
                        }
                    d[0] = T(v[0]), d[1] = T(v[1]), d[2] = T(v[2]);
                    d[3] = s[3];
                }
            }
        },
        &callbacks);
}

template <class T, int Full>
void Flashing::showZone(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
                        int zone) const {
    const T* weights = weightsOf<T, Full>(zones_[zone]);
    // A one-channel buffer the size of the destination at its depth; only the rectangle's rows are
    // filled before showGreyView draws it.
    fx::PixelBuffer grey(dst.width, dst.height, 1, dst.bytesPerChannel);
    fx::forEachRowBand(r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const T* s = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * r.left;
            T* g = reinterpret_cast<T*>(grey.scanLine(y)) + r.left;
            // The weights have the pixel depth already, so each one is written directly as a grey
            // level.
            for (int x = r.left; x < r.right; ++x, s += 4) *g++ = weights[lumaOf<T, Full>(s)];
        }
    });
    fx::showGreyView(grey, dst, r);
}

void Flashing::render(fx::Plugin::RenderInfo& request) {
    prepare();  // the tables follow the records even without a prepare of their own
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::PixelBuffer* src = in.source.get();
    const fx::Rect r = in.rect;
    const int view = fx::listIndex(*this, kView);
    const bool eight = dst->bytesPerChannel == 1;
    // Depths other than 8 and 16 bits return with nothing written.
    if (dst->bytesPerChannel != 1 && dst->bytesPerChannel != 2) return;
    if (view == kOriginal) {
        dst->copyRect(*src, r);
    } else if (view == kOutput) {
        if (eight)
            flash<uint8_t, 255>(*src, *dst, r, request);
        else
            flash<uint16_t, 32768>(*src, *dst, r, request);
    } else {
        // Any view that is neither Original nor Output is a zone view, and only Shadows picks the
        // shadow zone.
        const int zone = view == kShadowsView ? kShadowZone : kHighlightZone;
        if (eight)
            showZone<uint8_t, 255>(*src, *dst, r, zone);
        else
            showZone<uint16_t, 32768>(*src, *dst, r, zone);
    }
}

const char* name() {
    return "Vexo Flashing";
}
const char* category() {
    return "Carrowin Vexo v1 Film Lab";
}
const char* description() {
    return "Shadows and Highlights.";
}

}  // namespace

// Binds the class to its name, category and description functions for the module's registry.
const fx::PluginDescriptor flashingDescriptor =
    fx::module::describe<Flashing>(name, category, description);
