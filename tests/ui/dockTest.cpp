// The dock directory: finding panels by name and hearing when one is shown or hidden.

#include <QMainWindow>
#include <QSignalSpy>

#include "tests/ui/uiTest.h"
#include "ui/dock.h"
#include "ui/dockMgr.h"

namespace vtest {
namespace {

// The dock manager is a child of the window, so it lives exactly as long as the window does.
class DockTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_unique<QMainWindow>();
        docks = new DockMgr(window.get());
    }
    void TearDown() override {
        window.reset();
        UiTest::TearDown();
    }
    // Each new dock takes its title as its object name and enters the manager's list in the order
    // it was made.
    Dock* addDock(const QString& title, Qt::DockWidgetArea area) {
        auto* dock = new Dock(title, window.get());
        window->addDockWidget(area, dock);
        return dock;
    }

    std::unique_ptr<QMainWindow> window;
    DockMgr* docks = nullptr;
};

TEST_F(DockTest, DocksEnterThemselvesInOrderAndAreFoundByName) {
    EXPECT_EQ(DockMgr::instance(), docks);
    Dock* filters = addDock("Filters", Qt::BottomDockWidgetArea);
    Dock* presets = addDock("Presets", Qt::LeftDockWidgetArea);
    Dock* again = addDock("Presets", Qt::RightDockWidgetArea);
    EXPECT_EQ(docks->docks(), (QList<Dock*>{filters, presets, again}));
    EXPECT_EQ(filters->objectName(), "Filters");
    EXPECT_EQ(docks->find("Filters"), filters);
    // Renaming the first of two docks with the same name lets find reach the second one.
    EXPECT_EQ(docks->find("Presets"), presets) << "the first of two equal names wins";
    EXPECT_EQ(docks->find("Parameters"), nullptr);
    EXPECT_EQ(docks->find("filters"), nullptr) << "names match exactly";
    presets->setObjectName("Renamed");
    EXPECT_EQ(docks->find("Presets"), again);
}

TEST_F(DockTest, ShowingAndHidingADockIsAnnounced) {
    Dock* filters = addDock("Filters", Qt::BottomDockWidgetArea);
    Dock* presets = addDock("Presets", Qt::LeftDockWidgetArea);
    window->show();
    // The window is shown before the spy is made, so hiding and showing are real visibility
    // changes, each announced once with the dock as its argument.
    QSignalSpy spy(docks, &DockMgr::visibilityChanged);
    presets->hide();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Dock*>(), presets);
    presets->show();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).value<Dock*>(), presets);
    EXPECT_TRUE(filters->isVisible());
}

TEST_F(DockTest, TheDirectoryGoesWithItsWindow) {
    addDock("Filters", Qt::BottomDockWidgetArea);
    // Deleting the window deletes the manager with it, which must clear the instance pointer.
    window.reset();
    EXPECT_EQ(DockMgr::instance(), nullptr);
}

TEST_F(DockTest, ADockDeletedEarlyLeavesTheDirectory) {
    Dock* filters = addDock("Filters", Qt::BottomDockWidgetArea);
    // A dock deleted while its window lives must leave the manager's list, so find and docks never
    // hand back a deleted dock.
    delete filters;
    EXPECT_EQ(docks->find("Filters"), nullptr);
    EXPECT_TRUE(docks->docks().isEmpty());
}

}  // namespace
}  // namespace vtest
