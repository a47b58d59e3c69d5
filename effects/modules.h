#pragma once

// The descriptor tables of the effect modules.

#include "effectkit/pluginRegistry.h"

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
extern const fx::PluginDescriptor goldReflectorDescriptor;
extern const fx::PluginDescriptor silverReflectorDescriptor;
extern const fx::PluginDescriptor starDescriptor;
extern const fx::PluginDescriptor streaksDescriptor;
extern const fx::PluginDescriptor lightDescriptor;
extern const fx::PluginDescriptor reLightDescriptor;
extern const fx::PluginDescriptor variStarDescriptor;
