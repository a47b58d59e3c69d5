#pragma once

// Light blended onto a picture: added (base + light x intensity) or screened (base + light -
// base x light / full), the screen repeated once per whole unit of intensity and finished with
// one partial pass for the rest. Pixels are BGRA, 8-bit (full 255) or 16-bit (full 0x8000).

#include <cstdint>

#include "fx/pixelBuffer.h"

// The passes of a screen at intensity x: n whole passes and a rest r (r / full is the weight
// of the partial pass).
struct ScreenPasses {
    int whole = 0;
    int rest = 0;
};
ScreenPasses screenPasses8(float intensity);
ScreenPasses screenPasses16(float intensity);

struct AddLight {
    AddLight(const double color[3], float intensity);
    // base + light x mask x colour x intensity per colour channel; alpha = base alpha. A null
    // mask is full strength.
    void apply8(uint8_t* out, const uint8_t* base, const uint8_t* light, const uint8_t* mask) const;
    void apply16(uint16_t* out, const uint16_t* base, const uint16_t* light,
                 const uint16_t* mask) const;

    float red, green, blue;
};

struct ScreenLight8 {
    ScreenLight8(const double color[3], float intensity);
    void apply(uint8_t* out, const uint8_t* base, const uint8_t* light, const uint8_t* mask) const;

    uint8_t colorBlue, colorGreen, colorRed;
    int whole;
    int restRed, restGreen, restBlue;
};

struct ScreenLight16 {
    ScreenLight16(const double color[3], float intensity);
    void apply(uint16_t* out, const uint16_t* base, const uint16_t* light,
               const uint16_t* mask) const;

    uint16_t colorBlue, colorGreen, colorRed;
    int whole;
    int restRed, restGreen, restBlue;
};

// One row of AddLight: a mask sample 0 copies the base pixel; a null mask row is full strength.
// out may be the base row.
void addLightRow8(int count, const uint8_t* light, uint8_t* out, const uint8_t* base,
                  const uint8_t* mask, const AddLight& add);
void addLightRow16(int count, const uint16_t* light, uint16_t* out, const uint16_t* base,
                   const uint16_t* mask, const AddLight& add);

// Screens the target with its own colour filtered by the light colour (BGRA), weighted by the
// one-channel mask; mask 0 leaves the pixel untouched.
void screenMaskColor8(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                      const uint8_t color[4], float intensity);
void screenMaskColor16(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                       const uint16_t color[4], float intensity);

// The glow's own kernels: the light is the pixel itself weighted by the mask (white light), or
// filtered by a colour. Used by applyGlow.
void selfScreen8(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                 float intensity);
void selfScreen16(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                  float intensity);
void selfAdd8(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
              float intensity);
void selfAdd16(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
               float intensity);
void addMaskColor8(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                   const uint8_t color[4], float intensity);
void addMaskColor16(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                    const uint16_t color[4], float intensity);
