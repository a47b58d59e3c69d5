// The plain blur: a box or Gaussian blur of the whole picture with separate horizontal and
// vertical sizes that may be ganged.

#include "effectkit/blurFilter.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kQuality = 2,
    kBlurX = 3,  // blurX, blurY and gang form a ganged pair
    kBlurY = 4,
    kGang = 5,
    kRecordCount = 6,
};
constexpr int kViewOriginal = 1;

const char* const kViewItems[] = {"Output", "Original"};
const char* const kQualityItems[] = {"Box", "Gaussian"};

class Blur : public fx::Plugin {
public:
    Blur() : fx::Plugin(&blurDescriptor) {
        addFlags(0x18);
        define();
    }
    // A clone has the module's defaults and a fresh filter; the framework applies the values.
    Blur(const Blur& source) : fx::Plugin(source) { define(); }

    bool isActive() const;
    void render(fx::Plugin::RenderInfo& request);
    int parameterChanged(int index);
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const;

    fx::ParamRecord records[kRecordCount];
    BlurFilter filter;

private:
    void define();
    bool gaussian() const { return fx::listIndex(*this, kQuality) != 0; }
    // Sizes in thousandths of the picture height.
    void sizes(double& x, double& y) const { fx::gangedRange(*this, kBlurX, &x, &y); }
};

void Blur::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 2, 0);
    records[kQuality].initList("quality", "Quality", kQualityItems, 2, 0);
    records[kBlurX].initRange("blurX", "Horizontal Blur", 0, 300, 20, 1);
    records[kBlurX].addFlags(fx::ParamNotify);
    records[kBlurY].initRange("blurY", "Vertical Blur", 0, 300, 20, 1);
    records[kBlurY].addFlags(fx::ParamNotify);
    records[kBlurY].setEnabled(false);
    records[kGang].initToggle("gang", "Gang", true);
    records[kGang].addFlags(fx::ParamNotify);
    setParams(records, kRecordCount);
}

bool Blur::isActive() const {
    if (fx::listIndex(*this, kView) == kViewOriginal) return false;
    double x, y;
    sizes(x, y);
    return x > 0 || y > 0;
}

int Blur::parameterChanged(int index) {
    switch (index) {
        case kBlurX:
            return linkGang(kBlurX, kBlurX);
        case kBlurY:
            // The gang works both ways: the vertical size drags the horizontal one along.
            if (boolValue(kGang)) {
                records[kBlurX].v.range.value = doubleValue(kBlurY);
                records[kBlurX].setChangedByEffect(true);
            }
            return 0;
        case kGang:
            return linkGang(kGang, kBlurX);
        default:
            return 0;
    }
}

void Blur::expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
    double x, y;
    sizes(x, y);
    // The margin covers all that the blur reads, which for the Gaussian is three times the
    // size and for repeated box passes adds up over the passes.
    fx::Reach()
        .blur(request.scaleX(x), request.scaleY(y), gaussian(), request.intParam0)
        .expand(rect);
}

void Blur::render(fx::Plugin::RenderInfo& request) {
    fx::PixelBuffer* dst = request.image;
    if (!dst || !dst->data) return;
    {
        const fx::PixelBufferPtr source = inputImage(kInput);
        if (source) dst->copyPixels(*source);
    }
    double x, y;
    sizes(x, y);
    if (!(x > 0 || y > 0)) return;
    filter.setGaussian(gaussian() ? 1 : 0);
    filter.setRenderInfo(&request);
    filter.setIterations(request.intParam0);
    filter.setRadius(request.scaleX(x), request.scaleY(y));
    filter.blur(*dst, request.bufferRect);
    // The filter must not keep a request that ends with this render.
    filter.setRenderInfo(nullptr);
}

const char* name() {
    return "Vexo Blur";
}
const char* category() {
    return "Carrowin Vexo v1 Blurs";
}
const char* description() {
    return "Blur images.";
}

}  // namespace

const fx::PluginDescriptor blurDescriptor = fx::module::describe<Blur>(name, category, description);
