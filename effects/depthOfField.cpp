// A shallow depth of field: the picture is blurred with a radius that follows a depth map, made
// from a tonal selection of the picture, a linear grad between four corners, or a greyscale
// depth file of the user's stretched over the picture.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "effectkit/blurFilter.h"
#include "effectkit/cornerPinWarp.h"
#include "effectkit/gradientRamp.h"
#include "effectkit/maskView.h"
#include "effectkit/matte.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/textureLoader.h"
#include "effects/modules.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kDepthGroup = 2,
    kDepthSource = 3,
    kDepthInput = 4,
    kDepthEnd = 5,
    kBlurGroup = 6,
    kBlurX = 7,  // blurX, blurY and gang form a ganged pair
    kBlurY = 8,
    kGang = 9,
    kBlurEnd = 10,
    kGradGroup = 11,
    kDirection = 12,
    kGradSize = 13,
    kUpperLeft = 14,  // the four corners, in this order
    kUpperRight = 15,
    kLowerRight = 16,
    kLowerLeft = 17,
    kGradEnd = 18,
    kMatteGroup = 19,
    kMattePosition = 20,
    kMatteRange = 21,
    kMatteBlur = 22,
    kMatteEnd = 23,
    kRecordCount = 24,
};
enum View { kViewOutput = 0, kViewDepth = 1, kViewOriginal = 2 };
enum Source { kSourceSelection = 0, kSourceGrad = 1, kSourceInput = 2 };
constexpr uint32_t kGreySlider = 0x4000, kFileStyle = 0x200;

const char* const kViewItems[] = {"Output", "Depth", "Original"};
const char* const kSourceItems[] = {"Selection", "Grad", "Input"};
const char* const kDirectionItems[] = {"Top-to-bottom", "Bottom-to-top", "Left-to-right",
                                       "Right-to-left"};

class DepthOfField : public fx::Plugin {
public:
    DepthOfField() : fx::Plugin(&depthOfFieldDescriptor) {
        addFlags(0x18);
        define();
    }
    // A clone has the module's defaults, an empty depth-file cache and a fresh filter.
    DepthOfField(const DepthOfField& source) : fx::Plugin(source) { define(); }

    bool isActive() const {
        const int view = fx::listIndex(*this, kView);
        if (view == kViewOriginal) return false;
        if (view == kViewDepth) return true;
        double x, y;
        fx::gangedRange(*this, kBlurX, &x, &y);
        return x > 0 || y > 0;
    }
    int parameterChanged(int index) {
        return index == kBlurX || index == kGang ? linkGang(index, kBlurX) : 0;
    }
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];
    BlurFilter filter;
    std::string depthPath;
    fx::PixelBufferPtr depthImage;

private:
    void define();
    void configureMatte(Matte& matte) const {
        matte.setPosition(fx::rangeValueF(*this, kMattePosition) / 100.0f);
        matte.setRange(fx::rangeValueF(*this, kMatteRange) / 50.0f);
        matte.setBlur(fx::rangeValueF(*this, kMatteBlur));
        matte.updateCurve();
    }
    // The selection's own blur, then the Gaussian depth blur that reads it (three times its
    // radius): the reaches add. The grad and the depth file read nothing of the picture; the
    // selection's part is kept for them too, so the margins never depend on the source.
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const {
        double x, y;
        fx::gangedRange(*this, kBlurX, &x, &y);
        Matte matte;
        configureMatte(matte);
        return fx::Reach()
            .matte(matte, request)
            .blur(request.scaleX(x), request.scaleY(y), true, request.intParam0);
    }
    fx::PixelBufferPtr depthMap(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& src,
                                const fx::PixelBuffer& dst, const fx::Rect& rect);
};

void DepthOfField::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 3, 0);
    records[kDepthGroup].initGroup("depthGroup", "Depth", true);
    records[kDepthSource].initList("depthSource", "Depth", kSourceItems, 3, 0);
    records[kDepthInput].initImageFile("depthInput", "Input", 0, 0, nullptr);
    records[kDepthInput].addFlags(fx::ParamNotify | kFileStyle);
    records[kDepthEnd].initGroupEnd();
    records[kBlurGroup].initGroup("Blur", "Blur", true);
    records[kBlurX].initRange("blurX", "Horizontal Blur", 0, 100, 20, 1);
    records[kBlurX].addFlags(fx::ParamNotify);
    records[kBlurY].initRange("blurY", "Vertical Blur", 0, 100, 20, 1);
    records[kBlurY].setEnabled(false);
    records[kGang].initToggle("gang", "Gang", true);
    records[kGang].addFlags(fx::ParamNotify);
    records[kBlurEnd].initGroupEnd();
    records[kGradGroup].initGroup("Grad", "Grad", true);
    records[kDirection].initList("dir", "Direction", kDirectionItems, 4, 0);
    records[kGradSize].initRange("grad_size", "Size", 1, 199, 100, 1);
    records[kUpperLeft].initPoint("ul", "Upper-Left", -0.5, -0.5);
    records[kUpperRight].initPoint("ur", "Upper-Right", 0.5, -0.5);
    records[kLowerRight].initPoint("lr", "Lower-Right", 0.5, 0.5);
    records[kLowerLeft].initPoint("ll", "Lower-Left", -0.5, 0.5);
    for (int i = kUpperLeft; i <= kLowerLeft; ++i) records[i].addFlags(fx::ParamHidden);
    records[kGradEnd].initGroupEnd();
    records[kMatteGroup].initGroup("matte", "Selection", true);
    records[kMattePosition].initRange("mattePosition", "Position", 0, 100, 100, 1);
    records[kMattePosition].addFlags(kGreySlider);
    records[kMatteRange].initRange("matteRange", "Range", 0, 100, 80, 1);
    records[kMatteRange].addFlags(kGreySlider);
    records[kMatteBlur].initRange("matteBlur", "Blur", 0, 300, 10, 1);
    records[kMatteEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

fx::PixelBufferPtr DepthOfField::depthMap(fx::Plugin::RenderInfo& request,
                                          const fx::PixelBuffer& src, const fx::PixelBuffer& dst,
                                          const fx::Rect& rect) {
    const int W = request.fullWidth, H = request.fullHeight;
    const fx::Point origin = fx::patternOrigin(request, reach(request));
    const int32_t offset[2] = {origin.x, origin.y};
    const int32_t size[2] = {W, H};
    switch (fx::listIndex(*this, kDepthSource)) {
        case kSourceGrad: {
            double corners[8];
            for (int i = 0; i < 4; ++i) {
                double x = 0, y = 0;
                pointValue(kUpperLeft + i, x, y);
                corners[2 * i] = (x + 0.5) * W;
                corners[2 * i + 1] = (y + 0.5) * H;
            }
            fx::PixelBufferPtr m(
                new fx::PixelBuffer(src.width, src.height, 1, src.bytesPerChannel));
            m->clear();
            // Each pixel is drawn on its own: the grad runs in row bands that poll. A stop
            // asked while it was drawn ends the render before the blur.
            renderRows(request, rect, [&](int top, int bottom) {
                renderGradMask(*m, corners, fx::rangeValue(*this, kGradSize) / 100.0, offset, size,
                               fx::Rect{top, rect.left, bottom, rect.right},
                               fx::listIndex(*this, kDirection));
            });
            return m;
        }
        case kSourceInput: {
            // The record's own path, whatever its length.
            const char* text = textValue(kDepthInput);
            const std::string path = text ? text : "";
            if (depthImage &&
                (path != depthPath || depthImage->bytesPerChannel != dst.bytesPerChannel))
                depthImage = fx::PixelBufferPtr();
            if (!depthImage) {
                depthPath = path;
                if (!path.empty())
                    depthImage =
                        fx::loadImageFile(path.c_str(), dst.bytesPerChannel == 2, nullptr, nullptr);
            }
            if (!depthImage) return fx::PixelBufferPtr();
            fx::PixelBufferPtr m(
                new fx::PixelBuffer(dst.width, dst.height, 1, dst.bytesPerChannel));
            const double quad[8] = {0, 0, double(W), 0, double(W), double(H), 0, double(H)};
            // Each pixel is mapped on its own: the warp runs in row bands that poll.
            std::atomic<bool> failed{false};
            const bool whole = renderRows(request, m->bounds, [&](int top, int bottom) {
                const fx::Rect band{top, 0, bottom, m->width};
                if (warpCornerPin(depthImage.get(), m.get(), &band, offset, size, quad, 1.0) < 0)
                    failed = true;
            });
            if (failed) return fx::PixelBufferPtr();
            // A stop asked while the depth was drawn: the render ends before the blur.
            (void)whole;
            return m;
        }
        default: {
            Matte matte;
            configureMatte(matte);
            return matte.render(src, rect, &request);
        }
    }
}

void DepthOfField::render(fx::Plugin::RenderInfo& request) {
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
    // An unreadable depth file passes the picture through.
    const fx::PixelBufferPtr depth = depthMap(request, src, dst, rect);
    if (!depth) return;
    if (view == kViewDepth) {
        fx::showGreyView(*depth, dst, rect);
        return;
    }
    double x, y;
    fx::gangedRange(*this, kBlurX, &x, &y);
    // A stop asked while the depth was read or drawn: the blur is not begun.
    if (!(x > 0 || y > 0) || request.isCanceled()) return;
    filter.setRenderInfo(&request);
    filter.setGaussian(1);
    filter.setRadius(request.scaleX(x), request.scaleY(y));
    filter.depthBlur(dst, rect, *depth);
    // The filter must not keep a request that ends with this render.
    filter.setRenderInfo(nullptr);
    // The layer mask stays the source's: the defocus is a look of the picture, not a move of it.
    renderRows(request, rect,
               [&](int top, int bottom) { fx::keepLayerMask(src, dst, rows(top, bottom)); });
}

const char* name() {
    return "Vexo Depth of Field";
}
const char* category() {
    return "Carrowin Vexo v1 Blurs";
}
const char* description() {
    return "Blur images.";
}

}  // namespace

const fx::PluginDescriptor depthOfFieldDescriptor =
    fx::module::describe<DepthOfField>(name, category, description);
