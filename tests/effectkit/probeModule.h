#pragma once

// A descriptor table for a test module around a toolkit engine. T derives from fx::Plugin and
// has the slots as members: isActive(), prepare(request), render(request),
// parameterChanged(index) and expandRect(request, rect).

#include "effectkit/module.h"

template <class T>
struct ProbeModule {
    static T* self(fx::Plugin* p) { return static_cast<T*>(p); }

    static constexpr fx::PluginDescriptor descriptor = {
        [] { return fx::createInstance<T>(); },
        [](const fx::Plugin* s) { return fx::cloneInstance<T>(s); },
        [](fx::Plugin* p) { fx::destroyInstance<T>(p); },
        [] { return "Probe"; },
        fx::module::vendor,
        [] { return "Test"; },
        fx::module::product,
        fx::module::noDescription,
        fx::module::brand,
        fx::module::version,
        [](fx::Plugin* p) { return self(p)->isActive(); },
        [](fx::Plugin* p, fx::Plugin::RenderInfo* r) { self(p)->prepare(r); },
        [](fx::Plugin* p, fx::Plugin::RenderInfo* r) { self(p)->render(r); },
        [](fx::Plugin* p, int i) { return self(p)->parameterChanged(i); },
        [](fx::Plugin* p, fx::Plugin::RenderInfo* r, fx::Rect* rect) {
            self(p)->expandRect(r, rect);
        },
    };
};
