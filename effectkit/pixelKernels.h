#pragma once

// Small region kernels shared by many effects: per-channel tables with opacity and luma
// restore, mixes and blends through a one-channel mask, darkening through a mask, mask
// products, uniform mixes, the overlay blend, a grey luma lookup and alpha-over compositing.
// 4-channel BGRA images (masks: 1 channel) of one depth, 8-bit (full 255) or 16-bit (full
// 0x8000); all images of one call are addressed at the same row and column. Only blue, green
// and red change unless stated. Results never leave 0..full scale. The region kernels poll the
// callbacks they are given (may be null) on the calling thread as their row bands go; a kernel
// told to stop leaves the rows it did not reach as they were.

#include <cstdint>
#include <cstring>

#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"

// Three tables (red, green, blue; 256 or 32769 entries each, one after the other), mixed with
// the original by opacity; lumaRestore puts back that fraction of the luma the tables changed.
void applyGelLuts8(fx::PixelBuffer& image, const uint8_t* tables, float opacity, float lumaRestore,
                   const fx::Rect& rect, fx::BlurFilter::Callbacks* callbacks = nullptr);
void applyGelLuts16(fx::PixelBuffer& image, const uint16_t* tables, float opacity,
                    float lumaRestore, const fx::Rect& rect,
                    fx::BlurFilter::Callbacks* callbacks = nullptr);

// Where the weight is not 0: out = a weighted over b; elsewhere out is not touched.
void blendByMask16(const fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::PixelBuffer& mask,
                   fx::PixelBuffer& out, float amount, const fx::Rect& rect,
                   fx::BlurFilter::Callbacks* callbacks = nullptr);
// out = a mixed towards b by mask x amount, for every pixel.
void mixByMask8(const fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::PixelBuffer& mask,
                fx::PixelBuffer& out, float amount, const fx::Rect& rect,
                fx::BlurFilter::Callbacks* callbacks = nullptr);
void mixByMask16(const fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::PixelBuffer& mask,
                 fx::PixelBuffer& out, float amount, const fx::Rect& rect,
                 fx::BlurFilter::Callbacks* callbacks = nullptr);
// Darkens towards black by mask x amount (a neutral-density grad).
void darkenByMask8(fx::PixelBuffer& image, const fx::PixelBuffer& mask, const fx::Rect& rect,
                   double amount, fx::BlurFilter::Callbacks* callbacks = nullptr);
void darkenByMask16(fx::PixelBuffer& image, const fx::PixelBuffer& mask, const fx::Rect& rect,
                    double amount, fx::BlurFilter::Callbacks* callbacks = nullptr);
// a = a x b on one-channel masks.
void multiplyMask8(fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::Rect& rect,
                   fx::BlurFilter::Callbacks* callbacks = nullptr);
void multiplyMask16(fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::Rect& rect,
                    fx::BlurFilter::Callbacks* callbacks = nullptr);
// destination = source x amount + destination x (1 - amount).
void mixImages8(fx::PixelBuffer& destination, const fx::PixelBuffer& source, const fx::Rect& rect,
                float amount, fx::BlurFilter::Callbacks* callbacks = nullptr);
void mixImages16(fx::PixelBuffer& destination, const fx::PixelBuffer& source, const fx::Rect& rect,
                 float amount, fx::BlurFilter::Callbacks* callbacks = nullptr);

// A 16-bit level held to full scale.
inline unsigned pixelCap16(unsigned v) {
    return v > 0x8000u ? 0x8000u : v;
}

// Overlay of colour q onto base p, per colour channel; out alpha = q's alpha. out may be p or q.
void overlayPixel8(uint8_t* out, const uint8_t* p, const uint8_t* q);
void overlayPixel16(uint16_t* out, const uint16_t* p, const uint16_t* q);
// One overlay channel: base p, blend q.
inline int overlayChannel8(int p, int q) {
    return p < 128 ? 2 * p * q / 255 : 255 - (255 - q) * (511 - 2 * p) / 255;
}
inline int overlayChannel16(int p, int q) {
    // Levels above full scale count as full: two of them must not turn white into black.
    const int64_t P = p > 0x8000 ? 0x8000 : p, Q = q > 0x8000 ? 0x8000 : q;
    const int64_t v =
        P < 0x4000 ? 2 * P * Q / 0x8000 : 0x8000 - 2 * (0x8000 - Q) * (0x8000 - P) / 0x8000;
    return v < 0 ? 0 : (v > 0x8000 ? 0x8000 : int(v));
}

// A view of the source's luma through a table: destination colour = grey table[luma8(source)],
// alpha = the source's (the host's layer mask).
void lumaLookupGrey8(const fx::Rect& rect, const fx::PixelBuffer& source,
                     fx::PixelBuffer& destination, const uint8_t* table,
                     fx::BlurFilter::Callbacks* callbacks = nullptr);

// Source pixel s over destination pixel d into out (out may be s or d). Inline: effects run
// them per pixel.
inline void blendOver8(const uint8_t* s, const uint8_t* d, uint8_t* out) {
    const unsigned a = s[3];
    if (a == 255) {
        std::memmove(out, s, 4);
        return;
    }
    if (a == 0) {
        std::memmove(out, d, 4);
        return;
    }
    uint8_t r[4];
    for (int c = 0; c < 3; ++c) r[c] = uint8_t((s[c] * a + d[c] * (255u - a)) / 255u);
    r[3] = uint8_t(a + d[3] * (255u - a) / 255u);
    std::memcpy(out, r, 4);
}

inline void blendOver16(const uint16_t* s, const uint16_t* d, uint16_t* out) {
    // The shortcuts cap like the blend: no level above full scale comes out.
    const uint32_t a = pixelCap16(s[3]);
    if (a == 0x8000u) {
        const uint16_t r[4] = {uint16_t(pixelCap16(s[0])), uint16_t(pixelCap16(s[1])),
                               uint16_t(pixelCap16(s[2])), 0x8000};
        std::memcpy(out, r, 8);
        return;
    }
    if (a == 0) {
        const uint16_t r[4] = {uint16_t(pixelCap16(d[0])), uint16_t(pixelCap16(d[1])),
                               uint16_t(pixelCap16(d[2])), uint16_t(pixelCap16(d[3]))};
        std::memcpy(out, r, 8);
        return;
    }
    uint16_t r[4];
    for (int c = 0; c < 3; ++c)
        r[c] =
            uint16_t(pixelCap16((pixelCap16(s[c]) * a + pixelCap16(d[c]) * (0x8000u - a)) >> 15));
    r[3] = uint16_t(a + ((pixelCap16(d[3]) * (0x8000u - a)) >> 15));
    std::memcpy(out, r, 8);
}
void blendOverFloat(const float* s, const float* d, float* out);

// A row weighted by a mask: mask 0 gives zero, full copies, else channel x mask / full; alpha =
// mask.
void premultiplyRow8(int count, const uint8_t* source, uint8_t* destination, const uint8_t* mask);
void premultiplyRow16(int count, const uint16_t* source, uint16_t* destination,
                      const uint16_t* mask);
