#include "effectkit/glow.h"

#include <cstring>
#include <type_traits>

#include "effectkit/blurFilter.h"
#include "effectkit/clipRect.h"
#include "effectkit/levelScale.h"
#include "effectkit/lights.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/renderSource.h"
#include "fx/blurFilter.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

const char* const kBlendItems[] = {"Screen", "ADD"};
const char* const kSpreadItems[] = {"Subtle", "Spread"};

// The glow's blur, made for the request.
struct GlowBlur : BlurFilter {
    explicit GlowBlur(const GlowParams& g) : BlurFilter(g.request) {
        setRadius(float(g.radiusX), float(g.radiusY));
        setIterations(g.iterations);
    }
};

// False when the request stopped the blur.
bool blurWhole(fx::PixelBuffer& image, const GlowParams& g) {
    if (!(g.radiusX > 0.0) && !(g.radiusY > 0.0)) return true;
    GlowBlur blur(g);
    blur.blur(image, image.bounds);
    return !blur.cancelled();
}

// The 8-bit `to` gets the blur of the 8-bit `from`, or of the 16-bit `work` when from is null,
// made at 16-bit precision and rounded once. False when the request stopped the blur.
bool blurWide(const fx::PixelBuffer* from, fx::PixelBuffer* work, fx::PixelBuffer& to,
              const GlowParams& g) {
    GlowBlur blur(g);
    blur.blurWide(to.bounds, from, work, &to);
    return !blur.cancelled();
}

// A per-pixel pass over rect in row bands, polling the glow's request when there is one; false
// when the render was stopped.
bool glowRows(const GlowParams& g, const fx::Rect& rect,
              const std::function<void(int top, int bottom)>& body) {
    if (!g.request) {
        fx::forEachRowBand(rect, body);
        return true;
    }
    return renderRows(*g.request, rect, body);
}

template <class T>
bool premultiplyWhole(const GlowParams& g, const fx::PixelBuffer& target,
                      const fx::PixelBuffer& mask, fx::PixelBuffer& work) {
    return glowRows(g, work.bounds, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const T* src = reinterpret_cast<const T*>(target.scanLine(y));
            const T* m = reinterpret_cast<const T*>(mask.scanLine(y));
            T* dst = reinterpret_cast<T*>(work.scanLine(y));
            if constexpr (sizeof(T) == 1)
                premultiplyRow8(work.width, src, dst, m);
            else
                premultiplyRow16(work.width, src, dst, m);
        }
    });
}

// Runs a kernel over rect in row bands; false when the render was stopped.
template <class Kernel>
bool inBands(const GlowParams& g, const fx::Rect& rect, Kernel kernel) {
    return glowRows(g, rect, [&](int top, int bottom) {
        kernel(fx::Rect{top, rect.left, bottom, rect.right});
    });
}

// The light of Spread: the picture weighted by the mask, blurred (null when the render was
// cancelled during the blur). An 8-bit picture's light is weighted and blurred at 16-bit
// precision and reduced to 8 bits once: every 8-bit pass would truncate, and the glow's
// brightness multiplies what was lost.
template <class T>
fx::PixelBufferPtr spreadLight(const GlowParams& g) {
    const fx::PixelBuffer& light = g.light ? *g.light : *g.target;
    fx::PixelBufferPtr work(new fx::PixelBuffer(light.width, light.height, 4, sizeof(T)));
    if constexpr (sizeof(T) == 1) {
        // Premultiplied as the blur's first pass reads it: no 16-bit copy of the picture.
        const PremultipliedRows rows(light, *g.mask);
        GlowBlur blur(g);
        blur.blurWide(work->bounds, rows, light, nullptr, work.get());
        if (blur.cancelled()) return fx::PixelBufferPtr();
    } else {
        if (!premultiplyWhole<T>(g, light, *g.mask, *work) || !blurWhole(*work, g))
            return fx::PixelBufferPtr();
    }
    return work;
}

// Spread: the picture weighted by the mask, blurred, is the light.
template <class T>
bool spreadGlow(const GlowParams& g, const fx::Rect& r) {
    fx::PixelBuffer& target = *g.target;
    const fx::PixelBufferPtr work = spreadLight<T>(g);
    if (!work) return false;  // the render was cancelled during the blur
    const float brightness = float(g.brightness);
    const AddLight add(g.color, brightness);
    using Screen = std::conditional_t<sizeof(T) == 1, ScreenLight8, ScreenLight16>;
    const Screen screen(g.color, brightness);
    return glowRows(g, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            T* p = reinterpret_cast<T*>(target.scanLine(y)) + 4 * r.left;
            const T* light = reinterpret_cast<const T*>(work->scanLine(y)) + 4 * r.left;
            for (int x = r.left; x < r.right; ++x, p += 4, light += 4) {
                if (light[3] == 0) continue;
                if (g.blend != GlowAdd) {
                    screen.apply(p, p, light, nullptr);
                } else if constexpr (sizeof(T) == 1) {
                    add.apply8(p, p, light, nullptr);
                } else {
                    add.apply16(p, p, light, nullptr);
                }
            }
        }
    });
}

// Subtle: the (blurred) mask weighs light of the picture's own colour, filtered by the colour.
bool subtleGlow(const GlowParams& g, const fx::Rect& r) {
    fx::PixelBufferPtr weight = g.mask;
    if ((g.radiusX > 0.0 || g.radiusY > 0.0) && g.mask->bytesPerChannel == 1) {
        // As Spread's light: blurred at 16-bit precision, reduced to 8 bits once.
        weight = new fx::PixelBuffer(g.mask->width, g.mask->height, 1, 1);
        if (!blurWide(g.mask, nullptr, *weight, g)) return false;
    } else if (g.radiusX > 0.0 || g.radiusY > 0.0) {
        weight = new fx::PixelBuffer(g.mask->width, g.mask->height, 1, g.mask->bytesPerChannel,
                                     g.mask->stride, nullptr);
        const fx::PixelBuffer& mask = *g.mask;
        const size_t bytes = mask.pixelRowBytes();
        if (!glowRows(g, mask.bounds, [&](int top, int bottom) {
                for (int y = top; y < bottom; ++y)
                    std::memcpy(weight->scanLine(y), mask.scanLine(y), bytes);
            }))
            return false;
        if (!blurWhole(*weight, g)) return false;
    }
    fx::PixelBuffer& target = *g.target;
    const float brightness = float(g.brightness);
    const bool white = g.color[0] == 1.0 && g.color[1] == 1.0 && g.color[2] == 1.0;
    const bool eight = target.bytesPerChannel == 1;
    const fx::PixelBuffer& w = *weight;
    if (white) {
        if (g.blend == GlowScreen)
            return inBands(g, r, [&](const fx::Rect& b) {
                eight ? selfScreen8(target, w, b, brightness)
                      : selfScreen16(target, w, b, brightness);
            });
        else if (g.blend == GlowAdd)
            return inBands(g, r, [&](const fx::Rect& b) {
                eight ? selfAdd8(target, w, b, brightness) : selfAdd16(target, w, b, brightness);
            });
        return true;
    }
    if (eight) {
        const uint8_t c[4] = {uint8_t(fx::truncToInt(g.color[2] * 255.0)),
                              uint8_t(fx::truncToInt(g.color[1] * 255.0)),
                              uint8_t(fx::truncToInt(g.color[0] * 255.0)), 255};
        if (g.blend == GlowScreen)
            return inBands(
                g, r, [&](const fx::Rect& b) { screenMaskColor8(target, w, b, c, brightness); });
        else if (g.blend == GlowAdd)
            return inBands(g, r,
                           [&](const fx::Rect& b) { addMaskColor8(target, w, b, c, brightness); });
    } else {
        const uint16_t c[4] = {uint16_t(fx::truncToInt(g.color[2] * 32768.0)),
                               uint16_t(fx::truncToInt(g.color[1] * 32768.0)),
                               uint16_t(fx::truncToInt(g.color[0] * 32768.0)), 0x8000};
        if (g.blend == GlowScreen)
            return inBands(
                g, r, [&](const fx::Rect& b) { screenMaskColor16(target, w, b, c, brightness); });
        else if (g.blend == GlowAdd)
            return inBands(g, r,
                           [&](const fx::Rect& b) { addMaskColor16(target, w, b, c, brightness); });
    }
    return true;
}

}  // namespace

bool applyGlow(GlowParams g) {
    if (!g.target || !g.mask || !g.rect || !g.color || !g.target->data || !g.mask->data)
        return true;
    fx::PixelBuffer& target = *g.target;
    const fx::PixelBuffer& mask = *g.mask;
    if (target.channels != 4 || mask.channels != 1 ||
        target.bytesPerChannel != mask.bytesPerChannel || target.width != mask.width ||
        target.height != mask.height ||
        (target.bytesPerChannel != 1 && target.bytesPerChannel != 2))
        return true;
    if (g.light && (!g.light->data || !g.light->sameFormat(target) ||
                    g.light->width != target.width || g.light->height != target.height))
        return true;
    const fx::Rect r = clipRect(*g.rect, target.bounds);
    if (g.mode != GlowSpread) return subtleGlow(g, r);
    return target.bytesPerChannel == 1 ? spreadGlow<uint8_t>(g, r) : spreadGlow<uint16_t>(g, r);
}

void defineBlendList(fx::ParamRecord& record, const char* key, const char* label,
                     int defaultIndex) {
    record.initList(key, label, kBlendItems, 2, defaultIndex);
}

void defineSpreadList(fx::ParamRecord& record, const char* key, const char* label,
                      int defaultIndex) {
    record.initList(key, label, kSpreadItems, 2, defaultIndex);
}

void defineGlowModeList(fx::ParamRecord& record, int defaultIndex) {
    record.initList("glowMode", "Glow", kSpreadItems, 2, defaultIndex);
}
