// The parameter tree over the probe effect (a record of every kind) in the main window: rows,
// editors, one undo step per gesture driven through the widgets as a user drives them, typed
// text and the wheel over editors, the faults of cut-short and crossing gestures, reset,
// presets and the dock's pages.

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <new>

#include "effectkit/effectUI.h"
#include "pellux/globals.h"
#include "pellux/job.h"
#include "pellux/jobQueue.h"
#include "pellux/layer.h"
#include "pellux/parameter.h"
#include "pellux/parameterItem.h"
#include "pellux/parameterModel.h"
#include "pellux/preset.h"
#include "pellux/valueText.h"
#include "tests/ui/windowTest.h"
#include "ui/colorController.h"
#include "ui/customSlider.h"
#include "ui/editorWheelFilter.h"
#include "ui/imageController.h"
#include "ui/listController.h"
#include "ui/paramDock.h"
#include "ui/parameterView.h"
#include "ui/qColorPot.h"
#include "ui/rangeController.h"
#include "ui/slider.h"
#include "ui/sliderLineEdit.h"
#include "ui/toggleController.h"

namespace vtest {
namespace {

const char* const kProbeCatalogue = R"(<!DOCTYPE filters>
<filters>
 <filter name="Probe Filter" category="Tests" effect="Probe">
  <preset name="Wide"><parameter id="Probe.margin">30</parameter></preset>
  <preset name="Loud"><parameter id="Probe.gain">80</parameter></preset>
 </filter>
 <filter name="Blur" category="Blur" effect="FastBlur"/>
</filters>
)";

class ParameterTreeTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        startRun(kProbeCatalogue);
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Active, as the user's window is: the editors take the keyboard focus.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        MainWindow::createDefaultComposition();
        choose("Probe Filter");
    }

    // The "Current" layer takes the filter at its defaults.
    void choose(const QString& filterName) {
        const FilterPtr filter = filters->filter(filterName);
        ASSERT_TRUE(filter);
        composition->activeLayer()->setPreset(new Preset(filter->effectId(), filter->name()));
        QCoreApplication::processEvents();
    }

    ParameterModel* model() const { return Globals::instance()->parameterModel(); }
    ParamDock* dock() const { return window->paramDock(); }
    ParameterView* view() const { return dock()->view(); }
    Effect* effect() const { return model()->currentEffect().effect.get(); }
    Parameter* parameter(const char* key) const {
        return effect()->parameter(QStringLiteral("Probe.") + QLatin1String(key));
    }
    ParameterItem* item(const char* key) const { return model()->findItem(parameter(key)); }
    template <class C>
    C* controller(const char* key) const {
        ParameterItem* found = item(key);
        return found ? qobject_cast<C*>(found->controller()) : nullptr;
    }
    size_t steps() const { return undo->undoStack().size(); }

    // Presses the slider's handle, moves it by dx pixels in `moves` steps and releases it.
    static void drag(Slider* slider, int dx, int moves = 10, bool release = true) {
        CustomSlider* bar = slider->slider();
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->value();
        option.orientation = Qt::Horizontal;
        const QPoint start =
            bar->style()
                ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar)
                .center();
        QTest::mousePress(bar, Qt::LeftButton, {}, start);
        for (int i = 1; i <= moves; ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx * i / moves, 0)),
                             bar->mapToGlobal(QPointF(start + QPoint(dx * i / moves, 0))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(bar, &move);
        }
        if (release) QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(dx, 0));
    }
    static void type(Slider* slider, const QString& text, bool pressReturn = true) {
        SliderLineEdit* edit = slider->lineEdit();
        edit->setFocus();
        edit->selectAll();
        typeKeys(edit, text);
        if (pressReturn) QTest::keyClick(edit, Qt::Key_Return);
    }
};

TEST_F(ParameterTreeTest, RowsFollowTheRecordsWithGroupsAndHiddenPoints) {
    ASSERT_EQ(model()->rowCount(), 7);  // View, Margin, Gain, Echo, Stop, More, Curve
    const QModelIndex group = model()->index(5, 0);
    EXPECT_EQ(model()->data(group, Qt::DisplayRole).toString(), "More");
    ASSERT_EQ(model()->rowCount(group), 3);  // Tint, Center, Texture
    EXPECT_TRUE(view()->isExpanded(group));
    // The point is edited on the viewer only: a hidden row, no editor; it and the custom value
    // are known to the viewer by index.
    EXPECT_TRUE(view()->isRowHidden(1, group));
    EXPECT_EQ(item("center")->controller(), nullptr);
    ASSERT_EQ(model()->pointIndexes().size(), 1);
    EXPECT_EQ(model()->pointIndexes().first(), model()->index(1, 1, group));
    ASSERT_EQ(model()->customIndexes().size(), 1);
    // Column 1 carries the value for editing, never a text of its own.
    const QModelIndex margin = model()->index(1, 1);
    EXPECT_FALSE(model()->data(margin, Qt::DisplayRole).isValid());
    EXPECT_EQ(model()->data(margin, Qt::EditRole), parameter("margin")->value());
    EXPECT_TRUE(model()->flags(margin) & Qt::ItemIsEditable);
    EXPECT_FALSE(model()->flags(model()->index(1, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model()->setData(model()->index(1, 0), 5, Qt::EditRole));
    EXPECT_FALSE(model()->setData(margin, 5, Qt::DisplayRole));
    EXPECT_EQ(steps(), 0u);
    // Every shown row of a kind with an editor has its widget in place.
    for (const char* key : {"view", "margin", "gain", "echo", "stop", "tint", "texture"}) {
        ParameterItem* it = item(key);
        ASSERT_NE(it, nullptr) << key;
        ASSERT_NE(it->controller(), nullptr) << key;
        EXPECT_EQ(view()->indexWidget(model()->indexOf(it, 1)), it->controller()->widget()) << key;
    }
}

TEST_F(ParameterTreeTest, ADragIsOneStepWhoseUndoRestoresTheValueBeforeThePress) {
    auto* range = controller<RangeController>("margin");
    ASSERT_NE(range, nullptr);
    const double before = parameter("margin")->value().toDouble();
    QSignalSpy edits(ui.get(), &UiMgr::editStarted);
    drag(range->slider(), 60);
    const double after = parameter("margin")->value().toDouble();
    EXPECT_GT(after, before);
    EXPECT_EQ(edits.size(), 1);
    EXPECT_FALSE(ui->isEditing());
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(range->slider()->slider()->value(), int(after));
    undo->undo();
    EXPECT_EQ(parameter("margin")->value().toDouble(), before);
    // The editor follows the undo.
    EXPECT_EQ(range->slider()->slider()->value(), int(before));
    undo->redo();
    EXPECT_EQ(parameter("margin")->value().toDouble(), after);
}

TEST_F(ParameterTreeTest, AGestureIsOneBeginManyChangesOneEnd) {
    auto* range = controller<RangeController>("margin");
    QStringList signalsSeen;
    QObject scope;  // the connections end with the test's body
    auto note = [&](const char* what) { return [&signalsSeen, what] { signalsSeen << what; }; };
    QObject::connect(range, &ParamController::beginChange, &scope, note("begin"));
    QObject::connect(range, &ParamController::changed, &scope, note("change"));
    QObject::connect(range, &ParamController::endChange, &scope, note("end"));
    drag(range->slider(), 60);
    ASSERT_GE(signalsSeen.size(), 3);
    EXPECT_EQ(signalsSeen.first(), "begin");
    EXPECT_EQ(signalsSeen.last(), "end");
    EXPECT_EQ(signalsSeen.count("begin"), 1);
    EXPECT_EQ(signalsSeen.count("end"), 1);
    signalsSeen.clear();
    type(range->slider(), "7");
    EXPECT_EQ(signalsSeen, QStringList({"begin", "change", "end"}));
    // A refresh after a change made elsewhere moves the editor and emits nothing.
    undo->undo();
    EXPECT_EQ(signalsSeen, QStringList({"begin", "change", "end"}));
    EXPECT_EQ(range->slider()->slider()->value(), parameter("margin")->value().toInt());
}

TEST_F(ParameterTreeTest, APressWithoutChangeRecordsNothingAndKeepsRedo) {
    auto* range = controller<RangeController>("margin");
    type(range->slider(), "12");
    ASSERT_EQ(steps(), 1u);
    undo->undo();
    ASSERT_EQ(undo->redoStack().size(), 1u);
    // Press and release on the handle; a drag back to where it began; Return on the text.
    drag(range->slider(), 0, 0);
    EXPECT_EQ(steps(), 0u);
    drag(range->slider(), 0, 4);
    EXPECT_EQ(steps(), 0u);
    type(range->slider(), range->slider()->lineEdit()->text());
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(undo->redoStack().size(), 1u);
    EXPECT_FALSE(ui->isEditing());
}

TEST_F(ParameterTreeTest, EachEditorSetsItsValueAsOneStep) {
    // Typed, clicked, chosen from a list, set in the colour dialog.
    type(controller<RangeController>("margin")->slider(), "17");
    EXPECT_EQ(parameter("margin")->value().toInt(), 17);
    QCheckBox* box = controller<ToggleController>("stop")->checkBox();
    QStyleOptionButton boxOption;
    boxOption.initFrom(box);
    QTest::mouseClick(
        box, Qt::LeftButton, {},
        box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &boxOption, box).center());
    EXPECT_TRUE(parameter("stop")->value().toBool());
    QComboBox* combo = controller<ListController>("view")->comboBox();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(parameter("view")->value().toString(), "Original");
    QColorPot* pot = controller<ColorController>("tint")->colorPot();
    whenModalShows([](QWidget* dialog) {
        auto* colours = qobject_cast<QColorDialog*>(dialog);
        ASSERT_NE(colours, nullptr);
        colours->setCurrentColor(QColor(0x33, 0x66, 0x99));
        colours->accept();
    });
    QTest::mouseClick(pot, Qt::LeftButton, {}, QPoint(6, pot->height() / 2));
    EXPECT_EQ(parameter("tint")->value().value<QColor>(), QColor(0x33, 0x66, 0x99));
    EXPECT_EQ(steps(), 4u);
    // Keyboard and wheel steps on the slider with the focus are steps of their own too.
    window->activateWindow();  // back from the colour dialog
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    CustomSlider* bar = controller<RangeController>("margin")->slider()->slider();
    bar->setFocus();
    ASSERT_TRUE(bar->hasFocus());
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(parameter("margin")->value().toInt(), 18);
    QTest::keyClick(bar, Qt::Key_PageUp);
    EXPECT_EQ(parameter("margin")->value().toInt(), 23);
    QWheelEvent wheel(QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    EXPECT_GT(parameter("margin")->value().toInt(), 23);
    EXPECT_EQ(steps(), 7u);
    for (int i = 0; i < 7; ++i) undo->undo();
    EXPECT_TRUE(parameter("margin")->isDefault());
    EXPECT_TRUE(parameter("tint")->isDefault());
    EXPECT_TRUE(parameter("view")->isDefault());
}

TEST_F(ParameterTreeTest, AnotherParametersChangeEndsTheGestureFirst) {
    auto* margin = item("margin");
    auto* echo = item("echo");
    const QVariant marginBefore = parameter("margin")->value();
    emit margin->beginChange();
    emit margin->changed(10.0);
    // A change of another parameter in the middle: not routed into the margin's command.
    emit echo->changed(42.0);
    emit margin->endChange();
    EXPECT_EQ(parameter("echo")->value().toDouble(), 42.0);
    ASSERT_EQ(steps(), 2u);
    undo->undo();
    EXPECT_NE(parameter("echo")->value().toDouble(), 42.0);
    EXPECT_EQ(parameter("margin")->value().toDouble(), 10.0);
    undo->undo();
    EXPECT_EQ(parameter("margin")->value(), marginBefore);
}

TEST_F(ParameterTreeTest, ARebuildUnderADragEndsTheGesture) {
    auto* range = controller<RangeController>("margin");
    drag(range->slider(), 60, 5, false);
    ASSERT_TRUE(ui->isEditing());
    ASSERT_TRUE(model()->isChanging());
    const double dragged = parameter("margin")->value().toDouble();
    const EffectPtr probe = model()->currentEffect().effect;
    QPointer<ParamController> old = range;
    choose("Blur");
    EXPECT_FALSE(ui->isEditing());
    EXPECT_FALSE(model()->isChanging());
    // The controllers went with their rows.
    EXPECT_TRUE(old.isNull());
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(probe->parameter("Probe.margin")->value().toDouble(), dragged);
    // The next edit is applied as well as recorded.
    auto* blur = qobject_cast<RangeController*>(
        model()->findItem(effect()->parameter("FastBlur.blurX"))->controller());
    ASSERT_NE(blur, nullptr);
    type(blur->slider(), "45");
    EXPECT_EQ(effect()->parameter("FastBlur.blurX")->value().toDouble(), 45.0);
    EXPECT_EQ(steps(), 2u);
}

TEST_F(ParameterTreeTest, UndoAndRedoWaitWhileAGestureRuns) {
    type(controller<RangeController>("echo")->slider(), "20");
    ASSERT_TRUE(window->undoAction()->isEnabled());
    auto* range = controller<RangeController>("margin");
    drag(range->slider(), 40, 3, false);
    EXPECT_FALSE(window->undoAction()->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(parameter("echo")->value().toDouble(), 20.0);
    QTest::mouseRelease(range->slider()->slider(), Qt::LeftButton);
    EXPECT_TRUE(window->undoAction()->isEnabled());
    EXPECT_EQ(steps(), 2u);
}

TEST_F(ParameterTreeTest, ANotifyingChangeRefreshesTheRowsTheModuleRewrote) {
    type(controller<RangeController>("gain")->slider(), "60");
    EXPECT_EQ(parameter("echo")->value().toDouble(), 30.0);
    EXPECT_FLOAT_EQ(controller<RangeController>("echo")->slider()->value(), 30.0f);
    EXPECT_EQ(controller<RangeController>("echo")->slider()->lineEdit()->text(),
              QLocale().toString(30.0, 'f', 1));
}

TEST_F(ParameterTreeTest, AGroupClosedByAPresetRefreshesWithoutAnEditor) {
    // A hand-edited preset may close the group: its row refreshes and has no controller.
    effect()->setValue("Probe.more", false);
    model()->refreshAll();
    EXPECT_EQ(item("more")->controller(), nullptr);
    EXPECT_EQ(steps(), 0u);
    // A controller without a parameter shows a disabled widget.
    ToggleController orphan(nullptr, nullptr);
    orphan.refresh();
    EXPECT_FALSE(orphan.checkBox()->isEnabled());
}

// What is typed is what is recorded: the whole text, read when the edit ends; either decimal
// key is the decimal point, a thousands separator is never one, a sign the range has no room
// for is clamped, not dropped, and the value is the decimal number typed, not its
// single-precision neighbour. A text that is no number, or one dropped with Escape, records
// nothing, and the focus leaving afterwards does not take it.
TEST_F(ParameterTreeTest, ATypedValueIsRecordedAsTyped) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const struct {
        const char* key;
        QLocale locale;
        const char* typed;  // UTF-8
        const char* recorded;
        Qt::Key end = Qt::Key_Return;
    } cases[] = {
        {"gain", english, "29.9", "29.9"},
        {"gain", english, "7,5", "7.5"},
        {"gain", german, "7.5", "7.5"},
        {"gain", german, "0,3", "0.3"},
        {"margin", german, "-1", "0"},
        {"gain", english, "-12.5", "0"},
        {"gain", german, "1.000", "100"},
        // Longer than the ends of the range (margin 0..50, gain 0..100.0).
        {"margin", english, "100", "50"},
        {"gain", english, "12,345.6", "100"},
        {"margin", english, "1e3", "50"},
        {"gain", english, "2.5e1", "25"},
        {"gain", english, "\u22123", "0"},
        // Refused, or dropped: the value typed before stays.
        {"gain", english, "4x2", "1"},
        {"margin", english, "12", "1", Qt::Key_Escape},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(testing::Message() << c.locale.name().toStdString() << " "
                                        << typed.toStdString()
                                        << (c.end == Qt::Key_Escape ? " Escape" : ""));
        Slider* slider = controller<RangeController>(c.key)->slider();
        slider->setLocale(c.locale);
        type(slider, QString::fromLatin1("1"));
        const size_t before = steps();
        type(slider, typed, false);
        QTest::keyClick(slider->lineEdit(), c.end);
        ASSERT_TRUE(slider->lineEdit()->hasFocus());
        view()->setFocus();
        ASSERT_FALSE(slider->lineEdit()->hasFocus());
        EXPECT_EQ(valueText::toText(parameter(c.key)->storedValue()), c.recorded);
        EXPECT_EQ(steps(), before + (QLatin1String(c.recorded) == QLatin1String("1") ? 0 : 1));
        slider->setLocale(QLocale::c());
    }
}

// The wheel scrolls the tree over every editor without the keyboard focus, and no value
// changes as the editors pass under the pointer; the slider or list with the focus takes it as
// a step of its own. Only a click or Tab gives an editor the focus, never the wheel.
TEST_F(ParameterTreeTest, TheWheelScrollsTheTreeOverEditorsWithoutTheFocus) {
    window->resize(1000, 420);
    QCoreApplication::processEvents();
    QScrollBar* scroll = view()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    EXPECT_NE(view()->focusPolicy(), Qt::WheelFocus);
    type(controller<RangeController>("margin")->slider(), "20");  // room to move either way
    const struct {
        const char* what;
        const char* key;
        std::function<QWidget*()> part;
        bool takesTheWheel;
    } cases[] = {
        {"slider", "margin",
         [this] { return controller<RangeController>("margin")->slider()->slider(); }, true},
        {"list", "view", [this] { return controller<ListController>("view")->comboBox(); }, true},
        {"value field", "margin",
         [this] { return controller<RangeController>("margin")->slider()->lineEdit(); }, false},
    };
    for (const bool focused : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (focused ? " with the focus" : ""));
            scroll->setValue(0);
            QWidget* part = c.part();
            EXPECT_EQ(part->focusPolicy(), Qt::StrongFocus);
            if (focused)
                part->setFocus(Qt::MouseFocusReason);
            else
                view()->setFocus(Qt::MouseFocusReason);
            ASSERT_EQ(part->hasFocus(), focused);
            const QVariant before = parameter(c.key)->value();
            const size_t stepsBefore = steps();
            const QPoint at = part->mapTo(view()->viewport(), part->rect().center());
            ASSERT_TRUE(view()->viewport()->rect().contains(at));
            EXPECT_EQ(wheelAt(view()->viewport(), at, -120), part);
            if (focused && c.takesTheWheel) {
                EXPECT_NE(parameter(c.key)->value(), before);
                EXPECT_EQ(steps(), stepsBefore + 1);
                EXPECT_EQ(scroll->value(), 0);
                undo->undo();
            } else {
                EXPECT_EQ(parameter(c.key)->value(), before);
                EXPECT_EQ(steps(), stepsBefore);
                EXPECT_GT(scroll->value(), 0);
            }
        }
    }
}

// The same on any page that scrolls, for every kind of editor a page may hold: a slider, a list,
// spin fields of whole and real numbers.
class EditorWheelTest : public UiTest {};

TEST_F(EditorWheelTest, TheWheelScrollsThePageOverEveryKindOfEditorWithoutTheFocus) {
    QScrollArea area;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(50);
    auto* list = new QComboBox;
    list->addItems({"Highlights", "Midtones", "Shadows"});
    list->setCurrentIndex(1);
    auto* whole = new QSpinBox;
    whole->setRange(0, 100);
    whole->setValue(50);
    auto* real = new QDoubleSpinBox;
    real->setRange(0, 100);
    real->setValue(50);
    const struct {
        const char* what;
        QWidget* editor;
        std::function<double()> value;
    } cases[] = {
        {"slider", slider, [slider] { return double(slider->value()); }},
        {"list", list, [list] { return double(list->currentIndex()); }},
        {"spin field", whole, [whole] { return double(whole->value()); }},
        {"real spin field", real, [real] { return real->value(); }},
    };
    for (const auto& c : cases) column->addWidget(c.editor);
    column->addSpacing(2000);
    area.setWidget(page);
    area.resize(240, 160);
    auto* filter = new EditorWheelFilter(&area);
    for (const auto& c : cases) filter->watch(c.editor);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    QScrollBar* scroll = area.verticalScrollBar();
    for (const bool focused : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (focused ? " with the focus" : ""));
            EXPECT_EQ(c.editor->focusPolicy(), Qt::StrongFocus);
            scroll->setValue(0);
            if (focused)
                c.editor->setFocus(Qt::MouseFocusReason);
            else
                area.setFocus(Qt::MouseFocusReason);
            ASSERT_EQ(c.editor->hasFocus(), focused);
            const double before = c.value();
            const QPoint at = c.editor->mapTo(area.viewport(), c.editor->rect().center());
            QWidget* under = wheelAt(area.viewport(), at, -120);
            EXPECT_TRUE(under == c.editor || c.editor->isAncestorOf(under));
            if (focused) {
                EXPECT_NE(c.value(), before);
                EXPECT_EQ(scroll->value(), 0);
            } else {
                EXPECT_EQ(c.value(), before);
                EXPECT_GT(scroll->value(), 0);
            }
        }
    }
    // The page itself takes the focus by a click, not by the wheel either.
    EXPECT_NE(area.focusPolicy(), Qt::WheelFocus);
}

// Reset to Defaults and Add Preset compare the effect with what a preset gives a new effect:
// when the host refuses the memory for it, the refusal reaches the run's handler, and nothing
// is recorded or taken for equal.
TEST_F(ParameterTreeTest, RefusedMemoryWhileResettingOrComparingIsReported) {
    type(controller<RangeController>("margin")->slider(), "5");
    ui->selectPreset(preset("Probe Filter", "Wide"));
    memory.refuseFrom(0);
    EXPECT_THROW(model()->resetToDefaults(), std::bad_alloc);
    EXPECT_THROW(ParamDock::holdsPresetValues(*effect(), *preset("Probe Filter", "Wide")),
                 std::bad_alloc);
    memory.refuseFrom(-1);
    EXPECT_EQ(parameter("margin")->value().toInt(), 5);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(ParameterTreeTest, ResetRestoresTheChosenPresetOrDefaultsAndNothingWhenEqual) {
    dock()->resetButton()->click();
    EXPECT_EQ(steps(), 0u);
    type(controller<RangeController>("margin")->slider(), "5");
    ui->selectPreset(preset("Probe Filter", "Wide"));
    dock()->resetButton()->click();
    EXPECT_EQ(parameter("margin")->value().toInt(), 30);
    EXPECT_EQ(steps(), 2u);
    dock()->resetButton()->click();
    EXPECT_EQ(steps(), 2u);
    // A preset of another filter counts as none.
    ui->selectPreset(new Preset("Other", "FastBlur", "Blur"));
    dock()->resetButton()->click();
    EXPECT_TRUE(parameter("margin")->isDefault());
    EXPECT_EQ(steps(), 3u);
}

TEST_F(ParameterTreeTest, AddPresetFindsDuplicatesByValueAndKeepsNewOnesOnTheShownFilter) {
    const FilterPtr filter = filters->filter("Probe Filter");
    const int before = int(filter->presets().size());
    // The catalogue holds "30" as text; the effect holds 30.0: the same preset.
    type(controller<RangeController>("margin")->slider(), "30");
    QString told;
    whenModalShows([&](QWidget* box) {
        told = qobject_cast<QMessageBox*>(box)->text();
        press(box, QMessageBox::Ok);
    });
    QSignalSpy selected(ui.get(), &UiMgr::presetSelected);
    dock()->addButton()->click();
    EXPECT_EQ(told, "A preset with these parameters already exists.");
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().first().value<PresetPtr>()->name(), "Wide");
    EXPECT_EQ(int(filter->presets().size()), before);

    type(controller<RangeController>("margin")->slider(), "31");
    dock()->nameField()->setText("Mine");
    dock()->addButton()->click();
    ASSERT_EQ(int(filter->presets().size()), before + 1);
    EXPECT_EQ(filter->presets().last()->name(), "Mine");
    EXPECT_EQ(filter->presets().last()->filterName(), "Probe Filter");
    EXPECT_NE(filters->changeCount(), 0);
    // An empty field names it after the filter.
    type(controller<RangeController>("margin")->slider(), "32");
    dock()->nameField()->clear();
    dock()->addButton()->click();
    EXPECT_EQ(filter->presets().last()->name(), "Probe Filter");
}

// The name field shows the chosen preset's name: a preset added under it gets a number rather
// than a second preset of that name, and one renamed in place lends the field its new name.
TEST_F(ParameterTreeTest, AddPresetNeverRepeatsANameOfTheFilter) {
    const FilterPtr filter = filters->filter("Probe Filter");
    const struct {
        const char* typed;
        const char* named;
    } names[] = {{"", "Probe Filter"}, {"  ", "Probe Filter"}, {"Wide", "Wide 2"},
                 {"Loud", "Loud 2"},   {"New", "New"},         {" Wide ", "Wide 2"},
                 {"wIDE", "wIDE 2"},   {"  loud", "loud 2"},   {" New ", "New"}};
    for (const auto& n : names)
        EXPECT_EQ(ParamDock::newPresetName(*filter, n.typed), n.named) << n.typed;

    const PresetPtr wide = preset("Probe Filter", "Wide");
    ASSERT_TRUE(wide);
    ui->selectPreset(wide);
    QCoreApplication::processEvents();
    ASSERT_EQ(dock()->nameField()->text(), "Wide");
    type(controller<RangeController>("margin")->slider(), "41");
    dock()->addButton()->click();
    EXPECT_EQ(filter->presets().last()->name(), "Wide 2");
    EXPECT_EQ(ParamDock::newPresetName(*filter, "Wide"), "Wide 3");

    ui->selectPreset(wide);
    QCoreApplication::processEvents();
    wide->setName("Broad");  // renamed in the Presets dock, unannounced
    type(controller<RangeController>("margin")->slider(), "42");
    dock()->addButton()->click();
    EXPECT_EQ(filter->presets().last()->name(), "Broad 2");
    QStringList all;
    for (const PresetPtr& p : filter->presets()) all << p->name();
    EXPECT_EQ(all.removeDuplicates(), 0) << all.join(", ").toStdString();

    // A rename announced by the Presets dock shows in the field, unless the user typed a name.
    ui->selectPreset(wide);
    QCoreApplication::processEvents();
    wide->setName("Wider");
    emit ui->presetRenamed(wide);
    EXPECT_EQ(dock()->nameField()->text(), "Wider");
    dock()->nameField()->setText("My own");
    wide->setName("Widest");
    emit ui->presetRenamed(wide);
    EXPECT_EQ(dock()->nameField()->text(), "My own");
}

TEST_F(ParameterTreeTest, TheStoredNameWidthIsHeldInsideTheView) {
    window.reset();
    QSettings().setValue("parameters/nameWidth", 100000);
    window = std::make_unique<MainWindow>();
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    EXPECT_LT(view()->header()->sectionSize(0), view()->viewport()->width());
    EXPECT_GT(view()->header()->sectionSize(0), 0);
    // The tree of the effect chosen before this window has its editors again.
    auto* range = controller<RangeController>("margin");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(view()->indexWidget(model()->indexOf(item("margin"), 1)), range->widget());
    view()->header()->resizeSection(0, 77);
    window.reset();
    EXPECT_EQ(QSettings().value("parameters/nameWidth").toInt(), 77);
}

class TestPanel : public QWidget, public EffectUI {
public:
    static EffectUI* make() { return new TestPanel; }
};

TEST_F(ParameterTreeTest, AnEffectsOwnPanelHidesTheTreeAcrossRebuilds) {
    registerEffectUI("FastBlur", &TestPanel::make);
    choose("Blur");
    QWidget* panel = dock()->stack()->currentWidget();
    ASSERT_NE(panel, view());
    EXPECT_EQ(dynamic_cast<EffectUI*>(panel)->model(), model());
    EXPECT_FALSE(view()->isVisible());
    // Another Blur effect rebuilds the tree behind the panel: it stays hidden.
    choose("Blur");
    EXPECT_EQ(dock()->stack()->currentWidget(), panel);
    EXPECT_FALSE(view()->isVisible());
    choose("Probe Filter");
    EXPECT_EQ(dock()->stack()->currentWidget(), view());
    EXPECT_TRUE(view()->isVisible());
    EXPECT_EQ(dynamic_cast<EffectUI*>(panel)->model(), nullptr);
    registerEffectUI("FastBlur", nullptr);
}

TEST_F(ParameterTreeTest, ATypedValueCountsWhenDoneIsPressedWithoutReturn) {
    type(controller<RangeController>("margin")->slider(), "21", false);
    // The closing window clears its history; the step is seen on its way in.
    size_t most = 0;
    QObject::connect(undo.get(), &UndoMgr::changed, window.get(),
                     [&] { most = std::max(most, steps()); });
    window->onOk();
    EXPECT_EQ(parameter("margin")->value().toInt(), 21);
    EXPECT_EQ(most, 1u);
    EXPECT_EQ(steps(), 0u);
}

TEST_F(ParameterTreeTest, BrowsingForAnImageKeepsItsFolderAndCancelChangesNothing) {
    auto* image = controller<ImageController>("texture");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->lineEdit()->text(), "default.png");
    QDir().mkpath(appDir.filePath("pictures"));
    const QString file = appDir.filePath("pictures/grain.png");
    QImage(4, 4, QImage::Format_Grayscale8).save(file);
    whenModalShows([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    image->browseButton()->click();
    EXPECT_EQ(parameter("texture")->value().toString(), "default.png");
    EXPECT_FALSE(QSettings().contains("imageParamDirectory"));
    whenModalShows([file](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        files->selectFile(file);
        static_cast<QDialog*>(files)->accept();
    });
    image->browseButton()->click();
    EXPECT_EQ(parameter("texture")->value().toString(), file);
    EXPECT_EQ(image->lineEdit()->text(), file);
    EXPECT_EQ(QSettings().value("imageParamDirectory").toString(), appDir.filePath("pictures"));
    EXPECT_EQ(steps(), 1u);
}

TEST_F(ParameterTreeTest, ClosingTheWindowEndsAColourSampling) {
    QColorPot* pot = controller<ColorController>("tint")->colorPot();
    QTest::mousePress(pot, Qt::LeftButton, {}, pot->pickerRect().center());
    ASSERT_EQ(QColorPot::samplingButton(), pot);
    window->close();
    EXPECT_EQ(QColorPot::samplingButton(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(steps(), 0u);
}

// A job that does what the user does while it runs, as events reach the window while a
// thumbnail renders.
class ActingJob : public Job {
public:
    explicit ActingJob(std::function<void()> act) : Job(0), act_(std::move(act)) {}

protected:
    bool run() override {
        act_();
        return true;
    }

private:
    std::function<void()> act_;
};

TEST_F(ParameterTreeTest, EveryDialogOfTheDockStopsTheRunningThumbnailFirst) {
    // Values of an existing preset, so that Add Preset tells the user so.
    type(controller<RangeController>("margin")->slider(), "30");
    const struct {
        const char* what;
        std::function<void()> open;
    } cases[] = {
        {"Browse...", [this] { controller<ImageController>("texture")->browseButton()->click(); }},
        {"colour dialog", [this] { controller<ColorController>("tint")->colorPot()->click(); }},
        {"information box", [this] { dock()->addButton()->click(); }},
    };
    for (const auto& c : cases) {
        bool shown = false;
        bool stopped = false;
        Job* job = new ActingJob(c.open);
        whenModalShows([&shown, &stopped, job](QWidget* dialog) {
            shown = true;
            stopped = job->isCanceled();
            static_cast<QDialog*>(dialog)->reject();
        });
        jobs->add(job);
        for (int i = 0; i < 500 && !(shown && jobs->isEmpty() && !jobs->isBusy()); ++i)
            QTest::qWait(2);
        EXPECT_TRUE(shown) << c.what;
        EXPECT_TRUE(stopped) << c.what;
    }
}

}  // namespace
}  // namespace vtest
