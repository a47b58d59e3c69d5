/*
 * Blends BGRA rows through a per-pixel mask at 8 bits (full 255) and 16 bits (full 0x8000), and
 * writes a one-channel grey picture into a 4-channel one over a rectangle in row bands. The weight
 * is mask times opacity: zero copies A, full takes B's colour with A's alpha, and anything between
 * mixes all four channels.
 */
#include "effectkit/rowBlend.h"

#include <cstring>

#include "fx/numeric.h"
#include "fx/rowBands.h"

void mixRowByMask8(const uint8_t* a, const uint8_t* b, const uint8_t* mask, uint8_t* out, int count,
                   float opacity) {
    // Opacity is held to 0..1 and truncated to 0..255; 0.5 gives 127.
    const unsigned o = unsigned(int(float(fx::clampUnit(opacity)) * 255.0f)) & 0xffu;
    for (int i = 0; i < count; ++i, a += 4, b += 4, out += 4) {
        // Mask 255 with o = 127 gives 127; only mask 255 with o = 255 reaches full weight.
        const unsigned w = mask[i] * o / 255u;
        if (w == 0) {
            std::memcpy(out, a, 4);
        } else if (w == 255) {
            const uint8_t alpha = a[3];
            out[0] = b[0], out[1] = b[1], out[2] = b[2], out[3] = alpha;
        } else {
            // Alpha is mixed too here: a = 0, b = 200, w = 127 give 25400 / 255 = 99.
            for (int c = 0; c < 4; ++c) out[c] = uint8_t((b[c] * w + a[c] * (255u - w)) / 255u);
        }
    }
}

void mixRowByMask16(const uint16_t* a, const uint16_t* b, const uint16_t* mask, uint16_t* out,
                    int count, float opacity) {
    // Opacity 1 gives 32768, the 16-bit full level, which the 0xffff mask keeps.
    const uint32_t o = uint32_t(int(float(fx::clampUnit(opacity)) * 32768.0f)) & 0xffffu;
    for (int i = 0; i < count; ++i, a += 4, b += 4, out += 4) {
        // Mask levels above 0x8000 are held to full.
        const uint32_t m = mask[i] > 0x8000 ? 0x8000u : mask[i];
        // o = 0x8000 with m = 0x4000 gives w = 0x4000, half weight.
        const uint32_t w = (o * m) >> 15;
        if (w == 0) {
            std::memcpy(out, a, 8);
        } else if (w >= 0x8000) {
            const uint16_t alpha = a[3];
            out[0] = b[0], out[1] = b[1], out[2] = b[2], out[3] = alpha;
        } else {
            for (int c = 0; c < 4; ++c)
                out[c] = uint16_t((uint64_t(b[c]) * w + uint64_t(a[c]) * (0x8000u - w)) / 0x8000u);
        }
    }
}

void expandGreyToBgra(fx::PixelBuffer& dst, const fx::PixelBuffer& src, const fx::Rect& rect) {
    if (dst.channels != 4 || src.channels != 1 || dst.bytesPerChannel != src.bytesPerChannel)
        return;
    // The layout checks fix one depth for both buffers; an unknown depth returns from the band's
    // lambda, leaving that band's remaining pixels unwritten.
    fx::forEachRowBand(rect, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = rect.left; x < rect.right; ++x) {
                switch (src.bytesPerChannel) {
                    case 1: {
                        const uint8_t g = *src.pixelAddress(x, y);
                        uint8_t* d = dst.pixelAddress(x, y);
                        d[0] = d[1] = d[2] = g;
                        d[3] = 255;
                        break;
                    }
                    case 2: {
                        uint16_t g;
                        std::memcpy(&g, src.pixelAddress(x, y), 2);
                        // Alpha is written as 0x8000, the 16-bit full level.
                        const uint16_t px[4] = {g, g, g, 0x8000};
                        std::memcpy(dst.pixelAddress(x, y), px, 8);
                        break;
                    }
                    case 4: {
                        float g;
                        std::memcpy(&g, src.pixelAddress(x, y), 4);
                        const float px[4] = {g, g, g, 32768.0f};
                        std::memcpy(dst.pixelAddress(x, y), px, 16);
                        break;
                    }
                    default:
                        return;
                }
            }
        }
    });
}
