#pragma once

// The model of a filter run over the data the build copied beside the plug-in: globals, a host
// allocator, an effect for every registered module and the shipped catalogue. The test folders
// hold no catalogue of the user's, so the shipped one is read.

#include <memory>

#include "effects/registrations.h"
#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "tests/pellux/testGlobals.h"
#include "tests/support/memoryHandlers.h"
#include "tests/support/qtApp.h"

class ShippedModel {
public:
    ShippedModel() {
        vtest::useTestFolders();
        fx::registerEffectModules();
        Globals::setApplicationDir(VORLIX_BUILT_DATA_DIR "/..");
        globals = std::make_unique<TestGlobals>();
        effects = std::make_unique<EffectMgr>();
        filters = std::make_unique<FilterMgr>();
    }
    ~ShippedModel() {
        filters.reset();
        effects.reset();
        globals.reset();
        Globals::setApplicationDir(QString());
    }
    ShippedModel(const ShippedModel&) = delete;
    ShippedModel& operator=(const ShippedModel&) = delete;

    vtest::CountingMemoryHandler memory;
    vtest::ScopedMemoryHandler memoryScope{&memory};
    std::unique_ptr<TestGlobals> globals;
    std::unique_ptr<EffectMgr> effects;
    std::unique_ptr<FilterMgr> filters;
};
