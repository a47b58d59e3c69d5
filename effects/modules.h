#pragma once

// The descriptor tables of the effect modules.

#include "effectkit/pluginRegistry.h"

extern const fx::PluginDescriptor blurDescriptor;
extern const fx::PluginDescriptor chromaticAberrationDescriptor;
