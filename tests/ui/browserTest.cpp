#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "pellux/command.h"
#include "pellux/layer.h"
#include "pellux/setParameterCommand.h"
#include "pellux/setPresetCommand.h"
#include "tests/ui/windowTest.h"
#include "ui/categoryView.h"
#include "ui/filterItem.h"
#include "ui/filterView.h"
#include "ui/paramDock.h"
#include "ui/parameterView.h"
#include "ui/presetPane.h"
#include "ui/presetView.h"
#include "ui/proxyItem.h"
#include "ui/viewer.h"
#include "ui/viewerView.h"

// The effect browser (the Filters dock) and the preset browser (the Presets dock) in the main
// window, driven as a user drives them.
namespace vtest {
namespace {

class BrowserTest : public WindowTest {
protected:
    void start(const char* catalogue = kTwoFilterCatalogue) {
        startRun(catalogue);
        MainWindow::createDefaultComposition();
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    CategoryView* categories() const { return window->findChild<CategoryView*>(); }
    PresetPane* pane() const { return window->findChild<PresetPane*>(); }
    PresetView* presets() const { return window->findChild<PresetView*>(); }
    FilterView* page(const QString& category) const {
        for (int i = 0; i < categories()->count(); ++i)
            if (categories()->page(i)->category() == category) return categories()->page(i);
        return nullptr;
    }
    Layer* current() const { return composition->activeLayer(); }
    QString filterOfCurrent() const {
        return current()->filter() ? current()->filter()->name() : "";
    }
    ProxyItem* presetItem(const QString& name) const {
        for (int row = 0; row < presets()->count(); ++row)
            if (presets()->proxyItem(row)->text() == name) return presets()->proxyItem(row);
        return nullptr;
    }
    void click(QListWidget* list, QListWidgetItem* item, Qt::MouseButton button = Qt::LeftButton) {
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), button, {}, list->visualItemRect(item).center());
    }
    void clickEmpty(QListWidget* list) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(list->viewport()->width() - 3, list->viewport()->height() - 3));
    }
    void applyFilter(const QString& name) {
        undo->execute(
            CommandPtr(new SetPresetCommand(current(), filters->filter(name)->defaultPreset())));
    }
    // Chooses an entry of the next popup menu once it shows.
    void whenMenuShows(const QString& entry) {
        auto* poll = new QTimer(app.get());
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, entry] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            poll->stop();
            poll->deleteLater();
            for (QAction* action : menu->actions())
                if (action->text() == entry) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            menu->close();
        });
        poll->start();
    }
    void contextMenuAt(QListWidget* list, const QPoint& point) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point,
                                list->viewport()->mapToGlobal(point));
        QApplication::sendEvent(list->viewport(), &event);
    }
    const Command* lastStep() const { return undo->undoCommand().get(); }
    ParamDock* paramDock() const { return window->findChild<ParamDock*>(); }
    // An edit of the blur as the tree makes it: one step of the history.
    void setBlur(int value) {
        undo->execute(CommandPtr(
            new SetParameterCommand(current()->effect(), QStringLiteral("FastBlur.blurX"), value)));
    }
    bool blurIs(int value) const {
        return documentXml().contains(QString("\"FastBlur.blurX\">%1<").arg(value).toUtf8());
    }
    ViewerView* viewerView() const { return window->findChild<ViewerView*>(); }
    // A key as the user types it: to the active window, whose shortcuts see it before the
    // widget with the focus does.
    void type(QWidget* focus, Qt::Key key) {
        if (!window->isActiveWindow()) {
            QApplication::setActiveWindow(window.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        focus->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), focus);
        QTest::keyClick(window->windowHandle(), key);
    }
};

TEST_F(BrowserTest, CategoriesAreSortedAndTheStoredTabAndWrappingReturn) {
    const struct {
        QVariant category, wrap;
        int currentTab;
        bool wrapping;
    } cases[] = {
        {QVariant(), QVariant(), 0, false},
        {"Lens", true, 1, true},
        {"Gone", false, 0, false},
    };
    for (const auto& c : cases) {
        QSettings settings;
        settings.clear();
        if (c.category.isValid()) settings.setValue("category", c.category);
        if (c.wrap.isValid()) settings.setValue("wrapFilters", c.wrap);
        startRun();
        ASSERT_EQ(categories()->count(), 2);
        EXPECT_EQ(categories()->tabText(0), "Blur");
        EXPECT_EQ(categories()->tabText(1), "Lens");
        EXPECT_EQ(categories()->tabWhatsThis(1), "Lens");
        EXPECT_EQ(categories()->currentIndex(), c.currentTab);
        EXPECT_EQ(categories()->page(0)->isWrapping(), c.wrapping);
        EXPECT_EQ(categories()->wrapButton()->isChecked(), c.wrapping);
        EXPECT_FALSE(categories()->isEnabled()) << "until a layer is active";
        categories()->setCurrentIndex(1);
        closeRun();
        EXPECT_EQ(QSettings().value("category").toString(), "Lens");
    }
    startRun();
    MainWindow::createDefaultComposition();
    categories()->wrapButton()->click();
    EXPECT_TRUE(categories()->page(0)->isWrapping());
    EXPECT_TRUE(categories()->page(1)->isWrapping());
    EXPECT_TRUE(QSettings().value("wrapFilters").toBool());
}

TEST_F(BrowserTest, TheActiveLayersFilterIsSelectedWithoutACommand) {
    start();
    applyFilter("Chromatic Aberration");
    const Command* step = lastStep();
    composition->activate(composition->firstLayer());
    EXPECT_EQ(page("Blur")->count(), 0) << "the bottom layer reads the source alone";
    categories()->setCurrentIndex(0);
    composition->activate(composition->lastLayer());
    ASSERT_EQ(page("Blur")->count(), 1);
    EXPECT_EQ(categories()->currentIndex(), 1) << "the tab of the layer's filter comes forward";
    ASSERT_NE(page("Lens")->currentItem(), nullptr);
    EXPECT_EQ(page("Lens")->currentItem()->text(), "Chromatic Aberration");
    EXPECT_TRUE(page("Lens")->currentItem()->isSelected());
    EXPECT_EQ(lastStep(), step);
    EXPECT_EQ(filterOfCurrent(), "Chromatic Aberration");
}

TEST_F(BrowserTest, EachClickIsOneStepAndEmptySpaceClearsOnlyAnEffect) {
    start();
    FilterView* blur = page("Blur");
    click(blur, blur->item(0));
    EXPECT_EQ(filterOfCurrent(), "Blur");
    EXPECT_TRUE(blurIs(30)) << "the filter's default preset";
    click(blur, blur->item(0));  // the same filter again: no second step
    undo->undo();
    EXPECT_EQ(current()->effect(), nullptr);
    undo->redo();
    clickEmpty(blur);
    EXPECT_EQ(current()->effect(), nullptr);
    EXPECT_EQ(lastStep()->text(), "Clear Preset");
    undo->undo();
    EXPECT_EQ(filterOfCurrent(), "Blur");
    undo->undo();
    ASSERT_NE(undo->redoCommand(), nullptr);
    // Nothing to clear: no empty step, and the redo history stays.
    clickEmpty(blur);
    EXPECT_NE(undo->redoCommand(), nullptr);
    EXPECT_EQ(undo->undoCommand(), nullptr);
}

TEST_F(BrowserTest, AnActivationQueuesOnlyTheThumbnailsOnScreen) {
    start();
    categories()->setCurrentIndex(0);
    composition->activate(composition->firstLayer());
    composition->activate(composition->lastLayer());
    auto* shown = static_cast<ProxyItem*>(page("Blur")->item(0));
    auto* hidden = static_cast<ProxyItem*>(page("Lens")->item(0));
    // Painting comes when the event loop gets to it, late on a loaded machine: wait for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->job() || !shown->icon().isNull(); }, 10000));
    EXPECT_EQ(hidden->job(), nullptr) << "the tab behind is not painted";
    EXPECT_TRUE(hidden->icon().isNull());
    categories()->setCurrentIndex(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hidden->job() || !hidden->icon().isNull(); }, 10000));
}

TEST_F(BrowserTest, AFilterDragsItsDefaultPreset) {
    start();
    FilterView* blur = page("Blur");
    ASSERT_EQ(blur->mimeTypes(), QStringList{Preset::mimeType()});
    std::unique_ptr<QMimeData> data(blur->mimeData({blur->item(0)}));
    ASSERT_NE(data, nullptr);
    const PresetPtr dragged = Preset::fromMimeData(*data);
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->keyText(), filters->filter("Blur")->defaultPreset()->keyText());
    FilterView* lens = page("Lens");
    EXPECT_EQ(std::unique_ptr<QMimeData>(lens->mimeData({blur->item(0), lens->item(0)})), nullptr);
}

TEST_F(BrowserTest, PresetsFollowTheLayerAndApplyOnTheUsersChoiceOnly) {
    start();
    applyFilter("Blur");
    ASSERT_EQ(presets()->count(), 2);
    EXPECT_EQ(presets()->currentItem()->text(), "Heavy") << "the default, found by its values";
    const QByteArray document = documentXml();
    // Tabbing into the list applies nothing.
    presets()->setCurrentItem(nullptr);
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(presets(), &focus);
    EXPECT_EQ(documentXml(), document);
    // A click on the entry the focus made current applies it.
    click(presets(), presetItem("Light"));
    EXPECT_TRUE(blurIs(2));
    EXPECT_EQ(page("Blur")->currentItem()->text(), "Blur");
    QTest::keyClick(presets(), Qt::Key_Right);
    EXPECT_TRUE(blurIs(30));
    undo->undo();
    EXPECT_EQ(current()->effect(), nullptr) << "the choices of one filter are one step";
}

TEST_F(BrowserTest, SearchIsARegularExpressionAndALayerClearsIt) {
    start();
    applyFilter("Blur");
    const struct {
        const char* text;
        bool lightShown, heavyShown;
    } cases[] = {{"", true, true}, {"^l", true, false}, {"h.a", false, true}, {"[", false, false}};
    for (const auto& c : cases) {
        pane()->searchField()->setText(c.text);
        EXPECT_EQ(!presets()->isRowHidden(presets()->row(presetItem("Light"))), c.lightShown)
            << c.text;
        EXPECT_EQ(!presets()->isRowHidden(presets()->row(presetItem("Heavy"))), c.heavyShown)
            << c.text;
    }
    composition->activate(composition->lastLayer());
    emit composition->layerActivated(composition->lastLayer());
    EXPECT_TRUE(pane()->searchField()->text().isEmpty());
    EXPECT_FALSE(presets()->isRowHidden(0));
}

// A rename keeps every preset of the filter apart: an empty name is refused, the spaces around
// a name are dropped, and the name of another preset, in any case, is numbered, as Add Preset
// numbers it. Each case renames the entry the one before left.
TEST_F(BrowserTest, RenamingKeepsThePresetsNamesApart) {
    start();
    applyFilter("Blur");
    const struct {
        const char* typed;
        const char* name;
        int changes;
    } cases[] = {
        {"Light", "Light", 0},
        {"  ", "Light", 0},
        {" Light  ", "Light", 0},  // its own name
        {"Heavy", "Heavy 2", 1},
        {"Gentle", "Gentle", 2},
        {"Heavy ", "Heavy 2", 3},
        {"  Heavy", "Heavy 2", 3},  // the name it has
        {"heavy", "heavy 2", 4},
        {"HEAVY 2", "HEAVY 2", 5},  // its own name in another case: no other preset's
        {"  gentle ", "gentle", 6},
    };
    ProxyItem* renamed = presetItem("Light");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        renamed->setText(c.typed);
        EXPECT_EQ(renamed->text(), c.name);
        EXPECT_EQ(renamed->preset()->name(), c.name);
        EXPECT_EQ(preset("Blur", c.name), renamed->preset());
        EXPECT_EQ(filters->changeCount(), c.changes);
    }
    EXPECT_NE(preset("Blur", "Heavy"), renamed->preset());
    QStringList names;
    for (const PresetPtr& p : filters->filter("Blur")->presets()) names << p->name().toLower();
    EXPECT_EQ(names.removeDuplicates(), 0) << names.join(", ").toStdString();
}

// Undo and redo of a filter switch take the Filters dock to the tab of the filter the layer
// holds again, with that filter selected.
TEST_F(BrowserTest, TheFiltersDockFollowsUndoAndRedoOfAFilterSwitch) {
    start();
    applyFilter("Blur");
    applyFilter("Chromatic Aberration");
    const struct {
        bool undoStep;
        const char* category;
        const char* filter;
    } cases[] = {
        {true, "Blur", "Blur"},
        {false, "Lens", "Chromatic Aberration"},
        {true, "Blur", "Blur"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        c.undoStep ? undo->undo() : undo->redo();
        ASSERT_EQ(filterOfCurrent(), c.filter);
        EXPECT_EQ(categories()->currentWidget(), page(c.category));
        ASSERT_NE(page(c.category)->currentItem(), nullptr);
        EXPECT_EQ(page(c.category)->currentItem()->text(), c.filter);
        EXPECT_TRUE(page(c.category)->currentItem()->isSelected());
    }
}

TEST_F(BrowserTest, TheContextMenuActsOnTheEntryUnderThePointer) {
    start();
    applyFilter("Blur");
    const QByteArray document = documentXml();
    const Command* step = lastStep();
    // The applied preset is "Heavy"; the pointer is on "Light", then on empty space.
    whenMenuShows("Delete");
    contextMenuAt(presets(), presets()->visualItemRect(presetItem("Light")).center());
    EXPECT_EQ(presetItem("Light"), nullptr);
    EXPECT_FALSE(preset("Blur", "Light"));
    EXPECT_EQ(filters->changeCount(), 1);
    whenMenuShows("Delete");
    contextMenuAt(presets(),
                  QPoint(presets()->viewport()->width() - 3, presets()->viewport()->height() - 3));
    EXPECT_EQ(presets()->count(), 1);
    QApplication::processEvents();
    // Deleting the applied preset changes neither the render nor the history.
    whenMenuShows("Delete");
    contextMenuAt(presets(), presets()->visualItemRect(presetItem("Heavy")).center());
    EXPECT_EQ(presets()->count(), 0);
    EXPECT_EQ(documentXml(), document);
    EXPECT_EQ(lastStep(), step);
}

TEST_F(BrowserTest, MakeDefaultChangesTheFiltersThumbnail) {
    // Making "Light" the default, or deleting the default "Heavy", both leave "Light" as the
    // default: the Filters dock's entry shows it and a click applies it.
    for (const char* action : {"Make Default", "Delete"}) {
        SCOPED_TRACE(action);
        start();
        applyFilter("Chromatic Aberration");
        applyFilter("Blur");
        FilterView* blur = page("Blur");
        ASSERT_EQ(blur->count(), 1);
        auto* entry = static_cast<FilterItem*>(blur->item(0));
        ASSERT_EQ(entry->preset(), preset("Blur", "Heavy"));
        const PresetPtr light = preset("Blur", "Light");
        whenMenuShows(action);
        contextMenuAt(
            presets(),
            presets()
                ->visualItemRect(presetItem(std::string(action) == "Delete" ? "Heavy" : "Light"))
                .center());
        EXPECT_EQ(filters->filter("Blur")->defaultPreset(), light);
        EXPECT_EQ(filters->changeCount(), 1);
        EXPECT_EQ(entry->preset(), light) << "the thumbnail shows what a click applies";
        applyFilter("Chromatic Aberration");
        click(blur, entry);
        EXPECT_TRUE(blurIs(2));
        closeRun();
    }
}

// "Blur" with four presets, two of them named "Spot".
const char* const kSpotCatalogue = R"(<!DOCTYPE filters>
<filters>
 <filter name="Blur" category="Blur" effect="FastBlur">
  <preset name="Soft Spot"><parameter id="FastBlur.blurX">5</parameter></preset>
  <preset name="Dreamy Edges"><parameter id="FastBlur.blurX">10</parameter></preset>
  <preset name="Wide Landscape Spot" default="1"><parameter id="FastBlur.blurX">20</parameter></preset>
  <preset name="Fog"><parameter id="FastBlur.blurX">25</parameter></preset>
 </filter>
 <filter name="Chromatic Aberration" category="Lens" effect="ChromaticAberration"/>
</filters>
)";

// Every key that moves the highlight chooses only among the presets the search shows ("Dreamy
// Edges" and "Fog" are hidden): the arrows, Home and End, the page keys and typed letters.
TEST_F(BrowserTest, KeysChooseOnlyThePresetsTheSearchShows) {
    start(kSpotCatalogue);
    applyFilter("Blur");
    // Letters typed apart are searches of their own.
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(1);
    const struct {
        const char* search;
        const char* from;
        Qt::Key key;
        const char* chosen;
        int blur;
    } cases[] = {
        {"spot", "Wide Landscape Spot", Qt::Key_Left, "Soft Spot", 5},
        {"spot", "Soft Spot", Qt::Key_Right, "Wide Landscape Spot", 20},
        // At the last shown entry nothing hidden is reached.
        {"spot", "Wide Landscape Spot", Qt::Key_Right, "Wide Landscape Spot", 20},
        {"spot", "Soft Spot", Qt::Key_Left, "Soft Spot", 5},
        {"spot", "Wide Landscape Spot", Qt::Key_Home, "Soft Spot", 5},
        {"spot", "Soft Spot", Qt::Key_End, "Wide Landscape Spot", 20},
        {"fog|edges", "Fog", Qt::Key_Home, "Dreamy Edges", 10},
        {"soft|dreamy", "Soft Spot", Qt::Key_End, "Dreamy Edges", 10},
        // Letters choose the entry on show that the name starts with, or nothing.
        {"spot", "Soft Spot", Qt::Key_W, "Wide Landscape Spot", 20},
        {"spot", "Soft Spot", Qt::Key_D, "Soft Spot", 5},
        {"spot", "Wide Landscape Spot", Qt::Key_F, "Wide Landscape Spot", 20},
        {"spot", "Wide Landscape Spot", Qt::Key_S, "Soft Spot", 5},
        // A letter of the viewer's keys finds an entry like any other.
        {"fog|spot", "Soft Spot", Qt::Key_F, "Fog", 25},
        // From an entry the search hid after it was chosen: the step lands on one on show.
        {"spot", "Fog", Qt::Key_Up, "Wide Landscape Spot", 20},
        {"spot", "Fog", Qt::Key_Left, "Wide Landscape Spot", 20},
        {"spot", "Dreamy Edges", Qt::Key_Down, "Wide Landscape Spot", 20},
        {"spot", "Dreamy Edges", Qt::Key_Home, "Soft Spot", 5},
        {"spot", "Dreamy Edges", Qt::Key_S, "Soft Spot", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.search << ": " << c.from << ", key " << c.key);
        pane()->searchField()->clear();
        click(presets(), presetItem(c.from));
        pane()->searchField()->setText(c.search);
        QTest::qWait(3);
        type(presets(), c.key);
        ASSERT_NE(presets()->currentItem(), nullptr);
        EXPECT_EQ(presets()->currentItem()->text(), c.chosen);
        EXPECT_FALSE(presets()->isRowHidden(presets()->currentRow()));
        EXPECT_TRUE(blurIs(c.blur));
    }
    QApplication::setKeyboardInputInterval(interval);
    // The keys that step by lines and pages stay among the entries on show, from each of them.
    pane()->searchField()->setText("spot");
    for (const char* from : {"Soft Spot", "Wide Landscape Spot"}) {
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
            click(presets(), presetItem(from));
            type(presets(), key);
            ASSERT_NE(presets()->currentItem(), nullptr);
            EXPECT_FALSE(presets()->isRowHidden(presets()->currentRow())) << from << " " << key;
        }
    }
}

// Presets and filters whose names start with the viewer's zoom keys ("h" 100 %, "i" in, "o"
// out, "f" fit).
const char* const kLetterCatalogue = R"(<!DOCTYPE filters>
<filters>
 <filter name="Blur" category="Blur" effect="FastBlur">
  <preset name="Soft" default="1"><parameter id="FastBlur.blurX">5</parameter></preset>
  <preset name="Horizontal Smear"><parameter id="FastBlur.blurX">10</parameter></preset>
  <preset name="Inner Haze"><parameter id="FastBlur.blurX">15</parameter></preset>
  <preset name="Out of Focus"><parameter id="FastBlur.blurX">20</parameter></preset>
  <preset name="Fine Mist"><parameter id="FastBlur.blurX">25</parameter></preset>
 </filter>
 <filter name="Fog" category="Blur" effect="FastBlur">
  <preset name="Fog"><parameter id="FastBlur.blurX">30</parameter></preset>
 </filter>
 <filter name="Haze" category="Blur" effect="FastBlur">
  <preset name="Haze"><parameter id="FastBlur.blurX">35</parameter></preset>
 </filter>
 <filter name="Iris" category="Blur" effect="FastBlur">
  <preset name="Iris"><parameter id="FastBlur.blurX">40</parameter></preset>
 </filter>
 <filter name="Outline" category="Blur" effect="FastBlur">
  <preset name="Outline"><parameter id="FastBlur.blurX">45</parameter></preset>
 </filter>
</filters>
)";

// The viewer's one-letter keys are the window's shortcuts, yet a letter typed into a browser's
// list or a text field goes to it: the list finds the entry the letter starts, the field takes
// it as text, and the viewer keeps its zoom. With the focus anywhere else the letters zoom.
TEST_F(BrowserTest, TheViewersLettersGoToTheFocusedBrowserOrFieldAndZoomElsewhere) {
    start(kLetterCatalogue);
    applyFilter("Blur");
    categories()->setCurrentWidget(page("Blur"));
    ViewerView* view = viewerView();
    ASSERT_NE(view, nullptr);
    Viewer* viewer = view->viewer();
    QToolButton* const buttons[] = {view->zoom100Button(), view->zoomInButton(),
                                    view->zoomOutButton(), view->zoomFitButton()};
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(1);
    QLineEdit* search = pane()->searchField();
    QLineEdit* name = paramDock()->nameField();
    const auto chosenPreset = [&](const char* preset, int blur) {
        return [=, this] {
            return presets()->currentItem() && presets()->currentItem()->text() == preset &&
                   blurIs(blur);
        };
    };
    const auto chosenFilter = [&](const char* filter) {
        return [=, this] {
            FilterView* blurs = page("Blur");
            return blurs->currentItem() && blurs->currentItem()->text() == filter &&
                   filterOfCurrent() == filter;
        };
    };
    const auto typedInto = [](QLineEdit* field, const char* text) {
        return [=] { return field->text() == text; };
    };
    const auto nothing = [] { return true; };
    struct Case {
        const char* what;
        std::function<QWidget*()> focus;
        Qt::Key key;
        // The button the key clicks, or none where the focused widget takes the letter.
        QToolButton* button;
        std::function<bool()> took;
    };
    const auto presetList = [&]() -> QWidget* { return presets(); };
    const auto filterList = [&]() -> QWidget* { return page("Blur"); };
    const Case cases[] = {
        {"presets list", presetList, Qt::Key_H, nullptr, chosenPreset("Horizontal Smear", 10)},
        {"presets list", presetList, Qt::Key_I, nullptr, chosenPreset("Inner Haze", 15)},
        {"presets list", presetList, Qt::Key_O, nullptr, chosenPreset("Out of Focus", 20)},
        {"presets list", presetList, Qt::Key_F, nullptr, chosenPreset("Fine Mist", 25)},
        {"search field", [&] { return search; }, Qt::Key_H, nullptr, typedInto(search, "h")},
        {"preset name field", [&] { return name; }, Qt::Key_I, nullptr, typedInto(name, "i")},
        {"filters list", filterList, Qt::Key_H, nullptr, chosenFilter("Haze")},
        {"filters list", filterList, Qt::Key_I, nullptr, chosenFilter("Iris")},
        {"filters list", filterList, Qt::Key_O, nullptr, chosenFilter("Outline")},
        {"filters list", filterList, Qt::Key_F, nullptr, chosenFilter("Fog")},
        // Elsewhere the letters are the viewer's.
        {"viewer", [&] { return viewer; }, Qt::Key_H, view->zoom100Button(), nothing},
        {"viewer", [&] { return viewer; }, Qt::Key_I, view->zoomInButton(), nothing},
        {"parameter tree", [&]() -> QWidget* { return paramDock()->view(); }, Qt::Key_O,
         view->zoomOutButton(), nothing},
        {"parameter tree", [&]() -> QWidget* { return paramDock()->view(); }, Qt::Key_F,
         view->zoomFitButton(), nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.what << ", key " << QKeySequence(c.key).toString().toStdString());
        search->clear();
        name->clear();
        viewer->zoom(0.5f);
        ASSERT_TRUE(view->zoom100Button()->isEnabled());
        std::vector<std::unique_ptr<QSignalSpy>> pressed;
        for (QToolButton* b : buttons)
            pressed.push_back(std::make_unique<QSignalSpy>(b, &QToolButton::pressed));
        QSignalSpy clicked(c.button ? c.button : view->zoom100Button(), &QToolButton::clicked);
        QTest::qWait(3);
        type(c.focus(), c.key);
        // A shortcut presses its button at once and lets it go a little later.
        for (size_t i = 0; i < pressed.size(); ++i)
            EXPECT_EQ(pressed[i]->count(), buttons[i] == c.button ? 1 : 0)
                << buttons[i]->toolTip().toStdString();
        EXPECT_TRUE(c.took());
        if (c.button) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 10000));
        } else {
            EXPECT_EQ(viewer->zoomFactor(), 0.5f);
        }
    }
    QApplication::setKeyboardInputInterval(interval);
}

// The Filters dock at its least height shows its thumbnails' captions whole: in a list that
// does not wrap, above the sideways scroll bar its filters need; at the usual font, at one half
// as large again, and wrapped.
TEST_F(BrowserTest, TheFilterCaptionsShowWholeAboveTheSidewaysBarAtTheDocksLeastHeight) {
    QByteArray catalogue = "<!DOCTYPE filters>\n<filters>\n";
    for (int i = 1; i <= 24; ++i)
        catalogue +=
            QStringLiteral(" <filter name=\"Blur %1\" category=\"Blur\" effect=\"FastBlur\"/>\n")
                .arg(i, 2, 10, QLatin1Char('0'))
                .toUtf8();
    catalogue += "</filters>\n";
    start(catalogue.constData());
    applyFilter("Blur 01");
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("Filters"));
    ASSERT_NE(dock, nullptr);
    FilterView* list = page("Blur");
    QFont large = window->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    const struct {
        const char* what;
        QFont font;
        bool wrap;
    } cases[] = {
        {"usual font", window->font(), false},
        {"larger font", large, false},
        {"larger font, wrapped", large, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->setFont(c.font);
        if (categories()->wrapButton()->isChecked() != c.wrap) categories()->wrapButton()->click();
        window->resizeDocks({dock}, {1}, Qt::Vertical);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(list->horizontalScrollBar()->isVisible(), !c.wrap);
        const int captionHeight = QFontMetrics(list->font()).height();
        ASSERT_GT(list->count(), 0);
        // The first row is on show; a wrapped list reaches its other rows by scrolling down.
        const QRect first = list->visualItemRect(list->item(0));
        const int captionBottom =
            first.top() + ProxyItem::thumbnailSize().height() + 8 + captionHeight;
        EXPECT_LE(captionBottom, list->viewport()->height())
            << "the viewport is " << list->viewport()->height() << " px high";
    }
}

// Reset to Defaults goes back to the preset the user chose last, the one the browser highlights
// and the name field shows: after an undo of a later choice or of a filter switch (the values
// edited since the choice come back with it), and after Add Preset, which makes the new preset
// the choice.
TEST_F(BrowserTest, ResetGoesBackToThePresetTheBrowserHighlights) {
    struct Route {
        const char* what;
        std::function<void()> steps;
        const char* chosen;
        int blur;
    };
    const Route routes[] = {
        {"another preset chosen and undone",
         [&] {
             click(presets(), presetItem("Fog"));
             undo->undo();
         },
         "Soft Spot", 5},
        {"another filter chosen and undone",
         [&] {
             applyFilter("Chromatic Aberration");
             undo->undo();
         },
         "Soft Spot", 5},
        {"two choices of the filter undone in one step",
         [&] {
             click(presets(), presetItem("Fog"));
             click(presets(), presetItem("Dreamy Edges"));
             undo->undo();
         },
         "Soft Spot", 5},
        {"a preset added",
         [&] {
             paramDock()->nameField()->setText("Mine");
             paramDock()->addButton()->click();
         },
         "Mine", 7},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        start(kSpotCatalogue);
        applyFilter("Blur");
        click(presets(), presetItem("Soft Spot"));
        // An edit keeps the next choice of the filter a step of its own.
        setBlur(7);
        route.steps();
        ASSERT_NE(presets()->currentItem(), nullptr);
        EXPECT_EQ(presets()->currentItem()->text(), route.chosen);
        EXPECT_TRUE(presets()->currentItem()->isSelected());
        EXPECT_EQ(paramDock()->nameField()->text(), route.chosen);
        EXPECT_TRUE(blurIs(7));
        // An edit, then Reset: the chosen preset's values come back as one more step.
        setBlur(40);
        const size_t steps = undo->undoStack().size();
        paramDock()->resetButton()->click();
        EXPECT_TRUE(blurIs(route.blur));
        EXPECT_EQ(undo->undoStack().size(), steps + 1);
        EXPECT_EQ(paramDock()->nameField()->text(), route.chosen);
        // Each route is a filter run of its own, with globals of its own.
        closeRun();
        globals.reset();
        globals = std::make_unique<TestGlobals>();
    }
}

// Sends a press and a release of the button, as the pointer gives them.
void pressAndRelease(QListWidget* list, const QPoint& at, Qt::MouseButton button) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(at), list->viewport()->mapToGlobal(QPointF(at)), button,
                          type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
    }
}

TEST_F(BrowserTest, OnlyTheLeftButtonChoosesOrClears) {
    start();
    applyFilter("Blur");
    FilterView* blur = page("Blur");
    const QPoint empty(blur->viewport()->width() - 3, blur->viewport()->height() - 3);
    const QPoint lens = [&] {
        FilterView* other = page("Lens");
        applyFilter("Chromatic Aberration");
        return other->visualItemRect(other->item(0)).center();
    }();
    applyFilter("Blur");
    const struct {
        const char* what;
        QListWidget* list;
        QPoint at;
    } places[] = {
        {"a preset", presets(), presets()->visualItemRect(presetItem("Light")).center()},
        {"a filter", page("Lens"), lens},
        {"empty space of the filters", blur, empty},
    };
    for (const auto& p : places)
        for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
            const QByteArray document = documentXml();
            const Command* step = lastStep();
            pressAndRelease(p.list, p.at, button);
            EXPECT_EQ(documentXml(), document) << p.what << " " << button;
            EXPECT_EQ(lastStep(), step) << p.what << " " << button;
            // What is highlighted is still what the layer holds.
            ASSERT_NE(presets()->currentItem(), nullptr);
            EXPECT_EQ(presets()->currentItem()->text(), "Heavy") << p.what << " " << button;
            EXPECT_EQ(blur->currentItem(), blur->item(0));
            EXPECT_TRUE(blur->item(0)->isSelected()) << p.what << " " << button;
        }
}

TEST_F(BrowserTest, AfterADeleteTheHighlightIsWhatTheLayerHolds) {
    start();
    applyFilter("Blur");
    ASSERT_EQ(presets()->currentItem()->text(), "Heavy");
    // Deleting an entry that is not applied keeps the applied one highlighted.
    whenMenuShows("Delete");
    contextMenuAt(presets(), presets()->visualItemRect(presetItem("Light")).center());
    ASSERT_NE(presets()->currentItem(), nullptr);
    EXPECT_EQ(presets()->currentItem()->text(), "Heavy");
    EXPECT_TRUE(presets()->currentItem()->isSelected());
    // Deleting the applied one leaves nothing highlighted: no entry holds the layer's values.
    filters->filter("Blur")->addPreset(new Preset("Light", "FastBlur", "Blur"), false);
    presets()->addPresetItem(filters->filter("Blur")->presets().last());
    whenMenuShows("Delete");
    contextMenuAt(presets(), presets()->visualItemRect(presetItem("Heavy")).center());
    ASSERT_EQ(presets()->count(), 1);
    EXPECT_EQ(presets()->currentItem(), nullptr);
    EXPECT_TRUE(presets()->selectedItems().isEmpty());
    EXPECT_TRUE(blurIs(30)) << "the layer keeps the deleted preset's values";
}

TEST_F(BrowserTest, RestoringFactoryDefaultsLeavesNothingOfTheUsersCatalogue) {
    // A user catalogue with a preset of the user's own.
    QByteArray user = kTwoFilterCatalogue;
    user.replace("name=\"Light\"", "name=\"Mine\"");
    QDir().mkpath(QFileInfo(FilterMgr::userFiltersPath()).absolutePath());
    QFile file(FilterMgr::userFiltersPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(user);
    file.close();
    start();
    applyFilter("Blur");
    ASSERT_NE(presetItem("Mine"), nullptr);
    // No and Cancel change nothing.
    for (int answer : {QMessageBox::No, QMessageBox::Cancel}) {
        whenModalShows([answer](QWidget* box) { press(box, answer); });
        presets()->restoreFactoryDefaults();
        EXPECT_TRUE(filters->hasUserFilters());
    }
    QString information;
    whenModalShows([&](QWidget* box) {
        whenModalShows([&](QWidget* info) {
            information = qobject_cast<QMessageBox*>(info)->text();
            press(info, QMessageBox::Ok);
        });
        press(box, QMessageBox::Yes);
    });
    presets()->restoreFactoryDefaults();
    EXPECT_FALSE(filters->hasUserFilters());
    // The lists show the shipped presets at once, and the box says so.
    EXPECT_EQ(information, "The presets have been restored to the default settings.");
    EXPECT_EQ(presetItem("Mine"), nullptr);
    EXPECT_NE(presetItem("Light"), nullptr) << "the lists show the shipped presets";
    EXPECT_EQ(page("Blur")->count(), 1);
    // A later change saved on closing writes the shipped catalogue with that change only.
    presetItem("Light")->setText("Gentle");
    whenModalShows([](QWidget* box) { press(box, QMessageBox::Yes); });
    window->close();
    ASSERT_TRUE(filters->hasUserFilters());
    QFile saved(FilterMgr::userFiltersPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.contains("Gentle"));
    EXPECT_FALSE(text.contains("Mine"));
}

TEST_F(BrowserTest, LoadWhileThumbnailsArePendingIsClean) {
    start();
    applyFilter("Blur");
    QCoreApplication::processEvents();
    ASSERT_FALSE(jobs->isEmpty());
    const QByteArray document = documentXml();
    QBuffer buffer;
    buffer.setData(document);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(window->loadPreset(&buffer), MainWindow::LoadResult::Loaded);
    for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(documentXml(), document);
    EXPECT_EQ(filterOfCurrent(), "Blur");
    EXPECT_EQ(presets()->count(), 2);
}

}  // namespace
}  // namespace vtest
