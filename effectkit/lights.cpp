/*
 * Screen and additive lighting on BGRA pixels at 8 bits (full 255) and 16 bits (full 32768). It
 * works per pixel through AddLight and the ScreenLight classes, and over a masked region of a
 * target through the region kernels. An intensity becomes a level count that passesOf8/16 split
 * into whole passes plus a remainder. Screen kernels repeat the same screen once per whole pass,
 * add kernels multiply the added light by the pass count, and a non-zero remainder gives one more,
 * weaker pass. Alpha is carried from the base or left in place, and the mask weights the light.
 */
#include "effectkit/lights.h"

#include <cstring>

#include "effectkit/clipRect.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

constexpr int kFull8 = 255;
constexpr int kFull16 = 0x8000;

inline int clampTo(int64_t v, int full) {
    return v < 0 ? 0 : (v > full ? full : int(v));
}
inline int cap(int v, int full) {
    return v > full ? full : v;
}

// One screen pass of a channel with light L.
inline int screen8(int c, int L) {
    // For c = 100 and L = 100, the result is 100 + 100 - 10000 / 255 (39) = 161. c = 255 stays 255
    // for any L from 0 to 255.
    return clampTo(int64_t(c) + L - int64_t(c) * L / 255, kFull8);
}
inline int screen16(int c, int L) {
    // The same formula, with the divide by 32768 done as a shift by 15.
    return clampTo(int64_t(c) + L - ((int64_t(c) * L) >> 15), kFull16);
}

// n screen passes with the same light. Once a pass changes nothing no later one can, so the
// loop stops there: a huge intensity (a stored preset) costs no more than a few passes.
template <class Screen>
inline int repeatScreen(int v, int L, int n, Screen screen) {
    for (int i = 0; i < n; ++i) {
        const int next = screen(v, L);
        if (next == v) break;
        v = next;
    }
    return v;
}

template <class T>
T* at(const fx::PixelBuffer& b, int x, int y) {
    // T must match the buffer's bytes per channel; x steps by whole pixels.
    return reinterpret_cast<T*>(b.scanLine(y)) + x * b.channels;
}

// In any other case (no data, other channel counts, other depths) the region kernels do nothing.
bool usable(const fx::PixelBuffer& target, const fx::PixelBuffer& mask, int bytes) {
    return target.data && mask.data && target.channels == 4 && mask.channels == 1 &&
           target.bytesPerChannel == bytes && mask.bytesPerChannel == bytes;
}

// Pixels of rect with a non-zero mask sample; f(pixel, m).
template <class T, int Full, class F>
void forMasked(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect, F f) {
    if (!usable(target, mask, int(sizeof(T)))) return;
    const fx::Rect r = clipRect(clipRect(rect, target.bounds), mask.bounds);
    fx::forEachRowBand(r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                // A 16-bit mask above 32768 weighs as 32768.
                const int m = cap(*at<T>(mask, x, y), Full);
                if (m == 0) continue;
                T* p = at<T>(target, x, y);
                // Colour samples are held to full scale, and that cap is written back before the
                // kernel sees them; alpha is left alone.
                for (int c = 0; c < 3; ++c) p[c] = T(cap(p[c], Full));
                f(p, m);
            }
        }
    });
}

}  // namespace

namespace {
ScreenPasses passesOf8(int v) {
    if (v <= 0) return {};
    if (v > 255) {
        // Passes are 256 levels each. 600 gives n = (344 >> 8) + 1 = 2 and a rest of 600 - 512 =
        // 88. 256 gives one pass and no rest, and up to 255 all of it is rest.
        const int n = ((v - 256) >> 8) + 1;
        return {n, v - 256 * n};
    }
    return {0, v};
}

ScreenPasses passesOf16(int v) {
    if (v <= 0) return {};
    if (v > 32768) {
        // Passes are 32769 levels each. 40000 gives n = 1 and a rest of 7231, while 32769 gives
        // one pass and no rest.
        const int n = (v - 32769) / 32769 + 1;
        return {n, v - 32769 * n};
    }
    return {0, v};
}
}  // namespace

ScreenPasses screenPasses8(float intensity) {
    // Intensity 2.5 gives 637 levels, so two whole passes and a rest of 125.
    return passesOf8(fx::truncToInt(double(intensity) * 255.0));
}

ScreenPasses screenPasses16(float intensity) {
    return passesOf16(fx::truncToInt(double(intensity) * 32768.0));
}

// color[0] is red; each factor is the intensity times that channel of the colour.
AddLight::AddLight(const double color[3], float intensity)
    : red(float(intensity * color[0])),
      green(float(intensity * color[1])),
      blue(float(intensity * color[2])) {}

void AddLight::apply8(uint8_t* out, const uint8_t* base, const uint8_t* light,
                      const uint8_t* mask) const {
    const int m = mask ? *mask : kFull8;
    // Ordered blue, green, red to match the pixel's channel order.
    const float f[3] = {blue, green, red};
    for (int c = 0; c < 3; ++c) {
        // The light is weighted by the mask first: light 200 under mask 128 gives 25600 / 255 =
        // 100. With factor 0.5, a base of 50 then becomes 100.
        const int l = light[c] * m / 255;
        out[c] = uint8_t(clampTo(int64_t(base[c]) + fx::truncToInt(l * double(f[c])), kFull8));
    }
    out[3] = base[3];
}

void AddLight::apply16(uint16_t* out, const uint16_t* base, const uint16_t* light,
                       const uint16_t* mask) const {
    const int m = mask ? cap(*mask, kFull16) : kFull16;
    const float f[3] = {blue, green, red};
    for (int c = 0; c < 3; ++c) {
        // Mask and light are both capped at 32768, so their product shifted by 15 stays within
        // 0..32768.
        const int l = (m * cap(light[c], kFull16)) >> 15;
        out[c] = uint16_t(
            clampTo(int64_t(cap(base[c], kFull16)) + fx::truncToInt(l * double(f[c])), kFull16));
    }
    out[3] = base[3];
}

ScreenLight8::ScreenLight8(const double color[3], float intensity) {
    colorRed = uint8_t(fx::truncToInt(color[0] * 255.0));
    colorGreen = uint8_t(fx::truncToInt(color[1] * 255.0));
    colorBlue = uint8_t(fx::truncToInt(color[2] * 255.0));
    whole = fx::truncToInt(double(intensity) * 255.0);
    // For any whole of 0 or more, this equals the rest that passesOf8 gives, since 256 x n is then
    // whole's high bits.
    const int rest = whole < 256 ? whole : (whole & 0xff);
    // The rest becomes a light level per channel for the final partial pass.
    restRed = fx::truncToInt(rest * color[0]);
    restGreen = fx::truncToInt(rest * color[1]);
    restBlue = fx::truncToInt(rest * color[2]);
}

void ScreenLight8::apply(uint8_t* out, const uint8_t* base, const uint8_t* light,
                         const uint8_t* mask) const {
    const int m = mask ? *mask : kFull8;
    const int k[3] = {colorBlue, colorGreen, colorRed};
    const int q[3] = {restBlue, restGreen, restRed};
    const ScreenPasses passes = passesOf8(whole);
    // Alpha comes from the base; the colour channels are then overwritten.
    std::memmove(out, base, 4);
    for (int c = 0; c < 3; ++c) {
        int v = out[c];
        // Colour 255, mask 255 and light 200 give L = 200.
        const int L = (k[c] * m / 255) * light[c] / 255;
        v = repeatScreen(v, L, passes.whole, screen8);
        if (passes.rest > 0)
            v = screen8(v, clampTo((int64_t(q[c]) * m / 255) * light[c] / 255, kFull8));
        out[c] = uint8_t(v);
    }
}

ScreenLight16::ScreenLight16(const double color[3], float intensity) {
    colorRed = uint16_t(fx::truncToInt(color[0] * 32768.0));
    colorGreen = uint16_t(fx::truncToInt(color[1] * 32768.0));
    colorBlue = uint16_t(fx::truncToInt(color[2] * 32768.0));
    whole = fx::truncToInt(double(intensity) * 32768.0);
    // For any whole of 0 or more, this equals the rest that passesOf16 gives: (whole - 32769) %
    // 32769 is whole less 32769 x n.
    const int rest = whole < 32769 ? whole : (whole - 32769) % 32769;
    restRed = fx::truncToInt(rest * color[0]);
    restGreen = fx::truncToInt(rest * color[1]);
    restBlue = fx::truncToInt(rest * color[2]);
}

void ScreenLight16::apply(uint16_t* out, const uint16_t* base, const uint16_t* light,
                          const uint16_t* mask) const {
    const int64_t m = mask ? cap(*mask, kFull16) : kFull16;
    const int k[3] = {cap(colorBlue, kFull16), cap(colorGreen, kFull16), cap(colorRed, kFull16)};
    const int q[3] = {restBlue, restGreen, restRed};
    const ScreenPasses passes = passesOf16(whole);
    std::memmove(out, base, 8);
    for (int c = 0; c < 3; ++c) {
        int v = cap(out[c], kFull16);
        const int64_t l = cap(light[c], kFull16);
        // With mask and colour at 32768, (m x k) >> 15 is 32768 and L equals the light level.
        const int L = clampTo(l * ((m * k[c]) >> 15) / 0x8000, kFull16);
        v = repeatScreen(v, L, passes.whole, screen16);
        if (passes.rest > 0) v = screen16(v, clampTo(l * ((m * q[c]) >> 15) / 0x8000, kFull16));
        out[c] = uint16_t(v);
    }
}

void addLightRow8(int count, const uint8_t* light, uint8_t* out, const uint8_t* base,
                  const uint8_t* mask, const AddLight& add) {
    for (int i = 0; i < count; ++i, light += 4, out += 4, base += 4) {
        // A zero mask copies the base pixel, alpha included. The one-channel mask advances one
        // sample per pixel.
        if (mask && mask[i] == 0)
            std::memmove(out, base, 4);
        else
            add.apply8(out, base, light, mask ? mask + i : nullptr);
    }
}

void addLightRow16(int count, const uint16_t* light, uint16_t* out, const uint16_t* base,
                   const uint16_t* mask, const AddLight& add) {
    for (int i = 0; i < count; ++i, light += 4, out += 4, base += 4) {
        if (mask && mask[i] == 0)
            std::memmove(out, base, 8);
        else
            add.apply16(out, base, light, mask ? mask + i : nullptr);
    }
}

// The region kernels, one body for both depths: every product of two levels is divided by
// full scale (for 16 bits a shift by 15 on non-negative values, the same thing).
namespace {

template <class T, int Full>
struct Depth {
    static int64_t mul(int64_t a, int64_t b) { return a * b / Full; }
    static int screen(int c, int L) { return Full == 255 ? screen8(c, L) : screen16(c, L); }
};

template <class T, int Full>
void screenColour(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                  const T color[4], const ScreenPasses& s) {
    using D = Depth<T, Full>;
    if (s.whole == 0 && s.rest == 0) return;
    int64_t k[3], kr[3];
    for (int c = 0; c < 3; ++c) {
        k[c] = cap(color[c], Full);
        // The rest scales the colour for the partial pass: 8-bit colour 200 with rest 125 gives
        // 200 x 125 / 255 = 98.
        kr[c] = D::mul(k[c], s.rest);
    }
    forMasked<T, Full>(target, mask, rect, [&](T* p, int m) {
        for (int c = 0; c < 3; ++c) {
            int v = p[c];
            // The light follows the pixel's original level. Colour 255, mask 255 and level 100
            // give L = 100, and one pass takes 100 to 161.
            const int L = int(D::mul(D::mul(k[c], m), p[c]));
            v = repeatScreen(v, L, s.whole, D::screen);
            // The partial pass takes its light from the level after the whole passes, not the
            // original one.
            if (s.rest > 0) v = D::screen(v, int(D::mul(D::mul(kr[c], m), v)));
            p[c] = T(v);
        }
    });
}

template <class T, int Full>
void addColour(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
               const T color[4], const ScreenPasses& s) {
    using D = Depth<T, Full>;
    if (s.whole == 0 && s.rest == 0) return;
    int64_t k[3], kr[3];
    for (int c = 0; c < 3; ++c) {
        k[c] = cap(color[c], Full);
        kr[c] = D::mul(s.rest, k[c]);
    }
    forMasked<T, Full>(target, mask, rect, [&](T* p, int m) {
        for (int c = 0; c < 3; ++c) {
            const int64_t v = p[c];
            const int64_t whole = D::mul(D::mul(k[c], m), v);
            const int64_t part = D::mul(D::mul(kr[c], m), v);
            // Each whole pass adds the same amount. Colour 255, mask 255, level 100 and two passes
            // give 100 + 2 x 100 = 300, held to 255.
            p[c] = T(clampTo(v + s.whole * whole + part, Full));
        }
    });
}

// The light is the pixel itself, weighted by the mask.
template <class T, int Full>
void screenSelf(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                const ScreenPasses& s) {
    using D = Depth<T, Full>;
    if (s.whole == 0 && s.rest == 0) return;
    forMasked<T, Full>(target, mask, rect, [&](T* p, int m) {
        for (int c = 0; c < 3; ++c) {
            int v = p[c];
            const int L = int(D::mul(p[c], m));
            v = repeatScreen(v, L, s.whole, D::screen);
            // Here the partial pass scales the first light L by the rest, not the current level.
            if (s.rest > 0) v = D::screen(v, int(D::mul(L, s.rest)));
            p[c] = T(v);
        }
    });
}

template <class T, int Full>
void addSelf(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
             const ScreenPasses& s) {
    using D = Depth<T, Full>;
    if (s.whole == 0 && s.rest == 0) return;
    forMasked<T, Full>(target, mask, rect, [&](T* p, int m) {
        for (int c = 0; c < 3; ++c) {
            const int64_t L = D::mul(p[c], m);
            // Level 100, mask 255, one pass and rest 128 give 100 + 100 + 50 = 250.
            p[c] = T(clampTo(p[c] + s.whole * L + D::mul(L, s.rest), Full));
        }
    });
}

}  // namespace

void screenMaskColor8(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                      const uint8_t color[4], float intensity) {
    // Only the first three colour entries are read; the fourth has no effect.
    screenColour<uint8_t, kFull8>(target, mask, rect, color, screenPasses8(intensity));
}

void screenMaskColor16(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                       const uint16_t color[4], float intensity) {
    screenColour<uint16_t, kFull16>(target, mask, rect, color, screenPasses16(intensity));
}

void addMaskColor8(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                   const uint8_t color[4], float intensity) {
    addColour<uint8_t, kFull8>(target, mask, rect, color, screenPasses8(intensity));
}

void addMaskColor16(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                    const uint16_t color[4], float intensity) {
    addColour<uint16_t, kFull16>(target, mask, rect, color, screenPasses16(intensity));
}

void selfScreen8(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                 float intensity) {
    screenSelf<uint8_t, kFull8>(target, mask, rect, screenPasses8(intensity));
}

void selfScreen16(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
                  float intensity) {
    screenSelf<uint16_t, kFull16>(target, mask, rect, screenPasses16(intensity));
}

void selfAdd8(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
              float intensity) {
    addSelf<uint8_t, kFull8>(target, mask, rect, screenPasses8(intensity));
}

void selfAdd16(fx::PixelBuffer& target, const fx::PixelBuffer& mask, const fx::Rect& rect,
               float intensity) {
    addSelf<uint16_t, kFull16>(target, mask, rect, screenPasses16(intensity));
}
