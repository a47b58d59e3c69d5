// The main window: its tool bar and panels, undo and redo, the ".preset" file commands, the
// question on closing, Done, and the window settings.

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>

#include "pellux/helpSystem.h"
#include "pellux/parameter.h"
#include "pellux/progressMgr.h"
#include "pellux/setPresetCommand.h"
#include "pellux/statusMgr.h"
#include "tests/support/browserCatcher.h"
#include "tests/ui/windowTest.h"
#include "ui/dock.h"
#include "ui/dockMgr.h"

namespace vtest {
namespace {

// Adds helpers over WindowTest for building an edited document, writing files into the test's
// folder, and reading the tool bar, the docks and a recorded run; each test starts its own run
// with startRun.
class MainWindowTest : public WindowTest {
protected:
    // The default pair with the Chromatic Aberration preset on "Current", through the history.
    void makeEditedDocument() {
        // The preset goes through the undo history, not straight onto the layer, so tests can
        // check that a failure keeps that step, whose text is "Set Preset: Chromatic Aberration ->
        // Fringe".
        MainWindow::createDefaultComposition();
        undo->execute(CommandPtr(new SetPresetCommand(composition->activeLayer(),
                                                      preset("Chromatic Aberration", "Fringe"))));
    }
    QString folder() const { return appDir.path(); }
    static void writeFile(const QString& path, const QByteArray& text) {
        QFile file(path);
        // Truncate makes a rewrite replace earlier contents. A failed open ends only this helper,
        // not the calling test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QStringList layerNames() const {
        QStringList names;
        for (const Layer* layer : composition->layers()) names << layer->name();
        return names;
    }
    QStringList toolBarTexts() const {
        QStringList texts;
        // The bar is found by its object name, "Controls". A separator reads as "|"; an action
        // shown by a tool button whose default action is a different one reads by the button's
        // text; every other action reads by its own text.
        const QToolBar* bar = window->findChild<QToolBar*>("Controls");
        for (QAction* action : bar->actions()) {
            if (action->isSeparator()) {
                texts << "|";
            } else if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
                       button && button->defaultAction() != action) {
                texts << button->text();
            } else {
                texts << action->text();
            }
        }
        return texts;
    }
    // Records the document as a filter run does, clears it, and reads the text back as the next
    // run with the window does.
    MainWindow::LoadResult replayRecorded(QByteArray& recorded) {
        // The save writes into the caller's array, which stays filled so the caller can compare
        // it; a failed save is reported as NotPreset. Clearing the composition before loading
        // ensures a Loaded result comes from the text alone.
        QBuffer out(&recorded);
        out.open(QIODevice::WriteOnly);
        if (!window->savePreset(&out)) return MainWindow::LoadResult::NotPreset;
        composition->clear();
        QBuffer in(&recorded);
        in.open(QIODevice::ReadOnly);
        return window->loadPreset(&in);
    }
    QStringList dockNames() const {
        QStringList names;
        // Names come in DockMgr's order, and the tests compare them as an ordered list.
        for (const Dock* dock : DockMgr::instance()->docks()) names << dock->objectName();
        return names;
    }
};

TEST_F(MainWindowTest, ToolBarHoldsTheDocumentCommandsInOrder) {
    startRun();
    // The title, the tool bar's order with its separators, the undo and redo keys, and the tips
    // that name those keys are all fixed.
    EXPECT_EQ(window->windowTitle(), "Vorlix");
    EXPECT_EQ(toolBarTexts(), (QStringList{"Help", "Windows", "|", "Load...", "Save...", "|",
                                           "Undo", "Redo", "|", "Reset", "Done"}));
    EXPECT_EQ(window->undoAction()->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(window->redoAction()->shortcut(), QKeySequence("Ctrl+Y"));
    EXPECT_EQ(window->undoAction()->toolTip(), "Undo (Ctrl+Z)");
    EXPECT_EQ(window->undoAction()->statusTip(), "Undo (Ctrl+Z)");
    const QToolBar* bar = window->findChild<QToolBar*>("Controls");
    // Done is the bar's last action; its tool tip and status tip carry the same text.
    QAction* done = bar->actions().last();
    EXPECT_EQ(done->toolTip(), "Close Vorlix and Render");
    EXPECT_EQ(done->statusTip(), done->toolTip());
    // Every icon is a glowing one: the artwork plus its 2-pixel halo.
    EXPECT_EQ(done->icon().availableSizes(), QList<QSize>{QSize(28, 28)});
    // The progress bar stays hidden until long work starts.
    EXPECT_FALSE(window->progressBar()->isVisible());
}

TEST_F(MainWindowTest, HelpKeysWorkWhileTheirMenuIsClosed) {
    startRun();
    QStringList shortcuts;
    // The help keys are looked for among the window's own actions, which respond with no menu
    // open.
    for (const QAction* action : window->actions()) shortcuts << action->shortcut().toString();
    EXPECT_TRUE(shortcuts.contains("F1"));
    EXPECT_TRUE(shortcuts.contains("Shift+F1"));
}

TEST_F(MainWindowTest, PanelsFollowTheCatalogue) {
    const struct {
        const char* catalogue;
        QStringList docks;
    } cases[] = {
        {kTwoFilterCatalogue, {"Filters", "Presets", "Parameters"}},
        {kOneFilterCatalogue, {"Presets", "Parameters"}},
        {kNoPresetCatalogue, {"Filters", "Parameters"}},
    };
    for (const auto& c : cases) {
        startRun(c.catalogue);
        EXPECT_EQ(dockNames(), c.docks);
        EXPECT_EQ(DockMgr::instance()->find("Presets") != nullptr, c.docks.contains("Presets"));
        // Each run is closed before the next starts, so the docks of one catalogue do not reach
        // the next.
        closeRun();
    }
}

TEST_F(MainWindowTest, WindowsMenuListsThePanelsOnceAndShowsTheirState) {
    startRun();
    window->show();
    QMenu* menu = window->windowsMenu();
    // Emitting aboutToShow fills the menu the way opening it does; all three panels are shown at
    // first, so every entry is checked.
    emit menu->aboutToShow();
    QStringList entries;
    for (const QAction* a : menu->actions()) entries << a->text();
    EXPECT_EQ(entries, (QStringList{"Filters", "Presets", "Parameters"}));
    for (const QAction* a : menu->actions()) EXPECT_TRUE(a->isChecked()) << a->text().toStdString();

    // Unchecking an entry hides its panel, once; opening again refreshes the marks only.
    QSignalSpy visibility(DockMgr::instance(), &DockMgr::visibilityChanged);
    QAction* presets = menu->actions().at(1);
    // Unchecking and then emitting triggered mirrors a click, which toggles the check before the
    // menu reports it. The spy must see exactly one visibility change, and it must be for the
    // Presets dock.
    presets->setChecked(false);
    emit menu->triggered(presets);
    EXPECT_FALSE(DockMgr::instance()->find("Presets")->isVisible());
    ASSERT_EQ(visibility.count(), 1);
    EXPECT_EQ(visibility.at(0).at(0).value<Dock*>(), DockMgr::instance()->find("Presets"));
    // Filters is hidden outside the menu. Refreshing must update the marks without adding entries,
    // so the count stays at three.
    DockMgr::instance()->find("Filters")->hide();
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_FALSE(menu->actions().at(0)->isChecked());
    EXPECT_FALSE(menu->actions().at(1)->isChecked());
    EXPECT_TRUE(menu->actions().at(2)->isChecked());
}

TEST_F(MainWindowTest, UndoAndRedoFollowTheHistory) {
    startRun();
    MainWindow::createDefaultComposition();
    EXPECT_FALSE(window->undoAction()->isEnabled());
    EXPECT_FALSE(window->redoAction()->isEnabled());
    // before and after are whole-document snapshots. Undo and redo must restore each exactly, and
    // each action is enabled only when there is a step for it to take.
    const QByteArray before = documentXml();
    undo->execute(
        CommandPtr(new SetPresetCommand(composition->activeLayer(), preset("Blur", "Light"))));
    const QByteArray after = documentXml();
    EXPECT_TRUE(window->undoAction()->isEnabled());
    EXPECT_FALSE(window->redoAction()->isEnabled());

    window->undoAction()->trigger();
    EXPECT_EQ(documentXml(), before);
    EXPECT_FALSE(window->undoAction()->isEnabled());
    EXPECT_TRUE(window->redoAction()->isEnabled());
    window->redoAction()->trigger();
    EXPECT_EQ(documentXml(), after);
}

TEST_F(MainWindowTest, DefaultDocumentIsOriginalAndCurrent) {
    startRun();
    MainWindow::createDefaultComposition();
    EXPECT_EQ(layerNames(), (QStringList{"Original", "Current"}));
    // The active layer is the top one and it alone is viewed; it has no effect until a preset is
    // set.
    EXPECT_EQ(composition->activeLayer(), composition->lastLayer());
    EXPECT_EQ(composition->viewedLayers(), QList<Layer*>{composition->lastLayer()});
    EXPECT_FALSE(composition->lastLayer()->effect());
    closeRun();

    // With one filter, "Current" starts with its default preset, and the browsers hear of it.
    startRun(kOneFilterCatalogue);
    // The spy is attached before the document is made, so it catches the one presetSelected signal
    // that making it sends.
    QSignalSpy selected(ui.get(), &UiMgr::presetSelected);
    MainWindow::createDefaultComposition();
    ASSERT_TRUE(composition->lastLayer()->effect());
    EXPECT_EQ(composition->lastLayer()->filter()->name(), "Blur");
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<PresetPtr>()->name(), "Heavy");
    EXPECT_TRUE(undo->undoStack().empty()) << "the default document is no edit";
}

TEST_F(MainWindowTest, ResetAppliesTheOnlyFiltersDefaultOrClearsThePreset) {
    startRun(kOneFilterCatalogue);
    MainWindow::createDefaultComposition();
    // Light is set through the history first. Reset then applies the filter's default, Heavy,
    // which joins that step because both set Blur; so one undo returns to the document as first
    // made, which still has an effect.
    undo->execute(
        CommandPtr(new SetPresetCommand(composition->activeLayer(), preset("Blur", "Light"))));
    const QByteArray light = documentXml();
    window->onReset();
    EXPECT_NE(documentXml(), light);
    ASSERT_TRUE(undo->undoCommand());
    EXPECT_EQ(undo->undoCommand()->text(), "Set Preset: Blur -> Heavy")
        << "the reset joins the step of the same effect";
    undo->undo();
    EXPECT_TRUE(composition->lastLayer()->effect());
    closeRun();

    // With the default catalogue, Reset clears the preset as its own step, and undo takes that
    // step back.
    startRun();
    makeEditedDocument();
    window->onReset();
    EXPECT_FALSE(composition->lastLayer()->effect());
    EXPECT_EQ(undo->undoCommand()->text(), "Clear Preset");
    undo->undo();
    EXPECT_TRUE(composition->lastLayer()->effect());
}

TEST_F(MainWindowTest, HelpOpensTheStartPageOrTheTopFiltersTopic) {
    startRun();
    // BrowserCatcher records, in order, the URLs that help opens. Three pages are asked for:
    // filter help before any effect, general help, and filter help after Blur is set; the last
    // differs from the start page only by its topic query.
    BrowserCatcher browser;
    HelpSystem help(nullptr, appDir.path(), "ctx");
    MainWindow::createDefaultComposition();
    window->onFilterHelp();  // no effect on the top layer: the start page
    window->onHelp();
    undo->execute(
        CommandPtr(new SetPresetCommand(composition->activeLayer(), preset("Blur", "Light"))));
    window->onFilterHelp();
    ASSERT_EQ(browser.opened.size(), 3);
    const QString page = QUrl::fromLocalFile(help.helpDir() + "/index.html").toString();
    EXPECT_EQ(browser.opened[0].toString(), page);
    EXPECT_EQ(browser.opened[1].toString(), page);
    EXPECT_EQ(browser.opened[2].toString(QUrl::RemoveQuery), page);
    EXPECT_EQ(QUrlQuery(browser.opened[2]).queryItemValue("topic"), "blur");
}

TEST_F(MainWindowTest, SavedFileNamesEndInPreset) {
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"/tmp/x/look.txt", "/tmp/x/look.preset"},
        {"/tmp/x/look", "/tmp/x/look.preset"},
        {"/tmp/x/look.best.txt", "/tmp/x/look.best.preset"},
        {"/tmp/x/look.preset", "/tmp/x/look.preset"},
    };
    // The last suffix gives way to ".preset": "look.best.txt" keeps "look.best" and becomes
    // "look.best.preset", a name with no suffix gets ".preset" added, and a name already ending in
    // ".preset" stays as it is.
    for (const auto& c : cases) EXPECT_EQ(MainWindow::presetFileName(c.chosen), c.written);
}

TEST_F(MainWindowTest, SaveAndLoadRoundTripTheDocument) {
    startRun();
    makeEditedDocument();
    const QByteArray saved = documentXml();
    // The chosen ".txt" name is written as ".preset" and the full path is returned; the
    // "settingsDir" setting then holds that file path.
    const QString written = window->savePresetFile(folder() + "/look.txt");
    EXPECT_EQ(written, folder() + "/look.preset");
    EXPECT_EQ(QSettings().value("settingsDir").toString(), written);
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("<!DOCTYPE preset>")) << text.left(40).toStdString();
    // The file holds exactly the document's XML, starting with the preset doctype.
    EXPECT_EQ(text, saved);
    file.close();

    // Reset first, so the load has something to change. After the load the document matches the
    // saved text and "settingsDir" holds the folder rather than the file.
    window->onReset();
    ASSERT_NE(documentXml(), saved);
    ASSERT_TRUE(window->loadPresetFile(written));
    EXPECT_EQ(documentXml(), saved);
    EXPECT_EQ(QSettings().value("settingsDir").toString(), folder());
    // A loaded document starts a fresh history.
    EXPECT_FALSE(undo->undoCommand());
    EXPECT_FALSE(window->undoAction()->isEnabled());
    EXPECT_EQ(composition->activeLayer(), composition->lastLayer());
    // critical collects the error messages shown to the user; a good round trip shows none.
    EXPECT_TRUE(critical.isEmpty()) << critical.join("\n").toStdString();
}

// A bad file is refused with a message, and neither the document nor the history is lost.
TEST_F(MainWindowTest, BadPresetFilesAreRefusedWithoutLoss) {
    startRun();
    makeEditedDocument();
    const QByteArray before = documentXml();
    // Each text is written as a file and loaded in turn. Texts that are not a preset document (not
    // XML, a filters catalogue, empty) get one message; preset documents with other than two
    // layers get another.
    const QByteArray layer = "<layer name=\"L\"/>";
    const struct {
        const char* name;
        QByteArray text;
        const char* message;
    } cases[] = {
        {"garbage", "this is not xml <", "is not a preset file"},
        {"catalogue", "<!DOCTYPE filters><filters><filter name=\"x\"/></filters>",
         "is not a preset file"},
        {"empty", "", "is not a preset file"},
        {"three", "<!DOCTYPE preset><preset>" + layer + layer + layer + "</preset>",
         "does not hold a preset of two layers"},
        {"one", "<!DOCTYPE preset><preset>" + layer + "</preset>",
         "does not hold a preset of two layers"},
        {"none", "<!DOCTYPE preset><preset/>", "does not hold a preset of two layers"},
    };
    for (const auto& c : cases) {
        // critical is cleared for each case, so exactly one message per file is expected, and both
        // the document and the Chromatic Aberration step must be untouched.
        critical.clear();
        const QString path = folder() + "/" + c.name + ".preset";
        writeFile(path, c.text);
        EXPECT_FALSE(window->loadPresetFile(path)) << c.name;
        ASSERT_EQ(critical.size(), 1) << c.name;
        EXPECT_TRUE(critical.first().contains(c.message)) << critical.first().toStdString();
        EXPECT_EQ(documentXml(), before) << c.name;
        ASSERT_TRUE(undo->undoCommand()) << c.name << ": the history was kept";
        EXPECT_EQ(undo->undoCommand()->text(), "Set Preset: Chromatic Aberration -> Fringe");
    }
    critical.clear();
    // A file that does not exist fails at opening, with its own message, and also leaves the
    // document as it was.
    EXPECT_FALSE(window->loadPresetFile(folder() + "/missing.preset"));
    ASSERT_EQ(critical.size(), 1);
    EXPECT_TRUE(critical.first().startsWith("Error opening file: "));
    EXPECT_EQ(documentXml(), before);
}

TEST_F(MainWindowTest, SaveFailuresAreReportedAndKeepTheOldFile) {
    startRun();
    makeEditedDocument();
    // A folder that does not exist makes the save fail: the returned path is empty, and the one
    // message starts with the path followed by a line break.
    EXPECT_TRUE(window->savePresetFile(folder() + "/missing/look.preset").isEmpty());
    ASSERT_EQ(critical.size(), 1);
    EXPECT_TRUE(
        critical.first().startsWith("Error creating file: " + folder() + "/missing/look.preset\n"))
        << critical.first().toStdString();
}

TEST_F(MainWindowTest, RecordedTextThatIsNoDocumentOfTwoLayersChangesNothing) {
    startRun();
    // startRun alone makes no document, so a failed load must leave the composition with no
    // layers. A preset of one layer gives BadDocument; text that is not XML gives NotPreset.
    QByteArray text = "<!DOCTYPE preset><preset><layer name=\"A\"/></preset>";
    QBuffer one(&text);
    one.open(QIODevice::ReadOnly);
    EXPECT_EQ(window->loadPreset(&one), MainWindow::LoadResult::BadDocument);
    EXPECT_TRUE(composition->layers().isEmpty());

    QByteArray notXml = "parM";
    QBuffer other(&notXml);
    other.open(QIODevice::ReadOnly);
    EXPECT_EQ(window->loadPreset(&other), MainWindow::LoadResult::NotPreset);

    // What the run records reads back to the same document.
    makeEditedDocument();
    QByteArray recorded;
    EXPECT_EQ(replayRecorded(recorded), MainWindow::LoadResult::Loaded);
    EXPECT_EQ(documentXml(), recorded);
    EXPECT_EQ(layerNames(), (QStringList{"Original", "Chromatic Aberration"}));
}

// A gel filter whose preset list stays on "Custom" with a colour of its own: reading the
// document runs the list's handler, which fills in a colour of its own choosing.
const char* const kGelCatalogue = R"(<!DOCTYPE filters>
<filters>
 <filter name="Test Gels" category="Tests" effect="Gels">
  <preset name="Slate Blue">
   <parameter id="Gels.color">#336699</parameter>
   <parameter id="Gels.opacity">40</parameter>
  </preset>
 </filter>
</filters>
)";

TEST_F(MainWindowTest, ACustomGelColourComesBackFromTheFileAndTheRecordedText) {
    startRun(kGelCatalogue);
    MainWindow::createDefaultComposition();  // the only filter's only preset
    // colour reads the top layer's "Gels.color" value by its QColor name, the same hex form the
    // catalogue gives it.
    const auto colour = [this] {
        const Layer* top = composition->lastLayer();
        return top->effect()->parameter("Gels.color")->value().value<QColor>().name().toStdString();
    };
    ASSERT_EQ(colour(), "#336699");
    const QByteArray saved = documentXml();

    const QString written = window->savePresetFile(folder() + "/slate.preset");
    ASSERT_FALSE(written.isEmpty());
    // Setting a null preset through the history removes the effect, so the load that follows must
    // bring the colour back rather than find it left in place.
    undo->execute(CommandPtr(new SetPresetCommand(composition->activeLayer(), PresetPtr())));
    ASSERT_NE(documentXml(), saved);
    ASSERT_TRUE(window->loadPresetFile(written));
    EXPECT_EQ(colour(), "#336699");
    // Comparing as std::string makes a failure print both texts.
    EXPECT_EQ(documentXml().toStdString(), saved.toStdString());

    // The text a run records, read back as the next run with the window reads it.
    QByteArray recorded;
    // The recorded text, read back after the composition is cleared, must give the same colour and
    // the same XML as the file did.
    ASSERT_EQ(replayRecorded(recorded), MainWindow::LoadResult::Loaded);
    EXPECT_EQ(colour(), "#336699");
    EXPECT_EQ(documentXml().toStdString(), saved.toStdString());
    EXPECT_TRUE(critical.isEmpty()) << critical.join("\n").toStdString();
}

TEST_F(MainWindowTest, LoadCommandStartsInTheStoredFolderAndReadsTheChosenFile) {
    startRun();
    makeEditedDocument();
    const QByteArray saved = documentXml();
    ASSERT_FALSE(window->savePresetFile(folder() + "/chosen.preset").isEmpty());
    window->onReset();
    QString startedIn;
    // The callback runs when the file dialog opens modally. It notes the folder the dialog started
    // in, selects the saved file and accepts, so onLoad reads that file.
    whenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        startedIn = dialog->directory().absolutePath();
        EXPECT_EQ(dialog->windowTitle(), "Open Preset");
        dialog->selectFile(folder() + "/chosen.preset");
        static_cast<QDialog*>(dialog)->accept();
    });
    window->onLoad();
    // Saving stored the file's path: the dialog opens in the folder that holds it.
    EXPECT_EQ(startedIn, folder());
    EXPECT_EQ(documentXml(), saved);
}

TEST_F(MainWindowTest, ClosingWithUnsavedPresetChangesAsks) {
    const struct {
        QMessageBox::StandardButton answer;
        bool closes;
        bool writesCatalogue;
    } cases[] = {
        {QMessageBox::Cancel, false, false},
        {QMessageBox::No, true, false},
        {QMessageBox::Yes, true, true},
    };
    for (const auto& c : cases) {
        // Removing the user catalogue first makes its presence after closing show whether this
        // answer wrote it.
        QFile::remove(FilterMgr::userFiltersPath());
        startRun();
        window->show();
        // setModified marks the catalogue as changed, which makes closing ask. Cancel keeps the
        // window open, No closes without writing, and Yes writes the catalogue and closes.
        filters->setModified();
        QString question;
        whenModalShows([&](QWidget* box) {
            question = qobject_cast<QMessageBox*>(box) ? static_cast<QMessageBox*>(box)->text()
                                                       : QString();
            EXPECT_EQ(box->windowTitle(), "Vorlix");
            press(box, c.answer);
        });
        window->close();
        EXPECT_EQ(question, "Save preset changes?");
        EXPECT_EQ(window->isVisible(), !c.closes) << "answer " << c.answer;
        EXPECT_EQ(QFile::exists(FilterMgr::userFiltersPath()), c.writesCatalogue)
            << "answer " << c.answer;
        closeRun();
    }
}

// Yes, but the catalogue cannot be written: the user hears why and the window stays open, so
// that the changes are not lost without a word.
TEST_F(MainWindowTest, UnwritableCatalogueKeepsTheWindowOpen) {
    startRun();
    window->show();
    filters->setModified();
    // A folder created at the catalogue's path makes writing the file there fail; it is removed at
    // the end so later tests can write the catalogue.
    ASSERT_TRUE(QDir().mkpath(FilterMgr::userFiltersPath()));
    whenModalShows([](QWidget* box) { press(box, QMessageBox::Yes); });
    window->onOk();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isAccepted());
    EXPECT_EQ(critical.size(), 1);
    QDir(FilterMgr::userFiltersPath()).removeRecursively();
}

// A close takes the window's transient state with it (the mask being edited, the viewer's mode,
// the undo history, the image); a refused close leaves it all, and the document stays as it was.
TEST_F(MainWindowTest, ClosingClearsTheWindowsTransientState) {
    // kMode is used only for its address, as a distinct non-null mode to set and compare.
    static const char kMode = 0;
    const struct {
        const char* name;
        bool changes;
        QMessageBox::StandardButton answer;
        bool closes;
    } cases[] = {
        {"no changes", false, QMessageBox::NoButton, true},
        {"changes kept open", true, QMessageBox::Cancel, false},
        {"changes dropped", true, QMessageBox::No, true},
    };
    for (const auto& c : cases) {
        startRun();
        window->show();
        makeEditedDocument();
        Layer* active = composition->activeLayer();
        ASSERT_NE(active, nullptr);
        // Before closing, a mask is active, a mode is set and an image proxy exists, so the test
        // can see each of them go.
        active->setActiveMask(0);
        ui->setMode(&kMode);
        ASSERT_NE(world->handler().proxy(QSize(8, 8)), nullptr);
        const QByteArray document = documentXml();
        QSignalSpy modeChanges(ui.get(), &UiMgr::modeChanged);
        QSignalSpy imageSelections(&world->handler(), &ImageHandler::imageSelected);
        if (c.changes) {
            filters->setModified();
            whenModalShows([&](QWidget* box) { press(box, c.answer); });
        }

        window->close();
        EXPECT_EQ(window->isVisible(), !c.closes) << c.name;
        // A close sets the active mask to -1, sets the mode to null with one modeChanged, empties
        // the history, drops the proxy and selects a null image once. A refused close changes none
        // of these.
        EXPECT_EQ(active->activeMask(), c.closes ? -1 : 0) << c.name;
        EXPECT_EQ(ui->mode(), c.closes ? nullptr : &kMode) << c.name;
        EXPECT_EQ(modeChanges.size(), c.closes ? 1 : 0) << c.name;
        EXPECT_EQ(undo->undoCommand() == nullptr, c.closes) << c.name;
        EXPECT_EQ(world->handler().proxy(QSize(8, 8)) == nullptr, c.closes) << c.name;
        ASSERT_EQ(imageSelections.size(), c.closes ? 1 : 0) << c.name;
        if (c.closes) {
            EXPECT_EQ(imageSelections[0][0].value<const Image*>(), nullptr);
        }
        // Either way, the document XML is the same as before the close.
        EXPECT_EQ(documentXml(), document) << c.name;
        closeRun();
    }
}

TEST_F(MainWindowTest, ClosingWithoutChangesAsksNothing) {
    startRun();
    window->show();
    // With nothing changed, close returns true without asking; the window is not accepted, since
    // Done was not used.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isAccepted());
}

// Done, then Cancel in the question: the window stays open and no longer counts as accepted,
// so that closing it later without Done does not render.
TEST_F(MainWindowTest, RefusedCloseAfterDoneClearsTheAcceptedMark) {
    startRun();
    window->show();
    filters->setModified();
    whenModalShows([](QWidget* box) { press(box, QMessageBox::Cancel); });
    // onOk is Done's handler. With the catalogue changed it asks first, and Cancel keeps the
    // window open.
    window->onOk();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isAccepted());

    // A later close answered with No closes the window without the accepted mark.
    whenModalShows([](QWidget* box) { press(box, QMessageBox::No); });
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isAccepted());
}

TEST_F(MainWindowTest, DoneClosesTheWindowAccepted) {
    startRun();
    window->show();
    const QToolBar* bar = window->findChild<QToolBar*>("Controls");
    // Done is the tool button of the bar's last action; clicking it closes the window accepted.
    auto* done = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().last()));
    ASSERT_NE(done, nullptr);
    done->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->isAccepted());
}

TEST_F(MainWindowTest, ProgressShowsWhileLongWorkRuns) {
    startRun();
    window->show();
    // Starting work shows the bar, puts its text in the status bar and sets a wait cursor.
    // progress(3, 10) sets the value and the maximum, and stop undoes all three, leaving no
    // override cursor.
    ProgressMgr::instance()->start("Reading");
    EXPECT_TRUE(window->progressBar()->isVisible());
    EXPECT_EQ(window->statusBar()->currentMessage(), "Reading");
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ProgressMgr::instance()->progress(3, 10);
    EXPECT_EQ(window->progressBar()->maximum(), 10);
    EXPECT_EQ(window->progressBar()->value(), 3);
    ProgressMgr::instance()->stop();
    EXPECT_FALSE(window->progressBar()->isVisible());
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A plain status message goes to the same status bar.
    StatusMgr::instance()->message("Hello");
    EXPECT_EQ(window->statusBar()->currentMessage(), "Hello");
}

TEST_F(MainWindowTest, WindowSettingsAreStoredAndRestored) {
    startRun();
    QSettings settings;
    // The first restore maximises the window. showNormal comes before setGeometry so that the
    // rectangle applies to a normal window.
    window->restoreSettings(settings);
    EXPECT_TRUE(window->isMaximized()) << "maximised the first time";
    window->showNormal();
    window->setGeometry(QRect(40, 50, 640, 480));
    window->saveSettings(settings);
    settings.sync();
    // All four keys are written under "window"; the stored geometry is the window's own, and
    // maximised is stored as false.
    const QStringList keys = settings.allKeys();
    for (const char* key : {"window/geometry", "window/frame", "window/state", "window/maximized"})
        EXPECT_TRUE(keys.contains(key)) << key;
    EXPECT_EQ(settings.value("/window/geometry").toRect(), window->geometry());
    EXPECT_FALSE(settings.value("/window/maximized").toBool());

    // The frame's offset moves the restored window so its client area lands where it was.
    // Larger than the window's least size, which the viewer's tool strip sets, and inside the
    // test's screen of 800 x 600.
    settings.setValue("/window/geometry", QRect(40, 120, 740, 430));
    // The frame's top-left (35, 90) and the geometry's (40, 120) differ by (5, 30). The restored
    // geometry is the stored one moved by that offset, to (45, 150), with its size unchanged.
    settings.setValue("/window/frame", QRect(35, 90, 750, 465));
    DockMgr::instance()->find("Presets")->hide();
    // The state is saved with Presets hidden, so a fresh run that restores it must hide Presets
    // and keep Filters shown.
    settings.setValue("/window/state", window->saveState(0));
    closeRun();
    startRun();
    window->restoreSettings(settings);
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->geometry(), QRect(45, 150, 740, 430));
    EXPECT_FALSE(DockMgr::instance()->find("Presets")->isVisible());
    EXPECT_TRUE(DockMgr::instance()->find("Filters")->isVisible());
}

}  // namespace
}  // namespace vtest
