// Day for night: a daylight picture becomes a night scene. A blurred copy is mixed over it, the
// result is tinted through a blue "moonlight" filter and then darkened and desaturated by a
// colour correction.

#include "effectkit/blurFilter.h"
#include "effectkit/colorCorrector.h"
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

// Named apart from the gel engine's own record numbers, which the class scope would find first.
namespace Night {
enum Record {
    kInput = 0,
    kView = 1,
    kDiffusionGroup = 2,
    kBlurX = 3,  // blurX, blurY and blurGang form a ganged pair
    kBlurY = 4,
    kGang = 5,
    kOpacity = 6,
    kDiffusionEnd = 7,
    kMoonlightGroup = 8,
    kGelColor = 9,
    kGelOpacity = 10,
    kHighlights = 11,
    kMoonlightEnd = 12,
    kCorrectGroup = 13,
    kHue = 14,
    kSaturation = 15,
    kBrightness = 16,
    kContrast = 17,
    kGamma = 18,
    kCorrectEnd = 19,
    kRecordCount = 20,
};
constexpr int kViewOriginal = 1;
}  // namespace Night
constexpr GangedBlur kBlur{Night::kBlurX};
constexpr uint32_t kHueSlider = 0x8000;

const char* const kViewItems[] = {"Output", "Original"};

// The gel engine's header is the effect's header; its own records stay unused and its tables
// hold the moonlight filter.
class DayForNight : public GelEngine {
public:
    DayForNight() : GelEngine(&dayForNightDescriptor, 0x18) { define(); }
    // A clone has the module's defaults, a fresh blur and a fresh corrector.
    DayForNight(const DayForNight& source) : GelEngine(source) { define(); }

    bool isActive() const { return fx::listIndex(*this, Night::kView) != Night::kViewOriginal; }
    void prepare(fx::Plugin::RenderInfo& request) { configure(request); }
    void render(fx::Plugin::RenderInfo& request);
    int parameterChanged(int index) { return kBlur.parameterChanged(*this, index); }
    // The blur's passes, whatever the opacity.
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        kBlur.reach(*this, request).expand(rect);
    }

    fx::ParamRecord night[Night::kRecordCount];

private:
    void define();
    void configure(const fx::Plugin::RenderInfo& request);

    BlurFilter blur_;
    ColorCorrector corrector_;
};

void DayForNight::define() {
    night[Night::kInput].initInput("input", "Input");
    night[Night::kView].initList("view", "View", kViewItems, 2, 0);
    night[Night::kDiffusionGroup].initGroup("diffusion", "Diffusion", true);
    night[Night::kBlurX].initRange("blurX", "Horizontal Blur", 0, 300, 50, 1);
    night[Night::kBlurX].addFlags(fx::ParamNotify);
    night[Night::kBlurY].initRange("blurY", "Vertical Blur", 0, 300, 50, 1);
    night[Night::kGang].initToggle("blurGang", "Gang Blur", true);
    night[Night::kGang].addFlags(fx::ParamNotify);
    night[Night::kOpacity].initRange("opacity", "Opacity", 0, 100, 50, 1);
    night[Night::kDiffusionEnd].initGroupEnd();
    night[Night::kMoonlightGroup].initGroup("moonlight", "Moonlight", true);
    night[Night::kGelColor].initColor("gelColor", "Color", 54 / 255.0, 127 / 255.0, 1.0);
    night[Night::kGelOpacity].initRange("gelOpacity", "Opacity", 0, 100, 100, 1);
    night[Night::kHighlights].initRange("highlights", "Preserve Highlights", 0, 100, 50, 1);
    night[Night::kMoonlightEnd].initGroupEnd();
    night[Night::kCorrectGroup].initGroup("colorCorrect", "Color Correct", true);
    night[Night::kHue].initRange("hue", "Hue", -360, 360, 0, 1);
    night[Night::kHue].addFlags(kHueSlider);
    night[Night::kSaturation].initRange("sat", "Saturation", -100, 100, -40, 1);
    night[Night::kBrightness].initRange("bri", "Brightness", -100, 100, 0, 1);
    night[Night::kContrast].initRange("con", "Contrast", -100, 100, 30, 1);
    night[Night::kGamma].initRange("gam", "Gamma", -100, 100, -15, 1);
    night[Night::kCorrectEnd].initGroupEnd();
    setParams(night, Night::kRecordCount);
}

void DayForNight::configure(const fx::Plugin::RenderInfo& request) {
    double c[3];
    fx::unitColor(*this, Night::kGelColor, c);
    const float colour[3] = {float(c[0]), float(c[1]), float(c[2])};
    setFilter(colour, fx::rangeValueF(*this, Night::kGelOpacity) / 100.0f,
              fx::rangeValueF(*this, Night::kHighlights) / 100.0f, 0.0f);
    corrector_.setDepth(request.bytesPerChannel);
    corrector_.setMaster(fx::rangeValueF(*this, Night::kHue),
                         fx::rangeValueF(*this, Night::kSaturation),
                         fx::rangeValueF(*this, Night::kBrightness) / 100.0f,
                         fx::rangeValueF(*this, Night::kContrast) / 100.0f,
                         fx::rangeValueF(*this, Night::kGamma) / 100.0f, 0, 0, 0);
}

void DayForNight::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, Night::kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int bytes = dst.bytesPerChannel;
    if (bytes != 1 && bytes != 2) return;
    // The filter and the corrector follow the values as they are now, also when prepare was not
    // called.
    configure(request);
    if (!copyRows(request, dst, src, r)) return;
    float x, y;
    kBlur.radii(*this, request, x, y);
    // The blur moves the layer mask too; the mix puts the source's back.
    if (!softMix(blur_, request, dst, src, r, x, y,
                 fx::rangeValueF(*this, Night::kOpacity) / 100.0f))
        return;  // cancelled: neither the moonlight nor the correction runs
    if (fx::rangeValue(*this, Night::kGelOpacity) != 0) {
        // Highlight protection brings back the picture as it was before the filter.
        // Its mask is made once for the whole rectangle, not for every row chunk.
        fx::PixelBufferPtr before, mask;
        if (fx::rangeValue(*this, Night::kHighlights) > 0) {
            BlurFilter::BlurCallbacks polls = requestCallbacks(request);
            before = cloneRows(request, dst);
            if (before) mask = makeHighlightMask(*before, r, &polls);
            if (!mask) return;  // stopped
        }
        if (!renderRows(request, r, [&](int top, int bottom) {
                apply(dst, fx::Rect{top, r.left, bottom, r.right}, before ? before.get() : &dst,
                      mask.get());
            }))
            return;
    }
    if (corrector_.active)
        renderRows(request, r, [&](int top, int bottom) {
            corrector_.apply(dst, fx::Rect{top, r.left, bottom, r.right});
        });
}

const char* name() {
    return "Vexo DayForNight";
}
const char* category() {
    return "Carrowin Vexo v1 Effects";
}

}  // namespace

const fx::PluginDescriptor dayForNightDescriptor =
    fx::module::describe<DayForNight>(name, category);
