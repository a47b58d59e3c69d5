/*
 * Corrects BGRA pixels in place through one table per channel, optionally after an HSV hue and
 * saturation step. Also multiplies two one-channel masks by an opacity level. Each public function
 * checks the layout, clips the rectangle and hands a template the typed loop over
 * fx::forEachRowBand, passing the callbacks through for polling. The template's Full, 255 for
 * 8-bit and 0x8000 for 16-bit, bounds table indices and sets the mask arithmetic.
 */
#include "effectkit/selectiveCorrect.h"

#include <algorithm>
#include <cstring>

#include "effectkit/clipRect.h"
#include "effectkit/hsv.h"
#include "effectkit/storedValue.h"
#include "fx/rowBands.h"

namespace {

// trunc(255 x value) held to the table (NaN gives 0).
template <int Full>
inline int tableIndex(float value) {
    // Value 0.5 gives 127.5, truncated to 127. A 16-bit level 0x8000 scaled by 1/255 gives
    // 32767.5, so 32767. Values past Full take Full, and NaN fails v > 0 and gives 0.
    const float v = 255.0f * value;
    return v > 0.0f ? (v < float(Full) ? int(v) : Full) : 0;
}

template <class T, int Full>
void correct(fx::PixelBuffer& image, const fx::Rect& rect, const T* const tables[3], bool hsv,
             float hueShift, float saturationFactor, fx::BlurFilter::Callbacks* callbacks) {
    if (image.channels != 4 || image.bytesPerChannel != int(sizeof(T)) || !image.data) return;
    const fx::Rect r = clipRect(rect, image.bounds);
    if (r.isEmpty()) return;
    // Memory order blue, green, red.
    const T* const table[3] = {tables[2], tables[1], tables[0]};
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                T* p = reinterpret_cast<T*>(image.scanLine(y)) + 4 * r.left;
                for (int x = r.left; x < r.right; ++x, p += 4) {
                    if (!hsv) {
                        // Without HSV a 16-bit level above 0x8000 indexes the last entry.
                        for (int c = 0; c < 3; ++c) p[c] = table[c][std::min<int>(p[c], Full)];
                        continue;
                    }
                    // v3 stays in memory order, so rgbToHsv gets red, green and blue as indices 2,
                    // 1 and 0.
                    float v3[3] = {float(p[0]) / 255.0f, float(p[1]) / 255.0f,
                                   float(p[2]) / 255.0f};
                    float h, s, v;
                    rgbToHsv(v3[2], v3[1], v3[0], &h, &s, &v);
                    // An h of -1 from rgbToHsv marks a grey; it skips the hue step, and its values
                    // still go through the tables.
                    if (h != -1.0f) {
                        shiftHueSaturation(h, s, hueShift, saturationFactor);
                        hsvToRgb(h, s, v, &v3[2], &v3[1], &v3[0]);
                    }
                    for (int c = 0; c < 3; ++c) p[c] = table[c][tableIndex<Full>(v3[c])];
                }
            }
        },
        callbacks);
}

}  // namespace

void hsvLutCorrect8(fx::PixelBuffer& image, const fx::Rect& rect, const uint8_t* red,
                    const uint8_t* green, const uint8_t* blue, bool hsv, float hueShift,
                    float saturationFactor, fx::BlurFilter::Callbacks* callbacks) {
    const uint8_t* const tables[3] = {red, green, blue};
    correct<uint8_t, 255>(image, rect, tables, hsv, hueShift, saturationFactor, callbacks);
}

void hsvLutCorrect16(fx::PixelBuffer& image, const fx::Rect& rect, const uint16_t* red,
                     const uint16_t* green, const uint16_t* blue, bool hsv, float hueShift,
                     float saturationFactor, fx::BlurFilter::Callbacks* callbacks) {
    const uint16_t* const tables[3] = {red, green, blue};
    correct<uint16_t, 0x8000>(image, rect, tables, hsv, hueShift, saturationFactor, callbacks);
}

namespace {

template <class T, int Full>
void multiplyOpacity(const fx::PixelBuffer& a, const fx::PixelBuffer& b, fx::PixelBuffer& out,
                     const fx::Rect& r, int k, fx::BlurFilter::Callbacks* callbacks) {
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const T* pa = reinterpret_cast<const T*>(a.scanLine(y));
                const T* pb = reinterpret_cast<const T*>(b.scanLine(y));
                T* po = reinterpret_cast<T*>(out.scanLine(y));
                for (int x = r.left; x < r.right; ++x) {
                    // Levels above full are held to full before multiplying.
                    const uint32_t va = std::min<uint32_t>(pa[x], Full);
                    const uint32_t vb = std::min<uint32_t>(pb[x], Full);
                    uint32_t v;
                    if constexpr (Full == 255) {
                        // 8-bit: 200 x 128 / 255 gives 100, and k = 127 then gives 100 x 127 / 255
                        // = 49.
                        v = va * vb / 255u;
                        if (k != 255) v = v * uint32_t(k) / 255u;
                    } else {
                        // 16-bit: 0x8000 x 0x4000 >> 15 gives 0x4000. Both factors are at most
                        // 2^15, so the product fits in 32 bits.
                        v = (va * vb) >> 15;
                        if (k != Full) v = (uint32_t(k) * v) >> 15;
                    }
                    // Each pixel is read before it is written at the same x, which lets out be a
                    // or b.
                    po[x] = T(v);
                }
            }
        },
        callbacks);
}

}  // namespace

void multiplyMasksOpacity(const fx::PixelBuffer& a, const fx::PixelBuffer& b, fx::PixelBuffer& out,
                          const fx::Rect& rect, double opacity,
                          fx::BlurFilter::Callbacks* callbacks) {
    const int bytes = out.bytesPerChannel;
    // A wrong layout or missing data leaves out untouched.
    if (out.channels != 1 || (bytes != 1 && bytes != 2) || !out.data) return;
    for (const fx::PixelBuffer* m : {&a, &b})
        if (m->channels != 1 || m->bytesPerChannel != bytes || !m->data) return;
    const int full = bytes == 1 ? 255 : 0x8000;
    // The level is held to 0..full, so opacity above 1 acts as 1.
    const int k = fx::clampInt(opacity * full, 0, full);
    if (k == 0) {
        // k = 0 clears all of out, not just rect, before a and b are clipped.
        out.clear();
        return;
    }
    fx::Rect r = clipRect(rect, out.bounds);
    // Clipped to out, a and b in turn; an empty result writes nothing.
    r = clipRect(clipRect(r, a.bounds), b.bounds);
    if (r.isEmpty()) return;
    if (bytes == 1)
        multiplyOpacity<uint8_t, 255>(a, b, out, r, k, callbacks);
    else
        multiplyOpacity<uint16_t, 0x8000>(a, b, out, r, k, callbacks);
}
