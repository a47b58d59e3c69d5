#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "pellux/command.h"
#include "pellux/layer.h"
#include "pellux/setPresetCommand.h"
#include "tests/ui/windowTest.h"
#include "ui/categoryView.h"
#include "ui/filterItem.h"
#include "ui/filterView.h"
#include "ui/presetPane.h"
#include "ui/presetView.h"
#include "ui/proxyItem.h"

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
    QString filterOfCurrent() const { return current()->filter() ? current()->filter()->name() : ""; }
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
        undo->execute(CommandPtr(new SetPresetCommand(current(), filters->filter(name)->defaultPreset())));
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
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
        QApplication::sendEvent(list->viewport(), &event);
    }
    const Command* lastStep() const { return undo->undoCommand().get(); }
    bool blurIs(int value) const {
        return documentXml().contains(QString("\"FastBlur.blurX\">%1<").arg(value).toUtf8());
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
        EXPECT_EQ(!presets()->isRowHidden(presets()->row(presetItem("Light"))), c.lightShown) << c.text;
        EXPECT_EQ(!presets()->isRowHidden(presets()->row(presetItem("Heavy"))), c.heavyShown) << c.text;
    }
    composition->activate(composition->lastLayer());
    emit composition->layerActivated(composition->lastLayer());
    EXPECT_TRUE(pane()->searchField()->text().isEmpty());
    EXPECT_FALSE(presets()->isRowHidden(0));
}

TEST_F(BrowserTest, RenamingRefusesAnEmptyName) {
    start();
    applyFilter("Blur");
    ProxyItem* light = presetItem("Light");
    light->setText("Light");
    EXPECT_EQ(filters->changeCount(), 0);
    light->setText("  ");
    EXPECT_EQ(light->text(), "Light");
    EXPECT_EQ(light->preset()->name(), "Light");
    EXPECT_EQ(filters->changeCount(), 0);
    light->setText("Gentle");
    EXPECT_EQ(preset("Blur", "Gentle"), light->preset());
    EXPECT_EQ(filters->changeCount(), 1);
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
    contextMenuAt(presets(), QPoint(presets()->viewport()->width() - 3, presets()->viewport()->height() - 3));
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
    start();
    applyFilter("Blur");
    whenMenuShows("Make Default");
    contextMenuAt(presets(), presets()->visualItemRect(presetItem("Light")).center());
    EXPECT_EQ(filters->filter("Blur")->defaultPreset(), preset("Blur", "Light"));
    EXPECT_EQ(filters->changeCount(), 1);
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
    EXPECT_EQ(information, "Changes will take effect the next time Vorlix starts.");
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
