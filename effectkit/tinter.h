#pragma once

// Colours a region with one tint: each pixel takes the tint's hue (and, except in "Replace"
// mode, its saturation) and keeps its own HSV value, mixed with the untinted pixel by an
// opacity. In "HLS" mode a highlight mask from the luminance gives bright pixels back their
// untinted colour, weighted by a highlights amount. Holds no state.

#include <cstdint>

#include "effectkit/plugin.h"
#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"

enum TintMode { TintHsv = 0, TintHls = 1, TintReplace = 2 };

// A new one-channel image of the image's size and depth: the luminance of rect through the band
// at position 1.0, range 0.8 (the highlights). The callbacks (may be null) are polled as
// fx::forEachRowBand polls them; null when they stopped the pass.
fx::PixelBufferPtr makeHighlightMask(const fx::PixelBuffer& image, const fx::Rect& rect,
                                     fx::BlurFilter::Callbacks* callbacks = nullptr);

class Tinter {
public:
    // The "tintMode" list: "HSV", "HLS" and, with count 3, "Replace"; default "HLS".
    static void defineModeParameter(fx::ParamRecord& record, const char* key = nullptr,
                                    const char* label = nullptr, int count = 3);
    static void setMode(fx::ParamRecord& record, int mode) { record.v.list.value = mode; }
    static int mode(const fx::ParamRecord& record) { return record.v.list.value; }

    // colour: one BGRA pixel at the image's depth; opacity and highlights 0..1. The callbacks
    // (may be null) are polled on the calling thread as the rows go; told to stop, the tint
    // leaves the rows it did not reach as they were.
    void tint8(fx::PixelBuffer& image, const fx::Rect& rect, const uint8_t colour[4],
               double opacity, int mode, double highlights,
               fx::BlurFilter::Callbacks* callbacks = nullptr) const;
    void tint16(fx::PixelBuffer& image, const fx::Rect& rect, const uint16_t colour[4],
                double opacity, int mode, double highlights,
                fx::BlurFilter::Callbacks* callbacks = nullptr) const;
    // The opacity weighted by a one-channel mask of the image's size and depth; mask 0 leaves
    // the pixel as it is.
    void tintMasked8(fx::PixelBuffer& image, const fx::PixelBuffer& mask, const fx::Rect& rect,
                     const uint8_t colour[4], double opacity, int mode, double highlights,
                     fx::BlurFilter::Callbacks* callbacks = nullptr) const;
    void tintMasked16(fx::PixelBuffer& image, const fx::PixelBuffer& mask, const fx::Rect& rect,
                      const uint16_t colour[4], double opacity, int mode, double highlights,
                      fx::BlurFilter::Callbacks* callbacks = nullptr) const;

    // One pixel with weight w (0..full) and complement full - w, towards the tint hue and
    // saturation; alpha copied.
    static void tintPixel8(const uint8_t* src, uint8_t* out, int mode, int w, int complement,
                           float hue, float saturation);
    static void tintPixel16(const uint16_t* src, uint16_t* out, int mode, int w, int complement,
                            float hue, float saturation);
};
