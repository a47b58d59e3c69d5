#pragma once

// The descriptor tables of the effect modules.

#include "effectkit/pluginRegistry.h"

extern const fx::PluginDescriptor bleachBypassDescriptor;
extern const fx::PluginDescriptor blurDescriptor;
extern const fx::PluginDescriptor chromaticAberrationDescriptor;
extern const fx::PluginDescriptor colorCorrectDescriptor;
extern const fx::PluginDescriptor crossProcessingDescriptor;
extern const fx::PluginDescriptor blackMistDescriptor;
extern const fx::PluginDescriptor coolMistDescriptor;
extern const fx::PluginDescriptor mistDescriptor;
extern const fx::PluginDescriptor warmMistDescriptor;
extern const fx::PluginDescriptor warmBlackMistDescriptor;
extern const fx::PluginDescriptor glowDescriptor;
extern const fx::PluginDescriptor fogDescriptor;
extern const fx::PluginDescriptor doubleFogDescriptor;
extern const fx::PluginDescriptor edgeGlowDescriptor;
