#pragma once

// Selective colour correction: pictures corrected through a hue/saturation step and one table
// per channel, and the mask arithmetic that weights the correction. Shared by the effects that
// correct only a selected part of a picture (the sky of a polariser, a matte's selection).

#include <algorithm>
#include <cstdint>

#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"

// The hue and saturation step of a coloured pixel: the hue moves by hueShift degrees (wrapped
// once into 0..360, exactly 360 kept) and, for a factor other than 0, the saturation becomes
// (factor + 1) x s held to 0..1.
inline void shiftHueSaturation(float& h, float& s, float hueShift, float saturationFactor) {
    if (hueShift != 0.0f) {
        h += hueShift;
        if (h < 0.0f)
            h += 360.0f;
        else if (h > 360.0f)
            h -= 360.0f;
    }
    if (saturationFactor != 0.0f) s = std::clamp((saturationFactor + 1.0f) * s, 0.0f, 1.0f);
}

// Corrects every pixel of rect of a 4-channel image in place; alpha is never touched.
// Without the HSV step each colour channel becomes its own table's entry. With it the pixel goes
// through HSV on the scale channel / 255 (16-bit levels then run to 128.5): the hue moves by
// hueShift degrees (wrapped once into 0..360, exactly 360 kept) and the saturation is multiplied
// by 1 + saturationFactor (held to 0..1), then each channel becomes table[trunc(255 x value)].
// Greys (no hue) keep their values. Indices are held to the tables (256 entries for 8-bit,
// 32769 for 16-bit). The callbacks (may be null) are polled on the calling thread as the rows go.
void hsvLutCorrect8(fx::PixelBuffer& image, const fx::Rect& rect, const uint8_t* red,
                    const uint8_t* green, const uint8_t* blue, bool hsv, float hueShift,
                    float saturationFactor, fx::BlurFilter::Callbacks* callbacks = nullptr);
void hsvLutCorrect16(fx::PixelBuffer& image, const fx::Rect& rect, const uint16_t* red,
                     const uint16_t* green, const uint16_t* blue, bool hsv, float hueShift,
                     float saturationFactor, fx::BlurFilter::Callbacks* callbacks = nullptr);

// out = a x b x opacity over rect, on one-channel masks of one depth (out may be a or b). The
// opacity becomes a level k (trunc(opacity x full)); k = 0 clears the whole of out.
void multiplyMasksOpacity(const fx::PixelBuffer& a, const fx::PixelBuffer& b, fx::PixelBuffer& out,
                          const fx::Rect& rect, double opacity,
                          fx::BlurFilter::Callbacks* callbacks = nullptr);
