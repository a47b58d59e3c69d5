// Star: an eight-point star filter. A luminance matte picks the highlights; the matte is smeared
// into rays along the horizontal, the vertical and both diagonals, and the ray mask is screened
// over the picture in a colour and brightness.
//
// The diagonal rays blur the matte along the diagonals in picture coordinates: each row is
// shifted sideways by its own row number, so that a diagonal becomes a column, the columns are
// blurred, and the rows are shifted back. Shifts by whole pixels are undone exactly, and a
// band's rays are those of the whole picture. The sheared picture is never held whole: it is
// made and blurred a strip of columns at a time, each strip only as tall as its diagonals and
// the blur's reach beyond them, so that memory and time follow the picture's area.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effectkit/blurFilter.h"
#include "effectkit/lights.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "effects/softRecords.h"
#include "effects/starDiagonal.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kStarGroup = 2,
    kBrightness = 3,
    kSize = 4,
    kColor = 5,
    kStarEnd = 6,
    kMatteGroup = 7,
    kMattePosition = 8,
    kMatteRange = 9,
    kMatteBlur = 10,
    kMatteEnd = 11,
    kRecordCount = 12,
};
enum View { kViewOutput = 0, kViewSelection = 1, kViewStars = 2, kViewOriginal = 3 };
constexpr TonalMatte kMatte{kMattePosition};
constexpr uint32_t kGroupMark = 0x200;
constexpr uint32_t kModuleMark = 0x4000;
constexpr double kSqrtHalf = 0.70710678118654752;

const char* const kViewItems[] = {"Output", "Selection", "Stars", "Original"};

// a = screen(a, b) over rect: full - (full - a)(full - b) / full. False when stopped.
template <class T, int64_t Full>
bool screenInto(fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::Rect& rect,
                fx::BlurFilter::Callbacks* callbacks) {
    return !fx::forEachRowBand(
        rect,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                T* p = reinterpret_cast<T*>(a.scanLine(y));
                const T* q = reinterpret_cast<const T*>(b.scanLine(y));
                for (int x = rect.left; x < rect.right; ++x) {
                    const int64_t u = std::min<int64_t>(p[x], Full),
                                  v = std::min<int64_t>(q[x], Full);
                    p[x] = T(Full - (Full - u) * (Full - v) / Full);
                }
            }
        },
        callbacks);
}

bool screenInto(fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::Rect& rect,
                fx::BlurFilter::Callbacks* callbacks) {
    if (a.bytesPerChannel == 1) return screenInto<uint8_t, 255>(a, b, rect, callbacks);
    return screenInto<uint16_t, 32768>(a, b, rect, callbacks);
}

// Every sample of a one-channel buffer over rect times `factor` (at most 1), rounded. False
// when stopped.
bool scaleMask(fx::PixelBuffer& m, const fx::Rect& rect, double factor,
               fx::BlurFilter::Callbacks* callbacks) {
    const uint32_t f = uint32_t(std::clamp(factor, 0.0, 1.0) * 65536.0 + 0.5);
    return !fx::forEachRowBand(
        rect,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                if (m.bytesPerChannel == 1) {
                    uint8_t* p = m.scanLine(y);
                    for (int x = rect.left; x < rect.right; ++x)
                        p[x] = uint8_t((p[x] * f + 32768) >> 16);
                } else {
                    uint16_t* p = reinterpret_cast<uint16_t*>(m.scanLine(y));
                    for (int x = rect.left; x < rect.right; ++x)
                        p[x] = uint16_t((uint64_t(p[x]) * f + 32768) >> 16);
                }
            }
        },
        callbacks);
}

class Star : public fx::Plugin {
public:
    Star() : fx::Plugin(&starDescriptor) {
        addFlags(0x8);
        define();
    }
    // A clone has the module's defaults.
    Star(const Star& source) : fx::Plugin(source) { define(); }

    bool isActive() const { return true; }
    void render(fx::Plugin::RenderInfo& request);
    // The matte, then the ray blurs side by side: the diagonal rays reach no further along
    // either axis than the longer of the straight ones.
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        float x, y;
        lengths(request, x, y);
        const fx::Reach rays = fx::Reach().blur(x, y, false, request.intParam0);
        const int both = std::max(rays.x(), rays.y());
        kMatte.reach(*this, request).then(fx::Reach(both, both)).expand(rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    void lengths(const fx::Plugin::RenderInfo& request, float& x, float& y) const {
        const double s = fx::rangeValue(*this, kSize);
        x = request.scaleX(s);
        y = request.scaleY(s);
    }
    fx::PixelBufferPtr rays(fx::Plugin::RenderInfo& request, const fx::PixelBufferPtr& m,
                            const fx::Rect& r) const;
};

void Star::define() {
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 4, kViewOutput);
    records[kStarGroup].initGroup("star", "Star", true);
    records[kStarGroup].addFlags(kGroupMark);
    records[kBrightness].initRange("StarBrightness", "Brightness", 0, 800, 200, 1);
    records[kSize].initRange("StarSize", "Size", 0, 500, 100, 1);
    records[kColor].initColor("StarColor", "Color", 1.0, 1.0, 1.0);
    records[kStarEnd].initGroupEnd();
    records[kStarEnd].addFlags(kGroupMark);
    records[kMatteGroup].initGroup("matte", "Selection", true);
    records[kMatteGroup].addFlags(kGroupMark);
    records[kMattePosition].initRange("mattePosition", "Position", 0, 100, 90, 1);
    records[kMattePosition].addFlags(kModuleMark);
    records[kMatteRange].initRange("matteRange", "Range", 0, 100, 15, 1);
    records[kMatteRange].addFlags(kModuleMark);
    records[kMatteBlur].initRange("matteBlur", "Blur", 0, 300, 0, 1);
    records[kMatteEnd].initGroupEnd();
    records[kMatteEnd].addFlags(kGroupMark);
    setParams(records, kRecordCount);
}

// The ray mask of the matte m over r; null when a blur was stopped.
fx::PixelBufferPtr Star::rays(fx::Plugin::RenderInfo& request, const fx::PixelBufferPtr& m,
                              const fx::Rect& r) const {
    float x, y;
    lengths(request, x, y);
    if ((!(x > 0) && !(y > 0)) || r.isEmpty()) return m;
    BlurFilter blur(&request);
    blur.setIterations(request.intParam0);
    fx::BlurFilter::Callbacks* const callbacks = blur.callbacks();
    const fx::PixelBufferPtr u = cloneRows(request, *m);
    if (!u) return nullptr;
    blur.setRadius(x, 0);
    blur.blur(*u, r);
    if (blur.cancelled()) return nullptr;
    const fx::PixelBufferPtr d = cloneRows(request, *m);
    if (!d) return nullptr;
    blur.setRadius(0, y);
    blur.blur(*d, r);
    if (blur.cancelled()) return nullptr;
    if (!screenInto(*u, *d, r, callbacks)) return nullptr;
    const fx::PixelBufferPtr falling = starDiagonalBlur(*m, r, false, x, blur);
    if (!falling) return nullptr;
    const fx::PixelBufferPtr rising = starDiagonalBlur(*m, r, true, y, blur);
    if (!rising) return nullptr;
    if (!screenInto(*falling, *rising, r, callbacks)) return nullptr;
    if (!screenInto(*u, *falling, r, callbacks)) return nullptr;
    return u;
}

void Star::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int view = fx::listIndex(*this, kView);
    const float brightness = fx::rangeValueF(*this, kBrightness) / 100.0f;
    const bool eight = dst.bytesPerChannel == 1;
    if (view == kViewOriginal || (!eight && dst.bytesPerChannel != 2)) {
        copyRows(request, dst, src, r);
        return;
    }
    if (view == kViewOutput) {
        if (!copyRows(request, dst, src, r)) return;
        if (!(brightness > 0)) return;
    }
    const fx::PixelBufferPtr m = kMatte.render(*this, src, r, request);
    if (view == kViewSelection) {
        renderSlabs(request, r, [&](const fx::Rect& slab) { fx::showGreyView(*m, dst, slab); });
        return;
    }
    const fx::PixelBufferPtr light = rays(request, m, r);
    if (!light) return;
    if (view == kViewStars) {
        renderSlabs(request, r, [&](const fx::Rect& slab) { fx::showGreyView(*light, dst, slab); });
        return;
    }
    double colour[3];
    fx::unitColor(*this, kColor, colour);
    if (eight) {
        const uint8_t c[4] = {uint8_t(fx::truncToInt(colour[2] * 255.0)),
                              uint8_t(fx::truncToInt(colour[1] * 255.0)),
                              uint8_t(fx::truncToInt(colour[0] * 255.0)), 255};
        renderSlabs(request, r, [&](const fx::Rect& slab) {
            screenMaskColor8(dst, *light, slab, c, brightness);
        });
    } else {
        const uint16_t c[4] = {uint16_t(fx::truncToInt(colour[2] * 32768.0)),
                               uint16_t(fx::truncToInt(colour[1] * 32768.0)),
                               uint16_t(fx::truncToInt(colour[0] * 32768.0)), 0x8000};
        renderSlabs(request, r, [&](const fx::Rect& slab) {
            screenMaskColor16(dst, *light, slab, c, brightness);
        });
    }
}

const char* name() {
    return "Vexo Star";
}
const char* category() {
    return "Carrowin Vexo v1 Light";
}
const char* description() {
    return "Creates atmosphere by reducing contrast and sharpness and creating a glow around the "
           "highlights.";
}

}  // namespace

const fx::PluginDescriptor starDescriptor = fx::module::describe<Star>(name, category, description);

// Column c of the sheared picture is the diagonal through the samples (x, y) of rect with
// shift(y) + x = c, where shift(y) is y for rising diagonals and h - 1 - y for falling ones;
// below and above its samples the column holds zeros. Columns are blurred on their own, so the
// columns are taken a strip at a time; a strip's rows are those its diagonals cross, and the
// blur's margin beyond them (zeros, or the sheared picture's end), which is all the blur of
// those samples reads. Every step is a row-band pass or a blur that polls the blur's callbacks.
fx::PixelBufferPtr starDiagonalBlur(const fx::PixelBuffer& m, const fx::Rect& rect, bool rising,
                                    float straight, BlurFilter& blur) {
    // A ray of length s along a diagonal spans s / sqrt 2 pixels along each axis.
    const float radius = float(straight * kSqrtHalf);
    const int w = rect.width(), h = rect.height();
    const size_t bytes = size_t(m.bytesPerChannel);
    fx::BlurFilter::Callbacks* const callbacks = blur.callbacks();
    const fx::PixelBufferPtr out(new fx::PixelBuffer(m.width, m.height, 1, m.bytesPerChannel));
    if (!out->data) return out;
    const size_t outRow = out->pixelRowBytes();
    if (fx::forEachRowBand(
            out->bounds,
            [&](int top, int bottom) {
                for (int y = top; y < bottom; ++y) std::memset(out->scanLine(y), 0, outRow);
            },
            callbacks))
        return nullptr;
    if (w <= 0 || h <= 0) return out;
    blur.setRadius(0, radius);
    const int64_t margin = BlurFilter::margin(radius, blur.gaussian() != 0, blur.iterations());
    const int64_t columns = int64_t(w) + h - 1;
    // Strips about as wide as rect (at least a few hundred columns for thin pictures), so that
    // a strip holds some w x (2w + 2 margin) samples at most.
    const int64_t stripWidth = std::min<int64_t>(columns, std::max<int64_t>(w, 256));
    auto shift = [&](int64_t row) { return rising ? row : h - 1 - row; };
    for (int64_t c0 = 0; c0 < columns; c0 += stripWidth) {
        const int64_t c1 = std::min(columns, c0 + stripWidth);
        // The rows whose samples fall in columns [c0, c1): shift(y) < c1 and shift(y) + w > c0.
        const int64_t y0 = std::max<int64_t>(0, rising ? c0 - w + 1 : h - c1);
        const int64_t y1 = std::min<int64_t>(h, rising ? c1 : h - 1 + w - c0);
        const int64_t top = std::max<int64_t>(0, y0 - margin);
        const int64_t bottom = std::min<int64_t>(h, y1 + margin);
        const int stripColumns = int(c1 - c0);
        const fx::PixelBufferPtr strip(
            new fx::PixelBuffer(stripColumns, int(bottom - top), 1, m.bytesPerChannel));
        // Row y of the strip's diagonals: from where its samples lie in the strip, to m or out.
        auto span = [&](int64_t y, int64_t& from, int64_t& to) {
            const int64_t s = shift(y);
            from = std::max(s, c0);
            to = std::min(s + w, c1);
            return int(rect.left + from - s);
        };
        const size_t stripRow = strip->pixelRowBytes();
        if (fx::forEachRowBand(
                strip->bounds,
                [&](int first, int last) {
                    for (int j = first; j < last; ++j) {
                        std::memset(strip->scanLine(j), 0, stripRow);
                        const int64_t y = top + j;
                        if (y < y0 || y >= y1) continue;
                        int64_t from, to;
                        const int x = span(y, from, to);
                        std::memcpy(strip->pixelAddress(int(from - c0), j),
                                    m.pixelAddress(x, int(rect.top + y)),
                                    size_t(to - from) * bytes);
                    }
                },
                callbacks))
            return nullptr;
        blur.blur(*strip, strip->bounds);
        if (blur.cancelled()) return nullptr;
        const fx::Rect rows{int(y0), 0, int(y1), stripColumns};
        if (fx::forEachRowBand(
                rows,
                [&](int first, int last) {
                    for (int64_t y = first; y < last; ++y) {
                        int64_t from, to;
                        const int x = span(y, from, to);
                        std::memcpy(out->pixelAddress(x, int(rect.top + y)),
                                    strip->pixelAddress(int(from - c0), int(y - top)),
                                    size_t(to - from) * bytes);
                    }
                },
                callbacks))
            return nullptr;
    }
    // The box spreads a highlight over its window: radius + 1 samples along a straight ray, but
    // radius / sqrt 2 + 1 steps along a diagonal one of the same length. Weighed by the straight
    // ray's window instead, a diagonal ray is as bright as a straight one at the same distance.
    if (!scaleMask(*out, rect, (double(radius) + 1.0) / (double(straight) + 1.0), callbacks))
        return nullptr;
    return out;
}
