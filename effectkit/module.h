#pragma once

// What every effect module shares: instance allocation through the host, and the descriptor
// slots that are the same for all modules.

#include <new>
#include <utility>

#include "effectkit/memoryHandler.h"
#include "effectkit/pluginRegistry.h"

namespace fx {

// Constructs a T in a block from the host. Null when the host gives no block or refuses
// (std::bad_alloc, also from the constructor); the block then goes back. Any other exception
// from the constructor passes on after the block went back.
template <class T, class... Args>
Plugin* createInstance(Args&&... args) {
    void* block = nullptr;
    try {
        block = hostAlloc(sizeof(T));
        if (!block) return nullptr;
        return new (block) T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        hostFree(block);
        return nullptr;
    } catch (...) {
        hostFree(block);
        throw;
    }
}

template <class T>
Plugin* cloneInstance(const Plugin* source) {
    if (!source) return nullptr;
    return createInstance<T>(*static_cast<const T*>(source));
}

template <class T>
void destroyInstance(Plugin* instance) {
    if (!instance) return;
    static_cast<T*>(instance)->~T();
    hostFree(instance);
}

namespace module {
// The descriptor slots of a module class T: instance management and the calls forwarded to T's
// isActive(), prepare(request) and render(request).
template <class T>
struct Slots {
    static Plugin* create() { return createInstance<T>(); }
    static Plugin* clone(const Plugin* source) { return cloneInstance<T>(source); }
    static void destroy(Plugin* instance) { destroyInstance<T>(instance); }
    static bool isActive(Plugin* instance) { return static_cast<T*>(instance)->isActive(); }
    static void prepare(Plugin* instance, Plugin::RenderInfo* request) {
        static_cast<T*>(instance)->prepare(*request);
    }
    static void render(Plugin* instance, Plugin::RenderInfo* request) {
        static_cast<T*>(instance)->render(*request);
    }
};

const char* vendor();
const char* product();
const char* brand();
const char* noDescription();
void version(void* reserved, int* major, int* minor, int* patch);
bool alwaysActive(Plugin* instance);
void noPrepare(Plugin* instance, Plugin::RenderInfo* request);
int noParameterChanged(Plugin* instance, int recordIndex);
void noMargin(Plugin* instance, Plugin::RenderInfo* request, Rect* rect);

// The descriptor of module class T: the shared vendor, product, brand and version, T's own
// names, and T's calls. A class without prepare (with or without the request),
// parameterChanged(index) or expandRect(request, rect) takes the shared default for that slot.
template <class T>
constexpr PluginDescriptor describe(const char* (*name)(), const char* (*category)(),
                                    const char* (*description)() = noDescription) {
    using Prepare = void (*)(Plugin*, Plugin::RenderInfo*);
    using ParameterChanged = int (*)(Plugin*, int);
    using ExpandRect = void (*)(Plugin*, Plugin::RenderInfo*, Rect*);

    Prepare prepare = noPrepare;
    if constexpr (requires(T & t, Plugin::RenderInfo & r) { t.prepare(r); })
        prepare = Slots<T>::prepare;
    else if constexpr (requires(T & t) { t.prepare(); })
        prepare = [](Plugin* instance, Plugin::RenderInfo*) {
            static_cast<T*>(instance)->prepare();
        };

    ParameterChanged parameterChanged = noParameterChanged;
    if constexpr (requires(T & t) { t.parameterChanged(0); })
        parameterChanged = [](Plugin* instance, int recordIndex) {
            return static_cast<T*>(instance)->parameterChanged(recordIndex);
        };

    ExpandRect expandRect = noMargin;
    if constexpr (requires(T & t, Plugin::RenderInfo & r, Rect & rect) { t.expandRect(r, rect); })
        expandRect = [](Plugin* instance, Plugin::RenderInfo* request, Rect* rect) {
            static_cast<T*>(instance)->expandRect(*request, *rect);
        };

    return PluginDescriptor{
        Slots<T>::create,
        Slots<T>::clone,
        Slots<T>::destroy,
        name,
        vendor,
        category,
        product,
        description,
        brand,
        version,
        Slots<T>::isActive,
        prepare,
        Slots<T>::render,
        parameterChanged,
        expandRect,
    };
}
}  // namespace module

}  // namespace fx
