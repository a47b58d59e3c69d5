// A toned black-and-white picture: the coloured-filter conversion to grey, a brightness,
// contrast and gamma correction, then a colour gel laid over the grey with highlights kept
// clean.

#include "effectkit/bwFilter.h"
#include "effectkit/gelEngine.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

namespace {

// Qualified: the gel base has records of the same names.
namespace rec {
enum Record {
    kInput = 0,
    kView = 1,
    kBw = 2,
    kFilter = 3,
    kBrightness = 4,
    kContrast = 5,
    kGamma = 6,
    kBwEnd = 7,
    kTint = 8,
    kColor = 9,
    kOpacity = 10,
    kHighlights = 11,
    kTintEnd = 12,
    kRecordCount = 13,
};
}  // namespace rec
constexpr int kViewOutput = 0;

const char* const kViewItems[] = {"Output", "Original"};

class MonoTint : public GelEngine {
public:
    MonoTint() : GelEngine(&monoTintDescriptor, 0xa) {
        addFlags(0x100);
        define();
    }
    // A clone has the defaults; the framework applies the values.
    MonoTint(const MonoTint& source) : GelEngine(source) { define(); }

    bool isActive() const { return fx::listIndex(*this, rec::kView) == kViewOutput; }
    void prepare(fx::Plugin::RenderInfo& request);
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord params_[rec::kRecordCount];

private:
    void define() {
        addFlags(0xa);
        params_[rec::kInput].initInput("background", "Background");
        params_[rec::kView].initList("view", "View", kViewItems, 2, kViewOutput);
        params_[rec::kBw].initGroup("bw", "Black and White", true);
        params_[rec::kFilter].initList("filter", "Filter", kBwFilterItems, BwFilterCount, BwNormal);
        params_[rec::kBrightness].initRange("brightness", "Brightness", -100, 100, 0, 1);
        params_[rec::kContrast].initRange("contrast", "Contrast", -100, 100, 0, 1);
        params_[rec::kGamma].initRange("gamma", "Gamma", -100, 100, 0, 1);
        params_[rec::kBwEnd].initGroupEnd();
        params_[rec::kTint].initGroup("tint", "Tint", true);
        params_[rec::kColor].initColor("gelColor", "Color", 1.0, 128 / 255.0, 63 / 255.0);
        params_[rec::kOpacity].initRange("gelOpacity", "Opacity", 0, 100, 100, 1);
        params_[rec::kHighlights].initRange("highlights", "Preserve Highlights", 0, 100, 50, 1);
        params_[rec::kTintEnd].initGroupEnd();
        setParams(params_, rec::kRecordCount);
    }
};

void MonoTint::prepare(fx::Plugin::RenderInfo&) {
    double rgb[3];
    fx::unitColor(*this, rec::kColor, rgb);
    const float colour[3] = {float(rgb[0]), float(rgb[1]), float(rgb[2])};
    setFilter(colour, fx::rangeValueF(*this, rec::kOpacity) / 100,
              fx::rangeValueF(*this, rec::kHighlights) / 100, 0);
}

void MonoTint::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, rec::kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::Rect r = in.rect;
    if (!copyRows(request, *dst, *in.source, r)) return;
    if (fx::listIndex(*this, rec::kView) != kViewOutput) return;
    BlurFilter::BlurCallbacks polls = requestCallbacks(request);
    greyWithTone(*this, rec::kFilter, *dst, r, &polls);
    if (request.isCanceled()) return;
    if (fx::rangeValue(*this, rec::kOpacity) == 0) return;
    // The grey before the gel, which the highlights bring back: copied here in polled rows
    // rather than by the gel in one go.
    fx::PixelBufferPtr grey;
    if (fx::rangeValue(*this, rec::kHighlights) != 0) {
        grey = cloneRows(request, *dst);
        if (!grey) return;
    }
    apply(*dst, r, grey.get(), nullptr, &polls);
}

const char* name() {
    return "Vexo Mono Tint";
}
const char* category() {
    return "Carrowin Vexo v1 Grads / Tints";
}
const char* description() {
    return "Creates the effect of a Night Vision lens.";
}

}  // namespace

const fx::PluginDescriptor monoTintDescriptor =
    fx::module::describe<MonoTint>(name, category, description);
