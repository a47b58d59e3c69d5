#pragma once

// The descriptor tables of the effect modules.

#include "effectkit/pluginRegistry.h"

extern const fx::PluginDescriptor bleachBypassDescriptor;
extern const fx::PluginDescriptor blurDescriptor;
extern const fx::PluginDescriptor chromaticAberrationDescriptor;
extern const fx::PluginDescriptor colorCorrectDescriptor;
extern const fx::PluginDescriptor crossProcessingDescriptor;
extern const fx::PluginDescriptor pencilDescriptor;
extern const fx::PluginDescriptor rackFocusDescriptor;
extern const fx::PluginDescriptor lensDistortionDescriptor;
extern const fx::PluginDescriptor radialExposureDescriptor;
extern const fx::PluginDescriptor splitFieldDescriptor;
extern const fx::PluginDescriptor vignetteDescriptor;
extern const fx::PluginDescriptor depthOfFieldDescriptor;
extern const fx::PluginDescriptor skinSmootherDescriptor;
