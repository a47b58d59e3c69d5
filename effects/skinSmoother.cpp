// Skin softening that keeps the picture's edges: the picture is blurred, the blur is put back
// where a luminance selection marks skin tones, and the source comes back wherever a Sobel edge
// map finds detail (eyes, lips, hairlines).

#include <algorithm>
#include <cstdint>
#include <memory>

#include "effectkit/blurFilter.h"
#include "effectkit/levelScale.h"
#include "effectkit/lut.h"
#include "effectkit/maskView.h"
#include "effectkit/matte.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/rowBlend.h"
#include "effectkit/sobelFilter.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

// Record indices. settings() and define() both rely on this layout, with the ganged blur pair and
// its toggle together at 3..5.
enum Record {
    kInput = 0,
    kView = 1,
    kBlurGroup = 2,
    kBlurX = 3,  // blurX, blurY and gang form a ganged pair
    kBlurY = 4,
    kGang = 5,
    kBlurEnd = 6,
    kEdgeGroup = 7,
    kEdgeBrightness = 8,
    kEdgeBlur = 9,
    kEdgeOpacity = 10,
    kEdgeEnd = 11,
    kMatteGroup = 12,
    kMattePosition = 13,
    kMatteRange = 14,
    kMatteBlur = 15,
    kMatteEnd = 16,
    kRecordCount = 17,
};
// The order matches kViewItems, the list's entries.
enum View { kViewOutput = 0, kViewSelection = 1, kViewEdge = 2, kViewOriginal = 3 };
constexpr uint32_t kGreySlider = 0x4000;

const char* const kViewItems[] = {"Output", "Selection", "Edge", "Original"};

// The engine's eight settings, in this order; sizes in thousandths of the picture height.
struct SmoothingSettings {
    // Factory defaults. define takes the records' defaults from these, so the records and a
    // default-built engine start alike.
    float blurX = 5, blurY = 5, edgeBrightness = 5, edgeBlur = 3, edgeOpacity = 100,
          mattePosition = 50, matteRange = 40, matteBlur = 0;
};

// Blurs, selects and restores edges with one blur filter, whose request is set around each blur.
class SmoothingEngine {
public:
    void setSettings(const SmoothingSettings& s) { settings = s; }

    // What a pixel of the output reads: the picture's blur, the selection (its blur), and the
    // edge operator's one pixel followed by the edge blur, whichever reaches farthest.
    static fx::Reach reach(const SmoothingSettings& s, const fx::Plugin::RenderInfo& request) {
        // Blur iterations come from the request's first integer parameter, the same value the
        // blurs themselves use.
        const int iterations = request.intParam0;
        const fx::Reach picture =
            fx::Reach().blur(request.scaleX(s.blurX), request.scaleY(s.blurY), false, iterations);
        // A throwaway matte, configured exactly as selection() configures its own, so the reach
        // covers what the selection really reads.
        Matte matte;
        configure(matte, s);
        const fx::Reach selection = fx::Reach().matte(matte, request);
        const fx::Reach edges = fx::Reach().edge().blur(
            request.scaleX(s.edgeBlur), request.scaleY(s.edgeBlur), false, iterations);
        // The largest reach wins on each axis: picture 10, selection 4 and edges 6 across give 10
        // across.
        return fx::Reach(std::max({picture.x(), selection.x(), edges.x()}),
                         std::max({picture.y(), selection.y(), edges.y()}));
    }

    // Builds a fresh matte from the current settings on every call, so nothing is needed
    // beforehand except setSettings.
    fx::PixelBufferPtr selection(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& src,
                                 const fx::Rect& rect) const {
        Matte matte;
        configure(matte, settings);
        return matte.render(src, rect, &request);
    }

    // Null when the edge blur was cancelled.
    fx::PixelBufferPtr edges(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& src,
                             const fx::Rect& rect) {
        // Callbacks taken from the request let the Sobel pass poll for cancel.
        BlurFilter::BlurCallbacks polled = requestCallbacks(request);
        fx::PixelBufferPtr e = SobelFilter().edgeMap(src, rect, &polled);
        // A null edge map is handed straight back to the caller.
        if (!e) return e;
        // An edge blur of zero skips the blur pass.
        if (settings.edgeBlur != 0.0f) {
            if (!blurred(request, *e, rect, settings.edgeBlur, settings.edgeBlur))
                return fx::PixelBufferPtr();
        }
        // At brightness 1, the slider's minimum, the levels are left as the operator made them;
        // above 1 a lookup table scales them.
        if (settings.edgeBrightness > 1.0f) {
            // Per pixel: in polled row bands.
            auto rows = [&rect](int top, int bottom) {
                // Rect fields are top, left, bottom, right, so this is a band of rows across the
                // full width of rect.
                return fx::Rect{top, rect.left, bottom, rect.right};
            };
            bool whole;
            if (e->bytesPerChannel == 1) {
                Lut8 table;
                scaleLut8(table.entries, settings.edgeBrightness);
                whole = renderRows(request, rect, [&](int top, int bottom) {
                    applyLutInPlace8(table, *e, rows(top, bottom));
                });
            } else {
                auto table = std::make_unique<Lut16>();
                scaleLut16(table->entries, settings.edgeBrightness);
                whole = renderRows(request, rect, [&](int top, int bottom) {
                    applyLutInPlace16(*table, *e, rows(top, bottom));
                });
            }
            // renderRows returns false when the render was cancelled part-way, and a half-scaled
            // map is then not returned.
            if (!whole) return fx::PixelBufferPtr();
        }
        return e;
    }

    void render(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& src, fx::PixelBuffer& dst,
                const fx::Rect& rect) {
        // Selection and edges are both taken from src before the copy and blur below overwrite
        // dst.
        const fx::PixelBufferPtr m = selection(request, src, rect);
        if (!m) return;
        fx::PixelBufferPtr e;
        // At zero edge opacity no edge map is made; e stays null and mixRow skips the edge pass.
        if (settings.edgeOpacity > 0.0f) {
            e = edges(request, src, rect);
            if (!e) return;
        }
        // The blur works in place on dst, so the source rows are copied there first.
        if (!copyRows(request, dst, src, rect)) return;
        if (!blurred(request, dst, rect, settings.blurX, settings.blurY)) return;
        // Percent to fraction: an opacity of 100 gives 1.
        const float opacity = settings.edgeOpacity / 100.0f;
        renderRows(request, rect, [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                if (dst.bytesPerChannel == 1)
                    mixRow<uint8_t>(src, dst, *m, e.get(), opacity, rect, y);
                else
                    mixRow<uint16_t>(src, dst, *m, e.get(), opacity, rect, y);
            }
            // Every output pixel keeps its source pixel's alpha (the host's layer mask).
            fx::keepLayerMask(src, dst, fx::Rect{top, rect.left, bottom, rect.right});
        });
    }

    // Set by setSettings before every render path; selection, edges and render all read it.
    SmoothingSettings settings;
    // One filter, reused by every blur; blurred gives it the request only while that blur runs.
    BlurFilter filter;

private:
    // Maps the 0..100 sliders into the matte's units. Position 50 gives 0.5, and range 40 gives
    // 0.8 because range is divided by 50. The selection always reads luminance.
    static void configure(Matte& matte, const SmoothingSettings& s) {
        matte.setChannel(ExtractLuminance);
        matte.setPosition(s.mattePosition / 100.0f);
        matte.setRange(s.matteRange / 50.0f);
        matte.setBlur(s.matteBlur);
        matte.updateCurve();
    }

    // A box blur of rect through the engine's filter (at 16-bit precision for an 8-bit image);
    // false when it was cancelled. The filter does not keep the request.
    bool blurred(fx::Plugin::RenderInfo& request, fx::PixelBuffer& image, const fx::Rect& rect,
                 float x, float y) {
        filter.setGaussian(0);
        filter.setRenderInfo(&request);
        filter.setIterations(request.intParam0);
        filter.setRadius(request.scaleX(x), request.scaleY(y));
        blurInPlace(filter, image, rect);
        filter.setRenderInfo(nullptr);
        // Cancellation is read from the filter once the blur is done; it is the only failure
        // reported.
        return !filter.cancelled();
    }

    // Two mixes per row. First, source and blur are blended by the selection into dst. Then that
    // result is blended back towards the source by the edge map, scaled by the edge opacity.
    template <class T>
    static void mixRow(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::PixelBuffer& m,
                       const fx::PixelBuffer* e, float opacity, const fx::Rect& rect, int y) {
        const T* s = reinterpret_cast<const T*>(src.scanLine(y)) + size_t(rect.left) * 4;
        T* d = reinterpret_cast<T*>(dst.scanLine(y)) + size_t(rect.left) * 4;
        // The mask has one channel, so it advances one value per pixel, against four for the
        // image.
        const T* mask = reinterpret_cast<const T*>(m.scanLine(y)) + rect.left;
        const int n = rect.width();
        if constexpr (sizeof(T) == 1) {
            mixRowByMask8(s, d, mask, d, n, 1.0f);
            if (e && opacity != 0.0f)
                mixRowByMask8(d, s, e->scanLine(y) + rect.left, d, n, opacity);
        } else {
            mixRowByMask16(s, d, mask, d, n, 1.0f);
            if (e && opacity != 0.0f)
                mixRowByMask16(d, s, reinterpret_cast<const uint16_t*>(e->scanLine(y)) + rect.left,
                               d, n, opacity);
        }
    }
};

class SkinSmoother : public fx::Plugin {
public:
    SkinSmoother() : fx::Plugin(&skinSmootherDescriptor) {
        addFlags(0x8);
        define();
    }
    // A clone starts at the factory defaults with a fresh engine; the framework applies the
    // values.
    SkinSmoother(const SkinSmoother& source) : fx::Plugin(source) { define(); }

    // The selection and edge views always render; output renders only when either blur radius is
    // not zero.
    bool isActive() const {
        const int view = fx::listIndex(*this, kView);
        if (view == kViewOriginal) return false;
        if (view != kViewOutput) return true;
        const SmoothingSettings s = settings();
        return s.blurX != 0.0f || s.blurY != 0.0f;
    }
    // Hands the engine the records' current values; render does the same again.
    void prepare() { engine.setSettings(settings()); }
    // The blur records carry ParamNotify, so their changes reach here; linkGang handles the ganged
    // pair that starts at kBlurX, and its result goes back to the framework.
    int parameterChanged(int index) { return linkGang(index, kBlurX); }
    // From the records, not from the last prepare: the final render asks before any prepare.
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        SmoothingEngine::reach(settings(), request).expand(rect);
    }
    void render(fx::Plugin::RenderInfo& request);

    SmoothingEngine engine;
    fx::ParamRecord records[kRecordCount];

private:
    void define();
    // gangedRange reads both blur values of the pair at kBlurX together with its gang toggle; the
    // other six settings come straight from their sliders.
    SmoothingSettings settings() const {
        SmoothingSettings s;
        double x, y;
        fx::gangedRange(*this, kBlurX, &x, &y);
        s.blurX = float(x);
        s.blurY = float(y);
        s.edgeBrightness = fx::rangeValueF(*this, kEdgeBrightness);
        s.edgeBlur = fx::rangeValueF(*this, kEdgeBlur);
        s.edgeOpacity = fx::rangeValueF(*this, kEdgeOpacity);
        s.mattePosition = fx::rangeValueF(*this, kMattePosition);
        s.matteRange = fx::rangeValueF(*this, kMatteRange);
        s.matteBlur = fx::rangeValueF(*this, kMatteBlur);
        return s;
    }
};

void SkinSmoother::define() {
    const SmoothingSettings factory;
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 4, 0);
    records[kBlurGroup].initGroup("blur", "Blur", true);
    records[kBlurX].initRange("blurX", "Horizontal", 0, 200, factory.blurX, 1);
    records[kBlurX].addFlags(fx::ParamNotify);
    records[kBlurY].initRange("blurY", "Vertical", 0, 200, factory.blurY, 1);
    records[kBlurY].addFlags(fx::ParamNotify);
    records[kGang].initToggle("gang", "Gang", true);
    records[kGang].addFlags(fx::ParamNotify);
    records[kBlurEnd].initGroupEnd();
    records[kEdgeGroup].initGroup("edge", "Edge", true);
    // Brightness runs 1..10, and the engine scales the edge map only above 1.
    records[kEdgeBrightness].initRange("EdgeBrightness", "Brightness", 1, 10,
                                       factory.edgeBrightness, 1);
    records[kEdgeBlur].initRange("EdgeBlur", "Blur", 0, 100, factory.edgeBlur, 1);
    records[kEdgeOpacity].initRange("EdgeOpacity", "Opacity", 0, 100, factory.edgeOpacity, 1);
    records[kEdgeOpacity].addFlags(kGreySlider);
    records[kEdgeEnd].initGroupEnd();
    records[kMatteGroup].initGroup("matte", "Selection", true);
    records[kMattePosition].initRange("mattePosition", "Position", 0, 100, factory.mattePosition,
                                      1);
    records[kMattePosition].addFlags(kGreySlider);
    records[kMatteRange].initRange("matteRange", "Range", 0, 100, factory.matteRange, 1);
    records[kMatteRange].addFlags(kGreySlider);
    records[kMatteBlur].initRange("matteBlur", "Blur", 0, 300, factory.matteBlur, 1);
    records[kMatteEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

void SkinSmoother::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    // With no renderable source or an empty rect, the destination is left untouched.
    if (!renderSource(*this, kInput, request, in) || in.rect.isEmpty()) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect rect = in.rect;
    const int view = fx::listIndex(*this, kView);
    // The original view, and any depth other than 8 or 16 bit, copy the source through unchanged.
    if (view == kViewOriginal || (dst.bytesPerChannel != 1 && dst.bytesPerChannel != 2)) {
        copyRows(request, dst, src, rect);
        return;
    }
    // The records as they stand, also when no prepare came first.
    engine.setSettings(settings());
    switch (view) {
        case kViewSelection: {
            // The selection is made before the copy, so it reads src as given; a null selection
            // leaves only the copied source.
            const fx::PixelBufferPtr m = engine.selection(request, src, rect);
            if (!copyRows(request, dst, src, rect)) return;
            if (m) fx::showGreyView(*m, dst, rect);
            return;
        }
        case kViewEdge: {
            // If the edge map was cancelled, the copy stands without the grey view.
            const fx::PixelBufferPtr e = engine.edges(request, src, rect);
            if (!copyRows(request, dst, src, rect)) return;
            if (e) fx::showGreyView(*e, dst, rect);
            return;
        }
        default:
            // Output view: the full blur, selection and edge restore.
            engine.render(request, src, dst, rect);
    }
}

const char* name() {
    return "Vexo Skin Smoother";
}
const char* category() {
    return "Carrowin Vexo v1 Diffusion";
}
const char* description() {
    return "Selectively adjust blur.";
}

}  // namespace

const fx::PluginDescriptor skinSmootherDescriptor =
    fx::module::describe<SkinSmoother>(name, category, description);
