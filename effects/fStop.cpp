// Exposure in stops or printer points, in linear light: once for the whole picture (Master) and
// once for each of three soft tonal zones (Shadows, Midtones, Highlights). The settings become
// one multiplier per channel and linear luminance, so that a pixel costs a decode, a luma, three
// lookups and an encode.
//
// F-Stop and Printer Points are one class with four numbers: the slider range, the neutral
// value, and how many stops one slider unit is (printer points: 12 points are one stop, and more
// points darken).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effectkit/luma.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/srgbConverter.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "effects/toneBands.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kMasterGroup = 2,  // group begin, red, green, blue, gang, group end
    kFirstZone = 8,    // group begin, position, range, red, green, blue, gang, group end; 3 times
    kZoneStride = 8,
    kRecordCount = 32,
};

constexpr int kListSize = Lut16::kSize;
constexpr uint32_t kSliderColours[3] = {0x100, 0x200, 0x400};
constexpr uint32_t kReversedGradient = 0x40000;

struct GroupKeys {
    const char *group, *label, *position, *range, *red, *green, *blue, *gang;
};
// Master first, then the zones in the order of the view list.
const GroupKeys kGroups[4] = {
    {"master", "Master", nullptr, nullptr, "red", "green", "blue", "gang"},
    {"shadows", "Shadows", "sPos", "sRange", "sRed", "sGreen", "sBlue", "sGang"},
    {"midtones", "Midtones", "mPos", "mRange", "mRed", "mGreen", "mBlue", "mGang"},
    {"highlights", "Highlights", "hPos", "hRange", "hRed", "hGreen", "hBlue", "hGang"},
};

// The record of a group's red exposure; green, blue and the gang toggle follow it.
constexpr int exposureRecord(int group) {
    return group == 0 ? kMasterGroup + 1 : kFirstZone + (group - 1) * kZoneStride + 3;
}
constexpr bool isGangRecord(int index) {
    for (int g = 0; g < 4; ++g)
        if (index == exposureRecord(g) + 3) return true;
    return false;
}

class FStopEffect : public fx::Plugin {
public:
    FStopEffect() : FStopEffect(&fStopDescriptor, -5.0f, 5.0f, 0.0f, 1.0f) {}
    FStopEffect(const fx::PluginDescriptor* descriptor, float minimum, float maximum,
                float neutral, float stopsPerUnit)
        : fx::Plugin(descriptor),
          minimum_(minimum),
          maximum_(maximum),
          neutral_(neutral),
          stopsPerUnit_(stopsPerUnit) {
        addFlags(0xa);
        define();
    }
    // A clone has the source's four numbers and the records' defaults; the framework applies
    // the values.
    FStopEffect(const FStopEffect& source)
        : fx::Plugin(source),
          minimum_(source.minimum_),
          maximum_(source.maximum_),
          neutral_(source.neutral_),
          stopsPerUnit_(source.stopsPerUnit_) {
        define();
    }

    // Reads what the last prepare stored.
    bool isActive() const {
        const int view = fx::listIndex(*this, kView);
        if (view == kBandOriginal) return false;
        if (view != kBandOutput) return true;
        for (const auto& group : offsets_)
            for (float o : group)
                if (o != 0.0f) return true;
        return false;
    }
    void prepare() { update(); }
    void render(fx::Plugin::RenderInfo& request);
    int parameterChanged(int index);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    void update();
    void rebuildLists();

    float minimum_, maximum_, neutral_, stopsPerUnit_;
    // One multiplier per 16-bit linear luminance and channel, interleaved (blue, green, red at
    // 3 x luminance) so that a pixel reads its three from one place.
    std::vector<float> lists_;
    // Zone positions and ranges as fractions. They start where no record can put them, so that
    // the first prepare builds the lists.
    float position_[3] = {-1.0f, -1.0f, -1.0f};
    float range_[3] = {-1.0f, -1.0f, -1.0f};
    // Slider value minus neutral, per group (master, shadows, midtones, highlights) and channel.
    float offsets_[4][3] = {};
    ToneBands bands_;
    SrgbConverter converter_;
};

void FStopEffect::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kToneBandViewItems, kBandViewCount, kBandOutput);
    for (int g = 0; g < 4; ++g) {
        const GroupKeys& k = kGroups[g];
        const int first = exposureRecord(g);
        fx::ParamRecord* group = &records[g == 0 ? kMasterGroup : first - 3];
        group->initGroup(k.group, k.label, true);
        if (g == 0) {
            group->addFlags(kSliderColours[0]);
        } else {
            group[1].initRange(k.position, "Position", 0, 100, ToneBands::defaultPosition(g - 1),
                               1);
            group[2].initRange(k.range, "Range", 0, 100, ToneBands::defaultRange(g - 1), 1);
        }
        const char* const keys[3] = {k.red, k.green, k.blue};
        for (int c = 0; c < 3; ++c) {
            fx::ParamRecord& r = records[first + c];
            r.initRange(keys[c], c == 0 ? "Red Exposure" : (c == 1 ? "Green Exposure"
                                                                   : "Blue Exposure"),
                        minimum_, maximum_, neutral_, 1);
            r.addFlags(kSliderColours[c]);
            if (stopsPerUnit_ < 0.0f) r.addFlags(kReversedGradient);
        }
        records[first + 3].initToggle(k.gang, "Gang", false);
        records[first + 3].addFlags(fx::ParamNotify);
        records[first + 4].initGroupEnd();
    }
    setParams(records, kRecordCount);
}

int FStopEffect::parameterChanged(int index) {
    if (index < 0 || index >= kRecordCount || !isGangRecord(index)) return 0;
    const bool free = !boolValue(index);
    records[index - 2].setEnabled(free);
    records[index - 1].setEnabled(free);
    return 1;
}

void FStopEffect::update() {
    float offsets[4][3];
    float position[3], range[3];
    for (int g = 0; g < 4; ++g) {
        const int first = exposureRecord(g);
        const bool ganged = boolValue(first + 3);
        // Each value held to its record's range: a wild stored value never reaches the
        // single-precision sums as an infinity.
        for (int c = 0; c < 3; ++c)
            offsets[g][c] = float(fx::rangeValue(*this, ganged ? first : first + c) - neutral_);
        if (g > 0) {
            position[g - 1] = float(fx::rangeValue(*this, first - 2) / 100.0);
            range[g - 1] = float(fx::rangeValue(*this, first - 1) / 100.0);
        }
    }
    bool changed = false;
    for (int g = 0; g < 4; ++g)
        for (int c = 0; c < 3; ++c)
            if (offsets[g][c] != offsets_[g][c]) {
                offsets_[g][c] = offsets[g][c];
                changed = true;
            }
    for (int z = 0; z < 3; ++z)
        if (position[z] != position_[z] || range[z] != range_[z]) {
            position_[z] = position[z];
            range_[z] = range[z];
            changed = true;
        }
    if (changed || lists_.empty()) rebuildLists();
}

void FStopEffect::rebuildLists() {
    bands_.update(position_, range_);
    const float k = stopsPerUnit_;
    const uint16_t* ws = bands_.table16(0).entries;
    const uint16_t* wm = bands_.table16(1).entries;
    const uint16_t* wh = bands_.table16(2).entries;
    lists_.resize(size_t(3) * kListSize);
    for (int c = 0; c < 3; ++c) {
        float* list = lists_.data() + (2 - c);  // memory order blue, green, red
        const float master = offsets_[0][c];
        const float shadows = offsets_[1][c], midtones = offsets_[2][c],
                    highlights = offsets_[3][c];
        for (int i = 0; i < kListSize; ++i) {
            const float s = float(ws[i]) / 32768.0f, m = float(wm[i]) / 32768.0f,
                        h = float(wh[i]) / 32768.0f;
            const float stops = k * (master + (midtones * m + shadows * s + highlights * h));
            list[size_t(3) * size_t(i)] =
                stops >= 0.0f ? std::pow(2.0f, stops) : 1.0f / std::pow(2.0f, -stops);
        }
    }
}

// Decode to linear light, multiply each channel by its list at the linear luminance, encode.
// Levels above full scale count as full; alpha (the host's layer mask) is carried over.
template <class T>
void expose(const fx::PixelBuffer& src, fx::PixelBuffer& dst, int top, int bottom, int left,
            int right, const std::vector<float>& lists, const SrgbConverter::Tables& t) {
    constexpr int last = sizeof(T) == 1 ? 255 : 32768;
    const uint16_t* decode = sizeof(T) == 1 ? t.decode8 : t.decode16;
    for (int y = top; y < bottom; ++y) {
        const T* s = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * left;
        T* d = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * left;
        for (int x = left; x < right; ++x, s += 4, d += 4) {
            int linear[3];
            for (int c = 0; c < 3; ++c) linear[c] = decode[std::min<int>(s[c], last)];
            const int i = lumaOf16(linear[2], linear[1], linear[0]);
            const T alpha = s[3];
            const float* m = lists.data() + size_t(3) * size_t(i);
            for (int c = 0; c < 3; ++c) {
                const float v = float(linear[c]) * m[c];
                const int level = v >= 32768.0f ? 32768 : (v > 0.0f ? int(v) : 0);
                // Light the step left as it was keeps its level: a multiplier of 1 (a zone
                // without weight) leaves the pixel untouched at either depth.
                if (level == linear[c])
                    d[c] = T(std::min<int>(s[c], last));
                else if constexpr (sizeof(T) == 1)
                    d[c] = t.encode8[level];
                else
                    d[c] = t.encode16[level];
            }
            d[3] = alpha;
        }
    }
}

void FStopEffect::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in) || in.rect.isEmpty()) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    update();
    if (bands_.showView(src, dst, r, fx::listIndex(*this, kView))) return;
    const SrgbConverter::Tables tables = converter_.tables();
    if (dst.bytesPerChannel == 1)
        renderRows(request, r, [&](int top, int bottom) {
            expose<uint8_t>(src, dst, top, bottom, r.left, r.right, lists_, tables);
        });
    else if (dst.bytesPerChannel == 2)
        renderRows(request, r, [&](int top, int bottom) {
            expose<uint16_t>(src, dst, top, bottom, r.left, r.right, lists_, tables);
        });
    else
        dst.copyRect(src, r);
}

class PrinterPointsEffect : public FStopEffect {
public:
    // Printer points: 25 is neutral, 12 points are one stop, and more points darken.
    PrinterPointsEffect()
        : FStopEffect(&printerPointsDescriptor, -25.0f, 75.0f, 25.0f, -1.0f / 12.0f) {}
};

const char* fStopName() {
    return "Vexo F-Stop";
}
const char* printerPointsName() {
    return "Vexo Printer Points";
}
const char* category() {
    return "Carrowin Vexo v1 Color Correct";
}
const char* fStopDescription() {
    return "F-Stop adjustments.";
}

}  // namespace

const fx::PluginDescriptor fStopDescriptor =
    fx::module::describe<FStopEffect>(fStopName, category, fStopDescription);
const fx::PluginDescriptor printerPointsDescriptor =
    fx::module::describe<PrinterPointsEffect>(printerPointsName, category);
