#include "effects/registrations.h"

#include <iterator>

#include "effects/modules.h"

namespace fx {

namespace {

struct Registration {
    const char* id;
    const PluginDescriptor* descriptor;  // null while the module is not built yet
};

// The registration order is part of the behaviour: it is the order of the registry entries.
constexpr Registration kModules[] = {
    {"BlackMist", nullptr},
    {"BleachBypass", &bleachBypassDescriptor},
    {"BlackAndWhite", nullptr},
    {"CenterSpot", nullptr},
    {"ChromaticAberration", &chromaticAberrationDescriptor},
    {"ColorCompensating", &colorCompensatingDescriptor},
    {"ColorConversion", &colorConversionDescriptor},
    {"ColorCorrect", &colorCorrectDescriptor},
    {"ColorGrad", nullptr},
    {"ColorInfrared", nullptr},
    {"ColorSpot", nullptr},
    {"ColorTemp", nullptr},
    {"CombinedGrad", nullptr},
    {"CoolMist", nullptr},
    {"CrossProcessing", &crossProcessingDescriptor},
    {"DayForNight", nullptr},
    {"Defog", nullptr},
    {"Defringe", nullptr},
    {"DepthOfField", nullptr},
    {"Diffusion", &diffusionDescriptor},
    {"DoubleFog", nullptr},
    {"DualGrad", nullptr},
    {"DualTint", nullptr},
    {"EdgeGlow", nullptr},
    {"Enhancing", nullptr},
    {"FastBlur", &blurDescriptor},
    {"FauxFilm", nullptr},
    {"Flashing", &flashingDescriptor},
    {"Fluorescent", nullptr},
    {"Fog", nullptr},
    {"FStop", nullptr},
    {"GamCineFilters", &gamCineFiltersDescriptor},
    {"GamColor", &gamColorDescriptor},
    {"GamNakedCosmetics", &gamNakedCosmeticsDescriptor},
    {"Glow", nullptr},
    {"GoldReflector", &goldReflectorDescriptor},
    {"Grain", nullptr},
    {"Halo", &haloDescriptor},
    {"InfraRed", nullptr},
    {"LGels", &lGelsDescriptor},
    {"LensDistortion", nullptr},
    {"Light", &lightDescriptor},
    {"LightBalancing", &lightBalancingDescriptor},
    {"LowContrast", &lowContrastDescriptor},
    {"Mist", nullptr},
    {"MonoTint", nullptr},
    {"NDGrad", nullptr},
    {"NightVision", nullptr},
    {"OldPhoto", nullptr},
    {"Overexpose", &overexposeDescriptor},
    {"Nimbra", nullptr},
    {"Pencil", nullptr},
    {"PhotoFilters", &photoFiltersDescriptor},
    {"Polarizer", nullptr},
    {"PrinterPoints", nullptr},
    {"RackFocus", nullptr},
    {"RadialExposure", nullptr},
    {"Relight", &reLightDescriptor},
    {"RoscoCalcolor", &roscoCalcolorDescriptor},
    {"RoscoCinegel", &roscoCinegelDescriptor},
    {"RoscoCinelux", &roscoCineluxDescriptor},
    {"RoscoVelaquin", &roscoVelaquinDescriptor},
    {"SelectiveColor", nullptr},
    {"SelectiveSaturation", nullptr},
    {"UltraContrast", nullptr},
    {"SilverReflector", &silverReflectorDescriptor},
    {"SkinSmoother", nullptr},
    {"SplitField", nullptr},
    {"SplitTone", nullptr},
    {"Star", &starDescriptor},
    {"Streaks", &streaksDescriptor},
    {"StripGrad", nullptr},
    {"Telecine", nullptr},
    {"Temperature", nullptr},
    {"ThreeStrip", nullptr},
    {"Tint", nullptr},
    {"SunsetTwilight", nullptr},
    {"SoftEFX", &softEffectsDescriptor},
    {"TwoStrip", nullptr},
    {"VariStar", &variStarDescriptor},
    {"Vignette", nullptr},
    {"WarmBlackMist", nullptr},
    {"WarmMist", nullptr},
    {"WarmSoftEFX", &warmSoftEffectsDescriptor},
    {"XRay", nullptr},
};
static_assert(std::size(kModules) == 85);

}  // namespace

void registerEffectModules(PluginRegistry& registry) {
    for (const Registration& m : kModules)
        if (m.descriptor) registry.registerPlugin(m.id, m.descriptor);
}

int effectModuleCount() {
    return int(std::size(kModules));
}

const char* effectModuleId(int index) {
    return index >= 0 && index < effectModuleCount() ? kModules[index].id : nullptr;
}

void registerEffectModules() {
    static const bool done = [] {
        registerEffectModules(PluginRegistry::instance());
        return true;
    }();
    (void)done;
}

}  // namespace fx
