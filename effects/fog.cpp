// Fog: a soft, coloured glow laid over the parts of the picture that a luminance selection
// picks, like fog or a fog filter. The mist render with records of its own; its blur sizes are
// pixels of the full-size picture (the selection's blur stays in thousandths of the height).

#include "effectkit/glow.h"
#include "effectkit/module.h"
#include "effects/mist.h"
#include "effects/modules.h"

namespace {

constexpr SelectionGlowSpec kFog{
    {"fog", "Fog", "fogMode", "Fog", "fogBlend", GlowScreen, "fogLevel", 100, "fogBlurH",
     "fogBlurV", "fogBlurGang", 75, true, "fogColor"},
    100,
    100,
    0x8,
    GlowSize::ProxyPixels,
};

// The fog group is set open once more after its definition, which also marks it changed.
class Fog final : public SelectionGlowModule<&fogDescriptor, &kFog> {
public:
    Fog() { records[2].setOpen(true); }
    Fog(const Fog& source) : SelectionGlowModule(source) { records[2].setOpen(true); }
};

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
