/*
 * Tints a rectangle of a four-channel BGRA image, 8-bit (levels 0..255) or 16-bit (levels
 * 0..32768), towards one colour's hue. tintRegion checks the buffers, clips the rectangle,
 * converts the tint colour to HSV once, and walks the rows in bands through fx::forEachRowBand.
 * For each pixel, tintPixel rebuilds the colour from the tint hue and the pixel's own value, then
 * mixes it with the old channels by a weight taken from opacity and an optional mask. In HLS mode
 * a luminance mask from makeHighlightMask then gives bright pixels back part of their untinted
 * colour. The public Tinter methods only choose the depth and whether a mask is used.
 */
#include "effectkit/tinter.h"

#include "effectkit/clipRect.h"
#include "effectkit/hsv.h"
#include "effectkit/matte.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

// The order matches TintMode (0 HSV, 1 HLS, 2 Replace), so a list index is the mode value.
const char* const kModeItems[] = {"HSV", "HLS", "Replace"};

template <class T, int Full>
void tintPixel(const T* src, T* out, int mode, int w, int complement, float hue, float sat) {
    const float scale = 1.0f / float(Full);
    // Levels above Full are clamped first. Every input channel is read into locals before out is
    // written, so out may be the same pixel as src.
    const int b = src[0] > Full ? Full : src[0];
    const int g = src[1] > Full ? Full : src[1];
    const int r = src[2] > Full ? Full : src[2];
    float h, s, v;
    if constexpr (Full == 255)
        rgbToHsv(r / 255.0f, g / 255.0f, b / 255.0f, &h, &s, &v);
    else
        rgbToHsv(r * scale, g * scale, b * scale, &h, &s, &v);
    float nr, ng, nb;
    // Replace keeps the pixel's own saturation and swaps only the hue; the other modes take the
    // tint's saturation as well. Every mode keeps the pixel's value.
    hsvToRgb(hue, mode == TintReplace ? s : sat, v, &nr, &ng, &nb);
    auto mix = [&](int old, float now) {
        const int t = unitToLevel(now, Full);
        // The mix is (complement x old + w x new) / Full, computed in 64 bits. At 8 bits, w 63 and
        // complement 192 with old 200 and new 100 give (38400 + 6300) / 255 = 175.
        return T((int64_t(complement) * old + int64_t(w) * t) / Full);
    };
    const T alpha = src[3];
    out[0] = mix(b, nb);
    out[1] = mix(g, ng);
    out[2] = mix(r, nr);
    out[3] = alpha;
}

template <class T, int Full>
void tintRegion(fx::PixelBuffer& image, const fx::PixelBuffer* mask, const fx::Rect& rect,
                const T colour[4], double opacity, int mode, double highlights,
                fx::BlurFilter::Callbacks* callbacks) {
    if (!image.data || image.channels != 4 || image.bytesPerChannel != int(sizeof(T))) return;
    if (mask && (!mask->data || mask->channels != 1 || !mask->sameFormat(*mask) ||
                 mask->bytesPerChannel != image.bytesPerChannel))
        return;
    // The rect is cut to the mask's bounds when there is a mask, then to the image's bounds.
    const fx::Rect r = clipRect(mask ? clipRect(rect, mask->bounds) : rect, image.bounds);
    float hc, sc, vc;
    const float scale = 1.0f / float(Full);
    if constexpr (Full == 255)
        rgbToHsv(colour[2] / 255.0f, colour[1] / 255.0f, colour[0] / 255.0f, &hc, &sc, &vc);
    else
        rgbToHsv(colour[2] * scale, colour[1] * scale, colour[0] * scale, &hc, &sc, &vc);
    // At 8 bits, opacity 0.5 gives a weight of 127.
    const int weight = fx::truncToInt(opacity * Full);
    fx::PixelBufferPtr highlightMask;
    int hl = 0;
    if (mode == TintHls && (mask || opacity > 0.0)) {
        // A null result from makeHighlightMask leaves highlightMask empty, so the plain tint is
        // written.
        highlightMask = makeHighlightMask(image, r, callbacks);
        hl = fx::truncToInt(highlights * Full);
    }
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                T* p = reinterpret_cast<T*>(image.scanLine(y)) + 4 * r.left;
                for (int x = r.left; x < r.right; ++x, p += 4) {
                    int w = weight;
                    if (mask) {
                        const int m = reinterpret_cast<const T*>(mask->scanLine(y))[x];
                        if (m == 0) continue;
                        // The mask scales the weight: weight 127 with mask 128 gives 127 x 128 /
                        // 255 = 63.
                        w = int(int64_t(weight) * (m > Full ? Full : m) / Full);
                    }
                    T t[4];
                    tintPixel<T, Full>(p, t, mode, w, Full - w, hc, sc);
                    if (highlightMask) {
                        const int hm = reinterpret_cast<const T*>(highlightMask->scanLine(y))[x];
                        // D is the share of the untinted channel that is kept. Highlights 0.5 (hl
                        // 127) with a mask level of 255 gives D 127, so the result is (old x 127 +
                        // tinted x 128) / 255.
                        const int64_t D = int64_t(hm) * hl / Full;
                        for (int c = 0; c < 3; ++c) p[c] = T((p[c] * D + t[c] * (Full - D)) / Full);
                    } else {
                        // Alpha is never written here; the tinted copy's alpha is dropped.
                        p[0] = t[0], p[1] = t[1], p[2] = t[2];
                    }
                }
            }
        },
        callbacks);
}

}  // namespace

fx::PixelBufferPtr makeHighlightMask(const fx::PixelBuffer& image, const fx::Rect& rect,
                                     fx::BlurFilter::Callbacks* callbacks) {
    // The mask spans the whole image, but the extractor fills it only within rect. A failed
    // extraction returns a null pointer rather than a partial mask.
    fx::PixelBufferPtr mask(
        new fx::PixelBuffer(image.width, image.height, 1, image.bytesPerChannel));
    ChannelExtractor extractor;
    extractor.setFalloff(1.0f, 0.8f);
    if (!extractor.extract(image, *mask, rect, ExtractLuminance, callbacks))
        return fx::PixelBufferPtr();
    return mask;
}

void Tinter::defineModeParameter(fx::ParamRecord& record, const char* key, const char* label,
                                 int count) {
    // A null key or label falls back to the defaults. Any count other than 2 gives all three
    // items, and default index 1 is HLS.
    record.initList(key ? key : "tintMode", label ? label : "Tint Mode", kModeItems,
                    count == 2 ? 2 : 3, 1);
    record.addFlags(fx::ParamNotify);
}

void Tinter::tint8(fx::PixelBuffer& image, const fx::Rect& rect, const uint8_t colour[4],
                   double opacity, int mode, double highlights,
                   fx::BlurFilter::Callbacks* callbacks) const {
    tintRegion<uint8_t, 255>(image, nullptr, rect, colour, opacity, mode, highlights, callbacks);
}

void Tinter::tint16(fx::PixelBuffer& image, const fx::Rect& rect, const uint16_t colour[4],
                    double opacity, int mode, double highlights,
                    fx::BlurFilter::Callbacks* callbacks) const {
    // 16-bit buffers use 32768 as the full level; larger stored values are clamped per pixel.
    tintRegion<uint16_t, 32768>(image, nullptr, rect, colour, opacity, mode, highlights, callbacks);
}

void Tinter::tintMasked8(fx::PixelBuffer& image, const fx::PixelBuffer& mask, const fx::Rect& rect,
                         const uint8_t colour[4], double opacity, int mode, double highlights,
                         fx::BlurFilter::Callbacks* callbacks) const {
    tintRegion<uint8_t, 255>(image, &mask, rect, colour, opacity, mode, highlights, callbacks);
}

void Tinter::tintMasked16(fx::PixelBuffer& image, const fx::PixelBuffer& mask, const fx::Rect& rect,
                          const uint16_t colour[4], double opacity, int mode, double highlights,
                          fx::BlurFilter::Callbacks* callbacks) const {
    tintRegion<uint16_t, 32768>(image, &mask, rect, colour, opacity, mode, highlights, callbacks);
}

void Tinter::tintPixel8(const uint8_t* src, uint8_t* out, int mode, int w, int complement,
                        float hue, float saturation) {
    tintPixel<uint8_t, 255>(src, out, mode, w, complement, hue, saturation);
}

void Tinter::tintPixel16(const uint16_t* src, uint16_t* out, int mode, int w, int complement,
                         float hue, float saturation) {
    tintPixel<uint16_t, 32768>(src, out, mode, w, complement, hue, saturation);
}
