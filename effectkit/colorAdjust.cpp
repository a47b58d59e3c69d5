/*
 * Applies a hue rotation and saturation change through HSV, then a brightness, contrast and gamma
 * table with per-channel red, green and blue terms, to the clipped region of a BGRA image in
 * place. The HSV pass rewrites the pixels before the table pass reads them. Each pass is skipped
 * when all of its settings are 0. 8-bit (full 255) and 16-bit (full 32768) images share the code
 * through templates on the channel type and the table type.
 */
#include "effectkit/colorAdjust.h"

#include <memory>

#include "effectkit/clipRect.h"
#include "effectkit/colorKernels.h"
#include "effectkit/hsv.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

template <class T>
void hueSaturation(fx::PixelBuffer& image, const fx::Rect& r, double hue, double saturation,
                   float full, fx::BlurFilter::Callbacks* callbacks) {
    const float scale = sizeof(T) == 1 ? 1.0f / 255.0f : 1.0f / 32768.0f;
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                // Byte order is blue, green, red, alpha, so p[2] is red; alpha is never written.
                T* p = reinterpret_cast<T*>(image.scanLine(y)) + 4 * r.left;
                for (int x = r.left; x < r.right; ++x, p += 4) {
                    float h, s, v;
                    if constexpr (sizeof(T) == 1)
                        rgbToHsv(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, &h, &s, &v);
                    else
                        rgbToHsv(p[2] * scale, p[1] * scale, p[0] * scale, &h, &s, &v);
                    // A pixel for which rgbToHsv reports hue -1 keeps its levels.
                    if (h == -1.0f) continue;
                    if (hue != 0.0) {
                        // The shifted hue is wrapped by one turn only: 350 + 20 = 370 becomes 10.
                        h = float(h + hue);
                        if (h < 0.0f)
                            h += 360.0f;
                        else if (h > 360.0f)
                            h -= 360.0f;
                    }
                    // Saturation scales rather than adds: 0.5 turns s = 0.4 into 0.6, and -1 gives
                    // grey; the product is held to 0..1.
                    if (saturation != 0.0) s = float(fx::clampUnit((saturation + 1.0) * s));
                    float red, green, blue;
                    hsvToRgb(h, s, v, &red, &green, &blue);
                    p[2] = T(unitToLevel(red, int(full)));
                    p[1] = T(unitToLevel(green, int(full)));
                    p[0] = T(unitToLevel(blue, int(full)));
                }
            }
        },
        callbacks);
}

// Adds k x level to each entry, truncated and held to 0..kFull, so the term grows with the level:
// in an 8-bit table with k = 0.5, entry 200 holding 150 becomes 250, while entry 0 is unchanged.
template <class Table>
void channelTerm(Table& t, double k) {
    if (k == 0.0) return;
    for (int i = 0; i < Table::kSize; ++i) {
        const int v = fx::truncToInt(k * i + t.entries[i]);
        t.entries[i] = decltype(+t.entries[0])(v < 0 ? 0 : (v > Table::kFull ? Table::kFull : v));
    }
}

template <class Table>
void toneAndTerms(fx::PixelBuffer& image, const fx::Rect& r, double brightness, double contrast,
                  double gamma, double red, double green, double blue,
                  fx::BlurFilter::Callbacks* callbacks) {
    auto base = std::make_unique<Table>();
    if (brightness != 0.0 || contrast != 0.0 || gamma != 0.0)
        base->fromTone(brightness, contrast, gamma);
    // With no colour term, one shared table serves all three channels.
    if (red == 0.0 && green == 0.0 && blue == 0.0) {
        if constexpr (Table::kSize == 256)
            applyLut8(image, *base, r, callbacks);
        else
            applyLut16(image, *base, r, callbacks);
        return;
    }
    // Both copies are taken before the base is moved into the blue table.
    auto tr = std::make_unique<Table>(*base);
    auto tg = std::make_unique<Table>(*base);
    auto tb = std::move(base);
    channelTerm(*tr, red);
    channelTerm(*tg, green);
    channelTerm(*tb, blue);
    if constexpr (Table::kSize == 256)
        applyLuts8(image, *tr, *tg, *tb, r, callbacks);
    else
        applyLuts16(image, *tr, *tg, *tb, r, callbacks);
}

}  // namespace

void adjustColor(fx::PixelBuffer* image, const fx::Rect* rect, double hue, double saturation,
                 double brightness, double contrast, double gamma, double red, double green,
                 double blue, bool mode, fx::BlurFilter::Callbacks* callbacks) {
    (void)mode;  // every caller asks for offsets
    // Null arguments, missing data, a channel count other than 4 or a depth other than 1 or 2
    // bytes leave the image untouched.
    if (!image || !rect || !image->data || image->channels != 4) return;
    const int bytes = image->bytesPerChannel;
    if (bytes != 1 && bytes != 2) return;
    const fx::Rect r = clipRect(*rect, image->bounds);
    if (hue != 0.0 || saturation != 0.0) {
        if (bytes == 1)
            hueSaturation<uint8_t>(*image, r, hue, saturation, 255.0f, callbacks);
        else
            hueSaturation<uint16_t>(*image, r, hue, saturation, 32768.0f, callbacks);
    }
    // With only hue or saturation set, the table pass is skipped.
    if (brightness == 0.0 && contrast == 0.0 && gamma == 0.0 && red == 0.0 && green == 0.0 &&
        blue == 0.0)
        return;
    if (bytes == 1)
        toneAndTerms<Lut8>(*image, r, brightness, contrast, gamma, red, green, blue, callbacks);
    else
        toneAndTerms<Lut16>(*image, r, brightness, contrast, gamma, red, green, blue, callbacks);
}
