// Telecine: the colourist's lift, gamma and gain. A master correction and three soft tonal zones
// (Lift, Gamma, Gain) each carry hue, saturation, brightness, contrast, gamma and pedestal; a
// zone's position and range on the luminance axis decide how strongly it takes a pixel. The
// settings become per-level tables (a hue and a saturation offset by luminance, the master tone
// table and the zone table), so that a pixel costs at most one HSV round trip and three lookups.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "effectkit/hsv.h"
#include "effectkit/luma.h"
#include "effectkit/lut.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/selectiveCorrect.h"
#include "effectkit/storedValue.h"
#include "effectkit/toneCurve.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kMasterGroup = 2,
    kLiftGroup = 10,
    kGammaGroup = 20,
    kGainGroup = 30,
    kRecordCount = 40,
};
enum View { kOutput = 0, kLiftView = 1, kGammaView = 2, kGainView = 3, kOriginal = 4 };
constexpr int kViewCount = 5;

const char* const kViewItems[kViewCount] = {"Output", "Lift", "Gamma", "Gain", "Original"};
constexpr uint32_t kGroupFlag = 0x100;
constexpr uint32_t kSliderHue = 0x8000;
constexpr double kShoulder = 0.2;
// The zone groups of the three tonal zones, in the order of their views.
constexpr int kZoneGroups[3] = {kLiftGroup, kGammaGroup, kGainGroup};

// One group's settings: positions, ranges and the percentages as fractions, hue in degrees.
struct TelecineZone {
    float position = 0, range = 0, hue = 0, saturation = 0;
    float brightness = 0, contrast = 0, gamma = 0, pedestal = 0;
    bool operator==(const TelecineZone&) const = default;
};

// The falloff weight of a (position, range) pair by luminance, at the depth of Table.
template <class Table>
void fillWeights(Table& t, double position, double range) {
    t.fromCurve(bandCurve(position, range, kShoulder));
}

// The tone table of brightness, contrast and gamma, then the pedestal (a level offset of the
// pedestal times full scale, truncated) with every entry held to the scale.
template <class Table>
void fillTone(Table& t, const TelecineZone& z) {
    t.fromTone(z.brightness, z.contrast, z.gamma);
    const int64_t p = fx::saturateInt(double(z.pedestal) * Table::kFull);
    if (p == 0) return;
    for (int i = 0; i < Table::kSize; ++i)
        t.entries[i] = decltype(+t.entries[0])(
            std::clamp<int64_t>(int64_t(t.entries[i]) + p, 0, Table::kFull));
}

// Both depths' tables side by side; Table picks one.
struct DepthTables {
    // What a pixel's channel c becomes: final[c] = zone[master[c]].
    Lut8 master8, zone8, final8;
    std::unique_ptr<Lut16> master16 = std::make_unique<Lut16>();
    std::unique_ptr<Lut16> zone16 = std::make_unique<Lut16>();
    std::unique_ptr<Lut16> final16 = std::make_unique<Lut16>();

    template <class Table>
    Table& master() {
        return ofDepth<Table>(master8, master16);
    }
    template <class Table>
    Table& zone() {
        return ofDepth<Table>(zone8, zone16);
    }
    template <class Table>
    Table& final() {
        return ofDepth<Table>(final8, final16);
    }

private:
    template <class Table>
    static Table& ofDepth(Lut8& eight, const std::unique_ptr<Lut16>& sixteen) {
        if constexpr (std::is_same_v<Table, Lut8>)
            return eight;
        else
            return *sixteen;
    }
};

class Telecine : public fx::Plugin {
public:
    Telecine() : fx::Plugin(&telecineDescriptor) {
        addFlags(0xa);
        define();
    }
    // A clone has the defaults and tables of its own; the framework applies the values.
    Telecine(const Telecine& source) : fx::Plugin(source) { define(); }

    void prepare(const fx::Plugin::RenderInfo& request) { update(request.bytesPerChannel); }
    bool isActive() const { return view() != kOriginal; }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    // A view outside the list (a hand-edited preset) shows the original rather than a zone
    // picked by arithmetic.
    int view() const {
        const int v = records[kView].v.list.value;
        return v >= 0 && v < kViewCount ? v : kOriginal;
    }
    TelecineZone readZone(int group) const;
    void update(int bytesPerChannel);
    template <class Table>
    void rebuild();
    template <class T, int Full>
    void correct(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
                 fx::Plugin::RenderInfo& request) const;
    template <class T, class Table>
    void showZone(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r, int zone,
                  fx::Plugin::RenderInfo& request) const;

    TelecineZone cached_[4];  // master, lift, gamma, gain
    std::vector<float> hueOffset_, saturationOffset_;
    DepthTables tables_;
    bool hueSatActive_ = false;
};

void Telecine::define() {
    fx::ParamRecord* r = records;
    r[kInput].initInput("input", "Input");
    r[kView].initList("view", "View", kViewItems, kViewCount, kOutput);
    struct Group {
        int index;
        const char *key, *label, *hue, *saturation, *brightness, *contrast, *gamma, *pedestal;
        const char *position, *range;
        double defaultPosition, defaultRange;
    };
    // The zones' defaults are single-precision fractions times 100 in double precision.
    const Group groups[4] = {
        {kMasterGroup, "masterGroup", "Master", "masterMasterHue", "masterMasterSat",
         "masterBrightness", "masterContrast", "masterGamma", "masterPedestal", nullptr, nullptr, 0,
         0},
        {kLiftGroup, "liftGroup", "Lift", "liftLiftHue", "liftLiftSat", "liftBrightness",
         "liftContrast", "liftGamma", "liftPedestal", "liftPos", "liftRange", double(0.0f) * 100.0,
         double(0.8f) * 100.0},
        {kGammaGroup, "gammaGroup", "Gamma", "gammaGammaHue", "gammaGammaSat", "gammaBrightness",
         "gammaContrast", "gammaGamma", "gammaPedestal", "gammaPos", "gammaRange",
         double(0.5f) * 100.0, double(0.4f) * 100.0},
        {kGainGroup, "gainGroup", "Gain", "gainGainHue", "gainGainSat", "gainBrightness",
         "gainContrast", "gainGamma", "gainPedestal", "gainPos", "gainRange", double(1.0f) * 100.0,
         double(0.8f) * 100.0},
    };
    for (const Group& g : groups) {
        fx::ParamRecord* q = r + g.index;
        q->initGroup(g.key, g.label, true);
        q->addFlags(kGroupFlag);
        ++q;
        if (g.position) {
            (q++)->initRange(g.position, "Position", 0, 100, g.defaultPosition, 1);
            (q++)->initRange(g.range, "Range", 0, 100, g.defaultRange, 1);
        }
        q->initRange(g.hue, "Hue", -360, 360, 0, 1);
        (q++)->addFlags(kSliderHue);
        (q++)->initRange(g.saturation, "Saturation", -100, 100, 0, 1);
        (q++)->initRange(g.brightness, "Brightness", -100, 100, 0, 1);
        (q++)->initRange(g.contrast, "Contrast", -100, 100, 0, 1);
        (q++)->initRange(g.gamma, "Gamma", -100, 100, 0, 1);
        (q++)->initRange(g.pedestal, "Pedestal", -100, 100, 0, 1);
        q->initGroupEnd();
    }
    setParams(records, kRecordCount);
}

// Each value held to its record's range first: a stored 1e300 would be an infinity in single
// precision, and a NaN after the arithmetic of the tables.
TelecineZone Telecine::readZone(int group) const {
    auto percent = [this](int record) { return float(fx::rangeValue(records[record]) / 100.0); };
    TelecineZone z;
    int i = group + 1;
    if (group != kMasterGroup) {
        z.position = percent(i++);
        z.range = percent(i++);
    }
    z.hue = float(fx::rangeValue(records[i++]));
    z.saturation = percent(i++);
    z.brightness = percent(i++);
    z.contrast = percent(i++);
    z.gamma = percent(i++);
    z.pedestal = percent(i);
    return z;
}

void Telecine::update(int bytesPerChannel) {
    const bool eight = bytesPerChannel == 1;
    const size_t n = eight ? Lut8::kSize : Lut16::kSize;
    bool dirty = hueOffset_.size() != n;
    const int groups[4] = {kMasterGroup, kLiftGroup, kGammaGroup, kGainGroup};
    hueSatActive_ = false;
    for (int k = 0; k < 4; ++k) {
        const TelecineZone z = readZone(groups[k]);
        if (!(z == cached_[k])) {
            cached_[k] = z;
            dirty = true;
        }
        if (z.hue != 0 || z.saturation != 0) hueSatActive_ = true;
    }
    if (!dirty) return;
    hueOffset_.assign(n, 0.0f);
    saturationOffset_.assign(n, 0.0f);
    if (eight)
        rebuild<Lut8>();
    else
        rebuild<Lut16>();
}

template <class Table>
void Telecine::rebuild() {
    constexpr int full = Table::kFull;
    Table& master = tables_.master<Table>();
    fillTone(master, cached_[0]);
    std::unique_ptr<Table> weights[3], tone[3];
    for (int z = 0; z < 3; ++z) {
        const TelecineZone& s = cached_[z + 1];
        weights[z] = std::make_unique<Table>();
        fillWeights(*weights[z], s.position, s.range);
        tone[z] = std::make_unique<Table>();
        fillTone(*tone[z], s);
    }
    Table& zone = tables_.zone<Table>();
    const TelecineZone& m = cached_[0];
    for (int i = 0; i < Table::kSize; ++i) {
        double sum = 0.0;
        float hue = m.hue, saturation = m.saturation;
        for (int z = 0; z < 3; ++z) {
            const int w = weights[z]->entries[i];
            sum += double(tone[z]->entries[i] - i) * w / full;
            const float share = float(w) / float(full);
            hue += share * cached_[z + 1].hue;
            saturation += share * cached_[z + 1].saturation;
        }
        // Scaled by the level itself: no zone correction reaches black.
        const double level = i + double(i) / full * sum;
        zone.entries[i] = decltype(+zone.entries[0])(fx::clampInt(level, 0, full));
        hueOffset_[size_t(i)] = std::fmod(hue, 360.0f);
        saturationOffset_[size_t(i)] = saturation;
    }
    Table& final = tables_.final<Table>();
    for (int i = 0; i < Table::kSize; ++i) final.entries[i] = zone.entries[master.entries[i]];
}

// A channel of either depth held to full scale: 16-bit buffers can carry levels above 32768,
// which would index past the tables' ends.
template <class T, int Full>
inline int level(T c) {
    if constexpr (Full == 255)
        return c;
    else
        return c < Full ? c : Full;
}

template <class T, int Full>
inline int lumaIndex(int r, int g, int b) {
    if constexpr (Full == 255)
        return lumaOf8(r, g, b);
    else
        return lumaOf16(r, g, b);
}

// c / 255 in single precision for every 8-bit level: a lookup instead of three divisions a pixel.
const float* unitLevels8() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int c = 0; c < 256; ++c) t[size_t(c)] = float(c) / 255.0f;
        return t;
    }();
    return table.data();
}

template <class T, int Full>
void Telecine::correct(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
                       fx::Plugin::RenderInfo& request) const {
    const T* table;
    if constexpr (Full == 255)
        table = tables_.final8.entries;
    else
        table = tables_.final16->entries;
    const float* hueOffset = hueOffset_.data();
    const float* saturationOffset = saturationOffset_.data();
    const bool hsv = hueSatActive_;
    const float* unit8 = unitLevels8();
    constexpr float scale = 1.0f / 32768.0f;  // exact: a power of two
    renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const T* s = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * r.left;
            T* d = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * r.left;
            for (int x = r.left; x < r.right; ++x, s += 4, d += 4) {
                int b = level<T, Full>(s[0]), g = level<T, Full>(s[1]), red = level<T, Full>(s[2]);
                if (hsv) {
                    const int i = lumaIndex<T, Full>(red, g, b);
                    float h, sat, v;
                    if constexpr (Full == 255)
                        rgbToHsv(unit8[red], unit8[g], unit8[b], &h, &sat, &v);
                    else
                        rgbToHsv(red * scale, g * scale, b * scale, &h, &sat, &v);
                    // A grey pixel has no hue to turn and no saturation to change: its levels
                    // stay as they are.
                    if (h != -1.0f) {
                        shiftHueSaturation(h, sat, hueOffset[i], saturationOffset[i]);
                        float nr, ng, nb;
                        hsvToRgb(h, sat, v, &nr, &ng, &nb);
                        red = unitToLevel(nr, Full);
                        g = unitToLevel(ng, Full);
                        b = unitToLevel(nb, Full);
                    }
                }
                d[0] = table[b];
                d[1] = table[g];
                d[2] = table[red];
                d[3] = s[3];
            }
        }
    });
}

template <class T, class Table>
void Telecine::showZone(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
                        int zone, fx::Plugin::RenderInfo& request) const {
    constexpr int full = Table::kFull;
    const int group = kZoneGroups[zone];
    auto weights = std::make_unique<Table>();
    fillWeights(*weights, fx::rangeValue(records[group + 1]) / 100.0,
                fx::rangeValue(records[group + 2]) / 100.0);
    fx::PixelBuffer grey(dst.width, dst.height, 1, dst.bytesPerChannel);
    renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const T* s = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * r.left;
            T* out = reinterpret_cast<T*>(grey.scanLine(y)) + r.left;
            for (int x = r.left; x < r.right; ++x, s += 4)
                *out++ = weights->entries[lumaIndex<T, full>(
                    level<T, full>(s[2]), level<T, full>(s[1]), level<T, full>(s[0]))];
        }
    });
    fx::showGreyView(grey, dst, r);
}

void Telecine::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::PixelBuffer* src = in.source.get();
    const fx::Rect r = in.rect;
    const int bytes = dst->bytesPerChannel;
    if (bytes != 1 && bytes != 2) return;
    const int v = view();
    if (v == kOriginal) {
        dst->copyRect(*src, r);
    } else if (v == kOutput) {
        update(bytes);  // the tables follow the records and the depth even without a prepare
        if (bytes == 1)
            correct<uint8_t, 255>(*src, *dst, r, request);
        else
            correct<uint16_t, 32768>(*src, *dst, r, request);
    } else if (bytes == 1) {
        showZone<uint8_t, Lut8>(*src, *dst, r, v - kLiftView, request);
    } else {
        showZone<uint16_t, Lut16>(*src, *dst, r, v - kLiftView, request);
    }
}

const char* name() {
    return "Vexo Telecine";
}
const char* category() {
    return "Carrowin Vexo v1 Color Correct";
}
const char* description() {
    return "Color correction";
}

}  // namespace

const fx::PluginDescriptor telecineDescriptor =
    fx::module::describe<Telecine>(name, category, description);
