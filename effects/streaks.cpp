// Streaks: horizontal and vertical light streaks drawn out of the highlights. A luminance matte
// picks the highlights; the picture under the matte is blurred with separate horizontal and
// vertical lengths and screened or added back in a colour.

#include <algorithm>

#include "effectkit/glow.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "effects/softRecords.h"

namespace {

// Record indexes the records array, so define must fill every slot up to kRecordCount. setParams
// is handed exactly kRecordCount records, so kRecordCount has to stay the last entry.
enum Record {
    kInput = 0,
    kView = 1,
    kGlowGroup = 2,
    kBlend = 3,
    kBrightness = 4,
    kHorizontal = 5,
    kVertical = 6,
    kColor = 7,
    kGlowEnd = 8,
    kMatteGroup = 9,
    kMattePosition = 10,
    kMatteRange = 11,
    kMatteBlur = 12,
    kMatteEnd = 13,
    kRecordCount = 14,
};
// View is the list index read from kView, in the same order as kViewItems.
enum View { kViewOutput = 0, kViewSelection = 1, kViewOriginal = 2 };
// The tonal matte is built from the index of the Position record. Range and Blur sit right after
// it in Record, so those three entries have to stay adjacent.
constexpr TonalMatte kMatte{kMattePosition};
constexpr uint32_t kModuleMark = 0x4000;

const char* const kViewItems[] = {"Output", "Selection", "Original"};

class Streaks : public fx::Plugin {
public:
    Streaks() : fx::Plugin(&streaksDescriptor) {
        addFlags(0x9);
        define();
    }
    // A clone has the module's defaults.
    Streaks(const Streaks& source) : fx::Plugin(source) { define(); }

    // The effect is always active. At brightness 0 (or with the Original view), render just copies
    // the source.
    bool isActive() const { return true; }
    void render(fx::Plugin::RenderInfo& request);
    // The matte, then the streak blur of the picture under it.
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        float x, y;
        lengths(request, x, y);
        kMatte.reach(*this, request)
            .then(fx::Reach().blur(x, y, false, request.intParam0))
            .expand(rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    // Converts both length records into pixels of this render through the request's X and Y scale.
    // expandRect and render both call it, so the reach matches the blur that is actually applied.
    void lengths(const fx::Plugin::RenderInfo& request, float& x, float& y) const {
        x = request.scaleX(fx::rangeValue(*this, kHorizontal));
        y = request.scaleY(fx::rangeValue(*this, kVertical));
    }
};

void Streaks::define() {
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 3, kViewOutput);
    records[kGlowGroup].initGroup("glow", "Streaks", true);
    defineBlendList(records[kBlend], "glowBlend", "Blend", GlowScreen);
    // Brightness is stored in percent. Render divides by 100, so the default 200 gives a factor of
    // 2.0.
    records[kBrightness].initRange("glowBrightness", "Brightness", 0, 800, 200, 1);
    records[kBrightness].addFlags(kModuleMark);
    // With horizontal 0 and vertical 400 as defaults, a fresh instance draws vertical streaks
    // only.
    records[kHorizontal].initRange("glowHBlur", "Horizontal Streaks", 0, 500, 0, 1);
    records[kVertical].initRange("glowVBlur", "Vertical Streaks", 0, 500, 400, 1);
    records[kColor].initColor("glowColor", "Color", 1.0, 1.0, 1.0);
    records[kGlowEnd].initGroupEnd();
    records[kMatteGroup].initGroup("matte", "Selection", true);
    records[kMattePosition].initRange("mattePosition", "Position", 0, 100, 100, 1);
    records[kMattePosition].addFlags(kModuleMark);
    records[kMatteRange].initRange("matteRange", "Range", 0, 100, 80, 1);
    records[kMatteRange].addFlags(kModuleMark);
    records[kMatteBlur].initRange("matteBlur", "Blur", 0, 300, 0, 1);
    records[kMatteEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

void Streaks::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int view = fx::listIndex(*this, kView);
    const double brightness = fx::rangeValue(*this, kBrightness) / 100.0;
    // The source is copied first, so every later early return leaves the plain picture in dst.
    if (!copyRows(request, dst, src, r)) return;
    // Only 8- and 16-bit channels are processed. Other depths keep the copy.
    if (view == kViewOriginal || (dst.bytesPerChannel != 1 && dst.bytesPerChannel != 2)) return;
    // Written as !(brightness > 0) so that a NaN brightness also skips the glow.
    if (view == kViewOutput && !(brightness > 0)) return;
    // The matte is needed both for the Selection view and for the glow.
    const fx::PixelBufferPtr m = kMatte.render(*this, src, r, request);
    if (request.canceled) return;
    if (view == kViewSelection) {
        fx::showGreyView(*m, dst, r);
        return;
    }
    float x, y;
    lengths(request, x, y);
    double colour[3];
    fx::unitColor(*this, kColor, colour);
    // g.rect takes a pointer to a non-const Rect, so a local copy of the const r is handed over.
    fx::Rect area = r;
    GlowParams g;
    g.target = &dst;
    g.mask = m.get();
    g.rect = &area;
    g.radiusX = x;
    g.radiusY = y;
    g.brightness = brightness;
    g.mode = GlowSpread;
    g.blend = fx::listIndex(*this, kBlend);
    g.color = colour;
    // Same iteration count as in expandRect, so the blur stays within the expanded rect.
    g.iterations = request.intParam0;
    g.request = &request;
    applyGlow(g);
}

const char* name() {
    return "Vexo Streaks";
}
const char* category() {
    return "Carrowin Vexo v1 Effects";
}
const char* description() {
    return "Creates atmosphere by reducing contrast and sharpness and creating a glow around the "
           "highlights.";
}

}  // namespace

const fx::PluginDescriptor streaksDescriptor =
    fx::module::describe<Streaks>(name, category, description);
