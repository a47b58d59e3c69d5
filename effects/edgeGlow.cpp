// Edge Glow: the contours of the picture glow. The Sobel edge map of the picture is softened,
// brightened and used as the selection of the glow, so that light spreads from the edges.

#include <algorithm>
#include <memory>
#include <vector>

#include "effectkit/blurFilter.h"
#include "effectkit/glow.h"
#include "effectkit/lut.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/sobelFilter.h"
#include "effectkit/storedValue.h"
#include "effects/mist.h"
#include "effects/modules.h"
#include "fx/levelTables.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kGlowGroup = 2,
    kMode = 3,
    kBlend = 4,
    kBrightness = 5,
    kBlurH = 6,  // horizontal, vertical and gang: a ganged pair
    kBlurV = 7,
    kGang = 8,
    kColor = 9,
    kGlowEnd = 10,
    kEdgeGroup = 11,
    kEdgeBrightness = 12,
    kEdgeBlur = 13,
    kEdgeEnd = 14,
    kRecordCount = 15,
};
const char* const kViewItems[] = {"Output", "Edge", "Original"};

// The glow's records are laid out as Glow's; the edge map takes the selection's place.
constexpr GlowLayout kLayout{
    kInput, kView, kMode, kBlend, kBrightness, kBlurH, kColor, -1, GlowSize::ThousandthsTimesProxy};

constexpr GlowGroupSpec kGlowGroupSpec{
    "glow", "Glow",      "glowMode",  "Glow",         "glowBlend", GlowAdd, "glowBrightness",
    75,     "glowHBlur", "glowVBlur", "glowGangBlur", 20,          false,   "glowColor"};

class EdgeGlow : public GlowModule<&edgeGlowDescriptor, kRecordCount, kBlurH> {
public:
    EdgeGlow() { define(); }
    EdgeGlow(const EdgeGlow& source) : GlowModule(source) { define(); }

    void render(fx::Plugin::RenderInfo& request);
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }

private:
    void define();
    // The edge filter reads one pixel around, the edge blur then its own reach, the glow then
    // its blur over the edge map: the reaches add.
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const;
    float edgeBlur() const { return fx::rangeValueF(*this, kEdgeBlur); }
    fx::PixelBufferPtr edgeMap(const fx::PixelBuffer& source, fx::Plugin::RenderInfo& request);
};

void EdgeGlow::define() {
    addFlags(0x9);
    fx::ParamRecord* r = records;
    r[kInput].initInput("background", "Background");
    r[kView].initList("view", "View", kViewItems, 3, kGlowViewOutput);
    defineGlowGroup(&r[kGlowGroup], kGlowGroupSpec);
    r[kEdgeGroup].initGroup("edge", "Edge", true);
    r[kEdgeBrightness].initRange("EdgeBrightness", "Brightness", 1, 10, 5, 1);
    r[kEdgeBlur].initRange("EdgeBlur", "Blur", 0, 100, 3, 1);
    r[kEdgeEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

fx::Reach EdgeGlow::reach(const fx::Plugin::RenderInfo& request) const {
    fx::Reach reach;
    const int view = fx::listIndex(*this, kView);
    if (view == kGlowViewOriginal) return reach;
    const float blur = edgeBlur();
    reach.edge().blur(request.scaleX(blur), request.scaleY(blur), false, request.intParam0);
    if (view == kGlowViewOutput && glowBrightness(*this, kLayout) > 0.0)
        reach.then(glowReach(*this, kLayout, request));
    return reach;
}

// The softened and brightened edge map over the whole buffer (the glow reads it around the
// rectangle), at the source's depth; null when the render was cancelled during the blur. An 8-bit
// picture's map is made at 16-bit precision and reduced to 8 bits at the end: truncated luma,
// gradient and blur passes, multiplied by the edge brightness, would leave the glow visibly
// weaker than a 16-bit picture's.
fx::PixelBufferPtr EdgeGlow::edgeMap(const fx::PixelBuffer& source,
                                     fx::Plugin::RenderInfo& request) {
    const bool eight = source.bytesPerChannel == 1 && source.channels == 4;
    const float blur = edgeBlur();
    const double gain = fx::rangeValue(*this, kEdgeBrightness);
    std::unique_ptr<Lut16> table;
    if (gain > 1.0) {
        table = std::make_unique<Lut16>();
        scaleLut16(table->entries, gain);
    }
    // An 8-bit map's blur writes it through the brightness, each sample then rounded to the
    // nearest level.
    std::vector<uint8_t> levels;
    if (eight) {
        levels.assign(fx::nearestLevels(), fx::nearestLevels() + 65536);
        if (table)
            for (int v = 0; v < 65536; ++v)
                levels[size_t(v)] = fx::nearestLevels()[table->entries[std::min(v, Lut16::kFull)]];
    }
    BlurFilter filter(&request);
    filter.setIterations(request.intParam0);
    if (blur != 0.0f) filter.setRadius(request.scaleX(blur), request.scaleY(blur));
    if (eight && (filter.radiusX() > 0.0f || filter.radiusY() > 0.0f)) {
        // The map is made row by row as the blur's first pass reads it.
        fx::PixelBufferPtr narrow(new fx::PixelBuffer(source.width, source.height, 1, 1));
        filter.blurWide(narrow->bounds, SobelRowsWide(source), *narrow, nullptr, narrow.get(),
                        levels.data());
        if (filter.cancelled()) return {};
        return narrow;
    }
    BlurFilter::BlurCallbacks polled = requestCallbacks(request);
    fx::PixelBufferPtr edges = eight ? SobelFilter().edgeMapWide(source, source.bounds, &polled)
                                     : SobelFilter().edgeMap(source, source.bounds, &polled);
    if (!edges) return edges;
    if (eight) {
        // Without a blur the map is only carried over.
        fx::PixelBufferPtr narrow(new fx::PixelBuffer(source.width, source.height, 1, 1));
        filter.blurWide(edges->bounds, nullptr, edges.get(), narrow.get(), levels.data());
        if (filter.cancelled()) return {};
        return narrow;
    }
    if (blur != 0.0f) {
        filter.blur(*edges, edges->bounds);
        if (filter.cancelled()) return {};
    }
    if (table) {
        fx::PixelBuffer& e = *edges;
        const bool done = renderRows(request, e.bounds, [&](int top, int bottom) {
            applyLutInPlace16(*table, e, fx::Rect{top, 0, bottom, e.width});
        });
        if (!done) return {};
    }
    return edges;
}

void EdgeGlow::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in) || in.rect.isEmpty()) return;
    fx::PixelBuffer& destination = *in.destination;
    const fx::PixelBuffer& source = *in.source;
    const int view = fx::listIndex(*this, kView);
    if (view == kGlowViewOriginal) {
        destination.copyRect(source, in.rect);
        return;
    }
    const fx::PixelBufferPtr edges = edgeMap(source, request);
    if (!edges) return;
    if (view == kGlowViewMask)
        fx::showGreyView(*edges, destination, in.rect);
    else
        glowOver(*this, kLayout, source, destination, edges.get(), in.rect, request);
}

const char* name() {
    return "Vexo Edge Glow";
}
const char* category() {
    return "Carrowin Vexo v1 Light";
}

}  // namespace

const fx::PluginDescriptor edgeGlowDescriptor =
    fx::module::describe<EdgeGlow>(name, category, atmosphereDescription);
