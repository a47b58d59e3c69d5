// A vignette: the picture darkened, tinted and blurred outside a round or rectangular shape. The
// shape is a greyscale picture of the shipped images (white inside), softened, moved and scaled,
// stretched over the whole picture and inverted; the inverted shape sets the radius of a depth
// blur and the amount of a colour blended over the picture.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effectkit/blurFilter.h"
#include "effectkit/clipRect.h"
#include "effectkit/cornerPinWarp.h"
#include "effectkit/dvePlacement.h"
#include "effectkit/host.h"
#include "effectkit/maskView.h"
#include "effectkit/matte.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/textureLoader.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kVignetteGroup = 2,
    kType = 3,
    kBlurX = 4,  // blurX, blurY and blurGang form a ganged pair
    kBlurY = 5,
    kBlurGang = 6,
    kColor = 7,
    kOpacity = 8,
    kVignetteEnd = 9,
    kShapeGroup = 10,
    kSoftnessX = 11,  // softnessX, softnessY and softnessGang
    kSoftnessY = 12,
    kSoftnessGang = 13,
    kPosition = 14,
    kScaleX = 15,  // scaleX, scaleY and scaleGang
    kScaleY = 16,
    kScaleGang = 17,
    kShapeEnd = 18,
    kRecordCount = 19,
};
enum View { kViewOutput = 0, kViewShape = 1, kViewOriginal = 2 };
constexpr int kNoType = 2;

const char* const kViewItems[] = {"Output", "Shape", "Original"};
const char* const kTypeItems[] = {"Circular", "Rectangular"};
const char* const kShapeFiles[] = {"circle.png", "square.png"};

class Vignette : public fx::Plugin {
public:
    Vignette() : fx::Plugin(&vignetteDescriptor) {
        addFlags(0x18);
        define();
    }
    // A clone has the module's defaults, an empty shape cache and a fresh filter.
    Vignette(const Vignette& source) : fx::Plugin(source) { define(); }

    bool isActive() const {
        const int view = fx::listIndex(*this, kView);
        if (view == kViewOriginal) return false;
        if (view == kViewShape) return true;
        double x, y;
        fx::gangedRange(*this, kBlurX, &x, &y);
        return x > 0 || y > 0 || fx::rangeValue(*this, kOpacity) != 0.0;
    }
    void prepare() { place(); }
    void render(fx::Plugin::RenderInfo& request);
    int parameterChanged(int index) {
        if (index >= kBlurX && index <= kBlurGang) return linkGang(index, kBlurX);
        if (index >= kSoftnessX && index <= kSoftnessGang) return linkGang(index, kSoftnessX);
        if (index >= kScaleX && index <= kScaleGang) return linkGang(index, kScaleX);
        return 0;
    }
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }

    fx::ParamRecord records[kRecordCount];
    fx::PixelBufferPtr shape;
    int shapeType = kNoType;
    DvePlacement placement;
    BlurFilter filter;

private:
    void define();
    void place();
    // The Gaussian depth blur reads three times its radius; the shape is drawn from the shape
    // picture alone and reads nothing of the picture.
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const {
        double x, y;
        fx::gangedRange(*this, kBlurX, &x, &y);
        return fx::Reach().blur(request.scaleX(x), request.scaleY(y), true, request.intParam0);
    }
    fx::PixelBufferPtr shapeMask(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& dst);
};

void Vignette::define() {
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 3, 0);
    records[kVignetteGroup].initGroup("vignette", "Vignette", true);
    records[kType].initList("type", "Type", kTypeItems, 2, 0);
    records[kBlurX].initRange("blurX", "Horizontal Blur", 0, 100, 20, 1);
    records[kBlurX].addFlags(fx::ParamNotify);
    records[kBlurY].initRange("blurY", "Vertical Blur", 0, 100, 20, 1);
    records[kBlurGang].initToggle("blurGang", "Gang Blur", true);
    records[kBlurGang].addFlags(fx::ParamNotify);
    records[kColor].initColor("color", "Color", 0, 0, 0);
    records[kOpacity].initRange("opacity", "Opacity", 0, 100, 100, 1);
    records[kVignetteEnd].initGroupEnd();
    records[kShapeGroup].initGroup("shape", "Shape", true);
    records[kSoftnessX].initRange("softnessX", "Softness X", 1, 100, 50, 1);
    records[kSoftnessX].addFlags(fx::ParamNotify);
    records[kSoftnessY].initRange("softnessY", "Softness Y", 1, 100, 50, 1);
    records[kSoftnessGang].initToggle("softnessGang", "Gang Softness", true);
    records[kSoftnessGang].addFlags(fx::ParamNotify);
    records[kPosition].initPoint("position", "Position", 0, 0);
    records[kScaleX].initRange("scaleX", "Size X", 0, 500, 180, 1);
    records[kScaleX].addFlags(fx::ParamNotify);
    records[kScaleY].initRange("scaleY", "Size Y", 0, 500, 180, 1);
    records[kScaleGang].initToggle("scaleGang", "Gang Size", true);
    records[kScaleGang].addFlags(fx::ParamNotify);
    records[kShapeEnd].initGroupEnd();
    shape = fx::PixelBufferPtr();
    shapeType = kNoType;
    setParams(records, kRecordCount);
}

void Vignette::place() {
    double x = 0, y = 0;
    pointValue(kPosition, x, y);
    // A position no slider gives (a damaged preset) leaves the shape in the middle.
    if (!std::isfinite(x) || std::fabs(x) > 1e6) x = 0;
    if (!std::isfinite(y) || std::fabs(y) > 1e6) y = 0;
    placement.setPosition(float(x), float(y));
    double sx, sy;
    fx::gangedRange(*this, kScaleX, &sx, &sy);
    placement.setScale(float(sx / 100.0), float(sy / 100.0));
}

fx::PixelBufferPtr Vignette::shapeMask(fx::Plugin::RenderInfo& request,
                                       const fx::PixelBuffer& dst) {
    const int type = fx::listIndex(*this, kType);
    if (!shape || type != shapeType) {
        shapeType = type;
        shape = fx::PixelBufferPtr();
        if (fx::Host* host = fx::Host::instance()) {
            char path[fx::Host::kPathCapacity] = {};
            host->imagePath("Carrowin Vexo v1 Lens", "Vignettes", kShapeFiles[type], path);
            shape = fx::loadImageFile(path, true, nullptr, nullptr);
        }
        if (!shape) {
            // Only a broken install lacks the shipped shapes: no shape, so the vignette covers
            // the whole picture.
            shape = new fx::PixelBuffer(dst.width, dst.height, 1, 2);
            shape->clear();
        }
    }

    fx::PixelBufferPtr p = shape;
    double softX, softY;
    fx::gangedRange(*this, kSoftnessX, &softX, &softY);
    const bool soft = softX > 0 || softY > 0;
    const bool moved = placement.isTransformed();
    if (soft || moved) {
        p = shape->clone();
        if (soft) {
            fx::BlurFilter soften;
            soften.setIterations(request.intParam0);
            soften.setRadius(float(softX), float(softY));
            soften.blur(*p, p->bounds);
        }
        if (moved) placement.render(p.get(), p->bounds, &request);
    }

    fx::PixelBufferPtr q(new fx::PixelBuffer(dst.width, dst.height, 1, 2));
    const int W = request.fullWidth, H = request.fullHeight;
    const fx::Point origin = fx::patternOrigin(request, reach(request));
    const int32_t offset[2] = {origin.x, origin.y};
    const int32_t size[2] = {W, H};
    const double quad[8] = {0, 0, double(W), 0, double(W), double(H), 0, double(H)};
    // Each pixel is mapped on its own: the warp runs in row bands that poll.
    std::atomic<bool> failed{false};
    if (!renderRows(request, q->bounds, [&](int top, int bottom) {
            const fx::Rect band{top, 0, bottom, q->width};
            if (warpCornerPin(p.get(), q.get(), &band, offset, size, quad, 1.0, 1, 0, 1.0f) < 0)
                failed = true;
        }))
        return fx::PixelBufferPtr();
    if (failed) q->clear();
    return q;
}

// The shape is drawn at 16 bits for either depth. A 16-bit picture takes the inverted shape as
// its depth and the colour's amount; an 8-bit one takes both from the 16-bit shape rounded to
// 8-bit levels, where a depth above 0 stays above 0: the depth blur leaves depth 0 alone, gives
// any other depth at least its smallest kernel, and steps to the next kernel where the radius
// times the depth crosses a whole number, so a shape drawn at 8 bits ended at 0 a pixel or more
// before the 16-bit one (a ring that only 16-bit pictures blurred).
// Null when the request asked to stop.
fx::PixelBufferPtr eightBitDepth(const fx::PixelBuffer& q16, const fx::Rect& rect,
                                 fx::Plugin::RenderInfo& request) {
    fx::PixelBufferPtr out(new fx::PixelBuffer(q16.width, q16.height, 1, 1));
    out->clear();
    const fx::Rect r = clipRect(rect, q16.bounds);
    if (!renderRows(request, r, [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const uint16_t* in = reinterpret_cast<const uint16_t*>(q16.scanLine(y));
                uint8_t* level = out->scanLine(y);
                for (int x = r.left; x < r.right; ++x) {
                    const uint32_t v = std::min<uint32_t>(in[x], 32768);
                    level[x] = uint8_t(v == 0 ? 0 : std::max<uint32_t>((v * 255 + 16384) >> 15, 1));
                }
            }
        }))
        return fx::PixelBufferPtr();
    return out;
}

// The colour over the picture by the (inverted) shape; alpha untouched.
template <class T>
void tint(fx::PixelBuffer& dst, const fx::PixelBuffer& mask, const fx::Rect& rect,
          const double colour[3], double opacity, int top, int bottom) {
    constexpr int64_t full = sizeof(T) == 1 ? 255 : 32768;
    const int64_t o = fx::clampInt(opacity * full, 0, int32_t(full));
    // Blue, green, red in memory order.
    const int64_t c[3] = {fx::clampInt(colour[2] * full, 0, int32_t(full)),
                          fx::clampInt(colour[1] * full, 0, int32_t(full)),
                          fx::clampInt(colour[0] * full, 0, int32_t(full))};
    for (int y = top; y < bottom; ++y) {
        T* d = reinterpret_cast<T*>(dst.scanLine(y)) + size_t(rect.left) * 4;
        const T* m = reinterpret_cast<const T*>(mask.scanLine(y));
        for (int x = rect.left; x < rect.right; ++x, d += 4) {
            const int64_t q = std::min<int64_t>(m[x], full);
            if (q == 0) continue;
            const int64_t a = sizeof(T) == 1 ? o * q / 255 : (o * q) >> 15;
            for (int k = 0; k < 3; ++k) {
                const int64_t v = std::min<int64_t>(d[k], full);
                d[k] = T(sizeof(T) == 1 ? (v * (255 - a) + c[k] * a) / 255
                                        : (v * (32768 - a) + c[k] * a) >> 15);
            }
        }
    }
}

void Vignette::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in) || in.rect.isEmpty()) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect rect = in.rect;
    auto rows = [&rect](int top, int bottom) {
        return fx::Rect{top, rect.left, bottom, rect.right};
    };
    if (!renderRows(request, rect,
                    [&](int top, int bottom) { dst.copyRect(src, rows(top, bottom)); }))
        return;
    const int view = fx::listIndex(*this, kView);
    if (view == kViewOriginal || (dst.bytesPerChannel != 1 && dst.bytesPerChannel != 2)) return;
    place();
    fx::PixelBufferPtr q = shapeMask(request, dst);
    if (!q) return;
    const bool eight = dst.bytesPerChannel == 1;
    if (view == kViewShape && !eight) {
        fx::showGreyView(*q, dst, rect);
        return;
    }
    if (view != kViewShape && request.isCanceled()) return;
    if (!renderRows(request, rect,
                    [&](int top, int bottom) { MatteMorphology::invert(*q, rows(top, bottom)); }))
        return;
    if (eight) q = eightBitDepth(*q, rect, request);
    if (!q) return;
    if (view == kViewShape) {
        // What the 8-bit render keeps: white only where its depth is 0.
        MatteMorphology::invert(*q, rect);
        fx::showGreyView(*q, dst, rect);
        return;
    }

    double bx, by;
    fx::gangedRange(*this, kBlurX, &bx, &by);
    if (request.isCanceled()) return;
    if (bx > 0 || by > 0) {
        filter.setGaussian(1);
        filter.setRenderInfo(&request);
        filter.setIterations(request.intParam0);
        filter.setRadius(request.scaleX(bx), request.scaleY(by));
        filter.depthBlur(dst, rect, *q);
        // The filter must not keep a request that ends with this render.
        filter.setRenderInfo(nullptr);
        if (filter.cancelled()) return;
        // The layer mask stays the source's: the vignette is a look of the picture.
        if (!renderRows(request, rect, [&](int top, int bottom) {
                fx::keepLayerMask(src, dst, rows(top, bottom));
            }))
            return;
    }

    if (request.isCanceled()) return;
    const double opacity = fx::rangeValue(*this, kOpacity) / 100.0;
    if (opacity == 0.0) return;
    double colour[3];
    fx::unitColor(*this, kColor, colour);
    renderRows(request, rect, [&](int top, int bottom) {
        if (dst.bytesPerChannel == 1)
            tint<uint8_t>(dst, *q, rect, colour, opacity, top, bottom);
        else
            tint<uint16_t>(dst, *q, rect, colour, opacity, top, bottom);
    });
}

const char* name() {
    return "Vexo Vignette";
}
const char* category() {
    return "Carrowin Vexo v1 Lens";
}

}  // namespace

const fx::PluginDescriptor vignetteDescriptor = fx::module::describe<Vignette>(name, category);
