// Ultra Contrast: recovers the shadows and tames the highlights of a contrasty picture. A
// shadow band of the luminance scale is brightened and a highlight band darkened, and the
// offset goes equally to the three colour channels, so hue is kept.

#include "effectkit/contrastEngine.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

namespace {

// Positions of the parameters in records. Each band group is shaped the same way: a group record,
// then gamma, position and range, then a group end.
enum Record {
    kInput = 0,
    kView = 1,
    kShadowGroup = 2,
    kShadowGamma = 3,
    kShadowPosition = 4,
    kShadowRange = 5,
    kShadowEnd = 6,
    kHighlightGroup = 7,
    kHighlightGamma = 8,
    kHighlightPosition = 9,
    kHighlightRange = 10,
    kHighlightEnd = 11,
    kRecordCount = 12,
};
// Same order as kViewItems, which is the list the View parameter shows.
enum View { kViewOutput = 0, kViewShadows = 1, kViewHighlights = 2, kViewOriginal = 3 };
constexpr uint32_t kGroupMark = 0x200;

const char* const kViewItems[] = {"Output", "Shadows", "Highlights", "Original"};

class UltraContrast : public fx::Plugin {
public:
    UltraContrast() : fx::Plugin(&ultraContrastDescriptor) {
        addFlags(0xa);
        define();
    }
    // A clone carries the module's defaults and a fresh engine.
    UltraContrast(const UltraContrast& source) : fx::Plugin(source) { define(); }

    // Output is active only when at least one gamma is non-zero: with both sliders at 0 nothing is
    // changed. The two band views always render.
    bool isActive() const {
        switch (fx::listIndex(*this, kView)) {
            case kViewOriginal:
                return false;
            case kViewOutput:
                return settings().shadowGamma != 0 || settings().highlightGamma != 0;
            default:
                return true;
        }
    }
    // Hands the engine the current slider values. render repeats this for the Output view, so the
    // engine stays current even without prepare.
    void prepare() { engine_.setSettings(settings()); }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    ContrastEngine::Settings settings() const;

    ContrastEngine engine_;
};

void UltraContrast::define() {
    // The engine's own defaults, in percent.
    const ContrastEngine::Settings d;
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 4, kViewOutput);
    records[kShadowGroup].initGroup("shadows", "Shadows", true);
    records[kShadowGroup].addFlags(kGroupMark);
    records[kShadowGamma].initRange("sGamma", "Shadows", 0, 100, d.shadowGamma * 100.0, 1);
    records[kShadowPosition].initRange("sPos", "Position", 0, 100, d.shadowPosition * 100.0, 1);
    records[kShadowRange].initRange("sRange", "Range", 0, 100, d.shadowRange * 100.0, 1);
    records[kShadowEnd].initGroupEnd();
    records[kShadowEnd].addFlags(kGroupMark);
    records[kHighlightGroup].initGroup("highlights", "Highlights", true);
    records[kHighlightGroup].addFlags(kGroupMark);
    records[kHighlightGamma].initRange("hGamma", "Highlights", 0, 100, d.highlightGamma * 100.0, 1);
    records[kHighlightPosition].initRange("hPos", "Position", 0, 100, d.highlightPosition * 100.0,
                                          1);
    records[kHighlightRange].initRange("hRange", "Range", 0, 100, d.highlightRange * 100.0, 1);
    records[kHighlightEnd].initGroupEnd();
    records[kHighlightEnd].addFlags(kGroupMark);
    setParams(records, kRecordCount);
}

// Reverses the percent scaling of define: each slider is divided by 100, so 30 becomes 0.3f.
ContrastEngine::Settings UltraContrast::settings() const {
    ContrastEngine::Settings s;
    s.shadowGamma = fx::rangeValueF(*this, kShadowGamma) / 100.0f;
    s.shadowPosition = fx::rangeValueF(*this, kShadowPosition) / 100.0f;
    s.shadowRange = fx::rangeValueF(*this, kShadowRange) / 100.0f;
    s.highlightGamma = fx::rangeValueF(*this, kHighlightGamma) / 100.0f;
    s.highlightPosition = fx::rangeValueF(*this, kHighlightPosition) / 100.0f;
    s.highlightRange = fx::rangeValueF(*this, kHighlightRange) / 100.0f;
    return s;
}

void UltraContrast::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const ContrastEngine::Settings s = settings();
    switch (fx::listIndex(*this, kView)) {
        case kViewOutput:
            // The engine follows the values as they are now, also when prepare was not called.
            engine_.setSettings(s);
            // The engine changes dst in place, so the source rows are copied in first. If copyRows
            // fails, the render stops.
            if (!copyRows(request, dst, src, in.rect)) return;
            {
                BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
                engine_.apply(dst, in.rect, &callbacks);
            }
            break;
        case kViewShadows:
            // The band views read src, not dst, and use only the band's position and range; the
            // gamma sliders have no effect on what they show.
            ContrastEngine::bandMask(src, dst, in.rect, s.shadowPosition, s.shadowRange);
            break;
        case kViewHighlights:
            ContrastEngine::bandMask(src, dst, in.rect, s.highlightPosition, s.highlightRange);
            break;
        // Original, or any other index, does nothing further here.
        default:
            break;
    }
}

const char* name() {
    return "Vexo Ultra Contrast";
}
const char* category() {
    return "Carrowin Vexo v1 Color Correct";
}
const char* description() {
    return "Shadows and Highlights.";
}

}  // namespace

const fx::PluginDescriptor ultraContrastDescriptor =
    fx::module::describe<UltraContrast>(name, category, description);
