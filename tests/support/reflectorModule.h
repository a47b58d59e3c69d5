#pragma once

// The reflector core as the Gold and Silver Reflector modules are made of it: a test-only module
// described as they describe themselves.

#include "effectkit/module.h"
#include "effectkit/reflector.h"

namespace vtest {

struct ReflectorModule : Reflector {
    static const fx::PluginDescriptor& descriptor() {
        static constexpr fx::PluginDescriptor table = fx::module::describe<ReflectorModule>(
            [] { return "Vexo Test Reflector"; }, [] { return "Carrowin Vexo v1 Light"; });
        return table;
    }
    ReflectorModule() : Reflector(&descriptor()) {}
    ReflectorModule(const ReflectorModule& source) : Reflector(source) {}
};

}  // namespace vtest
