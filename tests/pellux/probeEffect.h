#pragma once

// An effect made from the probe module, with a counting host allocator installed for its whole
// life (module instances are allocated through the host).

#include "pellux/filterEffect.h"
#include "tests/pellux/probeModule.h"
#include "tests/support/memoryHandlers.h"

struct ProbeEffect {
    ProbeEffect() {
        auto* e = new FilterEffect("Probe");
        effect = e;
        e->addPlugin("Probe", probe::descriptor.create());
    }
    ~ProbeEffect() { effect.reset(); }

    Parameter* operator[](const char* key) const {
        return effect->parameter(QStringLiteral("Probe.") + QString::fromUtf8(key));
    }
    FilterEffect* operator->() const { return static_cast<FilterEffect*>(effect.get()); }

    vtest::CountingMemoryHandler memory;
    vtest::ScopedMemoryHandler scope{&memory};
    EffectPtr effect;
};
