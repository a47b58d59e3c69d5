// Nimbra: a colour corrector along one extract channel (luminance, hue, saturation, a colour
// channel...). Eleven overlapping zones cover the channel's 0..1 range; each has a bell-shaped
// weight (position and range) and nine adjustments. A pixel receives the weighted sum of the
// adjustments of every zone that reaches its extract value. The views show the result, one
// zone's weight as grey, or the original.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "effectkit/extractIndex.h"
#include "effectkit/hsv.h"
#include "effectkit/lut.h"
#include "effectkit/maskView.h"
#include "effectkit/matte.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/toneCurve.h"
#include "effects/modules.h"

namespace {

constexpr int kZones = 11;
constexpr int kZoneRows = 11;       // sliders of a zone
constexpr int kZoneStride = 13;     // group begin, 11 ranges, group end
constexpr int kViewCount = 13;      // Output, Zone 0..10, Original
constexpr int kViewOutput = 0;
constexpr int kViewOriginal = 12;

enum Record {
    kInput = 0,
    kView = 1,
    kUse = 2,
    kFirstZone = 3,
    kRecordCount = kFirstZone + kZones * kZoneStride,
};
static_assert(kRecordCount == 146);

// The rows of a zone, in record order.
enum Row { kPos, kRng, kHue, kSat, kBri, kCon, kGam, kRed, kGrn, kBlu, kTmp };

struct RowDef {
    const char* prefix;
    const char* label;
    double minimum, maximum;
    uint32_t flags;  // slider background style
};
constexpr RowDef kRows[kZoneRows] = {
    {"pos", "Position", 0, 100, 0},           {"rng", "Range", 0, 100, 0},
    {"hue", "Hue", -360, 360, 0x8000},        {"sat", "Saturation", -100, 100, 0},
    {"bri", "Brightness", -100, 100, 0},      {"con", "Contrast", -100, 100, 0},
    {"gam", "Gamma", -100, 100, 0},           {"red", "Red", -200, 200, 0x100},
    {"grn", "Green", -200, 200, 0x200},       {"blu", "Blue", -200, 200, 0x400},
    {"tmp", "Temperature", -100, 100, 0x10000},
};

const char* const kViewItems[kViewCount] = {
    "Output", "Zone 0", "Zone 1", "Zone 2", "Zone 3", "Zone 4",   "Zone 5",
    "Zone 6", "Zone 7", "Zone 8", "Zone 9", "Zone 10", "Original"};
const char* const kUseItems[ExtractChannelCount] = {
    "Luminance", "Hue",        "Saturation", "Average", "Red",   "Green",
    "Blue",      "Layer Mask", "Cyan",       "Magenta", "Yellow"};

// The zones' keys ("zone3", "pos3", "tmp10"), made once and kept for the life of the library.
struct ZoneKeys {
    char group[kZones][8];
    char row[kZones][kZoneRows][8];
    ZoneKeys() {
        for (int z = 0; z < kZones; ++z) {
            std::snprintf(group[z], sizeof group[z], "zone%d", z);
            for (int r = 0; r < kZoneRows; ++r)
                std::snprintf(row[z][r], sizeof row[z][r], "%s%d", kRows[r].prefix, z);
        }
    }
};
const ZoneKeys& zoneKeys() {
    static const ZoneKeys keys;
    return keys;
}

// One zone as prepare reads it: position and range as fractions, the adjustments (hue in
// degrees, the rest as fractions of their percentages).
struct NimbraZone {
    double position, range;
    double brightness, contrast, gamma;
    double red, green, blue;
    double hue, saturation, temperature;

    bool operator==(const NimbraZone&) const = default;
    bool neutral() const {
        return brightness == 0 && contrast == 0 && gamma == 0 && red == 0 && green == 0 &&
               blue == 0 && hue == 0 && saturation == 0 && temperature == 0;
    }
};

// The per-level tables of the Output pass: integer colour offsets (already truncated) and the
// hue shift and saturation factor, with the zones they were made from: a render in bands makes
// them once, not once a band.
struct OutputTables {
    std::vector<int32_t> red, green, blue;
    std::vector<float> hue, saturation;
    bool hsv = false;  // any hue shift or saturation factor is non-zero
    bool built = false;
    NimbraZone zones[kZones] = {};
};

template <class Table>
std::unique_ptr<Table> zoneWeights(const NimbraZone& z) {
    auto w = std::make_unique<Table>();
    w->fromCurve(bandCurve(z.position, z.range, 0.2));
    return w;
}

template <class Table>
void fillOutputTables(const NimbraZone (&zones)[kZones], OutputTables& out) {
    if (out.built && std::equal(std::begin(zones), std::end(zones), std::begin(out.zones)))
        return;
    out.built = false;
    constexpr int full = Table::kFull;
    constexpr int size = Table::kSize;
    std::vector<float> red(size, 0.0f), green(size, 0.0f), blue(size, 0.0f);
    out.hue.assign(size, 0.0f);
    out.saturation.assign(size, 0.0f);
    for (const NimbraZone& z : zones) {
        if (z.neutral()) continue;
        const std::unique_ptr<Table> w = zoneWeights<Table>(z);
        auto t = std::make_unique<Table>();
        t->fromTone(z.brightness, z.contrast, z.gamma);
        const float r = float(z.red), g = float(z.green), b = float(z.blue);
        const float tmp = float(z.temperature);
        const float hue = float(z.hue), sat = float(z.saturation);
        for (int i = 0; i < size; ++i) {
            const int wi = (*w)[i];
            if (wi == 0) continue;
            const float d = float((*t)[i] - i) / float(full);
            const float xw = float(i) / float(full) * float(wi);
            red[i] += xw * (r + d - tmp);
            green[i] += xw * (g + d);
            blue[i] += xw * (b + d + tmp);
            out.hue[i] += float(wi) / float(full) * hue;
            out.saturation[i] += float(wi) / float(full) * sat;
        }
    }
    out.red.resize(size);
    out.green.resize(size);
    out.blue.resize(size);
    out.hsv = false;
    for (int i = 0; i < size; ++i) {
        out.red[i] = fx::saturateInt(red[i]);
        out.green[i] = fx::saturateInt(green[i]);
        out.blue[i] = fx::saturateInt(blue[i]);
        if (out.hue[i] != 0.0f || out.saturation[i] != 0.0f) out.hsv = true;
    }
    std::copy(std::begin(zones), std::end(zones), std::begin(out.zones));
    out.built = true;
}

template <int Full>
inline int level(int64_t v) {
    return v < 0 ? 0 : (v > Full ? Full : int(v));
}

// The Output pass over rows [top, bottom) of r, from src into dst (alpha copied as it is).
template <class T, int Full, int Channel>
void correctRows(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r, int top,
                 int bottom, const OutputTables& t) {
    constexpr float full = float(Full);
    for (int y = top; y < bottom; ++y) {
        const T* s = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * ptrdiff_t(r.left);
        T* d = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * ptrdiff_t(r.left);
        for (int x = r.left; x < r.right; ++x, s += 4, d += 4) {
            int blue = level<Full>(s[0]), green = level<Full>(s[1]), red = level<Full>(s[2]);
            const int e = extractIndex<Full>(Channel, red, green, blue, level<Full>(s[3]));
            if (t.hsv) {
                const float hs = t.hue[e], ss = t.saturation[e];
                if (hs != 0.0f || ss != 0.0f) {
                    float h, sat, v;
                    rgbToHsv(float(red) / full, float(green) / full, float(blue) / full, &h, &sat,
                             &v);
                    if (h != -1.0f) {
                        if (hs != 0.0f) {
                            h = std::fmod(h + hs, 360.0f);
                            if (h < 0.0f) h += 360.0f;
                        }
                        if (ss != 0.0f) sat = float(fx::clampUnit(double(ss + 1.0f) * sat));
                        float rf, gf, bf;
                        hsvToRgb(h, sat, v, &rf, &gf, &bf);
                        red = unitToLevel(rf, Full);
                        green = unitToLevel(gf, Full);
                        blue = unitToLevel(bf, Full);
                    }
                }
            }
            d[0] = T(level<Full>(int64_t(blue) + t.blue[e]));
            d[1] = T(level<Full>(int64_t(green) + t.green[e]));
            d[2] = T(level<Full>(int64_t(red) + t.red[e]));
            d[3] = s[3];
        }
    }
}

// Zone n's weight of every pixel as one channel of grey, over rows [top, bottom) of r.
template <class T, int Full, int Channel, class Table>
void weightRows(const fx::PixelBuffer& src, fx::PixelBuffer& grey, const fx::Rect& r, int top,
                int bottom, const Table& w) {
    for (int y = top; y < bottom; ++y) {
        const T* s = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * ptrdiff_t(r.left);
        T* g = reinterpret_cast<T*>(grey.scanLine(y)) + r.left;
        for (int x = r.left; x < r.right; ++x, s += 4, ++g)
            *g = T(w[extractIndex<Full>(Channel, level<Full>(s[2]), level<Full>(s[1]),
                                        level<Full>(s[0]), level<Full>(s[3]))]);
    }
}

// Calls body with the extract channel as a compile-time constant.
template <class Body>
void withChannel(int channel, Body&& body) {
    switch (channel) {
        case ExtractHue: return body.template operator()<ExtractHue>();
        case ExtractSaturation: return body.template operator()<ExtractSaturation>();
        case ExtractAverage: return body.template operator()<ExtractAverage>();
        case ExtractRed: return body.template operator()<ExtractRed>();
        case ExtractGreen: return body.template operator()<ExtractGreen>();
        case ExtractBlue: return body.template operator()<ExtractBlue>();
        case ExtractLayerMask: return body.template operator()<ExtractLayerMask>();
        case ExtractCyan: return body.template operator()<ExtractCyan>();
        case ExtractMagenta: return body.template operator()<ExtractMagenta>();
        case ExtractYellow: return body.template operator()<ExtractYellow>();
        default: return body.template operator()<ExtractLuminance>();
    }
}

class Nimbra : public fx::Plugin {
public:
    Nimbra() : fx::Plugin(&nimbraDescriptor) {
        addFlags(0x2 | 0x8);
        define();
    }
    // A clone has the header of its source and the parameters at their defaults.
    Nimbra(const Nimbra& source) : fx::Plugin(source) { define(); }

    void prepare() {
        for (int z = 0; z < kZones; ++z) {
            const int first = kFirstZone + kZoneStride * z + 1;
            auto value = [&](Row row) { return fx::rangeValue(*this, first + row); };
            NimbraZone& zone = zones[z];
            zone.position = value(kPos) / 100.0;
            zone.range = value(kRng) / 100.0;
            zone.brightness = value(kBri) / 100.0;
            zone.contrast = value(kCon) / 100.0;
            zone.gamma = value(kGam) / 100.0;
            zone.red = value(kRed) / 100.0;
            zone.green = value(kGrn) / 100.0;
            zone.blue = value(kBlu) / 100.0;
            zone.hue = value(kHue);
            zone.saturation = value(kSat) / 100.0;
            zone.temperature = value(kTmp) / 100.0;
        }
        // A view outside the list (a hand-edited preset) shows the original; a channel outside
        // it extracts luminance.
        const int v = param(kView)->v.list.value;
        view = v >= 0 && v < kViewCount ? v : kViewOriginal;
        channel = fx::listIndex(*this, kUse);
    }
    bool isActive() const {
        if (view == kViewOriginal) return false;
        if (view != kViewOutput) return true;
        for (const NimbraZone& z : zones)
            if (!z.neutral()) return true;
        return false;
    }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];
    NimbraZone zones[kZones] = {};
    int view = kViewOutput;
    int channel = ExtractLuminance;

private:
    OutputTables tables8_, tables16_;
    void define();
    template <class T, int Full, class Table>
    void renderDepth(fx::Plugin::RenderInfo& request, const RenderSource& in);
};

void Nimbra::define() {
    const ZoneKeys& keys = zoneKeys();
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, kViewCount, kViewOutput);
    records[kUse].initList("use", "Extract On", kUseItems, ExtractChannelCount, ExtractLuminance);
    for (int z = 0; z < kZones; ++z) {
        fx::ParamRecord* zone = &records[kFirstZone + kZoneStride * z];
        zone[0].initGroup(keys.group[z], kViewItems[1 + z], true);
        for (int r = 0; r < kZoneRows; ++r) {
            const RowDef& row = kRows[r];
            const double defaultValue = r == kPos ? 10.0 * z : (r == kRng ? 30.0 : 0.0);
            zone[1 + r].initRange(keys.row[z][r], row.label, row.minimum, row.maximum,
                                  defaultValue, 1);
            zone[1 + r].addFlags(row.flags);
        }
        zone[kZoneStride - 1].initGroupEnd();
    }
    setParams(records, kRecordCount);
}

template <class T, int Full, class Table>
void Nimbra::renderDepth(fx::Plugin::RenderInfo& request, const RenderSource& in) {
    const fx::PixelBuffer& src = *in.source;
    fx::PixelBuffer& dst = *in.destination;
    const fx::Rect r = in.rect;
    if (view == kViewOutput) {
        OutputTables& tables = Full == 255 ? tables8_ : tables16_;
        fillOutputTables<Table>(zones, tables);
        withChannel(channel, [&]<int Channel>() {
            renderRows(request, r, [&](int top, int bottom) {
                correctRows<T, Full, Channel>(src, dst, r, top, bottom, tables);
            });
        });
        return;
    }
    // A zone view: the zone's weight as grey over the picture, its layer mask kept.
    dst.copyRect(src, r);
    const std::unique_ptr<Table> w = zoneWeights<Table>(zones[view - 1]);
    fx::PixelBuffer grey(dst.width, dst.height, 1, dst.bytesPerChannel);
    if (!grey.data) return;
    withChannel(channel, [&]<int Channel>() {
        renderRows(request, r, [&](int top, int bottom) {
            weightRows<T, Full, Channel>(src, grey, r, top, bottom, *w);
        });
    });
    fx::showGreyView(grey, dst, r);
}

void Nimbra::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    if (view == kViewOriginal) {
        in.destination->copyRect(*in.source, in.rect);
        return;
    }
    if (in.destination->bytesPerChannel == 1)
        renderDepth<uint8_t, 255, Lut8>(request, in);
    else if (in.destination->bytesPerChannel == 2)
        renderDepth<uint16_t, 32768, Lut16>(request, in);
}

const char* name() {
    return "Vexo Nimbra";
}
const char* category() {
    return "Carrowin Vexo v1 Color Correct";
}
const char* description() {
    return "Color correction";
}

}  // namespace

const fx::PluginDescriptor nimbraDescriptor =
    fx::module::describe<Nimbra>(name, category, description);
