// Modules whose slot members have a form that no descriptor slot calls. Compiled on its own by
// the tests, once per MISFIT: 0 is a well-formed module and must compile; every other case must
// fail with describe's message for that member, instead of leaving the slot at its default.

#include "effectkit/module.h"

namespace {

const char* name() {
    return "Vexo Misfit";
}

struct Misfit : fx::Plugin {
    bool isActive() const { return true; }
#if MISFIT == 1
    // The request by pointer to const data, where the slot hands a pointer: still not callable.
    void prepare(const fx::Rect*) {}
#else
    void prepare(const fx::Plugin::RenderInfo*) {}
#endif
#if MISFIT == 2
    void render(const fx::Rect&) {}
#else
    void render(fx::Plugin::RenderInfo&) {}
#endif
#if MISFIT == 3
    void parameterChanged(int) {}
#else
    int parameterChanged(int index) {
        return index;
    }
#endif
#if MISFIT == 4
    void expandRect(fx::Rect& rect) const {
        rect.top -= 1;
    }
#else
    void expandRect(fx::Plugin::RenderInfo*, fx::Rect* rect) const {
        rect->top -= 1;
    }
#endif
};

}  // namespace

const fx::PluginDescriptor misfitDescriptor = fx::module::describe<Misfit>(name, name);

int main() {
    return misfitDescriptor.prepare == &fx::module::noPrepare;
}
