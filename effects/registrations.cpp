/*
 * Holds one fixed table of effect ids paired with their descriptors and feeds it to a plugin
 * registry in table order. Rows whose descriptor is null are skipped when registering. They still
 * count towards effectModuleCount and still answer effectModuleId, so an index names the same
 * module whether or not that module is built. The parameterless registerEffectModules fills the
 * process-wide registry through a function-local static, so its body runs on the first call only.
 */
#include "effects/registrations.h"

#include <iterator>

#include "effects/modules.h"

namespace fx {

namespace {

// One table row: the id the registry files the module under, and the descriptor it registers.
struct Registration {
    const char* id;
    const PluginDescriptor* descriptor;  // null while the module is not built yet
};

// The registration order is part of the behaviour: it is the order of the registry entries.
constexpr Registration kModules[] = {
    {"BlackMist", &blackMistDescriptor},
    {"BleachBypass", &bleachBypassDescriptor},
    {"BlackAndWhite", &blackAndWhiteDescriptor},
    {"CenterSpot", &centerSpotDescriptor},
    {"ChromaticAberration", &chromaticAberrationDescriptor},
    {"ColorCompensating", &colorCompensatingDescriptor},
    {"ColorConversion", &colorConversionDescriptor},
    {"ColorCorrect", &colorCorrectDescriptor},
    {"ColorGrad", &colorGradDescriptor},
    {"ColorInfrared", &colorInfraredDescriptor},
    {"ColorSpot", &colorSpotDescriptor},
    {"ColorTemp", &colorTempDescriptor},
    {"CombinedGrad", &combinedGradDescriptor},
    {"CoolMist", &coolMistDescriptor},
    {"CrossProcessing", &crossProcessingDescriptor},
    {"DayForNight", &dayForNightDescriptor},
    {"Defog", &defogDescriptor},
    {"Defringe", &defringeDescriptor},
    {"DepthOfField", &depthOfFieldDescriptor},
    {"Diffusion", &diffusionDescriptor},
    {"DoubleFog", &doubleFogDescriptor},
    {"DualGrad", &dualGradDescriptor},
    {"DualTint", &dualTintDescriptor},
    {"EdgeGlow", &edgeGlowDescriptor},
    {"Enhancing", &enhancingDescriptor},
    {"FastBlur", &blurDescriptor},
    {"FauxFilm", &fauxFilmDescriptor},
    {"Flashing", &flashingDescriptor},
    {"Fluorescent", &fluorescentDescriptor},
    {"Fog", &fogDescriptor},
    {"FStop", &fStopDescriptor},
    {"GamCineFilters", &gamCineFiltersDescriptor},
    {"GamColor", &gamColorDescriptor},
    {"GamNakedCosmetics", &gamNakedCosmeticsDescriptor},
    {"Glow", &glowDescriptor},
    {"GoldReflector", &goldReflectorDescriptor},
    {"Grain", &grainDescriptor},
    {"Halo", &haloDescriptor},
    {"InfraRed", &infraredDescriptor},
    {"LGels", &lGelsDescriptor},
    {"LensDistortion", &lensDistortionDescriptor},
    {"Light", &lightDescriptor},
    {"LightBalancing", &lightBalancingDescriptor},
    {"LowContrast", &lowContrastDescriptor},
    {"Mist", &mistDescriptor},
    {"MonoTint", &monoTintDescriptor},
    {"NDGrad", &ndGradDescriptor},
    {"NightVision", &nightVisionDescriptor},
    {"OldPhoto", &oldPhotoDescriptor},
    {"Overexpose", &overexposeDescriptor},
    {"Nimbra", &nimbraDescriptor},
    {"Pencil", &pencilDescriptor},
    {"PhotoFilters", &photoFiltersDescriptor},
    {"Polarizer", &polarizerDescriptor},
    {"PrinterPoints", &printerPointsDescriptor},
    {"RackFocus", &rackFocusDescriptor},
    {"RadialExposure", &radialExposureDescriptor},
    {"Relight", &reLightDescriptor},
    {"RoscoCalcolor", &roscoCalcolorDescriptor},
    {"RoscoCinegel", &roscoCinegelDescriptor},
    {"RoscoCinelux", &roscoCineluxDescriptor},
    {"RoscoVelaquin", &roscoVelaquinDescriptor},
    {"SelectiveColor", &selectiveColorDescriptor},
    {"SelectiveSaturation", &selectiveSaturationDescriptor},
    {"UltraContrast", &ultraContrastDescriptor},
    {"SilverReflector", &silverReflectorDescriptor},
    {"SkinSmoother", &skinSmootherDescriptor},
    {"SplitField", &splitFieldDescriptor},
    {"SplitTone", &splitToneDescriptor},
    {"Star", &starDescriptor},
    {"Streaks", &streaksDescriptor},
    {"StripGrad", &stripGradDescriptor},
    {"Telecine", &telecineDescriptor},
    {"Temperature", &temperatureDescriptor},
    {"ThreeStrip", &threeStripDescriptor},
    {"Tint", &tintDescriptor},
    {"SunsetTwilight", &sunsetTwilightDescriptor},
    {"SoftEFX", &softEffectsDescriptor},
    {"TwoStrip", &twoStripDescriptor},
    {"VariStar", &variStarDescriptor},
    {"Vignette", &vignetteDescriptor},
    {"WarmBlackMist", &warmBlackMistDescriptor},
    {"WarmMist", &warmMistDescriptor},
    {"WarmSoftEFX", &warmSoftEffectsDescriptor},
    {"XRay", &xRayDescriptor},
};
// Pins the table at 85 rows. Adding or removing a module means changing this count too, and
// effectModuleCount reports the same number.
static_assert(std::size(kModules) == 85);

}  // namespace

// Walks the table front to back, so the registry's order follows the row order; a row with no
// descriptor registers nothing.
void registerEffectModules(PluginRegistry& registry) {
    for (const Registration& m : kModules)
        if (m.descriptor) registry.registerPlugin(m.id, m.descriptor);
}

// Counts every row, built or not.
int effectModuleCount() {
    return int(std::size(kModules));
}

// Bounds-checked against the row count: -1 or 85 give null, and 0 gives "BlackMist".
const char* effectModuleId(int index) {
    return index >= 0 && index < effectModuleCount() ? kModules[index].id : nullptr;
}

// Any call after the first finds the static already set and returns at once.
void registerEffectModules() {
    // The language initialises this static once and makes concurrent first callers wait for it, so
    // the shared registry is filled exactly once.
    static const bool done = [] {
        registerEffectModules(PluginRegistry::instance());
        return true;
    }();
    (void)done;
}

}  // namespace fx
