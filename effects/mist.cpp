// The glow family's shared render and the mist core with its five modules.

#include "effects/mist.h"

#include <cmath>

#include "effectkit/glow.h"
#include "effectkit/maskView.h"
#include "effectkit/matte.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "fx/numeric.h"

// The order of these names gives the index that fx::listIndex reads back for the view record;
// MistCore::define passes the count 3 with it.
const char* const kSelectionViewItems[3] = {"Output", "Selection", "Original"};

const char* atmosphereDescription() {
    return "Creates atmosphere by reducing contrast and sharpness and creating a glow around the "
           "highlights.";
}

namespace {

// A stored colour held to 0..1; NaN reads as 0. No record: white light.
void colourOf(const fx::Plugin& effect, int record, double out[3]) {
    for (int k = 0; k < 3; ++k) {
        if (record < 0) {
            out[k] = 1.0;
            continue;
        }
        // The record must be a colour record: component k of its stored colour is read directly,
        // with no type check.
        const double v = effect.param(record)->v.color.value[k];
        out[k] = std::isnan(v) ? 0.0 : fx::clampUnit(v);
    }
}

// The ganged sizes: the vertical one is the horizontal one while the toggle is on.
void gangedSizes(const fx::Plugin& effect, int first, double& h, double& v) {
    h = fx::rangeValue(effect, first);
    // The three records must sit in the order horizontal, vertical, gang, as defineGlowGroup lays
    // them out. For example, horizontal 50 and vertical 120 with the gang on give h = v = 50.
    v = effect.boolValue(first + 2) ? h : fx::rangeValue(effect, first + 1);
}

}  // namespace

double glowBrightness(const fx::Plugin& effect, const GlowLayout& layout) {
    // The record runs 0..800 percent, so the result is 0..8.0. Mist's default of 75 gives 0.75.
    return fx::rangeValue(effect, layout.brightness) / 100.0;
}

GlowRadii glowRadii(const fx::Plugin& effect, const GlowLayout& layout,
                    const fx::Plugin::RenderInfo& request) {
    double h, v;
    gangedSizes(effect, layout.blur, h, v);
    GlowRadii r;
    // Thousandths converts through the request's scale. ThousandthsTimesProxy also multiplies by
    // the proxy scale. ProxyPixels multiplies the stored size by the proxy scale only. Products
    // are taken in double and narrowed to float once.
    switch (layout.size) {
        case GlowSize::Thousandths:
            r.x = request.scaleX(h);
            r.y = request.scaleY(v);
            break;
        case GlowSize::ThousandthsTimesProxy:
            r.x = float(double(request.proxyScaleX) * double(request.scaleX(h)));
            r.y = float(double(request.proxyScaleY) * double(request.scaleY(v)));
            break;
        case GlowSize::ProxyPixels:
            r.x = float(double(request.proxyScaleX) * h);
            r.y = float(double(request.proxyScaleY) * v);
            break;
    }
    return r;
}

fx::Reach glowReach(const fx::Plugin& effect, const GlowLayout& layout,
                    const fx::Plugin::RenderInfo& request) {
    const GlowRadii r = glowRadii(effect, layout, request);
    // Uses the same radii and iteration count (request.intParam0) that layGlow hands to the glow,
    // so the margins cover what the glow reads.
    return fx::Reach().blur(r.x, r.y, false, request.intParam0);
}

bool layGlow(const fx::Plugin& effect, const GlowLayout& layout, fx::PixelBuffer& picture,
             const fx::PixelBuffer& mask, const fx::Rect& rect,
             const fx::Plugin::RenderInfo& request, const fx::PixelBuffer* light) {
    const double brightness = glowBrightness(effect, layout);
    // A zero, negative or NaN brightness leaves the picture untouched and reports success, so
    // callers go on as if the glow had been laid.
    if (!(brightness > 0.0)) return true;
    const GlowRadii r = glowRadii(effect, layout, request);
    double colour[3];
    colourOf(effect, layout.color, colour);
    // g.rect points at this local copy, so anything done through it leaves the caller's rect as
    // passed.
    fx::Rect area = rect;
    GlowParams g{};
    g.target = &picture;
    // The glow reads the mask only; it takes a counted reference while it works.
    g.mask = const_cast<fx::PixelBuffer*>(&mask);
    g.rect = &area;
    g.radiusX = r.x;
    g.radiusY = r.y;
    g.brightness = brightness;
    // A negative mode index means the layout has no mode record, and the spread mode is fixed.
    g.mode = layout.glowMode < 0 ? GlowSpread : fx::listIndex(effect, layout.glowMode);
    g.blend = fx::listIndex(effect, layout.blend);
    g.color = colour;
    g.iterations = request.intParam0;
    // glowOver passes the unfiltered source or its filtered working copy here; mistGlow and
    // glowStep pass none.
    g.light = light;
    // The blur polls the render's progress and cancel; that changes nothing the caller holds.
    g.request = const_cast<fx::Plugin::RenderInfo*>(&request);
    // glowOver reads a false result as a stopped render and skips its final copy.
    return applyGlow(g);
}

void setUpSelection(Matte& matte, const fx::Plugin& effect, const GlowLayout& layout) {
    matte.setChannel(ExtractLuminance);
    // The three matte records are read at layout.matte and the next two, matching
    // defineSelectionGroup. Position 100 gives 1.0; range is divided by 50, so 80 gives 1.6; blur
    // is passed unscaled.
    matte.setPosition(float(fx::rangeValue(effect, layout.matte) / 100.0));
    matte.setRange(float(fx::rangeValue(effect, layout.matte + 1) / 50.0));
    matte.setBlur(float(fx::rangeValue(effect, layout.matte + 2)));
    // Called last, after all three values are set.
    matte.updateCurve();
}

fx::Reach selectionGlowReach(const fx::Plugin& effect, const GlowLayout& layout,
                             const fx::Plugin::RenderInfo& request) {
    fx::Reach reach;
    const int view = fx::listIndex(effect, layout.view);
    // The Original view renders nothing extra, so it needs no margin.
    if (view == kGlowViewOriginal) return reach;
    const bool glow = glowBrightness(effect, layout) > 0.0;
    // The selection's reach counts only when a selection is made: in the mask view, or when the
    // glow is on.
    if (layout.matte >= 0 && (glow || view == kGlowViewMask)) {
        Matte matte;
        setUpSelection(matte, effect, layout);
        reach.matte(matte, request);
    }
    // The glow's blur adds to the matte's reach only in the Output view. The mask view shows the
    // selection alone.
    if (glow && view == kGlowViewOutput) reach.then(glowReach(effect, layout, request));
    return reach;
}

void selectionGlowMargins(const fx::Plugin& effect, const GlowLayout& layout,
                          const fx::Plugin::RenderInfo& request, fx::Rect& rect) {
    selectionGlowReach(effect, layout, request).expand(rect);
}

void glowOver(const fx::Plugin& effect, const GlowLayout& layout, const fx::PixelBuffer& source,
              fx::PixelBuffer& destination, const fx::PixelBuffer* mask, const fx::Rect& rect,
              const fx::Plugin::RenderInfo& request, const PictureFilter& filter) {
    // The copies and the filter poll the render's progress and cancel, as the glow's blur does;
    // that changes nothing the caller holds.
    fx::Plugin::RenderInfo& polled = const_cast<fx::Plugin::RenderInfo&>(request);
    // The filter works pixel by pixel: in slabs of rows, with polls between them.
    auto filterOver = [&](fx::PixelBuffer& picture, const fx::Rect& area) {
        return renderSlabs(polled, area,
                           [&](const fx::Rect& slab) { filter(picture, slab, source); });
    };
    const bool glow = mask && glowBrightness(effect, layout) > 0.0;
    const bool spread = layout.glowMode < 0 || fx::listIndex(effect, layout.glowMode) == GlowSpread;
    // The mask is the source's size; so must the picture be that the glow is laid on.
    const bool sameSize = source.width == destination.width && source.height == destination.height;
    // If there is no glow, or the picture is the source's size and either no filter is set or the
    // glow does not spread, the rectangle is worked on in place. Otherwise a whole filtered copy
    // is needed, because the spread glow reads filtered pixels around the rectangle, or because
    // the glow must be laid at the mask's size.
    if (!glow || (sameSize && (!spread || !filter))) {
        // Nothing reads the picture around the rectangle, or it is the source's.
        if (!copyRows(polled, destination, source, rect)) return;
        if (filter && !filterOver(destination, rect)) return;
        if (glow) layGlow(effect, layout, destination, *mask, rect, request, &source);
        return;
    }
    const fx::PixelBufferPtr work = cloneRows(polled, source);
    // The filter runs over the copy's whole bounds, not just rect, so that the glow's blur reads
    // filtered pixels beyond the rectangle too.
    if (!work || (filter && !filterOver(*work, work->bounds))) return;
    if (sameSize) {
        if (copyRows(polled, destination, *work, rect))
            layGlow(effect, layout, destination, *mask, rect, request, work.get());
    } else if (layGlow(effect, layout, *work, *mask, rect, request)) {
        copyRows(polled, destination, *work, rect);
    }
}

void renderSelectionGlow(const fx::Plugin& effect, const GlowLayout& layout,
                         fx::Plugin::RenderInfo& request, const PictureFilter& filter) {
    RenderSource in;
    // An empty rectangle leaves the destination unwritten.
    if (!renderSource(effect, layout.input, request, in) || in.rect.isEmpty()) return;
    fx::PixelBuffer& destination = *in.destination;
    const fx::PixelBuffer& source = *in.source;
    const int view = fx::listIndex(effect, layout.view);
    if (view == kGlowViewOriginal) {
        copyRows(request, destination, source, in.rect);
        return;
    }
    fx::PixelBufferPtr selection;
    // Without the mask view or a positive brightness, no selection is made; glowOver then gets a
    // null mask and only copies and filters.
    if (view == kGlowViewMask || glowBrightness(effect, layout) > 0.0) {
        Matte matte;
        setUpSelection(matte, effect, layout);
        // The selection covers the source's whole bounds, which is what makes glowOver's sameSize
        // test decide whether the mask fits the picture.
        selection = matte.render(source, source.bounds, &request);
        if (request.canceled) return;  // stopped while the selection was made
    }
    if (view == kGlowViewMask) {
        fx::showGreyView(*selection, destination, in.rect);
        return;
    }
    glowOver(effect, layout, source, destination, selection.get(), in.rect, request, filter);
}

// ---- Records ----

namespace {
constexpr uint32_t kModuleMark = 0x4000;
}

// Writes records r[0] through r[7], or through r[8] when a colour is given. The offsets must match
// GlowLayout and gangedSizes: brightness at 3, then horizontal, vertical and gang at 4, 5 and 6.
void defineGlowGroup(fx::ParamRecord* r, const GlowGroupSpec& spec) {
    r[0].initGroup(spec.group, spec.label, true);
    defineSpreadList(r[1], spec.mode, spec.modeLabel, GlowSpread);
    defineBlendList(r[2], spec.blend, "Blend", spec.blendDefault);
    r[3].initRange(spec.brightness, "Brightness", 0, 800, spec.brightnessDefault, 1);
    r[3].addFlags(kModuleMark);
    r[4].initRange(spec.blurH, "Horizontal Blur", 0, 300, spec.blurDefault, 1);
    // Notification on the ganged records lets MistCore::parameterChanged see them; the vertical
    // one notifies only when the spec asks.
    r[4].addFlags(fx::ParamNotify);
    r[5].initRange(spec.blurV, "Vertical Blur", 0, 300, spec.blurDefault, 1);
    if (spec.notifyVertical) r[5].addFlags(fx::ParamNotify);
    r[6].initToggle(spec.gang, "Gang Blur", true);
    r[6].addFlags(fx::ParamNotify);
    if (!spec.color) {
        r[7].initGroupEnd();
        return;
    }
    r[7].initColor(spec.color, "Color", 1, 1, 1);
    r[8].initGroupEnd();
}

// Five records; position, range and blur sit at offsets 1 to 3, where setUpSelection reads them.
void defineSelectionGroup(fx::ParamRecord* r, double position, double range) {
    r[0].initGroup("matte", "Selection", true);
    r[1].initRange("mattePosition", "Position", 0, 100, position, 1);
    r[1].addFlags(kModuleMark);
    r[2].initRange("matteRange", "Range", 0, 100, range, 1);
    r[2].addFlags(kModuleMark);
    r[3].initRange("matteBlur", "Blur", 0, 300, 0, 1);
    r[4].initGroupEnd();
}

// ---- The mist core ----

int mistRecordIndex(int mode, int index) {
    // The plain mode lacks the six gel records 11 to 16, so later indices move down by six. For
    // example, kMattePosition 18 becomes 12, and kMatteEnd 21 becomes 15, the last of 16 records.
    return mode != MistCore::kPlain || index <= 16 ? index : index - 6;
}

namespace {

// These are the warming and cooling modes' indices. The plain mode's selection records are found
// through mistRecordIndex.
enum MistRecord {
    kInput = 0,
    kView = 1,
    kGlowGroup = 2,
    kMist = 3,
    kBlend = 4,
    kBrightness = 5,
    kBlurH = 6,  // horizontal, vertical and gang: a ganged pair
    kBlurV = 7,
    kBlurGang = 8,
    kGlowColor = 9,  // not kColor: the gel base's record names would hide it in the core
    kGlowEnd = 10,
    kGelGroup = 11,  // warming and cooling modes only, through kGelEnd
    kGelColor = 12,
    kGelOpacity = 13,
    kGelHighlights = 14,
    kGelExposure = 15,
    kGelEnd = 16,
    kMatteGroup = 17,  // numbered as in the warming and cooling modes
    kMattePosition = 18,
    kMatteRange = 19,
    kMatteBlur = 20,
    kMatteEnd = 21,
};

// Gives a colour, so defineGlowGroup ends the group at its ninth record, kGlowEnd.
constexpr GlowGroupSpec kMistGlow{"glow",      "Mist",      "mist",         "Mist",
                                  "glowBlend", GlowScreen,  "glowBrightness", 75,
                                  "glowBlurH", "glowBlurV", "glowBlurGang", 50,
                                  true,        "glowColor"};

}  // namespace

MistCore::MistCore(const fx::PluginDescriptor* descriptor, int mode)
    : GelEngine(descriptor, 0x8), mode_(mode) {
    define();
}

// define() runs again after GelEngine's copy, re-initialising the records as the constructor does.
MistCore::MistCore(const MistCore& source) : GelEngine(source), mode_(source.mode_) {
    define();
}

void MistCore::define() {
    addFlags(0x8);
    fx::ParamRecord* r = mistRecords;
    r[kInput].initInput("background", "Background");
    r[kView].initList("view", "View", kSelectionViewItems, 3, kGlowViewOutput);
    defineGlowGroup(&r[kGlowGroup], kMistGlow);
    // Only the warming and cooling modes fill kGelGroup through kGelEnd; the plain mode leaves
    // them out of its registered count.
    if (mode_ == kWarming) {
        r[kGelGroup].initGroup("warming", "Warming", true);
        GelParamGroup::defineWarming(&r[kGelColor], 0);
    } else if (mode_ == kCooling) {
        r[kGelGroup].initGroup("cooling", "Cooling", true);
        GelParamGroup::defineCooling(&r[kGelColor], 0);
    }
    if (mode_ != kPlain) r[kGelEnd].initGroupEnd();
    defineSelectionGroup(&record(kMatteGroup), 100, 80);
    // 16 is the 22 indices of MistRecord minus the six gel records.
    setParams(mistRecords, mode_ == kPlain ? 16 : kRecordCount);
}

GlowLayout MistCore::layout() const {
    // The matte index goes through mistRecordIndex, so the plain mode reads position at 12, not
    // 18.
    return GlowLayout{kInput,  kView,  kMist,
                      kBlend,  kBrightness, kBlurH,
                      kGlowColor,  mistRecordIndex(mode_, kMattePosition), GlowSize::Thousandths};
}

int MistCore::parameterChanged(int index) {
    // Any of the three ganged records is handed to linkGang with kBlurH as the first of the pair;
    // other records report 0.
    return index >= kBlurH && index <= kBlurGang ? linkGang(index, kBlurH) : 0;
}

void MistCore::expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
    selectionGlowMargins(*this, layout(), request, rect);
}

void MistCore::filterThroughGel(fx::PixelBuffer& picture, const fx::Rect& area,
                                const fx::PixelBuffer& source) {
    double colour[3];
    colourOf(*this, kGelColor, colour);
    const float filter[3] = {float(colour[0]), float(colour[1]), float(colour[2])};
    // Opacity, highlights and exposure are percentages taken to fractions. The gel colour is held
    // to 0..1 by colourOf.
    setFilter(filter, fx::rangeValueF(*this, kGelOpacity) / 100.0f,
              fx::rangeValueF(*this, kGelHighlights) / 100.0f,
              fx::rangeValueF(*this, kGelExposure) / 100.0f);
    // glowOver calls this once per slab, so setFilter runs before each slab's apply.
    apply(picture, area, &source);
}

void MistCore::render(fx::Plugin::RenderInfo& request) {
    PictureFilter gel;
    // The plain mode leaves the filter empty, so glowOver skips filtering and never reads the gel
    // records that this mode does not register.
    if (mode_ != kPlain)
        gel = [this](fx::PixelBuffer& picture, const fx::Rect& area,
                     const fx::PixelBuffer& source) { filterThroughGel(picture, area, source); };
    renderSelectionGlow(*this, layout(), request, gel);
}

void setBlackMistMatte(MistCore& core) {
    // Both value and default are set, so a reset returns the selection to Position 0, Range 80.
    for (auto [index, value] : {std::pair{kMattePosition, 0.0}, std::pair{kMatteRange, 80.0}}) {
        fx::ParamRecord& r = core.record(index);
        r.v.range.value = value;
        r.v.range.defaultValue = value;
    }
}

void mistGlow(const fx::Plugin& effect, fx::PixelBuffer& picture, const fx::PixelBuffer& matte,
              const fx::Rect& rect, const fx::Plugin::RenderInfo& request) {
    // No selection record (-1): only the glow's own records are read, at the mist indices, with
    // sizes scaled as in the core.
    const GlowLayout layout{kInput, kView,  kMist, kBlend, kBrightness,
                            kBlurH, kGlowColor, -1,    GlowSize::Thousandths};
    layGlow(effect, layout, picture, matte, rect, request);
}

void glowStep(const fx::Plugin& effect, fx::PixelBuffer& picture, const fx::PixelBuffer& matte,
              const fx::Rect& rect, const fx::Plugin::RenderInfo& request) {
    // Like mistGlow, but the radii are also multiplied by the proxy scale.
    const GlowLayout layout{kInput, kView,  kMist, kBlend, kBrightness,
                            kBlurH, kGlowColor, -1,    GlowSize::ThousandthsTimesProxy};
    layGlow(effect, layout, picture, matte, rect, request);
}

// ---- The five mist modules ----

namespace {

// A mist module: the core in its mode, with the black-mist selection where asked for (again
// in a clone, whose records carry the module's defaults).
template <const fx::PluginDescriptor* Descriptor, int CoreMode, bool BlackMatte>
class MistModule final : public MistCore {
public:
    // finish runs after the core's define(), so the black-mist values overwrite the defaults it
    // set; the copy constructor does the same.
    MistModule() : MistCore(Descriptor, CoreMode) { finish(); }
    MistModule(const MistModule& source) : MistCore(source) { finish(); }

private:
    void finish() {
        if constexpr (BlackMatte) setBlackMistMatte(*this);
    }
};

using BlackMist = MistModule<&blackMistDescriptor, MistCore::kPlain, true>;
using CoolMist = MistModule<&coolMistDescriptor, MistCore::kCooling, false>;
using Mist = MistModule<&mistDescriptor, MistCore::kPlain, false>;
using WarmMist = MistModule<&warmMistDescriptor, MistCore::kWarming, false>;
using WarmBlackMist = MistModule<&warmBlackMistDescriptor, MistCore::kWarming, true>;

// The one category shared by all five mist modules.
const char* diffusion() {
    return "Carrowin Vexo v1 Diffusion";
}

}  // namespace

const fx::PluginDescriptor blackMistDescriptor = fx::module::describe<BlackMist>(
    [] { return "Vexo Black Mist"; }, diffusion);
const fx::PluginDescriptor coolMistDescriptor = fx::module::describe<CoolMist>(
    [] { return "Vexo Cool Mist"; }, diffusion);
// Only Mist is given a description; the other four are built from a name and a category.
const fx::PluginDescriptor mistDescriptor =
    fx::module::describe<Mist>([] { return "Vexo Mist"; }, diffusion, atmosphereDescription);
const fx::PluginDescriptor warmMistDescriptor = fx::module::describe<WarmMist>(
    [] { return "Vexo Warm Mist"; }, diffusion);
const fx::PluginDescriptor warmBlackMistDescriptor = fx::module::describe<WarmBlackMist>(
    [] { return "Vexo Warm Black Mist"; }, diffusion);
