/*
 * Per-pixel kernels for BGRA images and one-channel masks, at 8 bits (full scale 255) and 16 bits
 * (full scale 0x8000). Each image-level entry first checks every image's channel count, depth and
 * data pointer, and returns without writing on any mismatch. The work then runs over rect clipped
 * to one image's bounds, in row bands that poll the callbacks. Apart from lumaLookupGrey8, these
 * kernels write channels 0..2 only and leave alpha as it was. The pointer-level helpers at the end
 * do no checks.
 */
#include "effectkit/pixelKernels.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "effectkit/clipRect.h"
#include "effectkit/luma.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

using Poll = fx::BlurFilter::Callbacks;

namespace {

// The integer weights of a float factor: truncated, kept to the low 8 or 16 bits.
inline unsigned weight8(double f) {
    // For example, 0.5 gives 127 and 1.0 gives 255; at 16 bits, 0.5 gives 16384 and 1.0 gives
    // 32768.
    return unsigned(fx::truncToInt(f * 255.0)) & 0xffu;
}
inline unsigned weight16(double f) {
    return unsigned(fx::truncToInt(f * 32768.0)) & 0xffffu;
}
inline int clampTo(int v, int full) {
    return v < 0 ? 0 : (v > full ? full : v);
}

template <class T>
T* row(const fx::PixelBuffer& b, int y) {
    // T must match the buffer's bytes per channel, which the format checks establish before any
    // row is read.
    return reinterpret_cast<T*>(b.scanLine(y));
}

// Runs f(x, y) over the part of rect that lies in the first image, in row bands on the worker
// pool: f may write pixel (x, y) of the images and read any pixel of row y.
// The callbacks (may be null) are polled on the calling thread as the bands go.
template <class F>
void forEachPixel(const fx::Rect& rect, const fx::PixelBuffer& first, Poll* poll, F f) {
    // Only the first image's bounds clip rect; every other image read or written must cover the
    // same pixels.
    const fx::Rect r = clipRect(rect, first.bounds);
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y)
                for (int x = r.left; x < r.right; ++x) f(x, y);
        },
        poll);
}

bool formats(const fx::PixelBuffer& b, int channels, int bytes) {
    // A buffer with no data fails the check as well.
    return b.channels == channels && b.bytesPerChannel == bytes && b.data;
}

template <class T, int Full>
void gelLuts(fx::PixelBuffer& image, const T* tables, float opacity, float lumaRestore,
             const fx::Rect& rect, Poll* poll) {
    const unsigned o = Full == 255 ? weight8(opacity) : weight16(opacity);
    const float k = lumaRestore;
    const T* tr = tables;
    // tables holds three tables of (Full + 1) entries back to back, in red, green, blue order,
    // while pixels are stored blue, green, red.
    const T* tg = tables + (Full + 1);
    const T* tb = tables + 2 * (Full + 1);
    auto luma = [](int r, int g, int b) {
        return Full == 255 ? lumaOf8(r, g, b) : lumaOf16(r, g, b);
    };
    forEachPixel(rect, image, poll, [&](int x, int y) {
        T* p = row<T>(image, y) + 4 * x;
        // Levels above full scale are capped so that they index within the table.
        const int oldB = p[0] > Full ? Full : p[0];
        const int oldG = p[1] > Full ? Full : p[1];
        const int oldR = p[2] > Full ? Full : p[2];
        int nb = tb[oldB], ng = tg[oldG], nr = tr[oldR];
        if (k != 0.0f) {
            // k times the luma that the tables took away is added back to every channel: old luma
            // 100, new luma 80 and k = 1 give d = 20, and each channel is clamped to 0..Full.
            const int d = fx::truncToInt(double(k) * (luma(oldR, oldG, oldB) - luma(nr, ng, nb)));
            nb = clampTo(nb + d, Full), ng = clampTo(ng + d, Full), nr = clampTo(nr + d, Full);
        }
        // An opacity at or above full scale writes the table values straight.
        if (o >= unsigned(Full)) {
            p[0] = T(nb), p[1] = T(ng), p[2] = T(nr);
        } else {
            // This is a linear mix; at 8 bits with o = 127, old 200 and new 100: (200 x 128 + 100
            // x 127) / 255 = 150.
            p[0] = T((oldB * (Full - o) + nb * o) / Full);
            p[1] = T((oldG * (Full - o) + ng * o) / Full);
            p[2] = T((oldR * (Full - o) + nr * o) / Full);
        }
    });
}

}  // namespace

void applyGelLuts8(fx::PixelBuffer& image, const uint8_t* tables, float opacity, float lumaRestore,
                   const fx::Rect& rect, Poll* poll) {
    if (formats(image, 4, 1))
        gelLuts<uint8_t, 255>(image, tables, opacity, lumaRestore, rect, poll);
}

// 16 bits use 0x8000 as full scale, so each table has 0x8001 entries.
void applyGelLuts16(fx::PixelBuffer& image, const uint16_t* tables, float opacity,
                    float lumaRestore, const fx::Rect& rect, Poll* poll) {
    if (formats(image, 4, 2))
        gelLuts<uint16_t, 0x8000>(image, tables, opacity, lumaRestore, rect, poll);
}

void blendByMask16(const fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::PixelBuffer& mask,
                   fx::PixelBuffer& out, float amount, const fx::Rect& rect, Poll* poll) {
    if (!formats(a, 4, 2) || !formats(b, 4, 2) || !formats(mask, 1, 2) || !formats(out, 4, 2))
        return;
    const unsigned W = weight16(amount);
    forEachPixel(rect, out, poll, [&](int x, int y) {
        // The pixel weight is amount times mask level on the 0x8000 scale. Where it is 0 the
        // output pixel is not written, so out keeps its previous contents there.
        const unsigned w = pixelCap16((W * pixelCap16(row<uint16_t>(mask, y)[x])) >> 15);
        if (w == 0) return;
        const uint16_t* pa = row<uint16_t>(a, y) + 4 * x;
        const uint16_t* pb = row<uint16_t>(b, y) + 4 * x;
        uint16_t* po = row<uint16_t>(out, y) + 4 * x;
        // Full weight yields a and zero weight yields b; alpha is left untouched.
        for (int c = 0; c < 3; ++c)
            po[c] = uint16_t(
                pixelCap16((w * pixelCap16(pa[c]) + (0x8000u - w) * pixelCap16(pb[c])) / 0x8000u));
    });
}

// The mask kernels, one body for both depths: a float factor becomes the depth's integer
// weight, and a product of two levels is divided by full scale (for 16 bits the shift by 15).
namespace {

// weight turns a factor into an integer level, level passes 16-bit values through pixelCap16, and
// mul multiplies two levels in 64 bits and divides by full scale. For example, 8-bit mul(128, 255)
// = 128 and 16-bit mul(16384, 32768) = 16384.
template <class T, int Full>
struct Depth {
    static unsigned weight(double f) { return Full == 255 ? weight8(f) : pixelCap16(weight16(f)); }
    static unsigned level(unsigned v) { return Full == 255 ? v : pixelCap16(v); }
    static unsigned mul(unsigned a, unsigned b) { return unsigned(uint64_t(a) * b / Full); }
};

template <class T, int Full>
bool depthFormats(std::initializer_list<std::pair<const fx::PixelBuffer*, int>> images) {
    for (const auto& [image, channels] : images)
        if (!formats(*image, channels, int(sizeof(T)))) return false;
    return true;
}

template <class T, int Full>
void mixMasked(const fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::PixelBuffer& mask,
               fx::PixelBuffer& out, float amount, const fx::Rect& rect, Poll* poll) {
    using D = Depth<T, Full>;
    if (!depthFormats<T, Full>({{&a, 4}, {&b, 4}, {&mask, 1}, {&out, 4}})) return;
    const unsigned W = D::weight(amount);
    forEachPixel(rect, out, poll, [&](int x, int y) {
        // Here full weight yields b and zero yields a, the reverse of blendByMask16, and every
        // pixel is written. At 8 bits, amount 1 (W = 255) under mask 128 gives w = 128, so a = 0
        // and b = 255 give 128.
        const unsigned w = D::level(D::mul(W, D::level(row<T>(mask, y)[x])));
        const T* pa = row<T>(a, y) + 4 * x;
        const T* pb = row<T>(b, y) + 4 * x;
        T* po = row<T>(out, y) + 4 * x;
        for (int c = 0; c < 3; ++c)
            po[c] =
                T((uint64_t(D::level(pb[c])) * w + uint64_t(D::level(pa[c])) * (Full - w)) / Full);
    });
}

template <class T, int Full>
void darkenMasked(fx::PixelBuffer& image, const fx::PixelBuffer& mask, const fx::Rect& rect,
                  double amount, Poll* poll) {
    using D = Depth<T, Full>;
    if (!depthFormats<T, Full>({{&image, 4}, {&mask, 1}})) return;
    const unsigned W = D::weight(amount);
    forEachPixel(rect, image, poll, [&](int x, int y) {
        const unsigned m = D::level(row<T>(mask, y)[x]);
        if (m == 0) return;
        // t is the fraction kept: amount 0.5 (W = 127) under mask 255 gives t = 128, so a channel
        // of 200 becomes 100.
        const unsigned t = Full - D::level(D::mul(m, W));
        T* p = row<T>(image, y) + 4 * x;
        for (int c = 0; c < 3; ++c) p[c] = T(D::mul(D::level(p[c]), t));
    });
}

template <class T, int Full>
void multiplyMasks(fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::Rect& rect, Poll* poll) {
    using D = Depth<T, Full>;
    if (!depthFormats<T, Full>({{&a, 1}, {&b, 1}})) return;
    forEachPixel(rect, a, poll, [&](int x, int y) {
        T& v = row<T>(a, y)[x];
        // This works in place, a becoming a x b / Full, so a full-scale b leaves a unchanged and 0
        // clears it.
        v = T(D::mul(D::level(v), D::level(row<T>(b, y)[x])));
    });
}

template <class T, int Full>
void mixUniform(fx::PixelBuffer& destination, const fx::PixelBuffer& source, const fx::Rect& rect,
                float amount, Poll* poll) {
    using D = Depth<T, Full>;
    if (!depthFormats<T, Full>({{&destination, 4}, {&source, 4}})) return;
    const unsigned W = D::weight(amount);
    // This kernel walks whole rows itself instead of using forEachPixel, stepping four values per
    // pixel and touching only the first three.
    const fx::Rect r = clipRect(rect, destination.bounds);
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                T* d = row<T>(destination, y);
                const T* s = row<T>(source, y);
                for (int i = 4 * r.left; i < 4 * r.right; i += 4)
                    for (int k = i; k < i + 3; ++k) {
                        if constexpr (Full == 255) {
                            // The sum stays within 255 x 255, where v / 255 is exactly
                            // (v + 1 + (v >> 8)) >> 8: 32-bit sums, no division.
                            const uint32_t v = W * s[k] + (255u - W) * d[k];
                            // For example, v = 255 x 255 = 65025 gives (65025 + 1 + 254) >> 8 =
                            // 255.
                            d[k] = T((v + 1 + (v >> 8)) >> 8);
                        } else {
                            // At 16 bits, the division by 0x8000 is done on a 64-bit sum.
                            d[k] = T((uint64_t(W) * D::level(s[k]) +
                                      uint64_t(Full - W) * D::level(d[k])) /
                                     Full);
                        }
                    }
            }
        },
        poll);
}

}  // namespace

void mixByMask8(const fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::PixelBuffer& mask,
                fx::PixelBuffer& out, float amount, const fx::Rect& rect, Poll* poll) {
    mixMasked<uint8_t, 255>(a, b, mask, out, amount, rect, poll);
}

void mixByMask16(const fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::PixelBuffer& mask,
                 fx::PixelBuffer& out, float amount, const fx::Rect& rect, Poll* poll) {
    mixMasked<uint16_t, 0x8000>(a, b, mask, out, amount, rect, poll);
}

void darkenByMask8(fx::PixelBuffer& image, const fx::PixelBuffer& mask, const fx::Rect& rect,
                   double amount, Poll* poll) {
    darkenMasked<uint8_t, 255>(image, mask, rect, amount, poll);
}

void darkenByMask16(fx::PixelBuffer& image, const fx::PixelBuffer& mask, const fx::Rect& rect,
                    double amount, Poll* poll) {
    darkenMasked<uint16_t, 0x8000>(image, mask, rect, amount, poll);
}

void multiplyMask8(fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::Rect& rect, Poll* poll) {
    multiplyMasks<uint8_t, 255>(a, b, rect, poll);
}

void multiplyMask16(fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::Rect& rect,
                    Poll* poll) {
    multiplyMasks<uint16_t, 0x8000>(a, b, rect, poll);
}

void mixImages8(fx::PixelBuffer& destination, const fx::PixelBuffer& source, const fx::Rect& rect,
                float amount, Poll* poll) {
    mixUniform<uint8_t, 255>(destination, source, rect, amount, poll);
}

void mixImages16(fx::PixelBuffer& destination, const fx::PixelBuffer& source, const fx::Rect& rect,
                 float amount, Poll* poll) {
    mixUniform<uint16_t, 0x8000>(destination, source, rect, amount, poll);
}

// The colour comes from overlayChannel8 of the matching channels of p and q; alpha is always q's.
void overlayPixel8(uint8_t* out, const uint8_t* p, const uint8_t* q) {
    const uint8_t alpha = q[3];
    for (int c = 0; c < 3; ++c) out[c] = uint8_t(overlayChannel8(p[c], q[c]));
    out[3] = alpha;
}

void overlayPixel16(uint16_t* out, const uint16_t* p, const uint16_t* q) {
    const uint16_t alpha = q[3];
    for (int c = 0; c < 3; ++c) out[c] = uint16_t(overlayChannel16(p[c], q[c]));
    out[3] = alpha;
}

// The grey value is table indexed by the source's luma8 and goes into all three colour channels;
// the source alpha is copied. Work is clipped to the destination's bounds.
void lumaLookupGrey8(const fx::Rect& rect, const fx::PixelBuffer& source,
                     fx::PixelBuffer& destination, const uint8_t* table, Poll* poll) {
    if (!formats(source, 4, 1) || !formats(destination, 4, 1)) return;
    forEachPixel(rect, destination, poll, [&](int x, int y) {
        const uint8_t* s = row<uint8_t>(source, y) + 4 * x;
        const uint8_t v = table[luma8(s)];
        uint8_t* d = row<uint8_t>(destination, y) + 4 * x;
        d[0] = d[1] = d[2] = v;
        d[3] = s[3];
    });
}

// Straight-alpha source-over of one float RGBA pixel gives colour a·s + (1 - a)·d and alpha a + (1
// - a)·d[3]; for example, a = 0.25, s = 1 and d = 0 give colour 0.25. An opaque or fully
// transparent source copies one input whole. The mixed result is built in r and copied last, and
// the copies use memmove, so out may be s or d.
void blendOverFloat(const float* s, const float* d, float* out) {
    const float a = s[3];
    if (a == 1.0f) {
        std::memmove(out, s, 16);
        return;
    }
    if (a == 0.0f) {
        std::memmove(out, d, 16);
        return;
    }
    float r[4];
    for (int c = 0; c < 3; ++c) r[c] = a * s[c] + (1.0f - a) * d[c];
    r[3] = a + (1.0f - a) * d[3];
    std::memcpy(out, r, 16);
}

// A row of colour plus a separate mask becomes premultiplied pixels: the mask becomes alpha and
// scales the colour, and the source alpha is ignored. m = 128 with a channel of 200 gives 100 and
// alpha 128. Because the copy is a memmove, source and destination may be the same row.
void premultiplyRow8(int count, const uint8_t* source, uint8_t* destination, const uint8_t* mask) {
    for (int i = 0; i < count; ++i, source += 4, destination += 4) {
        const unsigned m = mask[i];
        if (m == 0) {
            std::memset(destination, 0, 4);
        } else if (m == 255) {
            std::memmove(destination, source, 3);
            destination[3] = 255;
        } else {
            for (int c = 0; c < 3; ++c) destination[c] = uint8_t(source[c] * m / 255u);
            destination[3] = uint8_t(m);
        }
    }
}

// This is the 16-bit form on the 0x8000 scale, dividing by a 15-bit shift: m = 16384 halves each
// channel.
void premultiplyRow16(int count, const uint16_t* source, uint16_t* destination,
                      const uint16_t* mask) {
    for (int i = 0; i < count; ++i, source += 4, destination += 4) {
        const unsigned m = pixelCap16(mask[i]);
        if (m == 0) {
            std::memset(destination, 0, 8);
        } else if (m == 0x8000u) {
            for (int c = 0; c < 3; ++c) destination[c] = uint16_t(pixelCap16(source[c]));
            destination[3] = 0x8000;
        } else {
            for (int c = 0; c < 3; ++c)
                destination[c] = uint16_t((m * pixelCap16(source[c])) >> 15);
            destination[3] = uint16_t(m);
        }
    }
}
