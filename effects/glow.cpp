// The bright parts of a picture glow: a luminance selection picks the highlights, and blurred,
// coloured light made from them is added or screened over the picture. The mist core's render
// in its plain form, on a bare header with records of its own; it adds light by default.

#include "effectkit/glow.h"
#include "effectkit/module.h"
#include "effects/mist.h"
#include "effects/modules.h"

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
    kMatteGroup = 11,
    kPosition = 12,  // position, range, blur
    kRange = 13,
    kMatteBlur = 14,
    kMatteEnd = 15,
    kRecordCount = 16,
};
constexpr uint32_t kModuleMark = 0x4000;

constexpr GlowLayout kLayout{kInput, kView,  kMode,    kBlend,
                             kBrightness, kBlurH, kColor, kPosition,
                             GlowSize::ThousandthsTimesProxy};

class Glow : public fx::Plugin {
public:
    Glow() : fx::Plugin(&glowDescriptor) { define(); }
    // A clone carries the defaults; the framework applies the values.
    Glow(const Glow& source) : fx::Plugin(source) { define(); }

    bool isActive() const { return true; }
    void prepare() {}
    void render(fx::Plugin::RenderInfo& request) { renderSelectionGlow(*this, kLayout, request); }
    int parameterChanged(int index) {
        return index >= kBlurH && index <= kGang ? linkGang(index, kBlurH) : 0;
    }
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        selectionGlowMargins(*this, kLayout, request, rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
};

void Glow::define() {
    addFlags(0x9);
    fx::ParamRecord* r = records;
    r[kInput].initInput("background", "Background");
    r[kView].initList("view", "View", kSelectionViewItems, 3, kGlowViewOutput);
    r[kGlowGroup].initGroup("glow", "Glow", true);
    defineGlowModeList(r[kMode], GlowSpread);
    defineBlendList(r[kBlend], "glowBlend", "Blend", GlowAdd);
    r[kBrightness].initRange("glowBrightness", "Brightness", 0, 800, 75, 1);
    r[kBrightness].addFlags(kModuleMark);
    r[kBlurH].initRange("glowHBlur", "Horizontal Blur", 0, 300, 50, 1);
    r[kBlurH].addFlags(fx::ParamNotify);
    r[kBlurV].initRange("glowVBlur", "Vertical Blur", 0, 300, 50, 1);
    r[kGang].initToggle("glowGangBlur", "Gang Blur", true);
    r[kGang].addFlags(fx::ParamNotify);
    r[kColor].initColor("glowColor", "Color", 1, 1, 1);
    r[kGlowEnd].initGroupEnd();
    r[kMatteGroup].initGroup("matte", "Selection", true);
    r[kPosition].initRange("mattePosition", "Position", 0, 100, 100, 1);
    r[kPosition].addFlags(kModuleMark);
    r[kRange].initRange("matteRange", "Range", 0, 100, 80, 1);
    r[kRange].addFlags(kModuleMark);
    r[kMatteBlur].initRange("matteBlur", "Blur", 0, 300, 0, 1);
    r[kMatteEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

const char* name() {
    return "Vexo Glow";
}
const char* category() {
    return "Carrowin Vexo v1 Light";
}

}  // namespace

const fx::PluginDescriptor glowDescriptor =
    fx::module::describe<Glow>(name, category, atmosphereDescription);
