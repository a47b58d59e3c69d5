/*
 * A colour corrector with master settings (hue, saturation, brightness, contrast, gamma, red,
 * green and blue gains, and a flash tint) and three luminance zones, each with a position, a
 * range, a tone and gains. readParams or setMaster compares the new settings with the stored ones.
 * Only on a change does it rebuild one master table per channel and three per-luma offset vectors,
 * at the depth set by setDepth. For each pixel, correctRow applies the HSV change, adds the zone
 * offsets chosen by the pixel's luma, and then looks each channel up in its master table.
 * zoneMatte draws a zone's weight as grey.
 */
#include "effectkit/colorCorrector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effectkit/clipRect.h"
#include "effectkit/hsv.h"
#include "effectkit/luma.h"
#include "effectkit/storedValue.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

// Keys of each zone's records, in defineParams' layout; the tenth record, the group end, has no
// key.
const char* const kZoneKeys[3][10] = {
    {"ccShad", "ccShadPos", "ccShadRange", "ccShadBri", "ccShadCon", "ccShadGam", "ccShadR",
     "ccShadG", "ccShadB", nullptr},
    {"ccMid", "ccMidPos", "ccMidRange", "ccMidBri", "ccMidCon", "ccMidGam", "ccMidR", "ccMidG",
     "ccMidB", nullptr},
    {"ccHigh", "ccHighPos", "ccHighRange", "ccHighBri", "ccHighCon", "ccHighGam", "ccHighR",
     "ccHighG", "ccHighB", nullptr},
};
const char* const kZoneLabels[3] = {"Shadows", "Midtones", "Highlights"};

constexpr uint32_t kSliderRed = 0x100, kSliderGreen = 0x200, kSliderBlue = 0x400;
constexpr uint32_t kSliderGrey = 0x4000, kSliderHue = 0x8000;

// A float setting shown as a one-decimal percentage: 0.4f is 40, not 40.0000006.
double asPercent(float v, double factor) {
    // Rounding to a tenth after scaling drops the float error: 0.8f x 100 x 10 rounds to 800,
    // giving 80.
    return std::round(double(v) * factor * 10.0) / 10.0;
}

// Stored values are held to their records' ranges.
float percent(const fx::ParamRecord& r) {
    return float(fx::rangeValue(r) / 100.0);
}

// fmod(h, 360) made non-negative; the usual sums (a hue plus a shift within one turn) take
// the exact shortcut.
inline float wrapHue(float h) {
    // Example: 350 + 20 = 370 takes the first branch and gives 10; 30 - 90 = -60 takes the third
    // branch and gives 300.
    if (h >= 360.0f && h < 720.0f) return h - 360.0f;
    if (h >= 0.0f && h < 360.0f) return h;
    if (h < 0.0f && h > -360.0f) return h + 360.0f;
    h = std::fmod(h, 360.0f);
    return h < 0.0f ? h + 360.0f : h;
}

// Wide, so that a level plus an offset or a tint product from wild settings (which saturate at
// the int range) is limited rather than overflowed or wrapped.
inline int clampTo(int64_t v, int full) {
    return v < 0 ? 0 : (v > full ? full : int(v));
}

// Three steps, each on top of the last: the tone curve; then a gain term adding gain x level; then
// a blend toward the tint level by amount. Example, 8-bit, amount 0.4f, tint 1: ai = 102 and ci =
// 255, so an entry of 100 becomes (100 x 153 + 102 x 255) / 255 = 162.
template <class Table>
void fillMaster(Table& t, float brightness, float contrast, float gamma, float gain, float tint,
                float amount) {
    constexpr int full = Table::kFull;
    t.fromTone(brightness, contrast, gamma);
    if (gain != 0.0f)
        for (int i = 0; i < Table::kSize; ++i)
            t.entries[i] = decltype(+t.entries[0])(
                clampTo(fx::truncToInt(double(gain) * i + t.entries[i]), full));
    if (amount > 0.0f) {
        const int64_t ai = fx::truncToInt(double(full) * amount);
        const int64_t ci = fx::truncToInt(double(full) * tint);
        for (int i = 0; i < Table::kSize; ++i)
            t.entries[i] = decltype(+t.entries[0])(
                clampTo((t.entries[i] * (full - ai) + ai * ci) / full, full));
    }
}

template <class Table>
void fillWeights(Table& t, const ColorCorrector::Zone& z) {
    // zoneMatte shows this table directly.
    t.fromCurve(bandCurve(z.position, z.range, 0.2));
}

// offset_k[i] = trunc(i / full x sum over zones of ((T_z[i] - i) / full + k_z) x W_z[i]).
template <class Table>
void fillZoneOffsets(std::vector<int32_t> (&offsets)[3], const ColorCorrector::Zone (&zones)[3],
                     const Table* (&weights)[3]) {
    constexpr int full = Table::kFull;
    // The zone tone tables are built for each call and dropped afterwards; only the weight tables
    // are cached.
    std::unique_ptr<Table> tone[3];
    for (int z = 0; z < 3; ++z) {
        tone[z] = std::make_unique<Table>();
        tone[z]->fromTone(zones[z].brightness, zones[z].contrast, zones[z].gamma);
    }
    for (int i = 0; i < Table::kSize; ++i) {
        for (int k = 0; k < 3; ++k) {
            double sum = 0.0;
            for (int z = 0; z < 3; ++z) {
                const float gain =
                    k == 0 ? zones[z].red : (k == 1 ? zones[z].green : zones[z].blue);
                sum += (double(tone[z]->entries[i] - i) / full + gain) * weights[z]->entries[i];
            }
            // Example, 8-bit, i = 128, one zone whose tone entry stays 128, gain 0.2, weight 255:
            // sum = 51, and the offset is trunc(128 / 255 x 51) = 25. The i / full factor makes
            // offsets fade toward black.
            offsets[k][i] = fx::truncToInt(double(i) / full * sum);
        }
    }
}

}  // namespace

// A master table with a gain term and no tint.
void fillToneTable(Lut8& table, float brightness, float contrast, float gamma, float gain) {
    fillMaster(table, brightness, contrast, gamma, gain, 0.0f, 0.0f);
}
void fillToneTable(Lut16& table, float brightness, float contrast, float gamma, float gain) {
    fillMaster(table, brightness, contrast, gamma, gain, 0.0f, 0.0f);
}

// Zone places as fractions of full scale. The constructor writes them into zones_, where
// defineParams reads them as record defaults.
void defaultShadowsZone(float* position, float* range) {
    *position = 0.0f;
    *range = 0.8f;
}
void defaultMidtonesZone(float* position, float* range) {
    *position = 0.5f;
    *range = 0.4f;
}
void defaultHighlightsZone(float* position, float* range) {
    *position = 1.0f;
    *range = 0.8f;
}

ColorCorrector::ColorCorrector() {
    defaultShadowsZone(&zones_[0].position, &zones_[0].range);
    defaultMidtonesZone(&zones_[1].position, &zones_[1].range);
    defaultHighlightsZone(&zones_[2].position, &zones_[2].range);
}

ColorCorrector::~ColorCorrector() = default;

// Clearing the offsets marks the tables stale. The next readParams or setMaster sees an empty
// offsets_[0] and rebuilds at the new depth; readParams also marks every zone's weights. Asking
// for the current depth keeps everything.
void ColorCorrector::setDepth(int bytesPerChannel) {
    if (bytesPerChannel == depth_) return;
    for (auto& o : offsets_) o.clear();
    depth_ = bytesPerChannel;
}

// The master group fills records 0 to 11. With all records, zone z also fills records 12 + 10z to
// 21 + 10z. Any other count leaves the records alone. Position and range defaults are taken from
// zones_ at the time of the call.
void ColorCorrector::defineParams(fx::ParamRecord* first, int count) {
    if (count != kMasterRecords && count != kAllRecords) return;
    fx::ParamRecord* r = first;
    r[0].initGroup("ccMaster", "Master", true);
    r[0].addFlags(0x100);
    r[1].initRange("ccMasterHue", "Hue", -360, 360, 0, 1);
    r[1].addFlags(kSliderHue);
    r[2].initRange("ccMasterSat", "Saturation", -100, 100, 0, 1);
    r[2].addFlags(kSliderGrey);
    r[3].initRange("ccBrightness", "Brightness", -100, 100, 0, 1);
    r[4].initRange("ccContrast", "Contrast", -100, 100, 0, 1);
    r[5].initRange("ccGamma", "Gamma", -100, 100, 0, 1);
    r[6].initRange("ccMasterR", "Red", -100, 100, 0, 1);
    r[6].addFlags(kSliderRed);
    r[7].initRange("ccMasterG", "Green", -100, 100, 0, 1);
    r[7].addFlags(kSliderGreen);
    r[8].initRange("ccMasterB", "Blue", -100, 100, 0, 1);
    r[8].addFlags(kSliderBlue);
    r[9].initRange("ccTintAmount", "Flash Amount", 0, 100, 0, 1);
    r[9].addFlags(kSliderGrey);
    r[10].initColor("ccTintColor", "Flash Color", 1, 1, 1);
    r[11].initGroupEnd();
    if (count != kAllRecords) return;
    for (int z = 0; z < 3; ++z) {
        fx::ParamRecord* g = first + 12 + 10 * z;
        const char* const* keys = kZoneKeys[z];
        g[0].initGroup(keys[0], kZoneLabels[z], true);
        g[0].addFlags(0x100);
        g[1].initRange(keys[1], "Position", 0, 100, asPercent(zones_[z].position, 100.0), 1);
        g[2].initRange(keys[2], "Range", 0, 100, asPercent(zones_[z].range, 100.0), 1);
        g[3].initRange(keys[3], "Brightness", -100, 100, 0, 1);
        g[4].initRange(keys[4], "Contrast", -100, 100, 0, 1);
        g[5].initRange(keys[5], "Gamma", -100, 100, 0, 1);
        g[6].initRange(keys[6], "Red", -100, 100, 0, 1);
        g[6].addFlags(kSliderRed);
        g[7].initRange(keys[7], "Green", -100, 100, 0, 1);
        g[7].addFlags(kSliderGreen);
        g[8].initRange(keys[8], "Blue", -100, 100, 0, 1);
        g[8].addFlags(kSliderBlue);
        g[9].initGroupEnd();
    }
}

// Reads back defineParams' layout, storing each value and setting active when anything would alter
// a pixel. Brightness through blue, zone values and flash amount arrive as fractions. Hue
// (degrees) and saturation (percent) are kept as the records hold them. Returns false and keeps
// the tables when nothing changed.
bool ColorCorrector::readParams(const fx::ParamRecord* first, int count) {
    if (count != kMasterRecords && count != kAllRecords) return false;
    active = false;
    const float b = percent(first[3]), c = percent(first[4]), g = percent(first[5]);
    if (b != 0 || c != 0 || g != 0) active = true;
    const bool toneChanged = b != brightness_ || c != contrast_ || g != gamma_;
    brightness_ = b, contrast_ = c, gamma_ = g;
    const float r = percent(first[6]), gr = percent(first[7]), bl = percent(first[8]);
    const bool rgbChanged = r != red_ || gr != green_ || bl != blue_;
    red_ = r, green_ = gr, blue_ = bl;
    if (r != 0 || gr != 0 || bl != 0) active = true;

    bool changed = toneChanged || rgbChanged;
    // Empty offsets mean there are no tables yet or the depth is new, so everything is rebuilt,
    // including each zone's weights.
    if (offsets_[0].empty()) {
        changed = true;
        for (bool& f : zoneChanged_) f = true;
    }
    if (count == kAllRecords) {
        for (int z = 0; z < 3; ++z) {
            // Skips the zone's group record: q[0] is Position and q[7] is Blue.
            const fx::ParamRecord* q = first + 13 + 10 * z;
            Zone n;
            n.position = percent(q[0]);
            n.range = percent(q[1]);
            n.brightness = percent(q[2]);
            n.contrast = percent(q[3]);
            n.gamma = percent(q[4]);
            n.red = percent(q[5]);
            n.green = percent(q[6]);
            n.blue = percent(q[7]);
            Zone& o = zones_[z];
            const bool placeChanged = n.position != o.position || n.range != o.range;
            if (placeChanged || n.brightness != o.brightness || n.contrast != o.contrast ||
                n.gamma != o.gamma || n.red != o.red || n.green != o.green || n.blue != o.blue) {
                o = n;
                changed = true;
                // Only a move of position or range invalidates the cached weights; tone and gain
                // changes reach the offsets, which are recomputed on every rebuild with zones.
                if (placeChanged) zoneChanged_[z] = true;
            }
            if (n.adjusts()) active = true;
        }
    }
    const float amount = percent(first[9]);
    if (amount > 0) active = true;
    const auto& colour = first[10].v.color.value;
    const float tc[3] = {float(colour[0]), float(colour[1]), float(colour[2])};
    if (amount != tintAmount_ || std::memcmp(tc, tintColor_, sizeof tc) != 0) changed = true;
    tintAmount_ = amount;
    std::memcpy(tintColor_, tc, sizeof tc);
    const float hue = float(fx::rangeValue(first[1])), sat = float(fx::rangeValue(first[2]));
    if (hue != hue_ || sat != saturation_) changed = true;
    hue_ = hue, saturation_ = sat;
    if (hue != 0 || sat != 0) active = true;
    if (!changed) return false;

    bool zonesNeutral = true;
    for (const Zone& z : zones_) zonesNeutral = zonesNeutral && !z.adjusts();
    // With no zone adjusting and no hue or saturation, correctRow needs only the master tables,
    // and rebuildTables skips the offsets.
    masterOnly = (count == kMasterRecords || zonesNeutral) && hue_ == 0 && saturation_ == 0;
    rebuildTables(count == kAllRecords);
    return true;
}

// The master-only counterpart of readParams, taking fractions and keeping the stored tint. It
// rebuilds with zone offsets zeroed, so zone settings reach no pixel until readParams with all
// records rebuilds.
bool ColorCorrector::setMaster(float hue, float saturation, float brightness, float contrast,
                               float gamma, float red, float green, float blue) {
    active = false;
    if (brightness != 0 || contrast != 0 || gamma != 0) active = true;
    bool changed = brightness != brightness_ || contrast != contrast_ || gamma != gamma_;
    brightness_ = brightness, contrast_ = contrast, gamma_ = gamma;
    if (red != red_ || green != green_ || blue != blue_) changed = true;
    red_ = red, green_ = green, blue_ = blue;
    if (offsets_[0].empty()) changed = true;
    if (hue != hue_ || saturation != saturation_) changed = true;
    hue_ = hue, saturation_ = saturation;
    if (red != 0 || green != 0 || blue != 0 || hue != 0 || saturation != 0) active = true;
    if (!changed) return false;
    masterOnly = hue == 0 && saturation == 0;
    rebuildTables(false);
    return true;
}

// Stores the values only: no table is rebuilt and active is left as it was.
bool ColorCorrector::setMasterTone(float brightness, float contrast, float gamma, float red,
                                   float green, float blue) {
    brightness_ = brightness, contrast_ = contrast, gamma_ = gamma;
    red_ = red, green_ = green, blue_ = blue;
    return true;
}

// Stores a zone's settings without rebuilding. A negative position or range keeps the current one,
// and a changed one marks the zone's weights. z must be 0 to 2, since it indexes zones_ directly.
bool ColorCorrector::setZone(int z, float brightness, float contrast, float gamma, float red,
                             float green, float blue, float position, float range) {
    Zone& o = zones_[z];
    o.brightness = brightness, o.contrast = contrast, o.gamma = gamma;
    o.red = red, o.green = green, o.blue = blue;
    if (position >= 0 && position != o.position) {
        o.position = position;
        zoneChanged_[z] = true;
    }
    if (range >= 0 && range != o.range) {
        o.range = range;
        zoneChanged_[z] = true;
    }
    return true;
}

bool ColorCorrector::setShadows(float b, float c, float g, float r, float gr, float bl, float p,
                                float range) {
    return setZone(ZoneShadows, b, c, g, r, gr, bl, p, range);
}
bool ColorCorrector::setMidtones(float b, float c, float g, float r, float gr, float bl, float p,
                                 float range) {
    return setZone(ZoneMidtones, b, c, g, r, gr, bl, p, range);
}
bool ColorCorrector::setHighlights(float b, float c, float g, float r, float gr, float bl, float p,
                                   float range) {
    return setZone(ZoneHighlights, b, c, g, r, gr, bl, p, range);
}

// Creates the channel's table on first use; k = 0, 1, 2 selects red, green or blue for both the
// gain and the tint component.
void ColorCorrector::fillMaster8(int k) {
    if (!master8_[k]) master8_[k] = std::make_unique<Lut8>();
    const float gain = k == 0 ? red_ : (k == 1 ? green_ : blue_);
    fillMaster(*master8_[k], brightness_, contrast_, gamma_, gain, tintColor_[k], tintAmount_);
}

void ColorCorrector::fillMaster16(int k) {
    if (!master16_[k]) master16_[k] = std::make_unique<Lut16>();
    const float gain = k == 0 ? red_ : (k == 1 ? green_ : blue_);
    fillMaster(*master16_[k], brightness_, contrast_, gamma_, gain, tintColor_[k], tintAmount_);
}

// A zone whose place changed gets its table of this depth rebuilt and the other depth's
// dropped, so that neither depth can keep a stale one.
const Lut8& ColorCorrector::zoneWeights8(int z) {
    if (zoneChanged_[z]) weights16_[z].reset();
    if (zoneChanged_[z] || !weights8_[z]) {
        if (!weights8_[z]) weights8_[z] = std::make_unique<Lut8>();
        fillWeights(*weights8_[z], zones_[z]);
        zoneChanged_[z] = false;
    }
    return *weights8_[z];
}

const Lut16& ColorCorrector::zoneWeights16(int z) {
    if (zoneChanged_[z]) weights8_[z].reset();
    if (zoneChanged_[z] || !weights16_[z]) {
        if (!weights16_[z]) weights16_[z] = std::make_unique<Lut16>();
        fillWeights(*weights16_[z], zones_[z]);
        zoneChanged_[z] = false;
    }
    return *weights16_[z];
}

void ColorCorrector::fillOffsets() {
    if (depth_ == 1) {
        // Fetching the weights first rebuilds any zone that moved.
        const Lut8* w[3] = {&zoneWeights8(0), &zoneWeights8(1), &zoneWeights8(2)};
        fillZoneOffsets<Lut8>(offsets_, zones_, w);
    } else {
        const Lut16* w[3] = {&zoneWeights16(0), &zoneWeights16(1), &zoneWeights16(2)};
        fillZoneOffsets<Lut16>(offsets_, zones_, w);
    }
}

// All three master tables are always refilled. Offsets are sized to the depth's table. When
// masterOnly, the offsets are not filled, because correctRow never reads them.
void ColorCorrector::rebuildTables(bool withZones) {
    const size_t entries = depth_ == 1 ? Lut8::kSize : Lut16::kSize;
    for (int k = 0; k < 3; ++k) {
        offsets_[k].resize(entries, 0);
        if (depth_ == 1)
            fillMaster8(k);
        else
            fillMaster16(k);
    }
    offsetsZero_ = true;
    if (masterOnly) return;
    if (withZones) {
        fillOffsets();
        // offsetsZero_ lets correctRow skip the luma lookup when no offset is nonzero.
        for (const auto& o : offsets_)
            offsetsZero_ =
                offsetsZero_ && std::all_of(o.begin(), o.end(), [](int32_t v) { return v == 0; });
    } else {
        for (auto& o : offsets_) std::fill(o.begin(), o.end(), 0);
    }
}

template <class T, int Full>
void ColorCorrector::correctRow(const T* src, T* dst, int count) const {
    constexpr bool eight = Full == 255;
    const auto& m = [this]() -> const auto& {
        if constexpr (eight)
            return master8_;
        else
            return master16_;
    }
    ();
    const size_t n = offsets_[0].size();
    if (!m[0] || !m[1] || !m[2] || (!masterOnly && n != size_t(Full) + 1)) {
        if (src != dst) std::memmove(dst, src, size_t(count) * 4 * sizeof(T));
        return;
    }
    const bool hsv = hue_ != 0 || saturation_ != 0;
    const float scale = 1.0f / float(Full);
    for (int i = 0; i < count; ++i, src += 4, dst += 4) {
        // Clamping to full keeps each level a valid index into the Full + 1 entry tables.
        int b = src[0] > Full ? Full : src[0];
        int g = src[1] > Full ? Full : src[1];
        int r = src[2] > Full ? Full : src[2];
        const T alpha = src[3];
        if (!masterOnly) {
            if (hsv) {
                float h, s, v;
                if constexpr (eight)
                    rgbToHsv(r / 255.0f, g / 255.0f, b / 255.0f, &h, &s, &v);
                else
                    rgbToHsv(r * scale, g * scale, b * scale, &h, &s, &v);
                // A hue of -1 passes the levels on unchanged.
                if (h != -1.0f) {
                    if (hue_ != 0) h = wrapHue(h + hue_);
                    // saturation_ is in percent: 50 turns s = 0.4 into 0.6.
                    if (saturation_ != 0)
                        s = float(fx::clampUnit(double(s) * (1.0 + saturation_ / 100.0)));
                    float nr, ng, nb;
                    hsvToRgb(h, s, v, &nr, &ng, &nb);
                    r = unitToLevel(nr, Full);
                    g = unitToLevel(ng, Full);
                    b = unitToLevel(nb, Full);
                }
            }
            if (!offsetsZero_) {
                const int L = eight ? lumaOf8(r, g, b) : lumaOf16(r, g, b);
                // Example, 8-bit: r = 250 plus an offset of 25 is held to 255.
                r = clampTo(int64_t(r) + offsets_[0][L], Full);
                g = clampTo(int64_t(g) + offsets_[1][L], Full);
                b = clampTo(int64_t(b) + offsets_[2][L], Full);
            }
        }
        // m[0] is red's table, so it writes dst[2].
        dst[0] = m[2]->entries[b];
        dst[1] = m[1]->entries[g];
        dst[2] = m[0]->entries[r];
        dst[3] = alpha;
    }
}

void ColorCorrector::applyRow8(const uint8_t* src, uint8_t* dst, int count) const {
    // Inactive settings alter no pixel: the row is copied at 4 bytes per pixel, or left alone when
    // in place.
    if (!active) {
        if (src != dst) std::memmove(dst, src, size_t(count) * 4);
        return;
    }
    correctRow<uint8_t, 255>(src, dst, count);
}

void ColorCorrector::applyRow16(const uint16_t* src, uint16_t* dst, int count) const {
    if (!active) {
        // 8 bytes per pixel: four 16-bit channels.
        if (src != dst) std::memmove(dst, src, size_t(count) * 8);
        return;
    }
    correctRow<uint16_t, 32768>(src, dst, count);
}

void ColorCorrector::apply(fx::PixelBuffer& image, const fx::Rect& rect,
                           fx::BlurFilter::Callbacks* callbacks) const {
    // Rows are corrected in place; depths other than 1 or 2 bytes are left untouched.
    if (!image.data || image.channels != 4) return;
    const fx::Rect r = clipRect(rect, image.bounds);
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                if (image.bytesPerChannel == 1) {
                    uint8_t* row = image.scanLine(y) + 4 * r.left;
                    applyRow8(row, row, r.width());
                } else if (image.bytesPerChannel == 2) {
                    uint16_t* row = reinterpret_cast<uint16_t*>(image.scanLine(y)) + 4 * r.left;
                    applyRow16(row, row, r.width());
                }
            }
        },
        callbacks);
}

void ColorCorrector::zoneMatteRow8(const uint8_t* src, uint8_t* dst, int count, int zone) {
    // Zones outside 0 to 2 leave dst unwritten.
    if (zone < 0 || zone > 2) return;
    zoneMatteRow8(src, dst, count, zoneWeights8(zone));
}

void ColorCorrector::zoneMatteRow16(const uint16_t* src, uint16_t* dst, int count, int zone) {
    if (zone < 0 || zone > 2) return;
    zoneMatteRow16(src, dst, count, zoneWeights16(zone));
}

void ColorCorrector::zoneMatteRow8(const uint8_t* src, uint8_t* dst, int count, const Lut8& w) {
    for (int i = 0; i < count; ++i, src += 4, dst += 4) {
        const uint8_t alpha = src[3];
        // Luma and alpha are read before any write, so src may equal dst.
        const uint8_t v = w.entries[luma8(src)];
        dst[0] = dst[1] = dst[2] = v;
        dst[3] = alpha;
    }
}

void ColorCorrector::zoneMatteRow16(const uint16_t* src, uint16_t* dst, int count, const Lut16& w) {
    for (int i = 0; i < count; ++i, src += 4, dst += 4) {
        const uint16_t alpha = src[3];
        // Levels are clamped to 32768, as correctRow does, before taking the luma.
        const int L = lumaOf16(std::min<int>(src[2], 32768), std::min<int>(src[1], 32768),
                               std::min<int>(src[0], 32768));
        const uint16_t v = w.entries[L];
        dst[0] = dst[1] = dst[2] = v;
        dst[3] = alpha;
    }
}

void ColorCorrector::zoneMatte(fx::PixelBuffer& image, const fx::Rect& rect, int zone) {
    // Works in place because each pixel is read before it is written.
    zoneMatte(image, image, rect, zone);
}

void ColorCorrector::zoneMatte(const fx::PixelBuffer& src, fx::PixelBuffer& dst,
                               const fx::Rect& rect, int zone) {
    // Formats must match; the rect is clipped to both images, and pixels map at the same
    // coordinates.
    if (zone < 0 || zone > 2 || !dst.data || !src.data || dst.channels != 4 || !src.sameFormat(dst))
        return;
    const fx::Rect r = clipRect(clipRect(rect, dst.bounds), src.bounds);
    // The zone's table is made here, once, before the bands read it.
    if (dst.bytesPerChannel == 1) {
        const Lut8& w = zoneWeights8(zone);
        fx::forEachRowBand(r, [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y)
                zoneMatteRow8(src.pixelAddress(r.left, y), dst.pixelAddress(r.left, y), r.width(),
                              w);
        });
    } else if (dst.bytesPerChannel == 2) {
        const Lut16& w = zoneWeights16(zone);
        fx::forEachRowBand(r, [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y)
                zoneMatteRow16(reinterpret_cast<const uint16_t*>(src.pixelAddress(r.left, y)),
                               reinterpret_cast<uint16_t*>(dst.pixelAddress(r.left, y)), r.width(),
                               w);
        });
    }
}
