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
        for (int i = 0; i <= kFull16; ++i) decode16[i] = decode(float(i) * (1.0f / 32768.0f));
        // In single precision the curve's end lands a hair below 1; full scale must stay full
        // scale.
        decode8[255] = kFull16;
        decode16[kFull16] = kFull16;
        invert(decode8, 255, encode8);
        invert(decode16, kFull16, encode16);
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

    // The exact curve from linear 0..1 to sRGB 0..1, to choose between two levels.
    static double encodeExact(double x) {
        return x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    }

    // The encode table as the nearest inverse of a decode table (non-decreasing, levels
    // 0..last): every linear value goes to the level whose decoded value is nearest, so that
    // every level a decode can tell apart comes back as itself. Where several levels decode to
    // the same linear value (the steep foot of the 16-bit curve), the middle one of them is
    // taken, except that linear 0 is black; where the linear value falls between two decoded
    // values equally far apart, the exact curve decides.
    template <class Out>
    static void invert(const uint16_t* dec, int last, Out* enc) {
        int v = 0;  // the first level whose decoded value is at least the linear value
        for (int linear = 0; linear <= kFull16; ++linear) {
            while (v < last && dec[v] < linear) ++v;
            int level;
            if (dec[v] == linear) {
                int end = v;
                while (end < last && dec[end + 1] == linear) ++end;
                level = linear == 0 ? 0 : (v + end) / 2;
            } else if (v == 0 || dec[v] < linear) {
                level = v;
            } else {
                const int below = linear - dec[v - 1], above = dec[v] - linear;
                if (below != above) {
                    level = below < above ? v - 1 : v;
                } else {
                    const double exact = encodeExact(double(linear) / kFull16) * last;
                    level = exact < v - 0.5 ? v - 1 : v;
                }
            }
            enc[linear] = Out(level);
        }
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
                   const Out* table, Alpha alpha, fx::BlurFilter::Callbacks* callbacks) {
    constexpr int last = sizeof(In) == 1 ? 255 : kFull16;
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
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
        },
        callbacks);
}

// Encoding that keeps what did not change: a channel whose linear value is still what the
// original's level decodes to takes that level back.
template <class Out>
void encodeKeeping(const fx::PixelBuffer& src, const fx::PixelBuffer& original,
                   fx::PixelBuffer& dst, const fx::Rect& r, const uint16_t* decode,
                   const Out* encode, fx::BlurFilter::Callbacks* callbacks) {
    constexpr int last = sizeof(Out) == 1 ? 255 : kFull16;
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const uint16_t* in = reinterpret_cast<const uint16_t*>(src.pixelAddress(r.left, y));
                const Out* old = reinterpret_cast<const Out*>(original.pixelAddress(r.left, y));
                Out* out = reinterpret_cast<Out*>(dst.pixelAddress(r.left, y));
                for (int x = r.left; x < r.right; ++x, in += 4, old += 4, out += 4) {
                    const uint16_t alpha = in[3];
                    for (int c = 0; c < 3; ++c) {
                        const int linear = in[c] > kFull16 ? kFull16 : in[c];
                        const int before = old[c] > last ? last : old[c];
                        out[c] = decode[before] == linear ? Out(before) : encode[linear];
                    }
                    if constexpr (sizeof(Out) == 1)
                        out[3] = alpha16To8(alpha);
                    else
                        out[3] = alpha16To16(alpha);
                }
            }
        },
        callbacks);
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
                             const fx::Rect& rect, fx::BlurFilter::Callbacks* callbacks) const {
    if (source.channels != 4 || destination.channels != 4 || destination.bytesPerChannel != 2)
        return;
    fx::Rect r = rect;
    if (!clipTo(r, source, destination)) return;
    const SrgbTables& t = sharedTables();
    if (source.bytesPerChannel == 1)
        convertPixels<uint8_t, uint16_t>(source, destination, r, t.decode8, alpha8To16, callbacks);
    else if (source.bytesPerChannel == 2)
        convertPixels<uint16_t, uint16_t>(source, destination, r, t.decode16, alpha16To16,
                                          callbacks);
}

void SrgbConverter::fromLinear(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                               const fx::Rect& rect, fx::BlurFilter::Callbacks* callbacks) const {
    if (source.channels != 4 || source.bytesPerChannel != 2 || destination.channels != 4) return;
    fx::Rect r = rect;
    if (!clipTo(r, source, destination)) return;
    const SrgbTables& t = sharedTables();
    if (destination.bytesPerChannel == 1)
        convertPixels<uint16_t, uint8_t>(source, destination, r, t.encode8, alpha16To8, callbacks);
    else if (destination.bytesPerChannel == 2)
        convertPixels<uint16_t, uint16_t>(source, destination, r, t.encode16, alpha16To16,
                                          callbacks);
}

void SrgbConverter::fromLinear(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                               const fx::Rect& rect, const fx::PixelBuffer& original,
                               fx::BlurFilter::Callbacks* callbacks) const {
    const bool apart = original.data != source.data && original.data != destination.data;
    if (!apart || original.channels != 4 ||
        original.bytesPerChannel != destination.bytesPerChannel) {
        fromLinear(source, destination, rect, callbacks);
        return;
    }
    if (source.channels != 4 || source.bytesPerChannel != 2 || destination.channels != 4) return;
    fx::Rect r = rect;
    if (!clipTo(r, source, destination) || !r.intersect(original.bounds) || r.isEmpty()) return;
    const SrgbTables& t = sharedTables();
    if (destination.bytesPerChannel == 1)
        encodeKeeping<uint8_t>(source, original, destination, r, t.decode8, t.encode8, callbacks);
    else if (destination.bytesPerChannel == 2)
        encodeKeeping<uint16_t>(source, original, destination, r, t.decode16, t.encode16,
                                callbacks);
}
