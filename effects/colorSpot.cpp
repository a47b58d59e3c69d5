// A colour filter with a clear centre spot: the picture filtered through a grad colour (as in
// Color Grad) and mixed with the source through an elliptical spot (as in Center Spot), so that
// the spot keeps the source and the filter grows in towards the edges.

#include "effectkit/gradColors.h"
#include "effectkit/gradTools.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/spotMask.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kColorGroup = 2,
    kPresets = 3,
    kColor = 4,
    kOpacity = 5,
    kHighlights = 6,
    kExposure = 7,
    kColorEnd = 8,
    kSpot = 9,
    kPosition = 10,
    kAspect = 11,
    kRadius = 12,
    kFalloffRadius = 13,
    kFalloff = 14,
    kSpotEnd = 15,
    kRecordCount = 16,
};
enum View { kViewOutput = 0, kViewSpot = 1, kViewOriginal = 2 };
constexpr uint32_t kGroupFlag = 0x200;

const char* const kViewItems[] = {"Output", "Spot", "Original"};

class ColorSpot : public fx::Plugin {
public:
    ColorSpot() : fx::Plugin(&colorSpotDescriptor) {
        addFlags(8);
        define();
    }
    // A clone has the defaults, tables of its own and no mask; the framework applies the values.
    ColorSpot(const ColorSpot& source) : fx::Plugin(source) { define(); }

    bool isActive() const {
        const int v = fx::listIndex(*this, kView);
        return v == kViewSpot || (v == kViewOutput && fx::rangeValue(*this, kOpacity) > 0);
    }
    int parameterChanged(int index);
    void prepare() {
        double colour[3];
        gradListColour(fx::listIndex(*this, kPresets), records[kColor].v.color.value, colour);
        filter_.prepare(colour);
    }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();

    GradColourFilter filter_;
    SpotMask spot_;
    ListFill fill_;
};

void ColorSpot::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 3, kViewOutput);
    defineGradColourGroup(&records[kColorGroup], "colorGroup", "Color");
    records[kSpot].initGroup("spot", "Spot", true);
    records[kSpot].addFlags(kGroupFlag);
    records[kPosition].initPoint("pos", "Position", 0, 0);
    records[kAspect].initRange("sAspect", "Aspect", 20, 300, 100, 1);
    records[kRadius].initRange("sRadius", "Radius", 0, 200, 35, 1);
    records[kFalloffRadius].initRange("sFalloffRadius", "Falloff Radius", 0, 500, 100, 1);
    records[kFalloff].initRange("sFalloff", "Falloff", 0, 100, 0, 1);
    records[kSpotEnd].initGroupEnd();
    records[kSpotEnd].addFlags(kGroupFlag);
    setParams(records, kRecordCount);
}

int ColorSpot::parameterChanged(int index) {
    if (index != kPresets) return 0;
    followGradList(*this, kPresets, kColor, fill_, fx::listIndex(*this, kPresets) == 0);
    return 1;
}

void ColorSpot::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int v = fx::listIndex(*this, kView);
    if (v == kViewOriginal) {
        copyRows(request, dst, src, r);
        return;
    }
    if (v == kViewOutput && !filter_.apply(src, dst, r, fx::rangeValue(*this, kOpacity) / 100.0,
                                           fx::rangeValue(*this, kExposure) / 100.0,
                                           fx::rangeValue(*this, kHighlights) / 100.0, request))
        return;
    if (request.isCanceled()) return;
    // The spot lies in the picture wherever the request's buffer lies, whoever renders it.
    const SpotShape shape =
        spotShape(*this, kPosition, kAspect, kRadius, kFalloffRadius, kFalloff, request);
    const fx::PixelBuffer& mask =
        spot_.get(shape, src, request, fx::patternOrigin(request, fx::Reach()));
    if (request.canceled) return;  // stopped while the spot was drawn
    if (v == kViewSpot) {
        fx::showGreyView(mask, dst, r);
        return;
    }
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    showThroughMask(src, dst, mask, r, 0.0, &callbacks);
}

const char* name() {
    return "Vexo Color Spot";
}
const char* category() {
    return "Carrowin Vexo v1 Grads / Tints";
}
const char* description() {
    return "ColorSpot.";
}

}  // namespace

const fx::PluginDescriptor colorSpotDescriptor =
    fx::module::describe<ColorSpot>(name, category, description);
