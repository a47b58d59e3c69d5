#pragma once

// What every effect module shares: instance allocation through the host, and the descriptor
// slots that are the same for all modules.

#include <concepts>
#include <new>
#include <type_traits>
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
// The descriptor slots of a module class T: instance management and T's isActive().
template <class T>
struct Slots {
    static Plugin* create() { return createInstance<T>(); }
    static Plugin* clone(const Plugin* source) { return cloneInstance<T>(source); }
    static void destroy(Plugin* instance) { destroyInstance<T>(instance); }
    static bool isActive(Plugin* instance) { return static_cast<T*>(instance)->isActive(); }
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

namespace detail {

// Whether a class has any member of a name (one function of any signature, an overload set, a
// data member, inherited or not): a class that inherits T and one more member of that name
// makes the name ambiguous exactly then. A final class cannot be inherited; for it a single
// member of the name is found directly.
template <class Name, class T, bool = std::is_final_v<T>>
struct Names {
    struct Probe : T, Name {};
    static constexpr bool value = !Name::template found<Probe>;
};
template <class Name, class T>
struct Names<Name, T, true> {
    static constexpr bool value = Name::template found<T>;
};

struct PrepareName {
    int prepare;
    template <class C>
    static constexpr bool found = requires {
        &C::prepare;
    };
};
struct RenderName {
    int render;
    template <class C>
    static constexpr bool found = requires {
        &C::render;
    };
};
struct ParameterChangedName {
    int parameterChanged;
    template <class C>
    static constexpr bool found = requires {
        &C::parameterChanged;
    };
};
struct ExpandRectName {
    int expandRect;
    template <class C>
    static constexpr bool found = requires {
        &C::expandRect;
    };
};

}  // namespace detail

// What describe<T> finds in a module class: each member that a slot forwards to, in the forms
// the slot can call (the request by reference, as modules write it, or by pointer, as the slot
// passes it), and whether T has a member of that name at all: a member of the name in no form
// the slot can call is a mistake that would otherwise leave the slot at its default silently.
template <class T>
struct Members {
    using Request = Plugin::RenderInfo;

    static constexpr bool namesPrepare = detail::Names<detail::PrepareName, T>::value;
    static constexpr bool namesRender = detail::Names<detail::RenderName, T>::value;
    static constexpr bool namesParameterChanged =
        detail::Names<detail::ParameterChangedName, T>::value;
    static constexpr bool namesExpandRect = detail::Names<detail::ExpandRectName, T>::value;

    static constexpr bool isActive = requires(T & t) {
        { t.isActive() } -> std::convertible_to<bool>;
    };
    static constexpr bool prepareByReference = requires(T & t, Request& r) { t.prepare(r); };
    static constexpr bool prepareByPointer = requires(T & t, Request* r) { t.prepare(r); };
    static constexpr bool preparePlain = requires(T & t) { t.prepare(); };
    static constexpr bool renderByReference = requires(T & t, Request& r) { t.render(r); };
    static constexpr bool renderByPointer = requires(T & t, Request* r) { t.render(r); };
    static constexpr bool parameterChanged = requires(T & t) {
        { t.parameterChanged(0) } -> std::convertible_to<int>;
    };
    static constexpr bool expandRectByReference = requires(T & t, Request& r, Rect& rect) {
        t.expandRect(r, rect);
    };
    static constexpr bool expandRectByPointer = requires(T & t, Request* r, Rect* rect) {
        t.expandRect(r, rect);
    };

    static constexpr bool prepare = prepareByReference || prepareByPointer || preparePlain;
    static constexpr bool render = renderByReference || renderByPointer;
    static constexpr bool expandRect = expandRectByReference || expandRectByPointer;

    // Every member of a slot's name has a form the slot calls.
    static constexpr bool prepareFits = !namesPrepare || prepare;
    static constexpr bool renderFits = namesRender && render;
    static constexpr bool parameterChangedFits = !namesParameterChanged || parameterChanged;
    static constexpr bool expandRectFits = !namesExpandRect || expandRect;
};

// The descriptor of module class T: the shared vendor, product, brand and version, T's own
// names, and T's calls. T must have isActive() and render(request); a class without prepare
// (with or without the request), parameterChanged(index) or expandRect(request, rect) takes the
// shared default for that slot. The request and the rectangle may come by reference or by
// pointer. A member of one of these names in any other form does not compile.
template <class T>
constexpr PluginDescriptor describe(const char* (*name)(), const char* (*category)(),
                                    const char* (*description)() = noDescription) {
    using M = Members<T>;
    static_assert(M::isActive, "fx::module::describe: the module needs bool isActive()");
    static_assert(M::renderFits,
                  "fx::module::describe: the module needs render(fx::Plugin::RenderInfo&) or "
                  "render(fx::Plugin::RenderInfo*)");
    static_assert(M::prepareFits,
                  "fx::module::describe: prepare must take the request (fx::Plugin::RenderInfo& "
                  "or fx::Plugin::RenderInfo*, const or not) or nothing");
    static_assert(M::parameterChangedFits,
                  "fx::module::describe: parameterChanged must take (int) and return int");
    static_assert(M::expandRectFits,
                  "fx::module::describe: expandRect must take (fx::Plugin::RenderInfo&, "
                  "fx::Rect&) or (fx::Plugin::RenderInfo*, fx::Rect*)");

    using Prepare = void (*)(Plugin*, Plugin::RenderInfo*);
    using Render = void (*)(Plugin*, Plugin::RenderInfo*);
    using ParameterChanged = int (*)(Plugin*, int);
    using ExpandRect = void (*)(Plugin*, Plugin::RenderInfo*, Rect*);

    Prepare prepare = noPrepare;
    if constexpr (M::prepareByReference)
        prepare = [](Plugin* instance, Plugin::RenderInfo* request) {
            static_cast<T*>(instance)->prepare(*request);
        };
    else if constexpr (M::prepareByPointer)
        prepare = [](Plugin* instance, Plugin::RenderInfo* request) {
            static_cast<T*>(instance)->prepare(request);
        };
    else if constexpr (M::preparePlain)
        prepare = [](Plugin* instance, Plugin::RenderInfo*) {
            static_cast<T*>(instance)->prepare();
        };

    Render render = nullptr;
    if constexpr (M::renderByReference)
        render = [](Plugin* instance, Plugin::RenderInfo* request) {
            static_cast<T*>(instance)->render(*request);
        };
    else if constexpr (M::renderByPointer)
        render = [](Plugin* instance, Plugin::RenderInfo* request) {
            static_cast<T*>(instance)->render(request);
        };

    ParameterChanged parameterChanged = noParameterChanged;
    if constexpr (M::parameterChanged)
        parameterChanged = [](Plugin* instance, int recordIndex) {
            return int(static_cast<T*>(instance)->parameterChanged(recordIndex));
        };

    ExpandRect expandRect = noMargin;
    if constexpr (M::expandRectByReference)
        expandRect = [](Plugin* instance, Plugin::RenderInfo* request, Rect* rect) {
            static_cast<T*>(instance)->expandRect(*request, *rect);
        };
    else if constexpr (M::expandRectByPointer)
        expandRect = [](Plugin* instance, Plugin::RenderInfo* request, Rect* rect) {
            static_cast<T*>(instance)->expandRect(request, rect);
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
        render,
        parameterChanged,
        expandRect,
    };
}
}  // namespace module

}  // namespace fx
