// The bright parts of a picture glow: a luminance selection picks the highlights, and blurred,
// coloured light made from them is added or screened over the picture. The mist core's render
// in its plain form, on a bare header with records of its own; it adds light by default.

#include "effectkit/glow.h"
#include "effectkit/module.h"
#include "effects/mist.h"
#include "effects/modules.h"

namespace {

constexpr SelectionGlowSpec kGlow{
    {"glow", "Glow", "glowMode", "Glow", "glowBlend", GlowAdd, "glowBrightness", 75, "glowHBlur",
     "glowVBlur", "glowGangBlur", 50, false, "glowColor"},
    100,
    80,
    0x9,
    GlowSize::ThousandthsTimesProxy,
};

using Glow = SelectionGlowModule<&glowDescriptor, &kGlow>;

const char* name() {
    return "Vexo Glow";
}
const char* category() {
    return "Carrowin Vexo v1 Light";
}

}  // namespace

const fx::PluginDescriptor glowDescriptor =
    fx::module::describe<Glow>(name, category, atmosphereDescription);
