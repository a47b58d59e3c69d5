// A split-field (split diopter) lens: sharp on one side of a straight line, blurred on the other.
// The line passes through a position handle and can be rotated; the blurred side is drawn as a
// large rectangle with the vector rasteriser, softened into a mask, and drives a depth blur.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effectkit/blurFilter.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "fx/zPath.h"
#include "fx/zRenderer.h"
#include "fx/zStencil.h"
#include "fx/zTransform.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kBlurGroup = 2,
    kBlurX = 3,  // blurX, blurY and gang form a ganged pair
    kBlurY = 4,
    kGang = 5,
    kBlurEnd = 6,
    kSplitGroup = 7,
    kPosition = 8,
    kRotate = 9,
    kSplitBlur = 10,  // keyed "blur" like the group at record 2: a stored format
    kSplitEnd = 11,
    kRecordCount = 12,
};
enum View { kViewOutput = 0, kViewSplit = 1, kViewOriginal = 2 };
constexpr uint32_t kGroupStyle = 0x200, kAngleSlider = 0x1000;

const char* const kViewItems[] = {"Output", "Split", "Original"};

class SplitField : public fx::Plugin {
public:
    SplitField() : fx::Plugin(&splitFieldDescriptor) {
        addFlags(0x18);
        define();
    }
    // A clone has the module's defaults and fresh filters; the framework applies the values.
    SplitField(const SplitField& source) : fx::Plugin(source) { define(); }

    bool isActive() const {
        const int view = fx::listIndex(*this, kView);
        if (view == kViewOriginal) return false;
        if (view == kViewSplit) return true;
        double x, y;
        sizes(x, y);
        return x > 0 || y > 0;
    }
    int parameterChanged(int index) { return linkGang(index, kBlurX); }
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];
    BlurFilter depthFilter;
    BlurFilter maskFilter;

private:
    void define();
    void sizes(double& x, double& y) const { fx::gangedRange(*this, kBlurX, &x, &y); }
    // The depth blur reads the picture (its Gaussian three times the radius); the split mask is
    // drawn from the geometry alone, so its softness reads nothing of the picture.
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const {
        double x, y;
        sizes(x, y);
        return fx::Reach().blur(request.scaleX(x), request.scaleY(y), true, request.intParam0);
    }
    fx::PixelBufferPtr splitMask(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& src);
};

void SplitField::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 3, 0);
    records[kBlurGroup].initGroup("blur", "Blur", true);
    records[kBlurGroup].addFlags(kGroupStyle);
    records[kBlurX].initRange("blurX", "Horizontal Blur", 0, 100, 20, 1);
    records[kBlurX].addFlags(fx::ParamNotify);
    records[kBlurY].initRange("blurY", "Vertical Blur", 0, 100, 20, 1);
    records[kBlurY].setEnabled(false);
    records[kGang].initToggle("gang", "Gang", true);
    records[kGang].addFlags(fx::ParamNotify);
    records[kBlurEnd].initGroupEnd();
    records[kBlurEnd].addFlags(kGroupStyle);
    records[kSplitGroup].initGroup("split", "Split", true);
    records[kSplitGroup].addFlags(kGroupStyle);
    records[kPosition].initPoint("position", "Position", 0, 0);
    records[kRotate].initRange("rotate", "Rotate", -360, 360, 0, 1);
    records[kRotate].addFlags(kAngleSlider);
    records[kSplitBlur].initRange("blur", "Blur", 0, 300, 0, 1);
    records[kSplitEnd].initGroupEnd();
    records[kSplitEnd].addFlags(kGroupStyle);
    setParams(records, kRecordCount);
}

// The side to blur: full on the positive-y side of the line through the position at the angle,
// softened by the split blur; drawn over a padding that the softening reads, so that a band's
// mask is the whole picture's. Null when the request asked to stop while it was drawn.
fx::PixelBufferPtr SplitField::splitMask(fx::Plugin::RenderInfo& request,
                                         const fx::PixelBuffer& src) {
    const int W = request.fullWidth, H = request.fullHeight;
    const fx::Point p = pointToPixel(kPosition, W, H);
    const float angle = float(fx::rangeValue(*this, kRotate) / 180.0 * 3.1415926535);
    const double softness = fx::rangeValue(*this, kSplitBlur);
    const float mx = request.scaleX(softness), my = request.scaleY(softness);
    const bool soft = softness != 0.0 && (mx > 0.0f || my > 0.0f);
    const int padX = soft ? fx::BlurFilter::margin(mx, false, request.intParam0) : 0;
    const int padY = soft ? fx::BlurFilter::margin(my, false, request.intParam0) : 0;
    const fx::Point origin = fx::patternOrigin(request, reach(request));

    fx::PixelBufferPtr mask(new fx::PixelBuffer(src.width, src.height, 1, src.bytesPerChannel));
    fx::PixelBufferPtr work = mask;
    if (soft)
        work = new fx::PixelBuffer(src.width + 2 * padX, src.height + 2 * padY, 1,
                                   src.bytesPerChannel);
    // Cleared in row bands that poll: this touches the mask's pages first.
    if (!clearRows(request, *work)) return fx::PixelBufferPtr();

    // Long and wide enough to cover the whole picture from the position, whatever the angle.
    double reachOut = 0.0;
    for (const double cx : {0.0, double(W)})
        for (const double cy : {0.0, double(H)})
            reachOut = std::max(reachOut, std::hypot(cx - p.x, cy - p.y));
    const float s = float(reachOut + 2.0 * (padX + padY) + 2.0);
    ZPath path;
    path.moveTo(-s, 0.0f);
    path.lineTo(s, 0.0f);
    path.lineTo(s, s);
    path.lineTo(-s, s);
    path.close();
    path.finish();
    ZTransform transform;
    transform.setRotation(angle);
    transform.setTranslation(float(padX + double(p.x) - origin.x),
                             float(padY + double(p.y) - origin.y));
    ZRaster raster;
    raster.data = work->origin;
    raster.width = work->width;
    raster.height = work->height;
    raster.rowBytes = int32_t(work->stride);
    raster.bytesPerChannel = work->bytesPerChannel;
    ZRenderer renderer;
    renderer.setTarget(raster);
    renderer.maskTarget = true;
    ZColorStencil white(255, 255, 255, 255);
    renderer.render(path, &transform, &white);
    if (request.isCanceled()) return fx::PixelBufferPtr();

    if (soft) {
        maskFilter.setGaussian(0);
        maskFilter.setRenderInfo(&request);
        maskFilter.setIterations(request.intParam0);
        maskFilter.setRadius(mx, my);
        maskFilter.blur(*work, work->bounds);
        maskFilter.setRenderInfo(nullptr);
        if (maskFilter.cancelled()) return fx::PixelBufferPtr();
        if (!renderRows(request, mask->bounds, [&](int top, int bottom) {
                mask->blit(*work, fx::Rect{padY + top, padX, padY + bottom, padX + src.width},
                           fx::Point{0, top});
            }))
            return fx::PixelBufferPtr();
    }
    return mask;
}

void SplitField::render(fx::Plugin::RenderInfo& request) {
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
    fx::PixelBufferPtr mask = splitMask(request, src);
    if (!mask) return;
    if (view == kViewSplit) {
        fx::showGreyView(*mask, dst, rect);
        return;
    }
    double x, y;
    sizes(x, y);
    if (!(x > 0 || y > 0) || request.isCanceled()) return;
    depthFilter.setGaussian(1);
    depthFilter.setRenderInfo(&request);
    depthFilter.setIterations(request.intParam0);
    depthFilter.setRadius(request.scaleX(x), request.scaleY(y));
    depthFilter.depthBlur(dst, rect, *mask);
    // The filter must not keep a request that ends with this render.
    depthFilter.setRenderInfo(nullptr);
    // The layer mask stays the source's: the defocus is a look of the picture, not a move of it.
    renderRows(request, rect,
               [&](int top, int bottom) { fx::keepLayerMask(src, dst, rows(top, bottom)); });
}

const char* name() {
    return "Vexo Split Field";
}
const char* category() {
    return "Carrowin Vexo v1 Blurs";
}
const char* description() {
    return "Blur images.";
}

}  // namespace

const fx::PluginDescriptor splitFieldDescriptor =
    fx::module::describe<SplitField>(name, category, description);
