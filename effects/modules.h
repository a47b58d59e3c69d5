#pragma once

// The descriptor tables of the effect modules.

#include "effectkit/pluginRegistry.h"

extern const fx::PluginDescriptor bleachBypassDescriptor;
extern const fx::PluginDescriptor blurDescriptor;
extern const fx::PluginDescriptor chromaticAberrationDescriptor;
extern const fx::PluginDescriptor colorCorrectDescriptor;
extern const fx::PluginDescriptor crossProcessingDescriptor;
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
