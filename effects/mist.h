#pragma once

// The glow family's shared parts. A luminance selection picks the bright parts of a picture and
// light made from them is blurred and screened or added back over it. The mist core carries
// five modules (Mist, Warm Mist, Warm Black Mist, Black Mist, Cool Mist: the warm and cool ones
// pass the picture through a warming or cooling gel first); Glow, Fog and Double Fog render the
// same way from records of their own, and Edge Glow lays the same glow over its edge map.

#include <cstdint>
#include <functional>

#include "effectkit/gelEngine.h"
#include "effectkit/plugin.h"
#include "effectkit/reach.h"
#include "fx/pixelBuffer.h"

class Matte;

// How an effect's blur records become blur radii in the request's pixels.
enum class GlowSize {
    Thousandths,  // thousandths of the picture height
    // Thousandths, multiplied by the request's proxy scale once more, so that a preview at a
    // reduced scale shows a smaller glow than the final render. The presets of Glow, Edge Glow
    // and Double Fog were made with it, so it stays.
    ThousandthsTimesProxy,
    ProxyPixels,  // pixels of the full-size picture, times the request's proxy scale
};

// Where an effect keeps the records of its glow and its selection.
struct GlowLayout {
    int input;
    int view;        // list: "Output", a grey view of the mask, "Original"
    int glowMode;    // list: "Subtle", "Spread"; -1 when the glow always spreads
    int blend;       // list: "Screen", "ADD"
    int brightness;  // percent
    int blur;        // horizontal size; the vertical size and the gang toggle follow it
    int color;  // -1: the light is white
    int matte;  // selection position; its range and blur follow it; -1: the effect has none
    GlowSize size;
};

enum GlowView { kGlowViewOutput = 0, kGlowViewMask = 1, kGlowViewOriginal = 2 };

// The view list of the selection effects.
extern const char* const kSelectionViewItems[3];

// The text that Mist, Glow, Edge Glow and Double Fog (and Low Contrast, Star and Streaks)
// answer as their description.
const char* atmosphereDescription();

struct GlowRadii {
    float x = 0.0f;
    float y = 0.0f;
};

// The glow brightness, 1 for 100 %.
double glowBrightness(const fx::Plugin& effect, const GlowLayout& layout);
GlowRadii glowRadii(const fx::Plugin& effect, const GlowLayout& layout,
                    const fx::Plugin::RenderInfo& request);
// What the glow reads around a pixel: its blur.
fx::Reach glowReach(const fx::Plugin& effect, const GlowLayout& layout,
                    const fx::Plugin::RenderInfo& request);

// Lays the glow through the one-channel mask over `rect` of the picture, in place. The mask must
// hold the selection wherever the glow's reach takes it around the rectangle; in Spread mode so
// must the picture the light is made from: `light` when given (the picture's own pixels over
// the rectangle), else the picture itself. False when the render was stopped.
bool layGlow(const fx::Plugin& effect, const GlowLayout& layout, fx::PixelBuffer& picture,
             const fx::PixelBuffer& mask, const fx::Rect& rect,
             const fx::Plugin::RenderInfo& request, const fx::PixelBuffer* light = nullptr);

// The luminance selection of the layout's matte records.
void setUpSelection(Matte& matte, const fx::Plugin& effect, const GlowLayout& layout);

// What the render reads around the rectangle: the selection matte, then the glow over it (their
// reaches add); nothing for "Original".
fx::Reach selectionGlowReach(const fx::Plugin& effect, const GlowLayout& layout,
                             const fx::Plugin::RenderInfo& request);
void selectionGlowMargins(const fx::Plugin& effect, const GlowLayout& layout,
                          const fx::Plugin::RenderInfo& request, fx::Rect& rect);

// A step that changes `area` of the picture before the glow, pixel by pixel from the source
// (the picture holds a copy of the source there).
using PictureFilter = std::function<void(fx::PixelBuffer& picture, const fx::Rect& area,
                                         const fx::PixelBuffer& source)>;

// The output over `rect` of the destination: the source, filtered, with the glow through the
// mask laid over it when the brightness is above 0. In Spread mode the glow reads the filtered
// picture around the rectangle, so the filter then runs over the whole buffer on a copy; only
// the rectangle of the destination is written. A null mask lays no glow.
void glowOver(const fx::Plugin& effect, const GlowLayout& layout, const fx::PixelBuffer& source,
              fx::PixelBuffer& destination, const fx::PixelBuffer* mask, const fx::Rect& rect,
              const fx::Plugin::RenderInfo& request, const PictureFilter& filter = {});

// The render of the selection effects: "Original" copies the source, the mask view shows the
// selection as grey (the layer mask kept), "Output" is glowOver with the selection. The
// selection is built over the whole buffer, since the glow reads it around the rectangle.
void renderSelectionGlow(const fx::Plugin& effect, const GlowLayout& layout,
                         fx::Plugin::RenderInfo& request, const PictureFilter& filter = {});

// ---- Records and modules ----

// Keys and defaults of a glow group: group begin, glow mode ("Subtle", "Spread", default
// Spread), blend, brightness (0 to 800 per cent), horizontal and vertical blur (0 to 300), gang
// toggle (on), colour (white), group end: nine records; eight, without the colour, for a glow
// of white light (a null colour key).
struct GlowGroupSpec {
    const char* group;
    const char* label;
    const char* mode;
    const char* modeLabel;
    const char* blend;
    int blendDefault;
    const char* brightness;
    double brightnessDefault;
    const char* blurH;
    const char* blurV;
    const char* gang;
    double blurDefault;
    bool notifyVertical;  // whether the vertical blur tells the module of its changes
    const char* color;
};
void defineGlowGroup(fx::ParamRecord* group, const GlowGroupSpec& spec);

// The selection group: begin, "mattePosition" and "matteRange" (0 to 100), "matteBlur" (0 to
// 300, default 0), end: five records.
void defineSelectionGroup(fx::ParamRecord* group, double position, double range);

// What the modules of the family share: the header, the records, no preparation, always active,
// and the gang of the blur pair that starts at record Gang.
template <const fx::PluginDescriptor* Descriptor, int Count, int Gang>
class GlowModule : public fx::Plugin {
public:
    GlowModule() : fx::Plugin(Descriptor) {}
    // A clone carries the module's defaults; the framework applies the values.
    GlowModule(const GlowModule& source) : fx::Plugin(source) {}

    bool isActive() const { return true; }
    void prepare() {}
    int parameterChanged(int index) {
        return index >= Gang && index <= Gang + 2 ? linkGang(index, Gang) : 0;
    }

    fx::ParamRecord records[Count];
};

// A module made of the input, the view, a glow group and a selection group (16 records),
// rendered by renderSelectionGlow: Glow and Fog.
struct SelectionGlowSpec {
    GlowGroupSpec glow;
    double position;  // selection defaults
    double range;
    uint32_t instanceFlags;
    GlowSize size;
};

template <const fx::PluginDescriptor* Descriptor, const SelectionGlowSpec* Spec>
class SelectionGlowModule : public GlowModule<Descriptor, 16, 6> {
public:
    SelectionGlowModule() { define(); }
    SelectionGlowModule(const SelectionGlowModule& source)
        : GlowModule<Descriptor, 16, 6>(source) {
        define();
    }

    void render(fx::Plugin::RenderInfo& request) { renderSelectionGlow(*this, kLayout, request); }
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        selectionGlowMargins(*this, kLayout, request, rect);
    }

private:
    static constexpr GlowLayout kLayout{0, 1, 3, 4, 5, 6, 9, 12, Spec->size};

    void define() {
        this->addFlags(Spec->instanceFlags);
        fx::ParamRecord* r = this->records;
        r[0].initInput("background", "Background");
        r[1].initList("view", "View", kSelectionViewItems, 3, kGlowViewOutput);
        defineGlowGroup(r + 2, Spec->glow);
        defineSelectionGroup(r + 11, Spec->position, Spec->range);
        this->setParams(r, 16);
    }
};

// ---- The mist core ----

// Records as numbered in the warming and cooling modes (22 records); the plain mode has no gel
// group and numbers the selection records six lower.
int mistRecordIndex(int mode, int index);

class MistCore : public GelEngine {
public:
    static constexpr int kRecordCount = 22;
    enum Mode { kPlain = 0, kWarming = 1, kCooling = 2 };

    MistCore(const fx::PluginDescriptor* descriptor, int mode);
    // The source's descriptor, instance flags and mode, and the defaults.
    MistCore(const MistCore& source);
    MistCore& operator=(const MistCore&) = delete;
    ~MistCore() = default;

    bool isActive() const { return true; }
    void prepare() {}
    void render(fx::Plugin::RenderInfo& request);
    int parameterChanged(int index);
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const;

    int mode() const { return mode_; }
    fx::ParamRecord& record(int index) { return mistRecords[mistRecordIndex(mode_, index)]; }
    GlowLayout layout() const;

    fx::ParamRecord mistRecords[kRecordCount];

private:
    void define();
    void filterThroughGel(fx::PixelBuffer& picture, const fx::Rect& area,
                          const fx::PixelBuffer& source);

    int mode_;
};

// The black-mist selection: value and default of "mattePosition" 0 and "matteRange" 80.
void setBlackMistMatte(MistCore& core);

// The mist glow over the picture from the core's records 3 to 9.
void mistGlow(const fx::Plugin& effect, fx::PixelBuffer& picture, const fx::PixelBuffer& matte,
              const fx::Rect& rect, const fx::Plugin::RenderInfo& request);

// Glow's glow step, on records 3 to 9 as Glow and Edge Glow lay them out.
void glowStep(const fx::Plugin& effect, fx::PixelBuffer& picture, const fx::PixelBuffer& matte,
              const fx::Rect& rect, const fx::Plugin::RenderInfo& request);
