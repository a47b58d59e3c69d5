#pragma once

namespace fx {

class PluginRegistry;

// Registers every effect module, in the fixed order of the effect list, with the registry.
// Runs once per process; later calls do nothing.
void registerEffectModules();

// The same into another registry (tests).
void registerEffectModules(PluginRegistry& registry);

// The ids of all effect modules in registration order, whether the module is built yet or not;
// null outside 0..effectModuleCount() - 1.
int effectModuleCount();
const char* effectModuleId(int index);

}  // namespace fx
