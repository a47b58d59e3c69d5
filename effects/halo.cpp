// A halo around the picture's light: a blurred copy is mixed over the sharp picture with an
// opacity, and the result is colour-corrected (by default a little desaturated, brighter and
// with more contrast).

#include "effectkit/blurFilter.h"
#include "effectkit/colorCorrector.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "effects/softMix.h"
#include "effects/softRecords.h"
#include "fx/rowBands.h"

namespace {

// Indices into records. define must initialise each slot at its own index, and kRecordCount sizes
// both the array and the count handed to setParams.
enum Record {
    kInput = 0,
    kView = 1,
    kDiffusionGroup = 2,
    kBlurX = 3,  // blurX, blurY and blurGang form a ganged pair
    kBlurY = 4,
    kGang = 5,
    kOpacity = 6,
    kDiffusionEnd = 7,
    kCorrectGroup = 8,
    kHue = 9,
    kSaturation = 10,
    kBrightness = 11,
    kContrast = 12,
    kGamma = 13,
    kCorrectEnd = 14,
    kRecordCount = 15,
};
// Built from kBlurX, the first record of the ganged pair. parameterChanged, expandRect and render
// all read the blur values through it.
constexpr GangedBlur kBlur{kBlurX};
// The index of "Original" in kViewItems; any other index renders the halo.
constexpr int kViewOriginal = 1;
constexpr uint32_t kHueSlider = 0x8000;

const char* const kViewItems[] = {"Output", "Original"};

class Halo : public fx::Plugin {
public:
    Halo() : fx::Plugin(&haloDescriptor) {
        addFlags(0x18);
        define();
    }
    // A clone has the module's defaults, a fresh blur and a fresh corrector.
    Halo(const Halo& source) : fx::Plugin(source) { define(); }

    // Only the Original view reports no work, so zero opacity or zero blur still counts as active.
    bool isActive() const { return fx::listIndex(*this, kView) != kViewOriginal; }
    void prepare(fx::Plugin::RenderInfo& request) { configure(request); }
    void render(fx::Plugin::RenderInfo& request);
    int parameterChanged(int index) { return kBlur.parameterChanged(*this, index); }
    // Grows the requested area by the blur's reach, so that pixels beyond the output region feed
    // the edges of the blurred copy.
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        kBlur.reach(*this, request).expand(rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    void configure(const fx::Plugin::RenderInfo& request);

    // Per-instance state kept between calls; the corrector holds whatever values configure last
    // gave it.
    BlurFilter blur_;
    ColorCorrector corrector_;
};

void Halo::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 2, 0);
    records[kDiffusionGroup].initGroup("diffusion", "Diffusion", true);
    records[kBlurX].initRange("blurX", "Horizontal Blur", 0, 300, 50, 1);
    records[kBlurX].addFlags(fx::ParamNotify);
    records[kBlurY].initRange("blurY", "Vertical Blur", 0, 300, 50, 1);
    records[kBlurY].setEnabled(false);  // the gang starts on
    records[kGang].initToggle("blurGang", "Gang Blur", true);
    records[kGang].addFlags(fx::ParamNotify);
    records[kOpacity].initRange("opacity", "Opacity", 0, 100, 50, 1);
    records[kDiffusionEnd].initGroupEnd();
    records[kCorrectGroup].initGroup("colorCorrect", "Color Correct", true);
    records[kHue].initRange("hue", "Hue", -360, 360, 0, 1);
    records[kHue].addFlags(kHueSlider);
    records[kSaturation].initRange("sat", "Saturation", -100, 100, -35, 1);
    records[kBrightness].initRange("bri", "Brightness", -100, 100, 10, 1);
    records[kContrast].initRange("con", "Contrast", -100, 100, 30, 1);
    records[kGamma].initRange("gam", "Gamma", -100, 100, -25, 1);
    records[kCorrectEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

// Hue and saturation reach the corrector as raw slider values, while brightness, contrast and
// gamma are scaled from -100..100 to -1..1. With the defaults that means saturation -35,
// brightness 0.1, contrast 0.3 and gamma -0.25.
void Halo::configure(const fx::Plugin::RenderInfo& request) {
    corrector_.setDepth(request.bytesPerChannel);
    corrector_.setMaster(fx::rangeValueF(*this, kHue), fx::rangeValueF(*this, kSaturation),
                         fx::rangeValueF(*this, kBrightness) / 100.0f,
                         fx::rangeValueF(*this, kContrast) / 100.0f,
                         fx::rangeValueF(*this, kGamma) / 100.0f, 0, 0, 0);
}

void Halo::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int bytes = dst.bytesPerChannel;
    // Only 8- and 16-bit channels are handled; at any other depth the destination is left as it
    // was.
    if (bytes != 1 && bytes != 2) return;
    // The corrector follows the values as they are now, also when prepare was not called.
    configure(request);
    // The sharp picture is copied in first, and softMix then lays the blurred copy over it; an
    // opacity of 50 becomes 0.5.
    if (!copyRows(request, dst, src, r)) return;
    float x, y;
    kBlur.radii(*this, request, x, y);
    if (!softMix(blur_, request, dst, src, r, x, y, fx::rangeValueF(*this, kOpacity) / 100.0f))
        return;  // cancelled: the blurred picture stays uncorrected
    // The correction runs band by band across the full width of r, and only when the corrector
    // reports itself active. The Rect is built as top, left, bottom, right.
    if (corrector_.active)
        renderRows(request, r, [&](int top, int bottom) {
            corrector_.apply(dst, fx::Rect{top, r.left, bottom, r.right});
        });
}

const char* name() {
    return "Vexo Halo";
}
const char* category() {
    return "Carrowin Vexo v1 Effects";
}

}  // namespace

// Registers Halo under haloDescriptor, the same descriptor its constructor hands to fx::Plugin.
const fx::PluginDescriptor haloDescriptor = fx::module::describe<Halo>(name, category);
