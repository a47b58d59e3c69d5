// A pencil drawing: the grey picture divided by its own blurred copy (a colour dodge that turns
// flat areas white and keeps edges dark), coloured by an overlay of the pencil colour.

#include <algorithm>
#include <cstdint>

#include "effectkit/blurFilter.h"
#include "effectkit/module.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "fx/levelTables.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kAmount = 2,
    kColor = 3,
    kRecordCount = 4,
};
constexpr int kViewOriginal = 1;

const char* const kViewItems[] = {"Output", "Original"};

class Pencil : public fx::Plugin {
public:
    Pencil() : fx::Plugin(&pencilDescriptor) {
        addFlags(0xa);
        define();
    }
    // A clone has the module's defaults and a fresh filter; the framework applies the values.
    Pencil(const Pencil& source) : fx::Plugin(source) { define(); }

    bool isActive() const { return fx::listIndex(*this, kView) != kViewOriginal; }
    void render(fx::Plugin::RenderInfo& request);
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const;

    fx::ParamRecord records[kRecordCount];
    BlurFilter filter;

private:
    void define();
    // The box blur's reach: the filter's own iteration count, which is never set.
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const {
        const double amount = fx::rangeValue(*this, kAmount);
        return fx::Reach().blur(request.scaleX(amount), request.scaleY(amount), false,
                                filter.iterations());
    }
};

void Pencil::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 2, 0);
    records[kAmount].initRange("amount", "Amount", 1, 20, 4, 1);
    records[kColor].initColor("color", "Color", 0, 0, 0);
    setParams(records, kRecordCount);
}

void Pencil::expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
    reach(request).expand(rect);
}

// The grey of the picture on the 16-bit scale, weighted as the eye sees it; an 8-bit picture's
// levels are taken to the 16-bit scale (rounded) first.
template <class T>
void greyOf(const fx::PixelBuffer& src, fx::PixelBuffer& grey, int top, int bottom,
            const fx::Rect& r) {
    constexpr double bias = 0.000068359375;
    const uint16_t* wide = fx::widenedLevels();
    auto level = [&](T v) -> int {
        if constexpr (sizeof(T) == 1)
            return wide[v];
        else
            return v;
    };
    for (int y = top; y < bottom; ++y) {
        const T* p = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * r.left;
        uint16_t* g = reinterpret_cast<uint16_t*>(grey.scanLine(y)) + r.left;
        for (int x = r.left; x < r.right; ++x, p += 4) {
            const double v = level(p[1]) * 0.59 + level(p[2]) * 0.3 + level(p[0]) * 0.11 + bias;
            *g++ = uint16_t(std::min(fx::saturateInt(v), 32768));
        }
    }
}

// The dodge runs on the 16-bit scale at both depths (grey and blurred grey are 16-bit): divided
// by a blurred value near 0, an 8-bit grey's truncation would come out as whole steps of light.
// It is reduced to the picture's depth once, before the pencil colour's overlay.
template <class T, int Full>
void drawPencil(const fx::PixelBuffer& src, const fx::PixelBuffer& grey,
                const fx::PixelBuffer& blurred, fx::PixelBuffer& dst, const T colour[4], int top,
                int bottom, const fx::Rect& r) {
    constexpr int64_t kFull16 = 32768;
    for (int y = top; y < bottom; ++y) {
        const T* p = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * r.left;
        const uint16_t* g = reinterpret_cast<const uint16_t*>(grey.scanLine(y)) + r.left;
        const uint16_t* b = reinterpret_cast<const uint16_t*>(blurred.scanLine(y)) + r.left;
        T* d = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * r.left;
        for (int x = r.left; x < r.right; ++x, p += 4, d += 4, ++g, ++b) {
            const int64_t s16 =
                *b == 0 ? kFull16 : std::min<int64_t>(kFull16, int64_t(*g) * kFull16 / *b);
            const int64_t s = Full == 255 ? (s16 * 255 + 16384) >> 15 : s16;
            for (int c = 0; c < 3; ++c)
                d[c] = T(Full == 255 ? overlayChannel8(int(s), colour[c])
                                     : overlayChannel16(int(s), colour[c]));
            d[3] = p[3];
        }
    }
}

template <class T, int Full>
void renderDepth(Pencil& self, fx::Plugin::RenderInfo& request, const fx::PixelBuffer& src,
                 fx::PixelBuffer& dst, const fx::Rect& r) {
    fx::PixelBufferPtr grey(new fx::PixelBuffer(src.width, src.height, 1, 2));
    if (!renderRows(request, r,
                    [&](int top, int bottom) { greyOf<T>(src, *grey, top, bottom, r); }))
        return;
    fx::PixelBufferPtr blurred = cloneRows(request, *grey);
    if (!blurred) return;
    const double amount = fx::rangeValue(self, kAmount);
    self.filter.setGaussian(0);
    self.filter.setRenderInfo(&request);
    self.filter.setRadius(request.scaleX(amount), request.scaleY(amount));
    self.filter.blur(*blurred, r);
    // The filter must not keep a request that ends with this render.
    self.filter.setRenderInfo(nullptr);
    if (self.filter.cancelled()) return;

    T colour[4];
    if constexpr (Full == 255) {
        self.colorPixel8(kColor, colour);
    } else {
        fx::Pixel16 p;
        self.colorPixel16(kColor, p);
        colour[0] = p.blue, colour[1] = p.green, colour[2] = p.red, colour[3] = p.alpha;
    }
    renderRows(request, r, [&](int top, int bottom) {
        drawPencil<T, Full>(src, *grey, *blurred, dst, colour, top, bottom, r);
    });
}

void Pencil::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in) || in.rect.isEmpty()) return;
    if (in.destination->bytesPerChannel == 1)
        renderDepth<uint8_t, 255>(*this, request, *in.source, *in.destination, in.rect);
    else if (in.destination->bytesPerChannel == 2)
        renderDepth<uint16_t, 32768>(*this, request, *in.source, *in.destination, in.rect);
}

const char* name() {
    return "Vexo Pencil";
}
const char* category() {
    return "Carrowin Vexo v1 Effects";
}

}  // namespace

const fx::PluginDescriptor pencilDescriptor = fx::module::describe<Pencil>(name, category);
