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
    {"ColorCompensating", nullptr},
    {"ColorConversion", nullptr},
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
    {"DepthOfField", &depthOfFieldDescriptor},
    {"Diffusion", nullptr},
    {"DoubleFog", nullptr},
    {"DualGrad", nullptr},
    {"DualTint", nullptr},
    {"EdgeGlow", nullptr},
    {"Enhancing", nullptr},
    {"FastBlur", &blurDescriptor},
    {"FauxFilm", nullptr},
    {"Flashing", nullptr},
    {"Fluorescent", nullptr},
    {"Fog", nullptr},
    {"FStop", nullptr},
    {"GamCineFilters", nullptr},
    {"GamColor", nullptr},
    {"GamNakedCosmetics", nullptr},
    {"Glow", nullptr},
    {"GoldReflector", nullptr},
    {"Grain", nullptr},
    {"Halo", nullptr},
    {"InfraRed", nullptr},
    {"LGels", nullptr},
    {"LensDistortion", &lensDistortionDescriptor},
    {"Light", nullptr},
    {"LightBalancing", nullptr},
    {"LowContrast", nullptr},
    {"Mist", nullptr},
    {"MonoTint", nullptr},
    {"NDGrad", nullptr},
    {"NightVision", nullptr},
    {"OldPhoto", nullptr},
    {"Overexpose", nullptr},
    {"Nimbra", nullptr},
    {"Pencil", &pencilDescriptor},
    {"PhotoFilters", nullptr},
    {"Polarizer", nullptr},
    {"PrinterPoints", nullptr},
    {"RackFocus", &rackFocusDescriptor},
    {"RadialExposure", &radialExposureDescriptor},
    {"Relight", nullptr},
    {"RoscoCalcolor", nullptr},
    {"RoscoCinegel", nullptr},
    {"RoscoCinelux", nullptr},
    {"RoscoVelaquin", nullptr},
    {"SelectiveColor", nullptr},
    {"SelectiveSaturation", nullptr},
    {"UltraContrast", nullptr},
    {"SilverReflector", nullptr},
    {"SkinSmoother", &skinSmootherDescriptor},
    {"SplitField", &splitFieldDescriptor},
    {"SplitTone", nullptr},
    {"Star", nullptr},
    {"Streaks", nullptr},
    {"StripGrad", nullptr},
    {"Telecine", nullptr},
    {"Temperature", nullptr},
    {"ThreeStrip", nullptr},
    {"Tint", nullptr},
    {"SunsetTwilight", nullptr},
    {"SoftEFX", nullptr},
    {"TwoStrip", nullptr},
    {"VariStar", nullptr},
    {"Vignette", &vignetteDescriptor},
    {"WarmBlackMist", nullptr},
    {"WarmMist", nullptr},
    {"WarmSoftEFX", nullptr},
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
