// Burning and dodging around a subject: the exposure of an elliptical spot and of everything
// outside it change independently, in stops, in linear light. A spot mask (full inside an inner
// radius, falling off to 0 at an outer one along a curve) weights the centre's change, its
// complement the edges'.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/srgbConverter.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kInput = 0,
    // Indices into records; define fills them in this order and passes the array to setParams,
    // with each group bracketed by its group record and its group-end record.
    kView = 1,
    kExposureGroup = 2,
    kEdges = 3,
    kCenter = 4,
    kExposureEnd = 5,
    kSpotGroup = 6,
    kPosition = 7,
    kAspect = 8,
    kRadius = 9,
    kFalloffRadius = 10,
    kFalloff = 11,
    kSpotEnd = 12,
    kRecordCount = 13,
};
enum View { kViewOutput = 0, kViewSpot = 1, kViewOriginal = 2 };
constexpr uint32_t kGroupStyle = 0x200;
// One gain for each linear level from 0 to 32768 inclusive, hence one more than 32768; the index
// in expose never goes past 32768.
constexpr int kTableSize = 32769;

const char* const kViewItems[] = {"Output", "Spot", "Original"};

// Everything the spot mask depends on: a cached mask is reused only when all of it is the same.
struct SpotKey {
    int cx = 0, cy = 0;
    double inner = 0, outer = 0, falloff = 0, aspect = 0;
    double unit = 0, xFactor = 0;
    int originX = 0, originY = 0;
    int width = 0, height = 0, depth = 0;
    // The defaulted comparison checks every field, so any new input that changes the drawn mask
    // has to be added here, or the stale cache will be reused.
    bool operator==(const SpotKey&) const = default;
};

// Gains of 2^(stops x level / 32768) for every linear level.
struct GainTable {
    float stops = 10.0f;  // outside the range: the first use builds the table
    std::vector<float> gains;
    // Rebuilds only when the stops differ or the table is empty. With s = 2, level 16384 gives a =
    // 1 and gain 2, and level 32768 gives gain 4. With s = -1, level 32768 gives 1 / 2 = 0.5.
    void update(float s) {
        if (s == stops && !gains.empty()) return;
        stops = s;
        gains.resize(kTableSize);
        for (int i = 0; i < kTableSize; ++i) {
            const float a = float(i / 32768.0) * s;
            gains[size_t(i)] = a >= 0.0f ? std::pow(2.0f, a) : 1.0f / std::pow(2.0f, -a);
        }
    }
};

class RadialExposure : public fx::Plugin {
public:
    RadialExposure() : fx::Plugin(&radialExposureDescriptor) {
        addFlags(0xa);
        define();
    }
    // A clone has the module's defaults, an empty mask cache and empty tables.
    RadialExposure(const RadialExposure& source) : fx::Plugin(source) { define(); }

    // The Original view is off. The Spot view is on even at zero stops, so the mask can still be
    // seen. Output is on only when either exposure is non-zero.
    bool isActive() const {
        const int view = fx::listIndex(*this, kView);
        if (view == kViewOriginal) return false;
        if (view == kViewSpot) return true;
        return fx::rangeValue(*this, kEdges) != 0.0 || fx::rangeValue(*this, kCenter) != 0.0;
    }
    // Must run before expose reads the gain tables; render calls it once the mask is ready.
    void prepare() {
        edges.update(fx::rangeValueF(*this, kEdges));
        centre.update(fx::rangeValueF(*this, kCenter));
    }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];
    SrgbConverter converter;
    // The cached mask. It is valid only while spotKey equals the key built for the current
    // request.
    fx::PixelBufferPtr spot;
    SpotKey spotKey;
    GainTable edges, centre;

private:
    void define();
    // Null when the request was stopped before the mask was drawn.
    const fx::PixelBuffer* spotMask(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& src);
};

void RadialExposure::define() {
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 3, 0);
    records[kExposureGroup].initGroup("blur", "Exposure", true);
    records[kExposureGroup].addFlags(kGroupStyle);
    records[kEdges].initRange("edges", "Edges", -5, 5, 0, 1);
    records[kCenter].initRange("center", "Center", -5, 5, 0, 1);
    records[kExposureEnd].initGroupEnd();
    records[kExposureEnd].addFlags(kGroupStyle);
    records[kSpotGroup].initGroup("spot", "Spot", true);
    records[kSpotGroup].addFlags(kGroupStyle);
    records[kPosition].initPoint("pos", "Position", 0, 0);
    records[kAspect].initRange("sAspect", "Aspect", 20, 300, 100, 1);
    records[kRadius].initRange("sRadius", "Radius", 0, 200, 100, 1);
    records[kFalloffRadius].initRange("sFalloffRadius", "Falloff Radius", 0, 500, 100, 1);
    records[kFalloff].initRange("sFalloff", "Falloff", 0, 100, 0, 1);
    records[kSpotEnd].initGroupEnd();
    records[kSpotEnd].addFlags(kGroupStyle);
    setParams(records, kRecordCount);
}

template <class T>
void drawSpot(fx::PixelBuffer& mask, const SpotKey& k, int top, int bottom) {
    // Distances are in units of half the shorter side, and x is scaled by xFactor, so an aspect of
    // 2 halves dx and the ellipse is twice as wide. With inner 1, outer 2 and t = 1.5, q is 0.5. A
    // falloff of 0 gives b = 0.125, or 28672 of 0x8000. A falloff of 1 gives b = 0.875, or 4096.
    constexpr int full = sizeof(T) == 1 ? 255 : 0x8000;
    for (int i = top; i < bottom; ++i) {
        T* row = reinterpret_cast<T*>(mask.scanLine(i));
        const double dy = (double(k.cy) - k.originY - i) / k.unit;
        for (int j = 0; j < mask.width; ++j) {
            const double dx = (double(k.cx) - k.originX - j) * k.xFactor / k.unit;
            const double t = std::sqrt(dx * dx + dy * dy);
            int v;
            if (t < k.inner) {
                v = full;
            } else if (!(t < k.outer)) {
                v = 0;
            } else {
                const double q = (t - k.inner) / (k.outer - k.inner);
                const double b = 3.0 * k.falloff * q * (1.0 - q) + q * q * q;
                v = full - std::min(full, fx::saturateInt(b * full));
            }
            row[j] = T(std::clamp(v, 0, full));
        }
    }
}

const fx::PixelBuffer* RadialExposure::spotMask(fx::Plugin::RenderInfo& request,
                                                const fx::PixelBuffer& src) {
    SpotKey k;
    const fx::Point c = pointToPixel(kPosition, request.fullWidth, request.fullHeight);
    k.cx = c.x;
    k.cy = c.y;
    // Percent of the unit: a Radius of 100 reaches half the shorter side, and the falloff ring is
    // added beyond it.
    k.inner = fx::rangeValue(*this, kRadius) / 100.0;
    k.outer = k.inner + fx::rangeValue(*this, kFalloffRadius) / 100.0;
    k.falloff = fx::rangeValue(*this, kFalloff) / 100.0;
    k.aspect = fx::rangeValue(*this, kAspect) / 100.0;
    // Measured in half the shorter side, in floating point: a one-pixel side still has a unit.
    k.unit = std::max(std::min(double(request.fullWidth), double(request.fullHeight)) / 2.0, 0.5);
    // A non-finite or non-positive factor falls back to 1. When intParam1 is 0, the factor is
    // divided by the proxy X/Y ratio; for example, scales of 0.5 and 1 double it.
    double f = std::isfinite(request.floatParam2) && request.floatParam2 > 0.0f
                   ? double(request.floatParam2)
                   : 1.0;
    if (request.intParam1 == 0 && request.proxyScaleX > 0.0f && request.proxyScaleY > 0.0f)
        f /= double(request.proxyScaleX) / double(request.proxyScaleY);
    // Aspect is between 20 and 300 percent, so it is normally at least 0.2; the guard only avoids
    // dividing by zero.
    k.xFactor = f / (k.aspect > 0.0 ? k.aspect : 1.0);
    const fx::Point origin = fx::patternOrigin(request, fx::Reach());
    k.originX = origin.x;
    k.originY = origin.y;
    k.width = src.width;
    k.height = src.height;
    k.depth = src.bytesPerChannel;
    // Same inputs and same buffer shape: the drawn mask is returned as it stands.
    if (spot && k == spotKey) return spot.get();
    // A new buffer is made only when the size or depth changes; otherwise the old one is drawn
    // over.
    if (!spot || spot->width != k.width || spot->height != k.height ||
        spot->bytesPerChannel != k.depth)
        spot = new fx::PixelBuffer(k.width, k.height, 1, k.depth);
    fx::PixelBuffer& mask = *spot;
    // A mask left half drawn is not kept under the key: the next render draws it again.
    spotKey = SpotKey();
    // renderRows returning false means the request stopped, and the caller gets null.
    if (!renderRows(request, mask.bounds, [&](int top, int bottom) {
            if (k.depth == 1)
                drawSpot<uint8_t>(mask, k, top, bottom);
            else
                drawSpot<uint16_t>(mask, k, top, bottom);
        }))
        return nullptr;
    spotKey = k;
    return &mask;
}

// Exposes the linear picture: edges by the complement of the mask, then the centre by the mask.
template <class T>
void expose(fx::PixelBuffer& work, const fx::PixelBuffer& mask, const fx::Rect& rect,
            const GainTable* edges, const GainTable* centre, int top, int bottom) {
    constexpr int full = sizeof(T) == 1 ? 255 : 0x8000;
    // Maps a mask value to a table index. In 8 bits, 255 maps to 32768 and 128 to 16448. In 16
    // bits, values are capped at 32768.
    auto index = [](int v) { return sizeof(T) == 1 ? v * 32768 / 255 : std::min(v, 32768); };
    for (int y = top; y < bottom; ++y) {
        // work holds four 16-bit channels per pixel, starting at rect.left; only the first three
        // are scaled and the fourth is left as it was.
        uint16_t* p = reinterpret_cast<uint16_t*>(work.scanLine(y)) + size_t(rect.left) * 4;
        const T* m = reinterpret_cast<const T*>(mask.scanLine(y));
        for (int x = rect.left; x < rect.right; ++x, p += 4) {
            const int v = std::min<int>(m[x], full);
            auto apply = [&](float gain) {
                for (int c = 0; c < 3; ++c)
                    p[c] = uint16_t(fx::clampInt(float(p[c] * gain), 0, 32768));
            };
            // A pixel fully inside the spot skips the edge gain, and one fully outside skips the
            // centre gain. Partial pixels get both, multiplied. For example, in 16 bits with v =
            // 0x4000, edges at -2 stops give 0.5 and centre at +2 gives 2, which leaves the pixel
            // unchanged.
            if (edges && v < full) apply(edges->gains[size_t(index(full - v))]);
            if (centre && v != 0) apply(centre->gains[size_t(index(v))]);
        }
    }
}

void RadialExposure::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in) || in.rect.isEmpty()) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect rect = in.rect;
    const int view = fx::listIndex(*this, kView);
    // The Original view, or a depth other than 1 or 2 bytes, copies the source unchanged.
    if (view == kViewOriginal || (dst.bytesPerChannel != 1 && dst.bytesPerChannel != 2)) {
        copyRows(request, dst, src, rect);
        return;
    }
    const fx::PixelBuffer* drawn = spotMask(request, src);
    // Stopped while the mask was being drawn: nothing further is written.
    if (!drawn) return;
    const fx::PixelBuffer& mask = *drawn;
    if (view == kViewSpot) {
        // The grey mask is drawn only if the copy finished.
        if (copyRows(request, dst, src, rect)) fx::showGreyView(mask, dst, rect);
        return;
    }
    prepare();
    fx::PixelBufferPtr linear;
    fx::PixelBuffer* work = &dst;
    // An 8-bit destination gets a separate 16-bit, four-channel linear buffer; a 16-bit
    // destination is exposed in place.
    if (dst.bytesPerChannel == 1) {
        linear = new fx::PixelBuffer(dst.width, dst.height, 4, 2);
        work = linear.get();
    }
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    converter.toLinear(src, *work, rect, &callbacks);
    if (request.isCanceled()) return;
    // A null table makes expose skip that half. A zero-stop table would only multiply by 1.
    const GainTable* e = fx::rangeValue(*this, kEdges) != 0.0 ? &edges : nullptr;
    const GainTable* c = fx::rangeValue(*this, kCenter) != 0.0 ? &centre : nullptr;
    if (!renderRows(request, rect, [&](int top, int bottom) {
            if (mask.bytesPerChannel == 1)
                expose<uint8_t>(*work, mask, rect, e, c, top, bottom);
            else
                expose<uint16_t>(*work, mask, rect, e, c, top, bottom);
        }))
        return;
    // Converts the exposed linear picture back into the destination, passing the source as well.
    converter.fromLinear(*work, dst, rect, src, &callbacks);
}

const char* name() {
    return "Vexo Radial Exposure";
}
const char* category() {
    return "Carrowin Vexo v1 Lens";
}
const char* description() {
    return "Selectively adjust blur.";
}

}  // namespace

// The module is registered under this descriptor, built from the three text functions above.
const fx::PluginDescriptor radialExposureDescriptor =
    fx::module::describe<RadialExposure>(name, category, description);
