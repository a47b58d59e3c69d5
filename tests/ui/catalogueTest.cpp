/*
 * Sets up and takes down the catalogue fixture: the UI base first, then a counting memory handler,
 * every effect module and the Nimbra panel, the built data directory, and the managers last.
 */
#include "tests/support/testPaths.h"
#include "tests/ui/catalogueTest.h"

#include "effectkit/effectUI.h"
#include "effects/registrations.h"
#include "ui/nimbraUI.h"

namespace vtest {

void CatalogueTest::SetUp() {
    UiTest::SetUp();
    memoryScope = std::make_unique<ScopedMemoryHandler>(&memory);
    fx::registerEffectModules();
    registerNimbraUI();
    Globals::setApplicationDir(QString(VORLIX_BUILT_DATA_DIR) + "/..");
    globals = std::make_unique<TestGlobals>();
    effects = std::make_unique<EffectMgr>();
    filters = std::make_unique<FilterMgr>();
    ui = std::make_unique<UiMgr>();
    undo = std::make_unique<UndoMgr>();
}

void CatalogueTest::TearDown() {
    // Each manager goes in the reverse of its creation, and all of them before the globals and the
    // memory handler they were made after.
    undo.reset();
    ui.reset();
    filters.reset();
    effects.reset();
    globals.reset();
    Globals::setApplicationDir(QString());
    registerEffectUI("Nimbra", nullptr);
    memoryScope.reset();
    UiTest::TearDown();
}

}  // namespace vtest
