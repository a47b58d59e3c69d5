// The graduated colour filters Color Grad and Strip Grad: the picture filtered through one grad
// colour (a named one or any colour), shown through a grad placed by four corner handles (a
// linear fade for Color Grad, a soft strip, clear at both edges, for Strip Grad) and optionally
// darkened under it like a neutral-density filter.

#include "effectkit/gelEngine.h"
#include "effectkit/gradColors.h"
#include "effectkit/gradTools.h"
#include "effectkit/gradientRamp.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

namespace {

// The records lie where the gel engine has them, so its activity test serves.
enum Record {
    // The engine's indices are reused unchanged. kFilters sits where the engine keeps its gel
    // group.
    kInput = GelEngine::kInput,
    kView = GelEngine::kView,
    kFilters = GelEngine::kGels,
    kPresets = GelEngine::kPresets,
    kColor = GelEngine::kColor,
    kOpacity = GelEngine::kOpacity,
    kHighlights = GelEngine::kHighlights,
    kExposure = GelEngine::kExposure,
    kFiltersEnd = GelEngine::kGelsEnd,
    kGrad = GelEngine::kGrad,
    kGradEnable = GelEngine::kGradEnable,
    kGradNd = GelEngine::kGradNd,
    kDirection = GelEngine::kDirection,
    kGradSize = GelEngine::kGradSize,
    kUpperLeft = GelEngine::kUpperLeft,
    kGradEnd = GelEngine::kGradEnd,
    kRecordCount = GelEngine::kRecordCount,
};
// The three views match the three items of kGradViewItems given to the view list.
enum View { kViewOutput = 0, kViewGrad = 1, kViewOriginal = 2 };
// This flag is set on both the group start and the group end records.
constexpr uint32_t kGroupFlag = 0x200;

// The shape selects the descriptor, whether Direction is a two-item strip list, and which mask
// gradMask draws.
enum class Shape { Fade, Strip };

const char* const kStripDirectionItems[] = {"Horizontal", "Vertical"};

template <Shape S>
class GradFilter : public fx::Plugin {
public:
    // Fade builds Color Grad and Strip builds Strip Grad. The descriptor is fixed per
    // instantiation.
    GradFilter() : fx::Plugin(S == Shape::Fade ? &colorGradDescriptor : &stripGradDescriptor) {
        addFlags(0xa);
        define();
    }
    // A clone has the defaults and tables of its own; the framework applies the values.
    GradFilter(const GradFilter& source) : fx::Plugin(source) { define(); }

    bool isActive() const;
    int parameterChanged(int index);
    void prepare();
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    int view() const { return fx::listIndex(*this, kView); }

    // The callbacks (may be null) are polled as the mask is drawn.
    fx::PixelBufferPtr gradMask(const fx::PixelBuffer& like, const GradFrame& frame,
                                const fx::Rect& r, fx::BlurFilter::Callbacks* callbacks);

    // filter_ holds the colour resolved in prepare, and render applies it. scratch_ is working
    // space passed to each mask render. fill_ is the state followGradList keeps between preset
    // changes.
    GradColourFilter filter_;
    ScratchImage scratch_;
    ListFill fill_;
};

template <Shape S>
void GradFilter<S>::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kGradViewItems, 3, kViewOutput);
    defineGradColourGroup(&records[kFilters], "filters", "Filters");
    // The grad group starts open.
    records[kGrad].initGroup("Grad", "Grad", true);
    records[kGrad].addFlags(kGroupFlag);
    records[kGradEnable].initToggle("gradEnable", "Enable", true);
    // The notify flag is what routes a toggle of Enable to parameterChanged, which then enables or
    // disables the grad records.
    records[kGradEnable].addFlags(fx::ParamNotify);
    records[kGradNd].initRange("grad_nd", "ND Brightness", 0, 100, 0, 1);
    // defineGradPlacement fills Direction and the placement records. For Strip, Direction is
    // defined again afterwards as a two-item list, so that redefinition must stay after this call.
    defineGradPlacement(&records[kDirection]);
    if constexpr (S == Shape::Strip)
        records[kDirection].initList("dir", "Direction", kStripDirectionItems, 2, 0);
    records[kGradEnd].initGroupEnd();
    records[kGradEnd].addFlags(kGroupFlag);
    setParams(records, kRecordCount);
}

template <Shape S>
bool GradFilter<S>::isActive() const {
    // The Grad view always renders, so the mask can be seen even when nothing would change the
    // picture. In the Output view, opacity 0 with the grad disabled, or with ND Brightness at 0,
    // counts as inactive.
    const int v = view();
    if (v == kViewOriginal) return false;
    if (v == kViewGrad) return true;
    return fx::rangeValue(*this, kOpacity) > 0 ||
           (boolValue(kGradEnable) && fx::rangeValue(*this, kGradNd) > 0);
}

template <Shape S>
int GradFilter<S>::parameterChanged(int index) {
    if (index == kPresets) {
        // The last argument is true only when the first preset item is chosen.
        followGradList(*this, kPresets, kColor, fill_, fx::listIndex(*this, kPresets) == 0);
        return 1;
    }
    if (index == kGradEnable) {
        const bool on = boolValue(kGradEnable);
        // Enabling covers every record from ND Brightness up to the group end, so ND, direction,
        // size and corners follow the toggle.
        for (int i = kGradNd; i < kGradEnd; ++i) records[i].setEnabled(on);
        return 1;
    }
    return 0;
}

template <Shape S>
void GradFilter<S>::prepare() {
    double colour[3];
    gradListColour(fx::listIndex(*this, kPresets), records[kColor].v.color.value, colour);
    filter_.prepare(colour);
}

// The fade from the start edge, or the strip: 0 at both long edges, full along its middle,
// running across ("Horizontal") or down ("Vertical").
template <Shape S>
fx::PixelBufferPtr GradFilter<S>::gradMask(const fx::PixelBuffer& like, const GradFrame& frame,
                                           const fx::Rect& r,
                                           fx::BlurFilter::Callbacks* callbacks) {
    // Fade passes the list index to renderGradMaskFor as it stands. Strip uses the profile 0, 1,
    // 0, so the mask is clear at both edges and full in the middle. Index 0, "Horizontal", ramps
    // top to bottom, which makes a strip lying across the frame.
    const int direction = fx::listIndex(*this, kDirection);
    if constexpr (S == Shape::Fade) {
        return renderGradMaskFor(scratch_, like, frame, r, direction, callbacks);
    } else {
        static const double strip[3] = {0.0, 1.0, 0.0};
        return renderRampFor(scratch_, like, 1, strip, 3, frame, r,
                             direction == 0 ? GradTopToBottom : GradLeftToRight, callbacks);
    }
}

template <Shape S>
void GradFilter<S>::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int v = view();
    if (v == kViewOriginal) {
        copyRows(request, dst, src, r);
        return;
    }
    // In the Output view, the colour filter is written into dst first. The Grad view skips it, and
    // a false return from apply stops the render.
    if (v == kViewOutput && !filter_.apply(src, dst, r, fx::rangeValue(*this, kOpacity) / 100.0,
                                           fx::rangeValue(*this, kExposure) / 100.0,
                                           fx::rangeValue(*this, kHighlights) / 100.0, request))
        return;
    // In the Output view with the grad disabled, the filtered picture written above is the result.
    // The Grad view goes on even when the grad is disabled.
    if ((!boolValue(kGradEnable) && v != kViewGrad) || request.isCanceled()) return;

    const GradFrame frame = gradFrame(*this, kUpperLeft, kGradSize, request);
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    const fx::PixelBufferPtr mask = gradMask(src, frame, r, &callbacks);
    // A missing mask or a cancellation leaves dst as written so far.
    if (!mask || request.canceled) return;
    if (v == kViewGrad) {
        // The Grad view shows the mask itself as grey.
        fx::showGreyView(*mask, dst, r);
        return;
    }
    // The filtered dst, the source and the mask are combined by showThroughMask, with ND
    // Brightness passed as a 0..1 fraction.
    showThroughMask(src, dst, *mask, r, fx::rangeValue(*this, kGradNd) / 100.0, &callbacks);
}

// Both shapes share this category.
const char* category() {
    return "Carrowin Vexo v1 Grads / Tints";
}
const char* colorGradName() {
    return "Vexo Color Grad";
}
const char* colorGradDescription() {
    return "ColorGrad.";
}
const char* stripGradName() {
    return "Vexo Strip Grad";
}
const char* stripGradDescription() {
    return "StripGrad.";
}

}  // namespace

// The two instantiations become two separate effects with their own names and descriptions.
const fx::PluginDescriptor colorGradDescriptor =
    fx::module::describe<GradFilter<Shape::Fade>>(colorGradName, category, colorGradDescription);
const fx::PluginDescriptor stripGradDescriptor =
    fx::module::describe<GradFilter<Shape::Strip>>(stripGradName, category, stripGradDescription);
