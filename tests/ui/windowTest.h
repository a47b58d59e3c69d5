#pragma once

// The world of a filter run around the main window, for tests: a widget application with the
// dark style, globals whose data folder is a temporary folder with a catalogue the test
// chooses, the effect manager over Blur, Chromatic Aberration, a gel-list probe ("Gels") and
// the probe module (a record of every kind), the filter catalogue, the document, the job queue,
// the selection manager and the undo history, and a small picture drawn in code behind the image
// handler (for the thumbnails and the viewer). Messages to the user are caught instead of shown.

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "pellux/composition.h"
#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "pellux/jobQueue.h"
#include "pellux/messages.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "tests/pellux/testGlobals.h"
#include "tests/support/memoryHandlers.h"
#include "tests/ui/uiTest.h"
#include "pictureWorld/pictureWorld.h"
#include "ui/mainWindow.h"

namespace vtest {

// "Blur" (category "Blur", presets "Light" and "Heavy", "Heavy" the default) and "Chromatic
// Aberration" (category "Lens", preset "Fringe").
extern const char* const kTwoFilterCatalogue;
// "Blur" alone, with the same presets.
extern const char* const kOneFilterCatalogue;
// "Blur" and "Chromatic Aberration" without any preset.
extern const char* const kNoPresetCatalogue;

class WindowTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the run's services over the catalogue and then the window.
    void startRun(const char* catalogue = kTwoFilterCatalogue);
    void closeRun();

    // The document as preset XML.
    QByteArray documentXml() const;
    // A preset of the catalogue by filter and name.
    PresetPtr preset(const QString& filter, const QString& name) const;
    // Answers the next modal dialog (a message box or a file dialog) as a user would, once it
    // shows; the action gets the dialog.
    void whenModalShows(std::function<void(QWidget*)> answer);
    // Presses a message box's button.
    static void press(QWidget* box, int standardButton);

    QTemporaryDir appDir;
    QStringList critical;
    Messages::Handler previousHandler;
    CountingMemoryHandler memory;
    std::unique_ptr<ScopedMemoryHandler> memoryScope;
    std::unique_ptr<TestGlobals> globals;
    std::unique_ptr<EffectMgr> effects;
    std::unique_ptr<FilterMgr> filters;
    std::unique_ptr<Composition> composition;
    std::unique_ptr<JobQueue> jobs;
    std::unique_ptr<UiMgr> ui;
    std::unique_ptr<UndoMgr> undo;
    std::unique_ptr<picture::PictureWorld> world;
    std::unique_ptr<MainWindow> window;
};

}  // namespace vtest
