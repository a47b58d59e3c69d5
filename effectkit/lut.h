#pragma once

// Per-channel lookup tables: 256 entries for 8-bit samples, 32769 for 16-bit samples on the
// 0..32768 scale. Filled from a tone curve or from the brightness/contrast/gamma function.

#include <cstdint>

#include "effectkit/luma.h"
#include "effectkit/toneCurve.h"
#include "fx/pixelBuffer.h"

struct Lut8 {
    static constexpr int kSize = 256;
    static constexpr int kFull = 255;

    Lut8();
    // From the curve; a null curve gives the identity.
    explicit Lut8(const ToneCurve* curve);
    void fromCurve(const ToneCurve& curve);
    void fromTone(double brightness, double contrast, double gamma);
    void setIdentity();
    void destroy() { delete this; }

    uint8_t operator[](int i) const { return entries[i]; }
    uint8_t entries[kSize];
};

struct Lut16 {
    static constexpr int kSize = 32769;
    static constexpr int kFull = 32768;

    Lut16();
    explicit Lut16(const ToneCurve* curve);
    void fromCurve(const ToneCurve& curve);
    void fromTone(double brightness, double contrast, double gamma);
    void setIdentity();
    void destroy() { delete this; }

    uint16_t operator[](int i) const { return entries[i]; }
    uint16_t entries[kSize];
};

// Each entry multiplied by the factor, truncated and clamped to full scale; factor 1 does nothing.
void scaleLut8(uint8_t* table, double factor);
void scaleLut16(uint16_t* table, double factor);

// Replaces every sample of the rectangle of a one-channel image by its table entry.
void applyLutInPlace8(const Lut8& table, fx::PixelBuffer& image, const fx::Rect& rect);
void applyLutInPlace16(const Lut16& table, fx::PixelBuffer& image, const fx::Rect& rect);
