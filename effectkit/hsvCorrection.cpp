/*
 * Runs the selected-area correction row by row. prepare reads the nine records, keeps the hue
 * shift and saturation factor, and rebuilds the current depth's three channel tables only when the
 * depth or one of the seven tone values changed. The row calls only read that state, so prepare
 * must come first. Each row is copied to out, corrected pixel by pixel through HSV and the tables,
 * and then given the warm/cool shift as a whole.
 */
#include "effectkit/hsvCorrection.h"

#include "effectkit/selectiveCorrect.h"

#include <algorithm>
#include <cstring>

#include "effectkit/colorKernels.h"
#include "effectkit/hsv.h"
#include "effectkit/storedValue.h"
#include "fx/numeric.h"

namespace {

// One row in place. Table is Lut8 or Lut16; Full its full scale.
template <class T, class Table>
void correctPixels(T* p, int count, const Table* const tables[3], bool hsv, float hueShift,
                   float saturation) {
    // Pixels are 4 channels in B, G, R, A order, and alpha (p[3]) is never touched. tables[0] is
    // red, so it maps p[2].
    constexpr int full = Table::kFull;
    const Table& red = *tables[0];
    const Table& green = *tables[1];
    const Table& blue = *tables[2];
    for (int i = 0; i < count; ++i, p += 4) {
        // Levels above full scale (16-bit samples up to 65535) act as full scale, so that no
        // index runs past a table.
        int b = std::min<int>(p[0], full);
        int g = std::min<int>(p[1], full);
        int r = std::min<int>(p[2], full);
        if (hsv) {
            float h, s, v;
            // Both depths divide by 255; the multiply by 255 below undoes it, so 16-bit levels
            // come back on their own scale.
            rgbToHsv(r / 255.0f, g / 255.0f, b / 255.0f, &h, &s, &v);
            if (h != -1.0f) {
                shiftHueSaturation(h, s, hueShift, saturation);
                float nr, ng, nb;
                hsvToRgb(h, s, v, &nr, &ng, &nb);
                r = std::min(fx::clampInt(255.0f * nr, 0, full), full);
                g = std::min(fx::clampInt(255.0f * ng, 0, full), full);
                b = std::min(fx::clampInt(255.0f * nb, 0, full), full);
            }
            // A grey keeps its level: its value went through unchanged.
        }
        p[0] = blue.entries[b];
        p[1] = green.entries[g];
        p[2] = red.entries[r];
    }
}

// A tone table with a channel's gain: entry j becomes clamp(trunc(j x gain + entry), 0, full).
template <class Table>
void fillGainTable(Table& t, const float tone[3], float gain) {
    // The tone part comes from brightness, contrast and gamma; the channel gain is added on top.
    t.fromTone(tone[0], tone[1], tone[2]);
    if (gain == 0.0f) return;
    // At 8 bits with gain 0.1 (record 10), entry 200 holding 210 becomes 20 + 210 = 230; a result
    // past 255 stops at 255.
    for (int j = 0; j < Table::kSize; ++j)
        t.entries[j] = decltype(+t.entries[0])(
            fx::clampInt(double(j) * double(gain) + t.entries[j], 0, Table::kFull));
}

// Warm/cool over one corrected row, through the shared kernel on a one-row view.
template <class T>
void warmCoolRow(T* row, int count, float amount) {
    if (amount == 0.0f || count <= 0) return;
    // A one-row, 4-channel view over the caller's row lets the shared kernel change it in place.
    fx::PixelBuffer view(count, 1, 4, int(sizeof(T)), 0, row);
    applyWarmCool(view, view.bounds, amount);
}

}  // namespace

HsvCorrection::HsvCorrection() {
    for (auto& t : table16_) t = std::make_unique<Lut16>();
}

void HsvCorrection::defineParameters(fx::ParamRecord* r, double saturationDefault) {
    // Only saturation takes its default from the caller; every other record defaults to 0.
    r[kHue].initRange("hue", "Hue", -360, 360, 0, 1);
    r[kHue].addFlags(0x8000);
    r[kSaturation].initRange("saturation", "Saturation", -100, 100, saturationDefault, 1);
    r[kBrightness].initRange("ccBrightness", "Brightness", -100, 100, 0, 1);
    r[kContrast].initRange("ccContrast", "Contrast", -100, 100, 0, 1);
    r[kGamma].initRange("ccGamma", "Gamma", -100, 100, 0, 1);
    r[kRed].initRange("ccMasterR", "Red", -100, 100, 0, 1);
    r[kRed].addFlags(0x100);
    r[kGreen].initRange("ccMasterG", "Green", -100, 100, 0, 1);
    r[kGreen].addFlags(0x200);
    r[kBlue].initRange("ccMasterB", "Blue", -100, 100, 0, 1);
    r[kBlue].addFlags(0x400);
    r[kWarmCool].initRange("warmCool", "Temperature", -50, 50, 0, 1);
    r[kWarmCool].addFlags(0x10000);
}

void HsvCorrection::prepare(const fx::ParamRecord* first, int bytesPerChannel) {
    hueShift_ = float(fx::rangeValue(first[kHue]));
    saturation_ = float(fx::rangeValue(first[kSaturation]) / 100.0);
    hsvActive_ = hueShift_ != 0.0f || saturation_ != 0.0f;
    bool rebuildTables = false;
    // rebuild fills only the tables of the current depth, so a change of depth must rebuild even
    // when the settings are unchanged.
    if (bytesPerChannel != depth_) {
        depth_ = bytesPerChannel;
        rebuildTables = true;
    }
    float tone[7];
    // Seven records from kBrightness on: brightness, contrast, gamma, the three gains and
    // warm/cool. A record of 50 becomes 0.5.
    for (int i = 0; i < 7; ++i) tone[i] = float(fx::rangeValue(first[kBrightness + i]) / 100.0);
    if (!toneRead_ || !std::equal(tone, tone + 7, tone_)) {
        std::copy(tone, tone + 7, tone_);
        toneRead_ = true;
        rebuildTables = true;
    }
    // Only the first six count; warm/cool is applied after the tables, on its own.
    toneActive_ = std::any_of(tone_, tone_ + 6, [](float v) { return v != 0.0f; });
    if (rebuildTables) rebuild();
}

bool HsvCorrection::active(const fx::ParamRecord* first) {
    for (int i = kHue; i <= kWarmCool; ++i)
        if (fx::rangeValue(first[i]) != 0.0) return true;
    return false;
}

// Channel c takes gain tone_[3 + c], red for c = 0. A depth other than 1 or 2 leaves every table
// as it was.
void HsvCorrection::rebuild() {
    for (int c = 0; c < 3; ++c) {
        if (depth_ == 1)
            fillGainTable(table8_[c], tone_, tone_[3 + c]);
        else if (depth_ == 2)
            fillGainTable(*table16_[c], tone_, tone_[3 + c]);
    }
}

void HsvCorrection::correctRow8(const uint8_t* src, uint8_t* out, int count) const {
    if (src != out) std::memmove(out, src, size_t(count) * 4);
    const Lut8* const tables[3] = {&table8_[0], &table8_[1], &table8_[2]};
    if (hsvActive_ || toneActive_)
        correctPixels(out, count, tables, hsvActive_, hueShift_, saturation_);
    warmCoolRow(out, count, tone_[6]);
}

void HsvCorrection::correctRow16(const uint16_t* src, uint16_t* out, int count) const {
    if (src != out) std::memmove(out, src, size_t(count) * 8);
    const Lut16* const tables[3] = {table16_[0].get(), table16_[1].get(), table16_[2].get()};
    if (hsvActive_ || toneActive_)
        correctPixels(out, count, tables, hsvActive_, hueShift_, saturation_);
    warmCoolRow(out, count, tone_[6]);
}
