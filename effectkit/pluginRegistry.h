#pragma once

#include "effectkit/plugin.h"

namespace fx {

// An effect module's table of plain functions, in slot order.
struct PluginDescriptor {
    Plugin* (*create)();
    Plugin* (*clone)(const Plugin* source);
    void (*destroy)(Plugin* instance);
    const char* (*name)();
    const char* (*vendor)();
    const char* (*category)();
    const char* (*product)();
    const char* (*description)();
    const char* (*brand)();
    void (*version)(void* reserved, int* major, int* minor, int* patch);
    bool (*isActive)(Plugin* instance);
    void (*prepare)(Plugin* instance, Plugin::RenderInfo* request);
    void (*render)(Plugin* instance, Plugin::RenderInfo* request);
    int (*parameterChanged)(Plugin* instance, int recordIndex);
    void (*expandRect)(Plugin* instance, Plugin::RenderInfo* request, Rect* rect);
};

// The process-wide table of effect modules, in registration order. Entries are never removed.
class PluginRegistry {
public:
    static constexpr int kCapacity = 100;

    // The plug-in's registry. Further registries are made only by tests.
    static PluginRegistry& instance();
    PluginRegistry() = default;

    // Appends the module and returns `id`. A null id or descriptor, an id already registered
    // and a registration beyond the capacity are refused: nothing is stored and null returned.
    const char* registerPlugin(const char* id, const PluginDescriptor* descriptor);

    int count() const { return count_; }
    const char* id(int i) const { return ids_[i]; }
    const PluginDescriptor* descriptor(int i) const { return descriptors_[i]; }
    Plugin* createPlugin(int i) const { return descriptors_[i]->create(); }
    // Index of `id`, or -1.
    int indexOf(const char* id) const;

private:
    const char* ids_[kCapacity] = {};
    const PluginDescriptor* descriptors_[kCapacity] = {};
    int count_ = 0;
};

}  // namespace fx
