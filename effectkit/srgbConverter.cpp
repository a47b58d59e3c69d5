#include "effectkit/srgbConverter.h"

#include <cmath>
#include <cstdint>

#include "fx/rowBands.h"

namespace {

constexpr int kFull16 = 32768;

struct SrgbTables {
    uint16_t decode8[256];
    uint16_t decode16[kFull16 + 1];
    uint8_t encode8[kFull16 + 1];
    uint16_t encode16[kFull16 + 1];

    SrgbTables() {
        for (int i = 0; i < 256; ++i) decode8[i] = decode(float(i) / 255.0f);
        for (int i = 0; i <= kFull16; ++i) {
            decode16[i] = decode(float(i) * (1.0f / 32768.0f));
            const float y = encode(float(i) * (1.0f / 32768.0f));
            encode8[i] = uint8_t(int(y * 255.0f));
            encode16[i] = uint16_t(int(y * 32768.0f));
        }
        // In single precision the curve's end lands a hair below 1; full scale must stay full
        // scale, or white turns 254 after a round trip.
        decode8[255] = kFull16;
        decode16[kFull16] = kFull16;
        encode8[kFull16] = 255;
        encode16[kFull16] = kFull16;
    }

    static uint16_t decode(float x) {
        float y;
        if (x <= 0.04045f) {
            y = x / 12.92f;
        } else {
            const float base = (x + 0.055f) / 1.055f;
            y = std::pow(base, 2.4f);
        }
        return uint16_t(int(y * 32768.0f));
    }

    static float encode(float x) {
        float y;
        if (x <= 0.003130805f) {
            y = x * 12.92f;
        } else {
            y = std::pow(x, 1.0f / 2.4f);
            y = y * 1.055f - 0.055f;
        }
        return y;
    }
};

const SrgbTables& sharedTables() {
    static const SrgbTables t;
    return t;
}

inline int clampFull(int v) {
    return v > kFull16 ? kFull16 : v;
}

// Alpha is a coverage, not light: 8-bit and 16-bit alphas convert on an exact rounded scale.
inline uint16_t alpha8To16(unsigned a) {
    return uint16_t((a * kFull16 + 127) / 255);
}
inline uint8_t alpha16To8(unsigned a) {
    return uint8_t((clampFull(int(a)) * 255 + 16384) >> 15);
}
inline uint16_t alpha16To16(unsigned a) {
    return uint16_t(clampFull(int(a)));
}

// Colour channels through the table, alpha through its exact scale, over r. Each pixel is read
// whole before it is written, so source and destination may be one 16-bit picture.
template <class In, class Out, class Alpha>
void convertPixels(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
                   const Out* table, Alpha alpha) {
    constexpr int last = sizeof(In) == 1 ? 255 : kFull16;
    fx::forEachRowBand(r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const In* in = reinterpret_cast<const In*>(src.pixelAddress(r.left, y));
            Out* out = reinterpret_cast<Out*>(dst.pixelAddress(r.left, y));
            for (int x = r.left; x < r.right; ++x, in += 4, out += 4) {
                const In b = in[0], g = in[1], red = in[2], a = in[3];
                out[0] = table[b > last ? last : b];
                out[1] = table[g > last ? last : g];
                out[2] = table[red > last ? last : red];
                out[3] = alpha(a);
            }
        }
    });
}

bool clipTo(fx::Rect& r, const fx::PixelBuffer& a, const fx::PixelBuffer& b) {
    return r.intersect(a.bounds) && r.intersect(b.bounds) && !r.isEmpty();
}

}  // namespace

SrgbConverter::SrgbConverter() {
    sharedTables();
}

SrgbConverter::Tables SrgbConverter::tables() const {
    const SrgbTables& t = sharedTables();
    return Tables{t.decode8, t.decode16, t.encode8, t.encode16};
}

void SrgbConverter::toLinear(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                             const fx::Rect& rect) const {
    if (source.channels != 4 || destination.channels != 4 || destination.bytesPerChannel != 2)
        return;
    fx::Rect r = rect;
    if (!clipTo(r, source, destination)) return;
    const SrgbTables& t = sharedTables();
    if (source.bytesPerChannel == 1)
        convertPixels<uint8_t, uint16_t>(source, destination, r, t.decode8, alpha8To16);
    else if (source.bytesPerChannel == 2)
        convertPixels<uint16_t, uint16_t>(source, destination, r, t.decode16, alpha16To16);
}

void SrgbConverter::fromLinear(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                               const fx::Rect& rect) const {
    if (source.channels != 4 || source.bytesPerChannel != 2 || destination.channels != 4) return;
    fx::Rect r = rect;
    if (!clipTo(r, source, destination)) return;
    const SrgbTables& t = sharedTables();
    if (destination.bytesPerChannel == 1)
        convertPixels<uint16_t, uint8_t>(source, destination, r, t.encode8, alpha16To8);
    else if (destination.bytesPerChannel == 2)
        convertPixels<uint16_t, uint16_t>(source, destination, r, t.encode16, alpha16To16);
}
