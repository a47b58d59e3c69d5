#pragma once

// The colour correction of a selected area: a hue shift and a saturation factor through HSV,
// then one table per colour channel (brightness, contrast, gamma and that channel's gain), then
// the warm/cool shift. Effects that correct through a matte build the corrected copy with it and
// mix it into the picture by the matte.
//
// The correction of one pixel: with a hue shift or a saturation factor the channels / 255 (also
// at 16 bits, where values run to 128.5) go to HSV; coloured pixels get the hue shift (wrapped
// once into 0..360, exactly 360 kept) and s = clamp((factor + 1) x s, 0, 1) (when the factor is
// not 0) and come back through hsvToRgb, each channel then becoming trunc(255 x value); greys
// keep their level. Each channel then becomes its own table's entry, and last the warm/cool
// shift applies. Levels above full scale (16-bit 32768) act as full scale.

#include <cstdint>
#include <memory>

#include "effectkit/lut.h"
#include "effectkit/plugin.h"

// The nine records of the correction set, in this order: "hue", "saturation", "ccBrightness",
// "ccContrast", "ccGamma", "ccMasterR", "ccMasterG", "ccMasterB", "warmCool"; with the tables
// and settings prepared from them.
class HsvCorrection {
public:
    enum Record {
        kHue = 0,
        kSaturation,
        kBrightness,
        kContrast,
        kGamma,
        kRed,
        kGreen,
        kBlue,
        kWarmCool,
        kRecordCount
    };

    HsvCorrection();
    HsvCorrection(const HsvCorrection&) = delete;
    HsvCorrection& operator=(const HsvCorrection&) = delete;

    static void defineParameters(fx::ParamRecord* first, double saturationDefault);

    // Reads the records (each held to its range) and rebuilds the three tables of the depth
    // when a tone setting, warm/cool or the depth changed since the last call.
    void prepare(const fx::ParamRecord* first, int bytesPerChannel);
    // Whether a correction runs: hue or saturation, a tone setting, or the records' warm/cool.
    static bool active(const fx::ParamRecord* first);

    // out = the corrected copy of count pixels of src (4-channel rows; src may equal out). The
    // tables are those of the last prepare at this depth.
    void correctRow8(const uint8_t* src, uint8_t* out, int count) const;
    void correctRow16(const uint16_t* src, uint16_t* out, int count) const;

    bool hsvActive() const { return hsvActive_; }
    bool toneActive() const { return toneActive_; }
    float hueShift() const { return hueShift_; }
    float saturation() const { return saturation_; }
    float warmCool() const { return tone_[6]; }
    int preparedDepth() const { return depth_; }
    const Lut8& table8(int channel) const { return table8_[channel]; }
    const Lut16& table16(int channel) const { return *table16_[channel]; }

private:
    void rebuild();

    Lut8 table8_[3];
    std::unique_ptr<Lut16> table16_[3];
    float hueShift_ = 0.0f;
    float saturation_ = 0.0f;
    // brightness, contrast, gamma, red, green, blue, warm/cool (each / 100)
    float tone_[7] = {};
    bool toneRead_ = false;  // the first prepare always builds
    bool hsvActive_ = false;
    bool toneActive_ = false;
    int depth_ = 0;
};
