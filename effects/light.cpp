// Light and ReLight: light and shadow added to a scene. A light mask is built from a selection
// matte (one extract channel through a position/range curve) combined with a shape, either a
// projector pattern or picture file (Light) or a procedural soft spot (ReLight), placed with the
// DVE group, stretched over the whole picture and optionally displaced by the picture's own
// luminance. Inside the mask the picture's own light, tinted and scaled, is added or screened
// onto it; outside it Light's shadow darkens it. The light itself can be blurred.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "effectkit/blurFilter.h"
#include "effectkit/cornerPinWarp.h"
#include "effectkit/displacement.h"
#include "effectkit/dvePlacement.h"
#include "effectkit/gelEngine.h"
#include "effectkit/host.h"
#include "effectkit/levelScale.h"
#include "effectkit/lights.h"
#include "effectkit/maskView.h"
#include "effectkit/matte.h"
#include "effectkit/module.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/textureLoader.h"
#include "effects/gelSwatches.h"
#include "effects/lightPatterns.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

// Records both effects share, at the same places.
enum SharedRecord {
    kInput = 0,
    kView = 1,
    kLightGroup = 2,
    kBlend = 3,
    kBrightness = 4,
    kDisplacement = 5,
    kLightBlurX = 6,  // lBlurX, lBlurY and lBlurGang form a ganged pair
    kLightBlurY = 7,
    kLightBlurGang = 8,
    kColorPresets = 9,
    kColor = 10,
    kLightEnd = 11,
};
enum View { kViewOutput = 0, kViewSelection = 1, kViewShape = 2, kViewOriginal = 3 };
enum Compose {
    kShapeOnly = 0,
    kAdd,
    kSubtract,
    kMultiply,
    kScreen,
    kDifference,
    kDarken,
    kLighten,
};
enum LightBlend { kBlendAdd = 0, kBlendScreen = 1 };

constexpr uint32_t kPresetListFlags = 0x310;
constexpr uint32_t kModuleMark = 0x4000;
constexpr uint32_t kRecordNotify = 0x10;
constexpr uint32_t kMatteChannelMark = 0x4;

const char* const kBlendItems[] = {"Add", "Screen"};
const char* const kExtractItems[] = {"Luminance", "Hue",     "Saturation", "Average",
                                     "Red",       "Green",   "Blue",       "Layer Mask",
                                     "Cyan",      "Magenta", "Yellow"};
const char* const kComposeItems[] = {"Shape Only", "Add",        "Subtract", "Multiply",
                                     "Screen",     "Difference", "Darken",   "Lighten"};

// Where the records of one effect lie, besides the shared ones.
struct Layout {
    int matteFirst;  // extractOn; position, range and blur follow
    int compose;     // compositeFunc; sOpacity follows
    int shadow;      // sBrightness, or -1
    int shapeBlur;   // sBlurX, sBlurY, sBlurGang, or -1
    int placement;   // the first DVE record
};

// A one-channel buffer cleared to 0.
fx::PixelBufferPtr blankMask(int width, int height, int bytesPerChannel) {
    fx::PixelBufferPtr b(new fx::PixelBuffer(width, height, 1, bytesPerChannel));
    b->clear();
    return b;
}

// The same, cleared in polled row bands: a picture-sized mask is tens of megabytes whose pages
// the clearing touches first. Null when the render was stopped.
fx::PixelBufferPtr blankMask(fx::Plugin::RenderInfo& request, int width, int height,
                             int bytesPerChannel) {
    fx::PixelBufferPtr b(new fx::PixelBuffer(width, height, 1, bytesPerChannel));
    if (!clearRows(request, *b)) return {};
    return b;
}

// The shape combined into the matte m over rect, with the opacity op. Levels are multiplied in
// 64 bits, so that 16-bit full levels cannot overflow.
// False when the request stopped the pass (as for the passes below).
template <class T, int64_t Full>
bool composeShape(fx::PixelBuffer& m, const fx::PixelBuffer& shape, int mode, const fx::Rect& rect,
                  double op, fx::Plugin::RenderInfo& request) {
    const int64_t k = fx::saturateInt(op * double(Full));
    const bool copy = op == 1.0;
    return renderRows(request, rect, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            T* p = reinterpret_cast<T*>(m.scanLine(y));
            const T* s = reinterpret_cast<const T*>(shape.scanLine(y));
            for (int x = rect.left; x < rect.right; ++x) {
                const int64_t a = std::min<int64_t>(p[x], Full);
                const int64_t sv = std::min<int64_t>(s[x], Full);
                const int64_t v = copy ? sv : k * sv / Full;
                int64_t out;
                switch (mode) {
                    case kShapeOnly:
                        out = v;
                        break;
                    case kAdd:
                        out = a + v;
                        break;
                    case kSubtract:
                        out = a - v;
                        break;
                    case kMultiply:
                        out = a * fx::saturateInt(op * double(sv)) / Full;
                        break;
                    case kScreen:
                        out = a + v - a * v / Full;
                        break;
                    case kDifference:
                        out = a + v - 2 * a * v / Full;
                        break;
                    case kDarken:
                        out = std::min(a, v);
                        break;
                    default:
                        out = std::max(a, v);
                        break;
                }
                p[x] = T(std::clamp<int64_t>(out, 0, Full));
            }
        }
    });
}

// The 16-bit light image: the source's colours weighted by the mask, the mask as alpha.
bool premultiplyByMask(const fx::PixelBuffer& source, const fx::PixelBuffer& mask,
                       fx::PixelBuffer& light, const fx::Rect& rect,
                       fx::Plugin::RenderInfo& request) {
    return renderRows(request, rect, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            premultiplyRow16(rect.width(),
                             reinterpret_cast<const uint16_t*>(source.scanLine(y)) + 4 * rect.left,
                             reinterpret_cast<uint16_t*>(light.scanLine(y)) + 4 * rect.left,
                             reinterpret_cast<const uint16_t*>(mask.scanLine(y)) + rect.left);
    });
}

// The light rows and the shadow over rect of the destination. mask is null once the light was
// blurred (the mask is then inside the light).
template <class T, int64_t Full>
void lightRows(fx::PixelBuffer& dst, const fx::PixelBuffer& source, const fx::PixelBuffer& light,
               const fx::PixelBuffer* mask, const fx::Rect& rect, int blend, const double colour[3],
               float brightness, double shadow, fx::Plugin::RenderInfo& request) {
    using Screen = std::conditional_t<sizeof(T) == 1, ScreenLight8, ScreenLight16>;
    const AddLight add(colour, brightness);
    const Screen screen(colour, brightness);
    renderRows(request, rect, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const T* base = reinterpret_cast<const T*>(source.scanLine(y)) + 4 * rect.left;
            const T* l = reinterpret_cast<const T*>(light.scanLine(y)) + 4 * rect.left;
            T* out = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * rect.left;
            const T* m = mask ? reinterpret_cast<const T*>(mask->scanLine(y)) + rect.left : nullptr;
            const int n = rect.width();
            if (blend == kBlendAdd) {
                if constexpr (sizeof(T) == 1)
                    addLightRow8(n, l, out, base, m, add);
                else
                    addLightRow16(n, l, out, base, m, add);
            } else {
                for (int i = 0; i < n; ++i) {
                    if (m && m[i] == 0) {
                        std::memcpy(out + 4 * i, base + 4 * i, 4 * sizeof(T));
                        continue;
                    }
                    screen.apply(out + 4 * i, base + 4 * i, l + 4 * i, m ? m + i : nullptr);
                }
            }
            if (!(shadow > 0)) continue;
            for (int i = 0; i < n; ++i) {
                T* p = out + 4 * i;
                if (m) {
                    const int64_t mv = std::min<int64_t>(m[i], Full);
                    if (mv == Full) continue;
                    for (int c = 0; c < 3; ++c) {
                        const int64_t dark =
                            fx::saturateInt(-shadow * double(l[4 * i + c]) * double(Full - mv));
                        p[c] = T(std::max<int64_t>(0, p[c] + dark / Full));
                    }
                } else {
                    for (int c = 0; c < 3; ++c) {
                        const int64_t lv = std::min<int64_t>(l[4 * i + c], Full);
                        p[c] = T(std::max<int64_t>(
                            0, p[c] + fx::saturateInt(-shadow * double(Full - lv))));
                    }
                }
            }
        }
    });
}

// "Custom", then every GamColor swatch, then the end of the list.
const char* const* presetNames() {
    static const std::vector<const char*> names = [] {
        std::vector<const char*> n{"Custom"};
        for (const GelSwatch* row = gamColorSwatches; row->name; ++row) n.push_back(row->name);
        n.push_back(nullptr);
        return n;
    }();
    return names.data();
}
int presetCount() {
    return swatchCount(gamColorSwatches) + 1;
}

// What Light and ReLight share: the light and matte records, the placement, the swatch colours
// and the light pipeline. The shape comes from the effect (Shape below).
class LightRig : public fx::Plugin {
public:
    LightRig(const fx::PluginDescriptor* descriptor, const Layout& layout)
        : fx::Plugin(descriptor), layout_(layout) {
        addFlags(0x9);
    }
    LightRig(const LightRig& source) : fx::Plugin(source), layout_(source.layout_) {}

    bool isActive() const { return true; }
    void prepare() {
        configureMatte(matte_);
        placement_.update(&params[layout_.placement], DvePlacement::kParamCount);
    }
    // The matte, then the light blur of the picture under it. The shape is blurred in its own
    // pixels and placed by picture coordinates, so it reads nothing around a pixel.
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const {
        Matte matte;
        configureMatte(matte);
        double x, y;
        fx::gangedRange(*this, kLightBlurX, &x, &y);
        return fx::Reach()
            .matte(matte, request)
            .then(fx::Reach().blur(request.scaleX(x), request.scaleY(y), false, request.intParam0));
    }
    int sharedParameterChanged(int index);

protected:
    void defineLight(fx::ParamRecord* r, const char* const* viewItems, double blurDefault);
    void defineMatte(fx::ParamRecord* r);
    void defineCompose(fx::ParamRecord* r);
    void configureMatte(Matte& matte) const {
        const int f = layout_.matteFirst;
        matte.setChannel(fx::listIndex(*this, f));
        matte.setPosition(fx::rangeValueF(*this, f + 1) / 100.0f);
        matte.setRange(fx::rangeValueF(*this, f + 2) / 50.0f);
        matte.setBlur(fx::rangeValueF(*this, f + 3));
        matte.updateCurve();
    }
    // The placed shape (in its own pixels) projected over the whole picture, as the part under
    // the source buffer; null when the render was stopped.
    fx::PixelBufferPtr project(fx::Plugin::RenderInfo& request, fx::PixelBufferPtr shape,
                               const fx::PixelBuffer& source, bool placeByRequest);
    // The two halves of project: the shape placed and blurred in its own pixels (in place;
    // false when stopped), and that shape laid over the part of the picture under the source.
    bool prepareShape(fx::Plugin::RenderInfo& request, fx::PixelBuffer& shape, bool placeByRequest);
    fx::PixelBufferPtr projectPrepared(fx::Plugin::RenderInfo& request,
                                       const fx::PixelBufferPtr& shape,
                                       const fx::PixelBuffer& source);
    // What prepareShape reads besides the shape: the placement's and the shape blur's records
    // and the request's scales and quality.
    std::vector<double> preparationKey(const fx::Plugin::RenderInfo& request) const;
    // The pipeline. shape: the shape in its own pixels, already placed; null for none. Returns
    // false when stopped.
    void renderLight(fx::Plugin::RenderInfo& request, const RenderSource& in,
                     const fx::PixelBufferPtr& shape, bool matteWanted);

    Layout layout_;
    Matte matte_;
    DvePlacement placement_;
    SwatchColourLink colourLink_;
};

void LightRig::defineLight(fx::ParamRecord* r, const char* const* viewItems, double blurDefault) {
    r[kInput].initInput("background", "Background");
    r[kView].initList("view", "View", viewItems, 4, kViewOutput);
    r[kLightGroup].initGroup("light", "Light", true);
    r[kBlend].initList("lBlend", "Blend", kBlendItems, 2, kBlendAdd);
    r[kBlend].addFlags(kRecordNotify);
    r[kBrightness].initRange("lBrightness", "Brightness", 0, 500, 75, 1);
    r[kDisplacement].initRange("lDisplacement", "Displacement", -100, 100, 0, 1);
    r[kLightBlurX].initRange("lBlurX", "Horizontal Blur", 0, 300, blurDefault, 1);
    r[kLightBlurX].addFlags(kRecordNotify);
    r[kLightBlurY].initRange("lBlurY", "Vertical Blur", 0, 300, blurDefault, 1);
    r[kLightBlurGang].initToggle("lBlurGang", "Gang Blur", true);
    r[kLightBlurGang].addFlags(kRecordNotify);
    r[kColorPresets].initList("lColorPresets", "GamColor Presets", presetNames(), presetCount(), 0);
    r[kColorPresets].addFlags(kPresetListFlags);
    r[kColor].initColor("lColor", "Color", 1.0, 1.0, 1.0);
    r[kLightEnd].initGroupEnd();
}

void LightRig::defineMatte(fx::ParamRecord* r) {
    r[0].initGroup("matte", "Selection", true);
    r[1].initList("extractOn", "Extract On", kExtractItems, 11, 0);
    r[1].addFlags(kMatteChannelMark);
    r[2].initRange("mattePosition", "Position", 0, 100, 100, 1);
    r[2].addFlags(kModuleMark);
    r[3].initRange("matteRange", "Range", 0, 100, 80, 1);
    r[3].addFlags(kModuleMark);
    r[4].initRange("matteBlur", "Blur", 0, 300, 0, 1);
    r[5].initGroupEnd();
}

void LightRig::defineCompose(fx::ParamRecord* r) {
    r[0].initList("compositeFunc", "Blend Mode", kComposeItems, 8, kShapeOnly);
    r[1].initRange("sOpacity", "Opacity", 0, 100, 100, 1);
    r[1].addFlags(kModuleMark);
}

int LightRig::sharedParameterChanged(int index) {
    if (index == kLightBlurX || index == kLightBlurGang) return linkGang(index, kLightBlurX);
    if (index == kColorPresets) {
        const int p = fx::listIndex(*this, kColorPresets);
        colourLink_.update(params[kColor], p, p > 0 ? &gamColorSwatches[p - 1] : nullptr,
                           flags & fx::PluginHosted);
        return 1;
    }
    const int dve = layout_.placement;
    if (index >= dve && index < dve + DvePlacement::kParamCount) {
        DvePlacement::parameterChanged(&params[dve], DvePlacement::kParamCount, index - dve);
        return 0;
    }
    return 0;
}

fx::PixelBufferPtr LightRig::project(fx::Plugin::RenderInfo& request, fx::PixelBufferPtr shape,
                                     const fx::PixelBuffer& source, bool placeByRequest) {
    if (!prepareShape(request, *shape, placeByRequest)) return {};
    return projectPrepared(request, shape, source);
}

bool LightRig::prepareShape(fx::Plugin::RenderInfo& request, fx::PixelBuffer& shape,
                            bool placeByRequest) {
    const double W = std::max(request.fullWidth, 1), H = std::max(request.fullHeight, 1);
    if (placeByRequest) {
        placement_.update(&params[layout_.placement], DvePlacement::kParamCount);
        if (placement_.isTransformed()) placement_.render(&shape, shape.bounds, &request);
    }
    if (layout_.shapeBlur >= 0) {
        double bx, by;
        fx::gangedRange(*this, layout_.shapeBlur, &bx, &by);
        if (bx > 0 || by > 0) {
            // In the shape's own pixels: the stretch onto the picture enlarges the blur again.
            const double ratioX = W / shape.width, ratioY = H / shape.height;
            BlurFilter blur(&request);
            blur.setIterations(request.intParam0);
            blur.setRadius(float(request.scaleX(bx) / ratioX), float(request.scaleY(by) / ratioY));
            blur.blur(shape, shape.bounds);
            if (blur.cancelled()) return false;
        }
    }
    return true;
}

std::vector<double> LightRig::preparationKey(const fx::Plugin::RenderInfo& request) const {
    std::vector<double> key{double(request.fullWidth),   double(request.fullHeight),
                            double(request.intParam0),   double(request.intParam1),
                            double(request.floatParam2), double(request.proxyScaleX),
                            double(request.proxyScaleY)};
    const int first = layout_.placement, last = first + DvePlacement::kParamCount;
    for (int i = first; i < last; ++i) {
        const fx::ParamRecord& r = params[i];
        key.push_back(double(r.type));
        if (r.type == fx::ParamRange) key.push_back(r.v.range.value);
        if (r.type == fx::ParamToggle) key.push_back(double(r.v.toggle.value));
        if (r.type == fx::ParamList) key.push_back(double(r.v.list.value));
        if (r.type == fx::ParamPoint) key.insert(key.end(), r.v.point.value, r.v.point.value + 2);
        if (r.type == fx::ParamColor) key.insert(key.end(), r.v.color.value, r.v.color.value + 3);
    }
    if (layout_.shapeBlur >= 0) {
        double bx, by;
        fx::gangedRange(*this, layout_.shapeBlur, &bx, &by);
        key.insert(key.end(), {bx, by, request.scaleX(bx), request.scaleY(by)});
    }
    return key;
}

fx::PixelBufferPtr LightRig::projectPrepared(fx::Plugin::RenderInfo& request,
                                             const fx::PixelBufferPtr& shape,
                                             const fx::PixelBuffer& source) {
    const double W = std::max(request.fullWidth, 1), H = std::max(request.fullHeight, 1);
    const fx::Point origin = fx::patternOrigin(request, reach(request));
    const double d = fx::rangeValue(*this, kDisplacement);
    // Written in full below, band by band.
    const fx::PixelBufferPtr q(
        new fx::PixelBuffer(source.width, source.height, 1, source.bytesPerChannel));
    if (d == 0) {
        const int32_t offset[2] = {origin.x, origin.y};
        const int32_t full[2] = {request.fullWidth, request.fullHeight};
        const double quad[8] = {0, 0, W, 0, W, H, 0, H};
        // An empty rectangle only asks whether the quad can be mapped.
        const fx::Rect none;
        if (warpCornerPin(shape.get(), q.get(), &none, offset, full, quad, 1.0) < 0)
            return blankMask(request, source.width, source.height, source.bytesPerChannel);
        // Each pixel depends on its own position alone, so the warp can go in polled bands.
        if (!renderRows(request, q->bounds, [&](int top, int bottom) {
                const fx::Rect band{top, 0, bottom, q->width};
                warpCornerPin(shape.get(), q.get(), &band, offset, full, quad, 1.0);
            }))
            return {};
        return q;
    }
    // One scale from picture to shape pixels for every band, so that the bands line up.
    const double kx = shape->width / W, ky = shape->height / H;
    const float ax = float(d / 100.0 * W), ay = float(d / 100.0 * H);
    const fx::Rect region{origin.y, origin.x, origin.y + source.height, origin.x + source.width};
    const size_t rowBytes = q->pixelRowBytes();
    if (!renderRows(request, q->bounds, [&](int top, int bottom) {
            // Cleared first: a shape the displacement cannot read leaves the rows empty.
            for (int y = top; y < bottom; ++y) std::memset(q->scanLine(y), 0, rowBytes);
            displaceByLuma(*shape, *q, source, region, kx, ky, ax, ay, top, bottom);
        }))
        return {};
    return q;
}

void LightRig::renderLight(fx::Plugin::RenderInfo& request, const RenderSource& in,
                           const fx::PixelBufferPtr& q, bool matteWanted) {
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const bool eight = dst.bytesPerChannel == 1;
    const int view = fx::listIndex(*this, kView);
    fx::PixelBufferPtr m;
    if (matteWanted) {
        Matte matte;
        configureMatte(matte);
        m = matte.render(src, r, &request);
        if (!m || request.canceled) return;
        m->clearOutside(r);  // the light blur reads around the rectangle
    } else {
        m = blankMask(request, src.width, src.height, src.bytesPerChannel);
        if (!m) return;
    }
    if (q) {
        const int mode = view == kViewShape ? kShapeOnly : fx::listIndex(*this, layout_.compose);
        const double op = fx::rangeValue(*this, layout_.compose + 1) / 100.0;
        if (!(eight ? composeShape<uint8_t, 255>(*m, *q, mode, r, op, request)
                    : composeShape<uint16_t, 32768>(*m, *q, mode, r, op, request)))
            return;
    }
    if (view != kViewOutput) {
        // The mask as grey inside the rectangle; the layer mask stays.
        fx::showGreyView(*m, dst, r);
        return;
    }
    double colour[3];
    const int p = fx::listIndex(*this, kColorPresets);
    if (p > 0) {
        const GelSwatch& row = gamColorSwatches[p - 1];
        colour[0] = row.red, colour[1] = row.green, colour[2] = row.blue;
    } else {
        fx::unitColor(*this, kColor, colour);
    }
    const float brightness = fx::rangeValueF(*this, kBrightness) / 100.0f;
    const double shadow = layout_.shadow >= 0 ? fx::rangeValue(*this, layout_.shadow) / 100.0 : 0;
    fx::PixelBufferPtr light = in.source;
    const fx::PixelBuffer* mask = m.get();
    double bx, by;
    fx::gangedRange(*this, kLightBlurX, &bx, &by);
    if (bx > 0 || by > 0) {
        // An 8-bit picture's light is weighted and blurred at 16-bit precision and narrowed to
        // 8 bits once, as the blur's last pass writes it: the brightness multiplies what every
        // truncating 8-bit step would lose. Its first pass weighs the rows as it reads them, so
        // no 16-bit copy of the picture is made.
        BlurFilter blur(&request);
        blur.setIterations(request.intParam0);
        blur.setRadius(request.scaleX(bx), request.scaleY(by));
        if (eight) {
            light = new fx::PixelBuffer(src.width, src.height, 4, 1);
            blur.blurWide(r, PremultipliedRows(src, *m), src, nullptr, light.get());
        } else {
            light = new fx::PixelBuffer(src.width, src.height, 4, 2);
            if (!clearRows(request, *light)) return;
            if (!premultiplyByMask(src, *m, *light, r, request)) return;
            blur.blur(*light, r);
        }
        if (blur.cancelled()) return;
        mask = nullptr;  // the matte is inside the light now
    }
    const int blend = fx::listIndex(*this, kBlend);
    if (eight)
        lightRows<uint8_t, 255>(dst, src, *light, mask, r, blend, colour, brightness, shadow,
                                request);
    else
        lightRows<uint16_t, 32768>(dst, src, *light, mask, r, blend, colour, brightness, shadow,
                                   request);
}

// ---- Light ----

enum LightRecord {
    kShadowGroup = 12,
    kShadowBrightness = 13,
    kShadowEnd = 14,
    kMatteGroup = 15,
    kExtract = 16,
    kMatteEnd = 20,
    kShapeGroup = 21,
    kPattern = 22,
    kShapeFile = 23,
    kCompose = 24,
    kOpacity = 25,
    kShapeBlurX = 26,
    kShapeBlurY = 27,
    kShapeBlurGang = 28,
    kPlacement = 29,
    kScaleY = kPlacement + 15,
    kScaleGang = kPlacement + 16,
    kShapeEnd = 52,
    kLightRecordCount = 53,
};
static_assert(kPlacement + DvePlacement::kParamCount == kShapeEnd);
constexpr Layout kLightLayout{kExtract, kCompose, kShadowBrightness, kShapeBlurX, kPlacement};
const char* const kLightViews[] = {"Output", "Selection", "Shape", "Original"};
// Passed to the loader for pattern files that carry an enciphered block.
constexpr uint8_t kPatternKey[16] = {0x56, 0x6f, 0x72, 0x6c, 0x69, 0x78, 0x20, 0x4c,
                                     0x69, 0x67, 0x68, 0x74, 0x20, 0x6b, 0x65, 0x79};
enum ShapeKind { kNoShape = 0, kUserFile = 1, kCataloguePattern = 2 };

class Light : public LightRig {
public:
    Light() : LightRig(&lightDescriptor, kLightLayout) { define(); }
    // A clone has the module's defaults and an empty pattern cache.
    Light(const Light& source) : LightRig(source) { define(); }

    int parameterChanged(int index);
    void render(fx::Plugin::RenderInfo& request);
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }

    fx::ParamRecord records[kLightRecordCount];

private:
    void define();
    void enableShape();
    // The cached shape, loaded when the pattern, the file or the depth changed.
    const fx::PixelBufferPtr& loadedShape(const fx::Plugin::RenderInfo& request,
                                          int bytesPerChannel);
    // The cached shape placed and blurred for the request: made once for the bands of a final
    // render (and for renders that change nothing it depends on), not once per band. Null when
    // there is no shape; false when stopped.
    bool preparedShape(fx::Plugin::RenderInfo& request, int bytesPerChannel,
                       fx::PixelBufferPtr& out);

    int cachedKind_ = kNoShape;
    std::string cachedName_;
    fx::PixelBufferPtr cached_;
    // The prepared shape, the cached shape it was made from (held, so that a new one is never
    // taken for it) and what else it depended on.
    fx::PixelBufferPtr prepared_;
    fx::PixelBufferPtr preparedFrom_;
    std::vector<double> preparedKey_;
};

void Light::define() {
    fx::ParamRecord* r = records;
    defineLight(r, kLightViews, 10);
    r[kShadowGroup].initGroup("shadow", "Shadow", true);
    r[kShadowBrightness].initRange("sBrightness", "Brightness", 0, 100, 0, 1);
    r[kShadowEnd].initGroupEnd();
    defineMatte(&r[kMatteGroup]);
    r[kShapeGroup].initGroup("shape", "Shape", true);
    static const char* const* labels = [] {
        static const char* items[light::kPatternCount + 1] = {};
        for (int i = 0; i < light::kPatternCount; ++i) items[i] = light::kPatterns[i].label;
        return items;
    }();
    r[kPattern].initList("pattern", "Gam Pattern", labels, light::kPatternCount, 0);
    r[kPattern].addFlags(kRecordNotify);
    r[kShapeFile].initImageFile("shapeFile", "Input", 0, 0, nullptr);
    r[kShapeFile].addFlags(kRecordNotify);
    defineCompose(&r[kCompose]);
    r[kShapeBlurX].initRange("sBlurX", "Horizontal Blur", 0, 300, 0, 1);
    r[kShapeBlurX].addFlags(kRecordNotify);
    r[kShapeBlurY].initRange("sBlurY", "Vertical Blur", 0, 300, 0, 1);
    r[kShapeBlurGang].initToggle("sBlurGang", "Gang Blur", true);
    r[kShapeBlurGang].addFlags(kRecordNotify);
    placement_.defineParams(&r[kPlacement], DvePlacement::kParamCount, nullptr);
    r[kShapeEnd].initGroupEnd();
    setParams(records, kLightRecordCount);
    enableShape();
}

// "shapeFile" only for "Input"; the shape settings only when a shape can exist; each ganged
// second value only while its gang is off.
void Light::enableShape() {
    const int p = fx::listIndex(*this, kPattern);
    const char* path = textValue(kShapeFile);
    const bool hasShape = p != light::kNone && (p != light::kInput || (path && *path));
    records[kShapeFile].setEnabled(p == light::kInput);
    for (int i = kCompose; i < kShapeEnd; ++i) records[i].setEnabled(hasShape);
    records[kLightBlurY].setEnabled(!boolValue(kLightBlurGang));
    records[kShapeBlurY].setEnabled(hasShape && !boolValue(kShapeBlurGang));
    records[kScaleY].setEnabled(hasShape && !boolValue(kScaleGang));
}

int Light::parameterChanged(int index) {
    if (index == kShapeBlurX || index == kShapeBlurGang) return linkGang(index, kShapeBlurX);
    if (index == kPattern || index == kShapeFile) {
        enableShape();
        return 1;
    }
    return sharedParameterChanged(index);
}

const fx::PixelBufferPtr& Light::loadedShape(const fx::Plugin::RenderInfo& request,
                                             int bytesPerChannel) {
    static const fx::PixelBufferPtr none;
    const int p = fx::listIndex(*this, kPattern);
    if (p == light::kNone) return none;
    int kind;
    std::string name;
    if (p == light::kInput) {
        const char* path = textValue(kShapeFile);
        if (!path || !*path) return none;
        kind = kUserFile;
        name = path;
    } else {
        kind = kCataloguePattern;
        name = light::kPatterns[p].file;
    }
    if (!(cached_ && cachedKind_ == kind && cachedName_ == name &&
          cached_->bytesPerChannel == bytesPerChannel)) {
        cachedKind_ = kind;
        cachedName_ = name;
        cached_ = fx::PixelBufferPtr();
        char path[fx::Host::kPathCapacity] = {};
        if (kind == kUserFile) {
            std::snprintf(path, sizeof path, "%s", name.c_str());
        } else if (fx::Host* host = fx::Host::instance()) {
            host->imagePath("Carrowin Vexo v1 Light", "Gam Patterns", name.c_str(), path);
        }
        const int32_t size[2] = {request.fullWidth, request.fullHeight};
        if (*path) cached_ = fx::loadImageFile(path, bytesPerChannel == 2, kPatternKey, size);
        // A picture that cannot be read is an empty shape, kept like a loaded one. Stretched
        // over the picture, one black pixel is as black as any size.
        if (!cached_) cached_ = blankMask(1, 1, bytesPerChannel);
    }
    return cached_;
}

bool Light::preparedShape(fx::Plugin::RenderInfo& request, int bytesPerChannel,
                          fx::PixelBufferPtr& out) {
    const fx::PixelBufferPtr& loaded = loadedShape(request, bytesPerChannel);
    if (!loaded) return true;
    const std::vector<double> key = preparationKey(request);
    if (!(prepared_ && preparedFrom_.get() == cached_.get() && preparedKey_ == key)) {
        prepared_ = preparedFrom_ = fx::PixelBufferPtr();
        fx::PixelBufferPtr p = loaded->clone();
        if (!prepareShape(request, *p, true)) return false;
        prepared_ = p;
        preparedFrom_ = cached_;
        preparedKey_ = key;
    }
    out = prepared_;
    return true;
}

void Light::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const int view = fx::listIndex(*this, kView);
    const int bytes = dst.bytesPerChannel;
    if (!copyRows(request, dst, *in.source, in.rect)) return;
    if (view == kViewOriginal || (bytes != 1 && bytes != 2)) return;
    fx::PixelBufferPtr q;
    fx::PixelBufferPtr p;
    if (!preparedShape(request, bytes, p)) return;  // stopped
    if (p) {
        q = projectPrepared(request, p, *in.source);
        if (!q) return;  // stopped
    }
    const bool lit = view == kViewOutput || view == kViewSelection;
    const bool matteWanted =
        lit && (!q || fx::listIndex(*this, kCompose) != kShapeOnly || view == kViewSelection);
    renderLight(request, in, q, matteWanted);
}

// ---- ReLight ----

enum ReLightRecord {
    kReMatteGroup = 12,
    kReExtract = 13,
    kReMatteEnd = 17,
    kSourceGroup = 18,
    kReCompose = 19,
    kReOpacity = 20,
    kRadius = 21,
    kFalloffRadius = 22,
    kFalloff = 23,
    kRePlacement = 24,
    kSourceEnd = 47,
    kReLightRecordCount = 48,
};
static_assert(kRePlacement + DvePlacement::kParamCount == kSourceEnd);
constexpr Layout kReLightLayout{kReExtract, kReCompose, -1, -1, kRePlacement};
const char* const kReLightViews[] = {"Output", "Selection", "Light", "Original"};
constexpr int kSpotSize = 500;

// The spot: full inside `inner`, nothing from `outer` on, and between them a cubic Bezier fall
// from full to 0 whose inner control values are g. Radii are in units of half the picture
// height; `aspect` (width over height) makes the spot round once stretched over the picture.
template <class T, int64_t Full>
void drawSpot(fx::PixelBuffer& spot, double inner, double outer, double g, double aspect) {
    const double h = kSpotSize * 0.5, hx = h / aspect, c = kSpotSize * 0.5;
    for (int i = 0; i < kSpotSize; ++i) {
        T* row = reinterpret_cast<T*>(spot.scanLine(i));
        for (int j = 0; j < kSpotSize; ++j) {
            const double dy = (c - i) / h, dx = (c - j) / hx, d = std::sqrt(dx * dx + dy * dy);
            int64_t v;
            if (d < inner) {
                v = Full;
            } else if (d >= outer) {
                v = 0;
            } else {
                const double t = (d - inner) / (outer - inner);
                const double b = t * t * t - 3 * g * t * t + 3 * g * t;
                v = Full - std::clamp<int64_t>(fx::saturateInt(b * double(Full)), 0, Full);
            }
            row[j] = T(v);
        }
    }
}

class ReLight : public LightRig {
public:
    ReLight() : LightRig(&reLightDescriptor, kReLightLayout) { define(); }
    // A clone has the module's defaults and draws its own spot.
    ReLight(const ReLight& source) : LightRig(source) { define(); }

    int parameterChanged(int index) { return sharedParameterChanged(index); }
    void render(fx::Plugin::RenderInfo& request);
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }

    fx::ParamRecord records[kReLightRecordCount];

private:
    void define();
    // The spot for this picture's aspect and depth, shared with the cache.
    fx::PixelBufferPtr spot(const fx::Plugin::RenderInfo& request, int bytesPerChannel);

    fx::PixelBufferPtr spot_;
    double inner_ = -1, outer_ = -1, falloff_ = -1, aspect_ = -1;
};

void ReLight::define() {
    fx::ParamRecord* r = records;
    defineLight(r, kReLightViews, 20);
    defineMatte(&r[kReMatteGroup]);
    r[kSourceGroup].initGroup("shape", "Light Source", true);
    defineCompose(&r[kReCompose]);
    r[kRadius].initRange("sRadius", "Radius", 0, 100, 50, 1);
    r[kFalloffRadius].initRange("sFalloffRadius", "Falloff Radius", 0, 100, 50, 1);
    r[kFalloff].initRange("sFalloff", "Falloff", 0, 100, 50, 1);
    placement_.defineParams(&r[kRePlacement], DvePlacement::kParamCount, nullptr);
    r[kSourceEnd].initGroupEnd();
    setParams(records, kReLightRecordCount);
    records[kLightBlurY].setEnabled(false);  // the gang starts on
}

fx::PixelBufferPtr ReLight::spot(const fx::Plugin::RenderInfo& request, int bytesPerChannel) {
    const double inner = fx::rangeValue(*this, kRadius) / 100.0;
    const double outer = inner + fx::rangeValue(*this, kFalloffRadius) / 100.0;
    const double g = fx::rangeValue(*this, kFalloff) / 100.0;
    // The aspect is part of the key: a preview's proxy and the final picture may differ.
    const double aspect = request.fullWidth > 0 && request.fullHeight > 0
                              ? double(request.fullWidth) / double(request.fullHeight)
                              : 1.0;
    if (spot_ && spot_->bytesPerChannel == bytesPerChannel && inner == inner_ && outer == outer_ &&
        g == falloff_ && aspect == aspect_)
        return spot_;
    inner_ = inner, outer_ = outer, falloff_ = g, aspect_ = aspect;
    spot_ = new fx::PixelBuffer(kSpotSize, kSpotSize, 1, bytesPerChannel);
    if (bytesPerChannel == 1)
        drawSpot<uint8_t, 255>(*spot_, inner, outer, g, aspect);
    else
        drawSpot<uint16_t, 32768>(*spot_, inner, outer, g, aspect);
    return spot_;
}

void ReLight::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const int view = fx::listIndex(*this, kView);
    const int bytes = dst.bytesPerChannel;
    if (!copyRows(request, dst, *in.source, in.rect)) return;
    if (view == kViewOriginal || (bytes != 1 && bytes != 2)) return;
    const fx::PixelBufferPtr drawn = spot(request, bytes);
    placement_.update(&params[kRePlacement], DvePlacement::kParamCount);
    const bool placed = placement_.isTransformed();
    // The cached spot stays as drawn: a placement works on a copy.
    const fx::PixelBufferPtr p = placed ? drawn->clone() : drawn;
    if (placed) placement_.apply(p.get(), p->bounds, float(aspect_), false);
    const fx::PixelBufferPtr q = project(request, p, *in.source, false);
    if (!q) return;
    const bool matteWanted =
        (view == kViewOutput || view == kViewSelection) &&
        (fx::listIndex(*this, kReCompose) != kShapeOnly || view == kViewSelection);
    renderLight(request, in, q, matteWanted);
}

const char* lightName() {
    return "Vexo Light";
}
const char* reLightName() {
    return "Vexo ReLight";
}
const char* category() {
    return "Carrowin Vexo v1 Light";
}
const char* description() {
    return "Add light and shadow into a scene.";
}

}  // namespace

const fx::PluginDescriptor lightDescriptor =
    fx::module::describe<Light>(lightName, category, description);
const fx::PluginDescriptor reLightDescriptor =
    fx::module::describe<ReLight>(reLightName, category, description);
