#pragma once

// Master, shadows, midtones and highlights colour correction. Settings become per-channel
// tables and integer offset tables, so that a pixel costs at most a hue/saturation step, one
// luma, three offset additions and three lookups.

#include <cstdint>
#include <memory>
#include <vector>

#include "effectkit/lut.h"
#include "effectkit/plugin.h"
#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"

enum CorrectorZone { ZoneShadows = 0, ZoneMidtones = 1, ZoneHighlights = 2 };

void defaultShadowsZone(float* position, float* range);
void defaultMidtonesZone(float* position, float* range);
void defaultHighlightsZone(float* position, float* range);

// One channel's table of a master correction: brightness, contrast and gamma (-1..1), then the
// channel's gain (entry j plus j x gain), held to full scale.
void fillToneTable(Lut8& table, float brightness, float contrast, float gamma, float gain);
void fillToneTable(Lut16& table, float brightness, float contrast, float gamma, float gain);

class ColorCorrector {
public:
    static constexpr int kMasterRecords = 12;
    static constexpr int kAllRecords = 42;

    struct Zone {
        float position, range;
        float brightness = 0, contrast = 0, gamma = 0;
        float red = 0, green = 0, blue = 0;
        bool adjusts() const {
            return brightness != 0 || contrast != 0 || gamma != 0 || red != 0 || green != 0 ||
                   blue != 0;
        }
    };

    ColorCorrector();
    ~ColorCorrector();
    ColorCorrector(const ColorCorrector&) = delete;
    ColorCorrector& operator=(const ColorCorrector&) = delete;

    // Before reading the parameters of a render: a new depth makes the next read rebuild all.
    void setDepth(int bytesPerChannel);
    // The parameter block: 12 records (master) or 42 (with the three zones).
    void defineParams(fx::ParamRecord* first, int count);
    // Reads the block and rebuilds when anything changed; true when anything changed.
    bool readParams(const fx::ParamRecord* first, int count);
    // hue in degrees, saturation in percent, the rest -1..1. True when anything changed.
    bool setMaster(float hue, float saturation, float brightness, float contrast, float gamma,
                   float red, float green, float blue);
    bool setMasterTone(float brightness, float contrast, float gamma, float red, float green,
                       float blue);
    // A negative position or range keeps the old one.
    bool setShadows(float brightness, float contrast, float gamma, float red, float green,
                    float blue, float position, float range);
    bool setMidtones(float brightness, float contrast, float gamma, float red, float green,
                     float blue, float position, float range);
    bool setHighlights(float brightness, float contrast, float gamma, float red, float green,
                       float blue, float position, float range);
    void rebuild() { rebuildTables(true); }

    // src and dst may be the same row.
    void applyRow8(const uint8_t* src, uint8_t* dst, int count) const;
    void applyRow16(const uint16_t* src, uint16_t* dst, int count) const;
    // The callbacks (may be null) are polled on the calling thread as the rows go.
    void apply(fx::PixelBuffer& image, const fx::Rect& rect,
               fx::BlurFilter::Callbacks* callbacks = nullptr) const;
    // The zone's weight of each pixel's luma as grey; alpha kept.
    void zoneMatteRow8(const uint8_t* src, uint8_t* dst, int count, int zone);
    void zoneMatteRow16(const uint16_t* src, uint16_t* dst, int count, int zone);
    void zoneMatte(fx::PixelBuffer& image, const fx::Rect& rect, int zone);
    // The same from src into dst (one format), in row bands on the worker pool.
    void zoneMatte(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& rect,
                   int zone);

    bool active = false;
    bool masterOnly = false;

    const Zone& zone(int z) const { return zones_[z]; }
    float hue() const { return hue_; }
    float saturation() const { return saturation_; }

private:
    bool setZone(int z, float brightness, float contrast, float gamma, float red, float green,
                 float blue, float position, float range);
    void rebuildTables(bool withZones);
    void fillMaster8(int channel);
    void fillMaster16(int channel);
    const Lut8& zoneWeights8(int z);
    const Lut16& zoneWeights16(int z);
    void fillOffsets();
    template <class T, int Full>
    void correctRow(const T* src, T* dst, int count) const;
    static void zoneMatteRow8(const uint8_t* src, uint8_t* dst, int count, const Lut8& weights);
    static void zoneMatteRow16(const uint16_t* src, uint16_t* dst, int count, const Lut16& weights);

    std::unique_ptr<Lut8> master8_[3];  // red, green, blue
    std::unique_ptr<Lut16> master16_[3];
    std::unique_ptr<Lut8> weights8_[3];  // shadows, midtones, highlights
    std::unique_ptr<Lut16> weights16_[3];
    float brightness_ = 0, contrast_ = 0, gamma_ = 0;
    float tintColor_[3] = {0, 0, 0};
    float tintAmount_ = 0;
    float hue_ = 0;
    float saturation_ = 0;
    float red_ = 0, green_ = 0, blue_ = 0;
    Zone zones_[3];
    std::vector<int32_t> offsets_[3];  // red, green, blue; one entry per luma
    bool offsetsZero_ = true;          // every offset is 0: the luma step changes nothing
    int depth_ = 0;
    bool zoneChanged_[3] = {false, false, false};
};
