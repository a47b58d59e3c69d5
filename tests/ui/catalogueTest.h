#pragma once

// The model of a filter run over the shipped catalogue (data/filters.xml and the preset
// catalogues the build copies), with every registered effect module and the Nimbra panel: for
// tests that walk every filter through the window's widgets in one application.

#include <memory>

#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "tests/pellux/testGlobals.h"
#include "tests/support/memoryHandlers.h"
#include "tests/ui/uiTest.h"

namespace vtest {

class CatalogueTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    CountingMemoryHandler memory;
    std::unique_ptr<ScopedMemoryHandler> memoryScope;
    std::unique_ptr<TestGlobals> globals;
    std::unique_ptr<EffectMgr> effects;
    std::unique_ptr<FilterMgr> filters;
    std::unique_ptr<UiMgr> ui;
    std::unique_ptr<UndoMgr> undo;
};

}  // namespace vtest
