// Colour temperature and tint for the whole picture and for shadows, midtones and highlights:
// each (temperature, cyan/magenta, brightness) set becomes the red, green and blue terms of the
// colour corrector, which does the pixel work; the zone views show each zone's weighting.

#include <array>
#include <cmath>

#include "effectkit/colorCorrector.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kMaster = 2,
    kZoneFirst = 7,  // shadows; midtones and highlights follow, 7 records apart
    kZoneStride = 7,
    kRecordCount = 28,
};
// Offsets inside a group: the master group has no position and range.
constexpr int kMasterTemperature = 3;
enum View { kOutput = 0, kShadows = 1, kMidtones = 2, kHighlights = 3, kOriginal = 4 };

const char* const kViewItems[] = {"Output", "Shadows", "Midtones", "Highlights", "Original"};

struct ZoneKeys {
    const char *group, *label, *pos, *range, *temperature, *cyanMagenta, *brightness;
    void (*defaults)(float*, float*);
};
const ZoneKeys kZones[3] = {
    {"shadows", "Shadows", "Spos", "Srange", "Stemperature", "ScyanMagenta", "Sbrightness",
     defaultShadowsZone},
    {"midtones", "Midtones", "Mpos", "Mrange", "Mtemperature", "McyanMagenta", "Mbrightness",
     defaultMidtonesZone},
    {"highlights", "Highlights", "Hpos", "Hrange", "Htemperature", "HcyanMagenta", "Hbrightness",
     defaultHighlightsZone},
};

// The red, green and blue terms of a temperature t and a cyan/magenta m (each -1..1). Both
// directions of cyan/magenta raise blue.
void temperatureTerms(float t, float m, float* red, float* green, float* blue) {
    *red = (1 + m) * (1 - t) - 1;
    *green = (1 - m) - 1;
    *blue = (1 + std::fabs(m)) * (1 + t) - 1;
}

class Temperature : public fx::Plugin {
public:
    Temperature() : fx::Plugin(&temperatureDescriptor) { define(); }
    Temperature(const Temperature& source) : fx::Plugin(source) { define(); }

    bool isActive() const { return fx::listIndex(*this, kView) != kOriginal; }
    void prepare(const fx::Plugin::RenderInfo& request);
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];
    ColorCorrector corrector;

private:
    // What the corrector's tables were last built from.
    static constexpr int kTermCount = 4 + 3 * 6;
    bool built_ = false;
    std::array<float, kTermCount> builtTerms_{};
    int builtDepth_ = 0;

    void defineSet(int first, const char* t, const char* m, const char* b) {
        records[first].initRange(t, "Temperature", -100, 100, 0, 1);
        records[first].addFlags(0x10000);
        records[first + 1].initRange(m, "Cyan/Magenta", -100, 100, 0, 1);
        records[first + 1].addFlags(0x20000);
        records[first + 2].initRange(b, "Brightness", -100, 100, 0, 1);
    }
    void define() {
        addFlags(0xa);
        records[kInput].initInput("input", "Input");
        records[kView].initList("view", "View", kViewItems, 5, kOutput);
        records[kMaster].initGroup("master", "Master", true);
        records[kMaster].addFlags(0x100);
        defineSet(kMasterTemperature, "temperature", "cyanMagenta", "brightness");
        records[kMaster + 4].initGroupEnd();
        for (int z = 0; z < 3; ++z) {
            const ZoneKeys& k = kZones[z];
            const int g = kZoneFirst + z * kZoneStride;
            float position, range;
            k.defaults(&position, &range);
            records[g].initGroup(k.group, k.label, true);
            records[g].addFlags(0x100);
            records[g + 1].initRange(k.pos, "Position", 0, 100, double(position) * 100.0, 1);
            records[g + 2].initRange(k.range, "Range", 0, 100, double(range) * 100.0, 1);
            defineSet(g + 3, k.temperature, k.cyanMagenta, k.brightness);
            records[g + 6].initGroupEnd();
        }
        setParams(records, kRecordCount);
    }
    float value(int record) const { return float(fx::rangeValue(*this, record) / 100.0); }
};

void Temperature::prepare(const fx::Plugin::RenderInfo& request) {
    // The terms of the master and of the three zones, in the order the setters take them.
    std::array<float, kTermCount> terms;
    float* t = terms.data();
    temperatureTerms(value(kMasterTemperature), value(kMasterTemperature + 1), &t[0], &t[1],
                     &t[2]);
    t[3] = value(kMasterTemperature + 2);
    for (int z = 0; z < 3; ++z) {
        const int g = kZoneFirst + z * kZoneStride;
        float* zt = t + 4 + 6 * z;
        temperatureTerms(value(g + 3), value(g + 4), &zt[0], &zt[1], &zt[2]);
        zt[3] = value(g + 5);
        zt[4] = value(g + 1);
        zt[5] = value(g + 2);
    }
    // The full path always runs, zones included.
    corrector.active = true;
    corrector.masterOnly = false;
    // Every band of a final render prepares again with the same settings: the tables are built
    // once for them (and again for a new depth).
    if (built_ && terms == builtTerms_ && request.bytesPerChannel == builtDepth_) return;
    corrector.setMasterTone(t[3], 0, 0, t[0], t[1], t[2]);
    using Setter = bool (ColorCorrector::*)(float, float, float, float, float, float, float, float);
    const Setter setters[3] = {&ColorCorrector::setShadows, &ColorCorrector::setMidtones,
                               &ColorCorrector::setHighlights};
    for (int z = 0; z < 3; ++z) {
        const float* zt = t + 4 + 6 * z;
        (corrector.*setters[z])(zt[3], 0, 0, zt[0], zt[1], zt[2], zt[4], zt[5]);
    }
    corrector.setDepth(request.bytesPerChannel);
    corrector.rebuild();
    built_ = true;
    builtTerms_ = terms;
    builtDepth_ = request.bytesPerChannel;
}

template <class T>
T* rowAt(const fx::PixelBuffer& b, int y, int x) {
    return reinterpret_cast<T*>(b.scanLine(y)) + 4 * x;
}

void Temperature::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::PixelBuffer* src = in.source.get();
    const fx::Rect r = in.rect;
    const int view = fx::listIndex(*this, kView);
    if (view == kOriginal) {
        copyRows(request, *dst, *src, r);
        return;
    }
    const int count = r.width();
    const bool eight = dst->bytesPerChannel == 1;
    if (!eight && dst->bytesPerChannel != 2) return;
    // The zone's weight table is built on first use: build it here, before the bands share it.
    if (view != kOutput) {
        if (eight)
            corrector.zoneMatteRow8(nullptr, nullptr, 0, view - kShadows);
        else
            corrector.zoneMatteRow16(nullptr, nullptr, 0, view - kShadows);
    }
    renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            if (eight) {
                const uint8_t* s = rowAt<uint8_t>(*src, y, r.left);
                uint8_t* d = rowAt<uint8_t>(*dst, y, r.left);
                if (view == kOutput)
                    corrector.applyRow8(s, d, count);
                else
                    corrector.zoneMatteRow8(s, d, count, view - kShadows);
            } else {
                const uint16_t* s = rowAt<uint16_t>(*src, y, r.left);
                uint16_t* d = rowAt<uint16_t>(*dst, y, r.left);
                if (view == kOutput)
                    corrector.applyRow16(s, d, count);
                else
                    corrector.zoneMatteRow16(s, d, count, view - kShadows);
            }
        }
    });
}

const char* name() {
    return "Vexo Temperature";
}
const char* category() {
    return "Carrowin Vexo v1 Color Correct";
}
const char* description() {
    return "Color temperature adjustment";
}

}  // namespace

const fx::PluginDescriptor temperatureDescriptor =
    fx::module::describe<Temperature>(name, category, description);
