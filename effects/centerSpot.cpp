// A centre-spot filter: a sharp elliptical spot around a chosen point and a blur that grows
// towards the rest of the picture, the spot mask serving the depth blur as its strength.

#include "effectkit/blurFilter.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/spotMask.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

namespace {

enum Record {
    kBackground = 0,
    kView = 1,
    kBlur = 2,
    kBlurX = 3,  // blurX, blurY and gang form a ganged pair
    kBlurY = 4,
    kGang = 5,
    kBlurEnd = 6,
    kSpot = 7,
    kPosition = 8,
    kAspect = 9,
    kRadius = 10,
    kFalloffRadius = 11,
    kFalloff = 12,
    kSpotEnd = 13,
    kRecordCount = 14,
};
enum View { kViewOutput = 0, kViewSpot = 1, kViewOriginal = 2 };
constexpr uint32_t kGroupFlag = 0x200;

const char* const kViewItems[] = {"Output", "Spot", "Original"};

class CenterSpot : public fx::Plugin {
public:
    CenterSpot() : fx::Plugin(&centerSpotDescriptor) {
        addFlags(8);
        define();
    }
    // A clone has the defaults, a fresh filter and no mask; the framework applies the values.
    CenterSpot(const CenterSpot& source) : fx::Plugin(source) { define(); }

    bool isActive() const;
    int parameterChanged(int index) { return linkGang(index, kBlurX); }
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        rect = reach(request).grow(rect);
    }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    // Blur sizes in thousandths of the picture height; the vertical one is the horizontal one
    // while the gang is on.
    void sizes(double& x, double& y) const {
        x = fx::rangeValue(*this, kBlurX);
        y = boolValue(kGang) ? x : fx::rangeValue(*this, kBlurY);
    }
    // The depth blur reads at most as far as the Gaussian blur of the full radii.
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const {
        double x, y;
        sizes(x, y);
        return fx::Reach().blur(request.scaleX(x), request.scaleY(y), true, request.intParam0);
    }

    BlurFilter filter_;
    SpotMask spot_;
};

void CenterSpot::define() {
    records[kBackground].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 3, kViewOutput);
    records[kBlur].initGroup("blur", "Blur", true);
    records[kBlur].addFlags(kGroupFlag);
    records[kBlurX].initRange("blurX", "Horizontal", 0, 100, 20, 1);
    records[kBlurX].addFlags(fx::ParamNotify);
    records[kBlurY].initRange("blurY", "Vertical", 0, 100, 20, 1);
    records[kBlurY].addFlags(fx::ParamNotify);
    records[kGang].initToggle("gang", "Gang", true);
    records[kGang].addFlags(fx::ParamNotify);
    records[kBlurEnd].initGroupEnd();
    records[kBlurEnd].addFlags(kGroupFlag);
    records[kSpot].initGroup("spot", "Spot", true);
    records[kSpot].addFlags(kGroupFlag);
    records[kPosition].initPoint("pos", "Position", 0, 0);
    records[kAspect].initRange("sAspect", "Aspect", 20, 300, 100, 1);
    records[kRadius].initRange("sRadius", "Radius", 0, 200, 0, 1);
    records[kFalloffRadius].initRange("sFalloffRadius", "Falloff Radius", 0, 500, 100, 1);
    records[kFalloff].initRange("sFalloff", "Falloff", 0, 100, 0, 1);
    records[kSpotEnd].initGroupEnd();
    records[kSpotEnd].addFlags(kGroupFlag);
    setParams(records, kRecordCount);
}

bool CenterSpot::isActive() const {
    const int v = fx::listIndex(*this, kView);
    if (v == kViewOriginal) return false;
    if (v == kViewSpot) return true;
    double x, y;
    sizes(x, y);
    return x > 0 || y > 0;
}

void CenterSpot::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kBackground, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int v = fx::listIndex(*this, kView);
    if (v == kViewOriginal) {
        dst.copyRect(src, r);
        return;
    }
    const SpotShape shape =
        spotShape(*this, kPosition, kAspect, kRadius, kFalloffRadius, kFalloff, request);
    const fx::PixelBuffer& mask =
        spot_.get(shape, src, request, fx::patternOrigin(request, reach(request)));
    if (v == kViewSpot) {
        fx::showGreyView(mask, dst, r);
        return;
    }
    if (!renderRows(request, r, [&](int top, int bottom) {
            dst.copyRect(src, fx::Rect{top, r.left, bottom, r.right});
        }))
        return;
    double x, y;
    sizes(x, y);
    // A stop asked while the spot was drawn: the blur is not begun.
    if (!(x > 0 || y > 0) || request.isCanceled()) return;
    filter_.setGaussian(1);
    filter_.setIterations(request.intParam0);
    filter_.setRadius(request.scaleX(x), request.scaleY(y));
    filter_.setRenderInfo(&request);
    filter_.depthBlur(dst, r, mask);
    // The filter must not keep a request that ends with this render.
    filter_.setRenderInfo(nullptr);
}

const char* name() {
    return "Vexo Center Spot";
}
const char* category() {
    return "Carrowin Vexo v1 Blurs";
}
const char* description() {
    return "Selectively adjust blur.";
}

}  // namespace

const fx::PluginDescriptor centerSpotDescriptor =
    fx::module::describe<CenterSpot>(name, category, description);
