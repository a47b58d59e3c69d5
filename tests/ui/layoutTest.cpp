// The window at the sizes a photographer gives it: the Parameters dock at its narrowest keeps
// every slider's travel and value in sight (the names give way), the Nimbra panel fits its dock,
// labels are read whole, and a stored window position is held on the screen.

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QHeaderView>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>

#include "effectkit/effectUI.h"
#include "pellux/globals.h"
#include "pellux/layer.h"
#include "pellux/parameterItem.h"
#include "pellux/parameterModel.h"
#include "pellux/preset.h"
#include "tests/ui/windowTest.h"
#include "ui/customSlider.h"
#include "ui/elidingComboBox.h"
#include "ui/nimbraUI.h"
#include "ui/paramDock.h"
#include "ui/parameterDelegate.h"
#include "ui/parameterView.h"
#include "ui/rangeController.h"
#include "ui/slider.h"
#include "ui/sliderLineEdit.h"

namespace vtest {
namespace {

// Three filters, two of them in the Color Correct category; tests pick them by name through
// choose, and Nimbra is the one whose panel SetUp registers.
const char* const kCatalogue = R"(<!DOCTYPE filters>
<filters>
 <filter name="Color Correct" category="Color Correct" effect="ColorCorrect"/>
 <filter name="Nimbra" category="Color Correct" effect="Nimbra"/>
 <filter name="Blur" category="Blur" effect="FastBlur"/>
</filters>
)";

// The distance the handle moves from the slider's minimum to its maximum.
int travel(const QSlider* slider) {
    // The handle rectangle is asked for at both ends of a fixed range of 0 to 1000, not the
    // slider's own range, so the result depends only on the widget's size and style. The gap
    // between the two left edges is how far the handle can go; only left edges are compared, so
    // this measures horizontal sliders.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = 0;
    option.maximum = 1000;
    option.sliderPosition = 0;
    const QRect first = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                        QStyle::SC_SliderHandle, slider);
    option.sliderPosition = 1000;
    const QRect last = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                       QStyle::SC_SliderHandle, slider);
    return last.left() - first.left();
}

// Unlike travel, this uses the slider's real range and value, which gives the point where a press
// lands on the handle as it stands, so a following drag starts from the handle rather than jumping
// it.
QPoint handleCentre(const QSlider* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

class LayoutTest : public WindowTest {
protected:
    // Nimbra's panel is registered before the run starts. The window is shown at 1280 by 800 and
    // waited on until exposed, so the widths these tests read come from real layout; only then is
    // the default document made.
    void SetUp() override {
        WindowTest::SetUp();
        registerNimbraUI();
        startRun(kCatalogue);
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        MainWindow::createDefaultComposition();
    }
    // The base teardown runs first. Registering a null UI under "Nimbra" then undoes SetUp's
    // registration, so the panel does not carry into later tests.
    void TearDown() override {
        WindowTest::TearDown();
        registerEffectUI("Nimbra", nullptr);
    }

    // The preset goes onto the active layer directly, not through the undo history, and events are
    // then run so the dock has rebuilt its rows or panel before the test reads them. On an unknown
    // name, the ASSERT_TRUE ends only this helper.
    void choose(const QString& filterName) {
        const FilterPtr filter = filters->filter(filterName);
        ASSERT_TRUE(filter);
        composition->activeLayer()->setPreset(new Preset(filter->effectId(), filter->name()));
        settle();
    }
    // Several passes are made because handling one batch of events, such as a layout request or a
    // resize, can post more; a single pass could leave the dock half laid out.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    ParamDock* dock() const { return window->paramDock(); }
    ParameterView* view() const { return dock()->view(); }
    ParameterModel* model() const { return Globals::instance()->parameterModel(); }
    // The Parameters dock as narrow as the window lets it be.
    void narrowDock() {
        // Asking for a width of 1 pixel lets the main window clamp the dock to the least width its
        // contents allow, which the tests then compare with minimumSizeHint.
        window->resizeDocks({dock()}, {1}, Qt::Horizontal);
        settle();
    }
    // The editors of the tree's shown rows, by label.
    QList<std::pair<QString, Slider*>> shownSliders() const {
        // The walk visits rows in tree order, skips hidden rows and goes into a row's children
        // only when it is expanded, so it returns what a user could reach by scrolling. Each
        // editor is the index widget in column 1 and is named by the text in column 0; rows
        // without a Slider there are passed over but still walked into.
        QList<std::pair<QString, Slider*>> out;
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < model()->rowCount(parent); ++row) {
                const QModelIndex name = model()->index(row, 0, parent);
                if (view()->isRowHidden(row, parent)) continue;
                if (auto* slider =
                        qobject_cast<Slider*>(view()->indexWidget(name.siblingAtColumn(1))))
                    out.append({name.data().toString(), slider});
                if (view()->isExpanded(name)) walk(name);
            }
        };
        walk(QModelIndex());
        return out;
    }
};

TEST_F(LayoutTest, AtTheDocksNarrowestEverySliderKeepsItsTravelInSightWithoutScrolling) {
    choose("Color Correct");
    narrowDock();
    // The dock must really have reached its least width, within a pixel, or the checks below would
    // test a wider layout.
    EXPECT_LE(dock()->width(), dock()->minimumSizeHint().width() + 1);
    const auto sliders = shownSliders();
    // More than five shown sliders means the loop below checks a real set, not an empty or
    // collapsed tree.
    ASSERT_GT(sliders.size(), 5);
    for (const auto& [label, slider] : sliders) {
        EXPECT_GE(travel(slider->slider()), CustomSlider::kMinimumTravel) << label.toStdString();
        // The whole editor, its value field with it, lies inside the viewport.
        const QPoint right = slider->mapTo(view()->viewport(), QPoint(slider->width(), 0));
        EXPECT_LE(right.x(), view()->viewport()->width()) << label.toStdString();
    }
    // The names give way instead.
    EXPECT_EQ(view()->horizontalScrollBar()->maximum(), 0);
    // The name column may shrink, but not below the view's least name width; with a sideways
    // scroll range of 0, this shows that the names, not the editors, took up the narrowing.
    EXPECT_GE(view()->header()->sectionSize(0), view()->leastNameWidth());

    // A short drag moves the value a short way instead of across the range.
    const auto hue = std::find_if(sliders.begin(), sliders.end(),
                                  [](const auto& s) { return s.first == "Hue"; });
    ASSERT_NE(hue, sliders.end());
    // Hue is found by its label; the drag acts on the inner QSlider, whose handle geometry travel
    // and handleCentre measure.
    QSlider* bar = hue->second->slider();
    const int before = bar->value();
    const QPoint start = handleCentre(bar);
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    // Move events are sent one by one in 2-pixel steps, with LeftButton in their buttons state so
    // the slider handles them as a drag; the release lands 20 pixels right of the press.
    for (int dx = 2; dx <= 20; dx += 2) {
        const QPoint at = start + QPoint(dx, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), bar->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(20, 0));
    // With at least kMinimumTravel pixels of travel, 20 pixels can move the value by at most span
    // times 20 over that travel, plus one for integer rounding. For example, a span of 1000 and a
    // travel of 200 give a bound of 101. The value must also have grown, so the drag was not
    // ignored.
    const int span = bar->maximum() - bar->minimum();
    EXPECT_GT(bar->value(), before);
    EXPECT_LE(bar->value() - before, span * 20 / CustomSlider::kMinimumTravel + 1);
}

TEST_F(LayoutTest, NimbraPanelShowsEveryControlWithoutSidewaysScrolling) {
    choose("Nimbra");
    // Once Nimbra is chosen, the panel is the current page of the dock's stack; a null cast means
    // some other page is showing.
    auto* panel = qobject_cast<NimbraUI*>(dock()->stack()->currentWidget());
    ASSERT_NE(panel, nullptr);
    // The same checks run first at the dock's default width and then at its narrowest; the
    // narrowing happens inside the loop so that the first pass sees the untouched layout.
    for (bool narrowest : {false, true}) {
        SCOPED_TRACE(narrowest ? "narrowest dock" : "default dock");
        if (narrowest) narrowDock();
        EXPECT_EQ(panel->horizontalScrollBar()->maximum(), 0);
        QList<QWidget*> controls;
        // The collected controls are the buttons of both groups, each row's inner slider and its
        // value field (found as a child of the row's Slider), and the extract box.
        for (QAbstractButton* b : panel->viewGroup()->buttons()) controls << b;
        for (QAbstractButton* b : panel->zoneGroup()->buttons()) controls << b;
        for (int r = 0; r < NimbraUI::kRows; ++r) {
            controls << panel->controller(r)->slider()->slider();
            controls << panel->controller(r)->slider()->findChild<SliderLineEdit*>();
        }
        controls << panel->extractBox();
        // The expected count is the sum of the pieces appended above, in that order, so a missing
        // button, row or box fails here before the position checks run.
        ASSERT_EQ(controls.size(), 3 + 11 + 2 * 11 + 1);
        const int viewportWidth = panel->viewport()->width();
        for (QWidget* control : controls) {
            // A row whose value field is not found gives a null entry, which is stopped here
            // before mapTo is called on it.
            ASSERT_NE(control, nullptr);
            const QPoint left = control->mapTo(panel->viewport(), QPoint(0, 0));
            // A left edge at or after 0 and a right edge at or before the viewport's width
            // together mean the whole control is in view without sideways scrolling.
            EXPECT_GE(left.x(), 0) << control->metaObject()->className();
            EXPECT_LE(left.x() + control->width(), viewportWidth)
                << control->metaObject()->className() << " " << control->objectName().toStdString();
        }
        for (int r = 0; r < NimbraUI::kRows; ++r)
            EXPECT_GE(travel(panel->controller(r)->slider()->slider()),
                      CustomSlider::kMinimumTravel);
    }
    // Back on the tree the dock may be as narrow as the tree allows again.
    choose("Blur");
    EXPECT_LT(dock()->minimumSizeHint().width(), panel->minimumSizeHint().width());
}

TEST_F(LayoutTest, EveryLabelIsReadWholeAtTheDefaultWidthAndIsTheRowsToolTip) {
    // The label rule is checked on two different effects' trees, each traced under its own name.
    for (const char* filter : {"Color Correct", "Blur"}) {
        SCOPED_TRACE(filter);
        choose(filter);
        int rows = 0;
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < model()->rowCount(parent); ++row) {
                const QModelIndex name = model()->index(row, 0, parent);
                if (view()->isRowHidden(row, parent)) continue;
                ++rows;
                // The delegate's size hint is asked for with an option built from the view, so its
                // width is what the label needs in the view's font; the row's visual rectangle
                // must be at least that wide.
                QStyleOptionViewItem option;
                option.initFrom(view());
                const int needed = view()->itemDelegate()->sizeHint(option, name).width();
                EXPECT_GE(view()->visualRect(name).width(), needed)
                    << name.data().toString().toStdString();
                // The tool tip is the row's full text even when the label fits, so hovering any
                // row reads the same name.
                EXPECT_EQ(name.data(Qt::ToolTipRole).toString(), name.data().toString());
                if (view()->isExpanded(name)) walk(name);
            }
        };
        walk(QModelIndex());
        // Counting more than one row guards against a walk that found nothing to check.
        EXPECT_GT(rows, 1);
        // However long the labels are, the fitted name column stays within kNameWidthLimit.
        EXPECT_LE(view()->header()->sectionSize(0), ParameterView::kNameWidthLimit);
        // The dock opens wide enough for the names beside the editors.
        EXPECT_EQ(view()->horizontalScrollBar()->maximum(), 0);
    }
}

TEST_F(LayoutTest, ANameWidthTheUserChoseWinsWhenWiderAndIsKept) {
    choose("Blur");
    // fitted is the width the view chose for Blur's names; adding 40 acts as a user's drag to a
    // wider column.
    const int fitted = view()->header()->sectionSize(0);
    view()->header()->resizeSection(0, fitted + 40);
    // Going to another effect and back rebuilds the rows, and the wider width must survive both
    // refits.
    choose("Color Correct");
    choose("Blur");
    EXPECT_EQ(view()->header()->sectionSize(0), fitted + 40);
    // A fitted width is not stored as the user's.
    window.reset();
    EXPECT_EQ(QSettings().value("parameters/nameWidth").toInt(), fitted + 40);
}

TEST_F(LayoutTest, ANameColumnDraggedWideLeavesTheEditorsTheirRoom) {
    choose("Color Correct");
    // A width of 2000 is far more than the dock has, so the view must hold back room for the
    // editors and open no sideways scroll.
    view()->header()->resizeSection(0, 2000);
    settle();
    const auto sliders = shownSliders();
    ASSERT_FALSE(sliders.empty());
    EXPECT_EQ(view()->horizontalScrollBar()->maximum(), 0);
    for (const auto& [label, slider] : sliders) {
        EXPECT_GE(travel(slider->slider()), CustomSlider::kMinimumTravel) << label.toStdString();
        const QPoint right = slider->mapTo(view()->viewport(), QPoint(slider->width(), 0));
        EXPECT_LE(right.x(), view()->viewport()->width()) << label.toStdString();
    }
    // The width asked for is kept: a wider dock gives the names more.
    const int held = view()->header()->sectionSize(0);
    window->resizeDocks({dock()}, {dock()->width() + 100}, Qt::Horizontal);
    settle();
    EXPECT_EQ(view()->header()->sectionSize(0), held + 100);
}

TEST_F(LayoutTest, AnEffectThatNeedsMoreRoomWidensADockLeftAtTheLeastWidth) {
    choose("Blur");
    narrowDock();
    // Blur's least width is the dock's real width after narrowing, not a hint.
    const int blurLeast = dock()->width();
    choose("Color Correct");
    // Color Correct's rows lie a group deeper than Blur's.
    EXPECT_GT(dock()->minimumSizeHint().width(), blurLeast);
    // The dock must have grown on its own to at least Color Correct's hint, and every shown editor
    // must still end inside the viewport.
    EXPECT_GE(dock()->width(), dock()->minimumSizeHint().width());
    EXPECT_EQ(view()->horizontalScrollBar()->maximum(), 0);
    for (const auto& [label, slider] : shownSliders()) {
        const QPoint right = slider->mapTo(view()->viewport(), QPoint(slider->width(), 0));
        EXPECT_LE(right.x(), view()->viewport()->width()) << label.toStdString();
    }
}

TEST_F(LayoutTest, AListTooLongForItsRoomIsCutShortWithItsTextAsToolTipAndOpensWhole) {
    // The box stands alone, outside the window, with one short item and one long one; its least
    // size falling below its size hint shows it can be narrower than its longest text.
    ElidingComboBox box;
    box.addItem("Daylight");
    box.addItem("Sunlight - Early Morning / Late Afternoon, with Haze");
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_LT(box.minimumSizeHint().width(), box.sizeHint().width());
    struct Case {
        const char* what;
        int item;
        bool narrow;
        bool elided;
    } cases[] = {
        // No tip shows before the last case: one that shows hides only after a while.
        {"short item in a narrow box", 0, true, false},
        {"long item in a box as wide as its hint", 1, false, false},
        {"long item in a narrow box", 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box.setCurrentIndex(c.item);
        // Narrow means the least size hint; wide means the size hint, which fits the long item
        // whole.
        box.resize(c.narrow ? box.minimumSizeHint() : box.sizeHint());
        settle();
        EXPECT_EQ(box.isElided(), c.elided);
        // A tool-tip help event at a point inside the box is what hovering sends. A tip must show
        // only when the text is elided, and that tip must be the current item's full text.
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), box.mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(&box, &help);
        EXPECT_EQ(QToolTip::isVisible(), c.elided);
        if (c.elided) {
            EXPECT_EQ(QToolTip::text(), box.currentText());
        }
    }

    // Its list opens wide enough for the long item, on the screen, beside the screen's edge.
    const QRect screen = box.screen()->availableGeometry();
    // The box is placed so its right side is 10 pixels from the screen's right edge; a popup wider
    // than the box, opened at the box's left, would pass that edge unless it is moved.
    box.move(screen.right() - box.width() - 10, screen.top() + 20);
    settle();
    box.showPopup();
    // The popup is the list view's window; it must be a window of its own, not the box.
    QWidget* popup = box.view()->window();
    ASSERT_NE(popup, &box);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_GE(popup->width(), box.sizeHint().width());
    EXPECT_TRUE(screen.contains(popup->geometry()))
        << popup->geometry().x() << "+" << popup->geometry().width();
    // The long item's row in the open list must be at least as wide as its text, so it shows
    // unelided.
    const QModelIndex item = box.model()->index(1, 0);
    EXPECT_GE(box.view()->visualRect(item).width(),
              box.fontMetrics().horizontalAdvance(box.itemText(1)));
    box.hidePopup();
}

// A name too long for its column keeps the words that tell it from the rows beside it: the
// words it shares with them give way first.
TEST_F(LayoutTest, ANameCutShortKeepsTheWordsThatTellItFromItsNeighbours) {
    // Widths are measured with the view's own font, the one the labels are drawn in.
    const QFontMetrics metrics(view()->font());
    const QString ellipsis(QChar(0x2026));
    // The width of the pieces side by side, and a pixel for rounding.
    const auto width = [&](const QStringList& pieces) {
        int sum = 1;
        for (const QString& piece : pieces) sum += metrics.horizontalAdvance(piece);
        return sum;
    };
    // Four sets of neighbouring rows: three names sharing a first word plus one sharing nothing,
    // two names sharing a last word, and two sets where each word of the label is shared with some
    // neighbour.
    const QStringList response = {"Response Position", "Response Range", "Response Minimum",
                                  "Monochrome"};
    const QStringList kelvin = {"Destination Kelvin", "Source Kelvin", "Opacity"};
    const QStringList tones = {"Highlight Saturation", "Highlight Hue", "Shadow Saturation"};
    const QStringList channels = {"Blue Softness", "Blue Size", "Red Softness"};
    struct Case {
        const char* what;
        const char* label;
        const QStringList* rows;
        int width;
        // The shown text starts and ends so (empty: anything).
        QString starts, ends;
    } cases[] = {
        {"fits whole", "Response Position", &response, width({"Response Position"}),
         "Response Position", "Response Position"},
        {"shared start cut short", "Response Position", &response,
         width({"Resp", ellipsis, " Position"}), "R", ellipsis + " Position"},
        {"shared start down to an ellipsis", "Response Minimum", &response,
         width({ellipsis, " Minimum"}), ellipsis + " Minimum", ellipsis + " Minimum"},
        {"telling words cut short last, alone", "Response Position", &response, width({"Posit"}),
         "P", ellipsis},
        {"shared end cut short", "Destination Kelvin", &kelvin, width({"Destination K", ellipsis}),
         "Destination ", ellipsis},
        {"nothing shared: the end gives way", "Monochrome", &response, width({"Monoch"}), "Mono",
         ellipsis},
        {"every word shared, the start tells apart", "Highlight Saturation", &tones,
         width({"Highlight Sat"}), "Highlight S", ellipsis},
        {"every word shared, both ends tell apart", "Blue Softness", &channels,
         width({"Blue S", ellipsis}), "B", "s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row's own label is removed from the list, so it is compared only with the other
        // rows.
        QStringList others = *c.rows;
        others.removeAll(QString(c.label));
        const QString shown = ParameterDelegate::fittedLabel(c.label, others, metrics, c.width);
        EXPECT_TRUE(shown.startsWith(c.starts)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.ends)) << shown.toStdString();
        // Whatever is kept, the shown text never exceeds the allowed width.
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
    }
    // Rows that share their start read apart at every width down to the telling word's, and
    // those cut short show the shared start cut alike.
    for (int w = width({"Response Minimum"}); w >= width({ellipsis, " Position"}); --w) {
        QStringList shown;
        QSet<QString> starts;
        for (const QString& label : response.mid(0, 3)) {
            QStringList others = response;
            others.removeAll(label);
            shown << ParameterDelegate::fittedLabel(label, others, metrics, w);
            // telling is everything after the first word, with a leading space. For an elided row
            // that ends with it, what comes before is how the shared start was cut.
            const QString telling = " " + label.section(' ', 1);
            if (shown.last() != label && shown.last().endsWith(telling))
                starts << shown.last().chopped(telling.size());
        }
        const QString trace = QString::number(w) + ": " + shown.join(" | ");
        // At most one distinct cut start means every row shortened at this width cut "Response"
        // the same way; no duplicates among the three texts means the rows still read apart.
        EXPECT_LE(starts.size(), 1) << trace.toStdString();
        EXPECT_EQ(shown.removeDuplicates(), 0) << trace.toStdString();
    }
}

TEST(WindowGeometry, AStoredRectangleIsHeldInsideTheAvailableScreen) {
    // A stored rectangle is moved, not shrunk, to lie inside the 1600 by 1000 screen, unless it is
    // larger than the screen. For example, (3000, 3000, 800x600) goes to x = 1600 - 800 = 800 and
    // y = 1000 - 600 = 400; the half-over case moves x from 1200 to 800 and keeps y at 300; a 2000
    // by 1400 rectangle becomes the screen itself.
    const QRect screen(0, 0, 1600, 1000);
    struct Case {
        const char* what;
        QRect stored;
        QRect expected;
    } cases[] = {
        {"inside stays", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"off to the lower right", {3000, 3000, 800, 600}, {800, 400, 800, 600}},
        {"off to the upper left", {-900, -700, 800, 600}, {0, 0, 800, 600}},
        {"larger than the screen", {-50, 20, 2000, 1400}, {0, 0, 1600, 1000}},
        {"half over the right edge", {1200, 300, 800, 600}, {800, 300, 800, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindow::heldInside(c.stored, screen), c.expected) << c.what;
    // On a screen that does not start at the origin.
    EXPECT_EQ(MainWindow::heldInside({0, 0, 300, 200}, {1600, 0, 1280, 800}),
              QRect(1600, 0, 300, 200));
}

TEST_F(LayoutTest, AWindowStoredOffScreenOpensOnTheScreen) {
    // The fixture's window is destroyed first. A new one then restores settings whose geometry
    // lies far off any screen and is not maximised.
    window.reset();
    QSettings settings;
    settings.setValue("/window/geometry", QRect(3000, 3000, 500, 400));
    settings.setValue("/window/maximized", false);
    window = std::make_unique<MainWindow>();
    window->restoreSettings(settings);
    settle();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The window may not shrink below its least size, which can exceed a small screen: its
    // corner lies on the screen, and so does as much of it as fits.
    const QRect shown = window->geometry();
    EXPECT_TRUE(available.contains(shown.topLeft())) << shown.x() << "," << shown.y();
    // The part of the window on the screen must equal the window's size capped at the screen's
    // size, which is all of the window whenever it fits.
    EXPECT_EQ(shown.intersected(available).size(), shown.size().boundedTo(available.size()));
}

}  // namespace
}  // namespace vtest
