// Soft-focus filters: a blurred copy of the picture mixed into the picture at an opacity, with
// ganged horizontal and vertical blur sizes. The warm variant then warms the result through the
// gel engine's warming filter.

#include "effectkit/gelEngine.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/tinter.h"
#include "effects/modules.h"
#include "effects/softMix.h"
#include "effects/softRecords.h"
#include "fx/rowBands.h"

namespace {

constexpr int kOriginalView = 1;
const char* const kViewItems[] = {"Output", "Original"};

// The blur group both variants share: blurX, blurY and the gang toggle, with the opacity record
// given apart. Sizes are thousandths of the picture height.
struct SoftBlur {
    GangedBlur blur;
    int opacity;

    void define(fx::ParamRecord* r, const char* opacityKey) const {
        const int first = blur.first;
        r[first].initRange("blurX", "Horizontal Blur", 0, 300, 50, 1);
        r[first].addFlags(fx::ParamNotify);
        r[first + 1].initRange("blurY", "Vertical Blur", 0, 300, 50, 1);
        r[first + 1].setEnabled(false);  // the gang starts on
        r[first + 2].initToggle("blurGang", "Gang Blur", true);
        r[first + 2].addFlags(fx::ParamNotify);
        r[opacity].initRange(opacityKey, "Opacity", 0, 100, 35, 1);
    }
    // Whether the blur or its mix can change anything.
    bool acts(const fx::Plugin& p) const {
        double x, y;
        blur.sizes(p, x, y);
        return x != 0 || y != 0 || fx::rangeValue(p, opacity) != 0;
    }
    // Copies the source into the rectangle and mixes the blur in; false when cancelled.
    bool render(fx::Plugin& p, BlurFilter& filter, fx::Plugin::RenderInfo& request,
                const RenderSource& in) const {
        in.destination->copyRect(*in.source, in.rect);
        float x, y;
        blur.radii(p, request, x, y);
        return softMix(filter, request, *in.destination, *in.source, in.rect, x, y,
                       fx::rangeValueF(p, opacity) / 100.0f);
    }
};

// ---- Soft Effects ----

constexpr SoftBlur kSoft{{2}, 5};

class SoftEffects : public fx::Plugin {
public:
    SoftEffects() : fx::Plugin(&softEffectsDescriptor) {
        addFlags(0x18);
        define();
    }
    // A clone has the module's defaults and a fresh blur.
    SoftEffects(const SoftEffects& source) : fx::Plugin(source) { define(); }

    bool isActive() const { return fx::listIndex(*this, 1) != kOriginalView && kSoft.acts(*this); }
    void prepare() {}
    int parameterChanged(int index) { return kSoft.blur.parameterChanged(*this, index); }
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        kSoft.blur.reach(*this, request).expand(rect);
    }
    void render(fx::Plugin::RenderInfo& request) {
        RenderSource in;
        if (renderSource(*this, 0, request, in)) kSoft.render(*this, blur_, request, in);
    }

    fx::ParamRecord records[6];

private:
    void define() {
        records[0].initInput("input", "Input");
        records[1].initList("view", "View", kViewItems, 2, 0);
        kSoft.define(records, "opacity");
        setParams(records, 6);
    }

    BlurFilter blur_;
};

// ---- Warm Soft Effects ----

constexpr SoftBlur kWarmSoft{{3}, 6};
enum WarmRecord {
    kWarmingColor = 9,
    kWarmingOpacity = 10,
    kWarmingHighlights = 11,
    kWarmingExposure = 12,
    kWarmRecordCount = 14
};

// The gel engine's header is the effect's header; its own records stay unused and its tables
// hold the warming filter.
class WarmSoftEffects : public GelEngine {
public:
    WarmSoftEffects() : GelEngine(&warmSoftEffectsDescriptor, 0x18) { define(); }
    WarmSoftEffects(const WarmSoftEffects& source) : GelEngine(source) { define(); }

    bool isActive() const {
        if (fx::listIndex(*this, 1) == kOriginalView) return false;
        return fx::rangeValue(*this, kWarmingOpacity) > 0 || kWarmSoft.acts(*this);
    }
    void prepare() {}
    int parameterChanged(int index) { return kWarmSoft.blur.parameterChanged(*this, index); }
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        kWarmSoft.blur.reach(*this, request).expand(rect);
    }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord soft[kWarmRecordCount];

private:
    void define() {
        soft[0].initInput("input", "Input");
        soft[1].initList("view", "View", kViewItems, 2, 0);
        soft[2].initGroup("blurGroup", "Blur", true);
        kWarmSoft.define(soft, "blurOpacity");
        soft[7].initGroupEnd();
        soft[8].initGroup("warmingGroup", "Warming", true);
        GelParamGroup::defineWarming(&soft[kWarmingColor], 0.0);
        soft[13].initGroupEnd();
        setParams(soft, kWarmRecordCount);
    }

    BlurFilter blur_;
};

void WarmSoftEffects::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, 0, request, in)) return;
    if (!kWarmSoft.render(*this, blur_, request, in)) return;
    // The warming filter also when the blur did nothing; the unblurred source protects the
    // highlights.
    double c[3];
    colorValue(kWarmingColor, c[0], c[1], c[2]);
    const float colour[3] = {float(fx::clampUnit(c[0])), float(fx::clampUnit(c[1])),
                             float(fx::clampUnit(c[2]))};
    setFilter(colour, fx::rangeValueF(*this, kWarmingOpacity) / 100.0f,
              fx::rangeValueF(*this, kWarmingHighlights) / 100.0f,
              fx::rangeValueF(*this, kWarmingExposure) / 100.0f);
    const fx::Rect r = in.rect;
    // The highlight mask is made once for the whole rectangle, not for every row chunk.
    const bool protect =
        fx::rangeValue(*this, kWarmingHighlights) > 0 && in.source->sameFormat(*in.destination);
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    const fx::PixelBufferPtr mask =
        protect ? makeHighlightMask(*in.source, r, &callbacks) : fx::PixelBufferPtr();
    if (request.canceled) return;  // stopped while the mask was made
    renderRows(request, r, [&](int top, int bottom) {
        apply(*in.destination, fx::Rect{top, r.left, bottom, r.right}, in.source.get(), mask.get());
    });
}

const char* softName() {
    return "Vexo Soft Effects";
}
const char* warmSoftName() {
    return "Vexo Warm Soft Effects";
}
const char* category() {
    return "Carrowin Vexo v1 Diffusion";
}
const char* description() {
    return "Blur images.";
}

}  // namespace

const fx::PluginDescriptor softEffectsDescriptor =
    fx::module::describe<SoftEffects>(softName, category, description);
const fx::PluginDescriptor warmSoftEffectsDescriptor =
    fx::module::describe<WarmSoftEffects>(warmSoftName, category, description);
