#pragma once

namespace fx {

class PluginRegistry;

// Registers every effect module, in the fixed order of the effect list, with the registry.
// Runs once per process; later calls do nothing.
void registerEffectModules();

// The same into another registry (tests).
void registerEffectModules(PluginRegistry& registry);

}  // namespace fx
