/*
 * Keeps the process-wide table of effect modules. registerPlugin refuses null, duplicate or
 * over-capacity entries; ids are compared by content but stored as the caller's pointers, which
 * must stay valid.
 */
#include "effectkit/pluginRegistry.h"

#include <cstring>

namespace fx {

PluginRegistry& PluginRegistry::instance() {
    static PluginRegistry registry;
    return registry;
}

const char* PluginRegistry::registerPlugin(const char* id, const PluginDescriptor* descriptor) {
    if (!id || !descriptor || count_ >= kCapacity || indexOf(id) >= 0) return nullptr;
    ids_[count_] = id;
    descriptors_[count_] = descriptor;
    ++count_;
    return id;
}

int PluginRegistry::indexOf(const char* id) const {
    if (!id) return -1;
    for (int i = 0; i < count_; ++i)
        if (std::strcmp(ids_[i], id) == 0) return i;
    return -1;
}

}  // namespace fx
