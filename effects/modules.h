/*
 * Declares the one descriptor object of each effect module, so that any part of the program can
 * refer to a module's descriptor without seeing the module's class. Each object is defined in its
 * module's own source file by fx::module::describe over the module class and the module's name,
 * category and description functions, as monoTintDescriptor and ndGradDescriptor are. The module's
 * constructor hands the address of its own descriptor to its base, and the glow templates take
 * such an address as a template argument.
 */
#pragma once

// The descriptor tables of the effect modules.

#include "effectkit/pluginRegistry.h"

// Each declaration here must have exactly one definition among the module sources, or the program
// fails to link wherever the descriptor is used.
extern const fx::PluginDescriptor bleachBypassDescriptor;
extern const fx::PluginDescriptor blurDescriptor;
extern const fx::PluginDescriptor chromaticAberrationDescriptor;
extern const fx::PluginDescriptor colorCompensatingDescriptor;
extern const fx::PluginDescriptor colorConversionDescriptor;
extern const fx::PluginDescriptor colorCorrectDescriptor;
extern const fx::PluginDescriptor crossProcessingDescriptor;
extern const fx::PluginDescriptor flashingDescriptor;
extern const fx::PluginDescriptor gamCineFiltersDescriptor;
extern const fx::PluginDescriptor gamColorDescriptor;
extern const fx::PluginDescriptor gamNakedCosmeticsDescriptor;
extern const fx::PluginDescriptor lGelsDescriptor;
extern const fx::PluginDescriptor lightBalancingDescriptor;
extern const fx::PluginDescriptor photoFiltersDescriptor;
extern const fx::PluginDescriptor roscoCalcolorDescriptor;
extern const fx::PluginDescriptor roscoCinegelDescriptor;
extern const fx::PluginDescriptor roscoCineluxDescriptor;
extern const fx::PluginDescriptor roscoVelaquinDescriptor;
extern const fx::PluginDescriptor diffusionDescriptor;
extern const fx::PluginDescriptor haloDescriptor;
extern const fx::PluginDescriptor softEffectsDescriptor;
extern const fx::PluginDescriptor warmSoftEffectsDescriptor;
extern const fx::PluginDescriptor overexposeDescriptor;
extern const fx::PluginDescriptor lowContrastDescriptor;
extern const fx::PluginDescriptor colorGradDescriptor;
extern const fx::PluginDescriptor stripGradDescriptor;
extern const fx::PluginDescriptor tintDescriptor;
extern const fx::PluginDescriptor ndGradDescriptor;
extern const fx::PluginDescriptor combinedGradDescriptor;
extern const fx::PluginDescriptor dualTintDescriptor;
extern const fx::PluginDescriptor dualGradDescriptor;
extern const fx::PluginDescriptor sunsetTwilightDescriptor;
extern const fx::PluginDescriptor centerSpotDescriptor;
extern const fx::PluginDescriptor colorSpotDescriptor;
// These nine descriptors belong to the glow family. Because each is a namespace-scope object with
// external linkage, its address is a constant and can be passed as the Descriptor argument of
// GlowModule or SelectionGlowModule.
extern const fx::PluginDescriptor blackMistDescriptor;
extern const fx::PluginDescriptor coolMistDescriptor;
extern const fx::PluginDescriptor mistDescriptor;
extern const fx::PluginDescriptor warmMistDescriptor;
extern const fx::PluginDescriptor warmBlackMistDescriptor;
extern const fx::PluginDescriptor glowDescriptor;
extern const fx::PluginDescriptor fogDescriptor;
extern const fx::PluginDescriptor doubleFogDescriptor;
extern const fx::PluginDescriptor edgeGlowDescriptor;
extern const fx::PluginDescriptor blackAndWhiteDescriptor;
extern const fx::PluginDescriptor fluorescentDescriptor;
extern const fx::PluginDescriptor temperatureDescriptor;
extern const fx::PluginDescriptor colorTempDescriptor;
extern const fx::PluginDescriptor monoTintDescriptor;
extern const fx::PluginDescriptor selectiveSaturationDescriptor;
extern const fx::PluginDescriptor splitToneDescriptor;
extern const fx::PluginDescriptor oldPhotoDescriptor;
extern const fx::PluginDescriptor xRayDescriptor;
extern const fx::PluginDescriptor infraredDescriptor;
extern const fx::PluginDescriptor colorInfraredDescriptor;
extern const fx::PluginDescriptor nightVisionDescriptor;
