// Fog: a soft, coloured glow laid over the parts of the picture that a luminance selection
// picks, like fog or a fog filter. The mist render with records of its own; its blur sizes are
// pixels of the full-size picture.

#include "effectkit/glow.h"
#include "effectkit/module.h"
#include "effects/mist.h"
#include "effects/modules.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kFogGroup = 2,
    kMode = 3,
    kBlend = 4,
    kLevel = 5,
    kBlurH = 6,  // horizontal, vertical and gang: a ganged pair
    kBlurV = 7,
    kGang = 8,
    kColor = 9,
    kFogEnd = 10,
    kMatteGroup = 11,
    kPosition = 12,  // position, range, blur (thousandths of the picture height)
    kRange = 13,
    kMatteBlur = 14,
    kMatteEnd = 15,
    kRecordCount = 16,
};
constexpr uint32_t kModuleMark = 0x4000;

constexpr GlowLayout kLayout{kInput, kView,  kMode,    kBlend,
                             kLevel, kBlurH, kColor, kPosition,
                             GlowSize::ProxyPixels};

class Fog : public fx::Plugin {
public:
    Fog() : fx::Plugin(&fogDescriptor) { define(); }
    // A clone carries the defaults; the framework applies the values.
    Fog(const Fog& source) : fx::Plugin(source) { define(); }

    bool isActive() const { return true; }
    void prepare() {}
    void render(fx::Plugin::RenderInfo& request) { renderSelectionGlow(*this, kLayout, request); }
    int parameterChanged(int index) {
        return index >= kBlurH && index <= kGang ? linkGang(index, kBlurH) : 0;
    }
    // The selection's blur, then the fog's (the fog reads the selection around each pixel):
    // their reaches add.
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        selectionGlowMargins(*this, kLayout, request, rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
};

void Fog::define() {
    addFlags(0x8);
    fx::ParamRecord* r = records;
    r[kInput].initInput("background", "Background");
    r[kView].initList("view", "View", kSelectionViewItems, 3, kGlowViewOutput);
    r[kFogGroup].initGroup("fog", "Fog", true);
    defineSpreadList(r[kMode], "fogMode", "Fog", GlowSpread);
    defineBlendList(r[kBlend], "fogBlend", "Blend", GlowScreen);
    r[kLevel].initRange("fogLevel", "Brightness", 0, 800, 100, 1);
    r[kLevel].addFlags(kModuleMark);
    r[kBlurH].initRange("fogBlurH", "Horizontal Blur", 0, 300, 75, 1);
    r[kBlurH].addFlags(fx::ParamNotify);
    r[kBlurV].initRange("fogBlurV", "Vertical Blur", 0, 300, 75, 1);
    r[kBlurV].addFlags(fx::ParamNotify);
    r[kGang].initToggle("fogBlurGang", "Gang Blur", true);
    r[kGang].addFlags(fx::ParamNotify);
    r[kColor].initColor("fogColor", "Color", 1, 1, 1);
    r[kFogEnd].initGroupEnd();
    r[kMatteGroup].initGroup("matte", "Selection", true);
    r[kPosition].initRange("mattePosition", "Position", 0, 100, 100, 1);
    r[kPosition].addFlags(kModuleMark);
    r[kRange].initRange("matteRange", "Range", 0, 100, 100, 1);
    r[kRange].addFlags(kModuleMark);
    r[kMatteBlur].initRange("matteBlur", "Blur", 0, 300, 0, 1);
    r[kMatteEnd].initGroupEnd();
    r[kFogGroup].setOpen(true);  // once more, which also marks it changed
    setParams(records, kRecordCount);
}

const char* name() {
    return "Vexo Fog";
}
const char* category() {
    return "Carrowin Vexo v1 Diffusion";
}
const char* description() {
    return "Creates a soft, misty atmosphere over the whole picture.";
}

}  // namespace

const fx::PluginDescriptor fogDescriptor = fx::module::describe<Fog>(name, category, description);
