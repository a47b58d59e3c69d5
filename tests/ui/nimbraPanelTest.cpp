// The Nimbra panel in the parameter dock of the main window: what it binds on attach, that
// every slider change lands on that slider's own parameter as one undo step per gesture (with
// or without a press, across a rebuild of the tree), what detaching and attaching again leave,
// the view and zone buttons, and when the zone preview renders again.

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include "effectkit/effectUI.h"
#include "pellux/globals.h"
#include "pellux/layer.h"
#include "pellux/listParameter.h"
#include "pellux/parameter.h"
#include "pellux/parameterModel.h"
#include "pellux/preset.h"
#include "pellux/setPresetCommand.h"
#include "tests/ui/windowTest.h"
#include "ui/customSlider.h"
#include "ui/nimbraUI.h"
#include "ui/paramDock.h"
#include "ui/parameterView.h"
#include "ui/proxyItem.h"
#include "ui/rangeController.h"
#include "ui/slider.h"
#include "ui/sliderLineEdit.h"

namespace vtest {
namespace {

const char* const kCatalogue = R"(<!DOCTYPE filters>
<filters>
 <filter name="Nimbra" category="Color Correct" effect="Nimbra"/>
 <filter name="Nimbra Again" category="Color Correct" effect="Nimbra"/>
 <filter name="Blur" category="Blur" effect="FastBlur"/>
</filters>
)";

enum Row { kPosition, kRange, kHue, kSaturation, kBrightness, kContrast, kGamma, kRed, kGreen };

class NimbraPanelTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        registerNimbraUI();
        startRun(kCatalogue);
        window->resize(1000, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        MainWindow::createDefaultComposition();
        choose("Nimbra");
        ASSERT_TRUE(panel());
    }
    void TearDown() override {
        WindowTest::TearDown();
        registerEffectUI("Nimbra", nullptr);
    }

    void choose(const QString& filterName) {
        const FilterPtr filter = filters->filter(filterName);
        ASSERT_TRUE(filter);
        composition->activeLayer()->setPreset(new Preset(filter->effectId(), filter->name()));
        QCoreApplication::processEvents();
    }

    ParameterModel* model() const { return Globals::instance()->parameterModel(); }
    NimbraUI* panel() const {
        return qobject_cast<NimbraUI*>(window->paramDock()->stack()->currentWidget());
    }
    Effect* effect() const { return model()->currentEffect().effect.get(); }
    Parameter* parameter(const QString& key) const {
        return effect()->parameter(QStringLiteral("Nimbra.") + key);
    }
    double value(const QString& key) const { return parameter(key)->value().toDouble(); }
    int listIndex(const QString& key) const {
        return static_cast<ListParameter*>(parameter(key))->currentIndex();
    }
    CustomSlider* bar(int row) const { return panel()->controller(row)->slider()->slider(); }
    size_t steps() const { return undo->undoStack().size(); }
    // The values that differ from their defaults, as "key=value".
    QStringList changed() const {
        QStringList out;
        for (int i = 1; i < effect()->parameterCount(); ++i) {
            const Parameter* p = effect()->parameter(i);
            if (p && p->type() != fx::ParamGroup && p->type() != fx::ParamGroupEnd &&
                p->value() != p->defaultValue())
                out << p->id().section('.', 1) + "=" + p->value().toString();
        }
        return out;
    }

    void clickZone(int zone) { panel()->zoneGroup()->button(zone)->click(); }
    void clickView(int id) { panel()->viewGroup()->button(id)->click(); }

    static QPoint handleCentre(QSlider* slider) {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->value();
        option.orientation = slider->orientation();
        return slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    }
    static void drag(QSlider* slider, int dx, bool release = true) {
        const QPoint start = handleCentre(slider);
        QTest::mousePress(slider, Qt::LeftButton, {}, start);
        for (int i = 1; i <= 10; ++i) {
            const QPoint at = start + QPoint(dx * i / 10, 0);
            QMouseEvent move(QEvent::MouseMove, QPointF(at), slider->mapToGlobal(QPointF(at)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
        }
        if (release) QTest::mouseRelease(slider, Qt::LeftButton, {}, start + QPoint(dx, 0));
    }
};

TEST_F(NimbraPanelTest, TheFactoryMakesThePanelForNimbraOnly) {
    std::unique_ptr<EffectUI> made(createEffectUI("Nimbra"));
    EXPECT_TRUE(dynamic_cast<NimbraUI*>(made.get()));
    EXPECT_EQ(createEffectUI("FastBlur"), nullptr);
    choose("Blur");
    EXPECT_EQ(window->paramDock()->stack()->currentWidget(),
              static_cast<QWidget*>(window->paramDock()->view()));
    choose("Nimbra");
    EXPECT_TRUE(panel());
}

TEST_F(NimbraPanelTest, TheFirstAttachShowsZoneFive) {
    EXPECT_EQ(panel()->objectName(), "Nimbra");
    EXPECT_EQ(panel()->currentZone(), 5);
    EXPECT_EQ(panel()->zoneGroup()->checkedId(), 5);
    EXPECT_EQ(panel()->viewGroup()->checkedId(), NimbraUI::ViewOutput);
    const char* prefixes[] = {"pos", "rng", "hue", "sat", "bri", "con",
                              "gam", "red", "grn", "blu", "tmp"};
    for (int r = 0; r < NimbraUI::kRows; ++r)
        EXPECT_EQ(panel()->controller(r)->parameter(), parameter(prefixes[r] + QString("5"))) << r;
    EXPECT_FLOAT_EQ(panel()->controller(kPosition)->slider()->value(), 50.0f);
    EXPECT_TRUE(panel()->previewItem());
    EXPECT_EQ(panel()->previewSize(), ProxyItem::thumbnailSize() * 2);
    EXPECT_EQ(steps(), 0u) << "showing the panel writes nothing";
}

// Changes without a press (a key, the wheel, a click on the groove) on one slider and then on
// another: each lands on its own slider's parameter, as a step of its own.
TEST_F(NimbraPanelTest, ChangesWithoutAPressLandOnTheirOwnSliders) {
    using Gesture = void (*)(QSlider*);
    const std::pair<const char*, Gesture> gestures[] = {
        {"arrow key",
         [](QSlider* s) {
             s->setFocus();
             QTest::keyClick(s, Qt::Key_PageUp);
         }},
        {"wheel",
         [](QSlider* s) {
             s->setFocus();  // clicked first: without the focus the wheel scrolls the panel
             const QPointF at(s->width() / 2.0, s->height() / 2.0);
             QWheelEvent wheel(at, s->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(s, &wheel);
         }},
        {"groove click",
         [](QSlider* s) {
             s->setPageStep(s->pageStep());  // the page step moves toward the click
             QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() - 3, s->height() / 2));
         }},
    };
    for (const auto& [name, gesture] : gestures) {
        SCOPED_TRACE(name);
        model()->resetToDefaults();
        const size_t before = steps();
        clickZone(3);
        gesture(bar(kRed));
        gesture(bar(kGreen));
        QCoreApplication::processEvents();
        EXPECT_GT(value("red3"), 0.0);
        EXPECT_GT(value("grn3"), 0.0);
        EXPECT_EQ(value("red5"), 0.0);
        EXPECT_EQ(steps(), before + 2);
        undo->undo();
        EXPECT_GT(value("red3"), 0.0);
        EXPECT_EQ(value("grn3"), 0.0);
    }
}

// The wheel over a slider or the extract list without the focus scrolls the panel and changes
// nothing.
TEST_F(NimbraPanelTest, TheWheelScrollsThePanelOverEditorsWithoutTheFocus) {
    window->resize(1000, 560);
    QCoreApplication::processEvents();
    QScrollBar* scroll = panel()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    const std::pair<const char*, QWidget*> editors[] = {{"extract list", panel()->extractBox()},
                                                        {"slider", bar(kPosition)}};
    for (const auto& [what, editor] : editors) {
        SCOPED_TRACE(what);
        scroll->setValue(0);
        panel()->setFocus();
        ASSERT_FALSE(editor->hasFocus());
        const QPoint at = editor->mapTo(panel()->viewport(), editor->rect().center());
        ASSERT_TRUE(panel()->viewport()->rect().contains(at));
        EXPECT_EQ(wheelAt(panel()->viewport(), at, -120), editor);
        EXPECT_GT(scroll->value(), 0);
    }
    EXPECT_TRUE(changed().isEmpty()) << changed().join(' ').toStdString();
    EXPECT_EQ(steps(), 0u);
}

TEST_F(NimbraPanelTest, ADragIsOneStepAndATypedValueAnother) {
    clickZone(3);
    drag(bar(kRed), 60);
    EXPECT_EQ(steps(), 1u);
    EXPECT_GT(value("red3"), 0.0);
    SliderLineEdit* edit = panel()->controller(kGreen)->slider()->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "50");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(value("grn3"), 50.0);
    undo->undo();
    undo->undo();
    EXPECT_TRUE(changed().isEmpty()) << changed().join(' ').toStdString();
}

// The tree is rebuilt under a drag (another filter of the same effect is chosen): the drag is
// recorded by the rebuild, the sliders follow the new effect, and what the released slider does
// next lands on the new effect's parameter.
TEST_F(NimbraPanelTest, ARebuildUnderADragLeavesNothingStale) {
    clickZone(2);
    drag(bar(kBrightness), 40, false);
    EXPECT_GT(value("bri2"), 0.0);
    const EffectPtr old = model()->currentEffect().effect;
    choose("Nimbra Again");
    ASSERT_NE(model()->currentEffect().effect, old);
    QTest::mouseRelease(bar(kBrightness), Qt::LeftButton);
    EXPECT_EQ(panel()->controller(kBrightness)->parameter(), parameter("bri2"));
    const size_t before = steps();
    bar(kBrightness)->setFocus();
    QTest::keyClick(bar(kBrightness), Qt::Key_PageDown);
    EXPECT_LT(value("bri2"), 0.0);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(changed(), QStringList{"bri2=" + parameter("bri2")->value().toString()});
}

TEST_F(NimbraPanelTest, DetachLetsGoAndASecondAttachReplacesThePreview) {
    NimbraUI* ui = panel();
    QPointer<ProxyItem> first = ui->previewItem();
    ASSERT_TRUE(first);
    ui->attach(model());
    EXPECT_FALSE(first) << "the first preview went";
    QPointer<ProxyItem> second = ui->previewItem();
    EXPECT_TRUE(second);
    choose("Blur");  // the dock detaches the panel
    EXPECT_EQ(ui->model(), nullptr);
    EXPECT_FALSE(second);
    EXPECT_EQ(ui->previewItem(), nullptr);
    for (int r = 0; r < NimbraUI::kRows; ++r) EXPECT_EQ(ui->controller(r)->parameter(), nullptr);
    // A key on a slider of the detached panel writes nowhere.
    const size_t before = steps();
    ui->controller(kRed)->slider()->slider()->setValue(100);
    EXPECT_EQ(steps(), before);
    choose("Nimbra");
    EXPECT_EQ(panel(), ui) << "one panel per effect id";
    EXPECT_EQ(ui->currentZone(), 5);
}

// Opening the panel writes nothing: a recorded zone view brings its zone on show, on a first
// attach, on a later one, and when undo brings the effect back.
TEST_F(NimbraPanelTest, OpeningThePanelTakesTheZoneFromTheView) {
    for (const int view : {2, 7, 11}) {
        SCOPED_TRACE(view);
        undo->clear();
        choose("Blur");  // the panel lets go, and takes the recorded effect afresh
        PresetPtr recorded(new Preset(filters->filter("Nimbra")->effectId(), "Nimbra"));
        recorded->setValue("Nimbra.view", view);
        composition->activeLayer()->setPreset(recorded);
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel());
        EXPECT_EQ(listIndex("view"), view);
        EXPECT_EQ(panel()->currentZone(), view - 1);
        EXPECT_EQ(panel()->zoneGroup()->checkedId(), view - 1);
        EXPECT_EQ(panel()->controller(kPosition)->parameter(),
                  parameter("pos" + QString::number(view - 1)));
        EXPECT_EQ(steps(), 0u) << "showing the panel writes nothing";
        // Away to another filter and back through undo: the view stays as it was recorded.
        const FilterPtr blur = filters->filter("Blur");
        undo->execute(CommandPtr(new SetPresetCommand(composition->activeLayer(),
                                                      new Preset(blur->effectId(), blur->name()))));
        QCoreApplication::processEvents();
        undo->undo();
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel());
        EXPECT_EQ(listIndex("view"), view);
        EXPECT_EQ(panel()->currentZone(), view - 1);
        EXPECT_EQ(steps(), 0u) << "undo recorded nothing new";
        EXPECT_EQ(undo->redoStack().size(), 1u);
    }
}

// Choosing a zone moves the effect's view only while the view is Zone; the view buttons and the
// extract list follow the model without writing back.
TEST_F(NimbraPanelTest, ViewAndZoneButtons) {
    clickZone(4);
    EXPECT_EQ(steps(), 0u);
    clickView(NimbraUI::ViewZone);
    EXPECT_EQ(listIndex("view"), 5);
    clickZone(8);
    EXPECT_EQ(listIndex("view"), 9);
    clickView(NimbraUI::ViewOriginal);
    EXPECT_EQ(listIndex("view"), 12);
    clickZone(1);
    EXPECT_EQ(listIndex("view"), 12);
    EXPECT_EQ(steps(), 3u);
    undo->undo();  // back to Zone 8: the buttons follow, nothing is written
    EXPECT_EQ(panel()->viewGroup()->checkedId(), NimbraUI::ViewZone);
    EXPECT_EQ(panel()->zoneGroup()->checkedId(), 8) << "the zone the viewer renders";
    undo->undo();
    undo->undo();
    EXPECT_EQ(panel()->viewGroup()->checkedId(), NimbraUI::ViewOutput);
    EXPECT_EQ(steps(), 0u);

    QComboBox* extract = panel()->extractBox();
    extract->setFocus();
    QTest::keyClick(extract, Qt::Key_Down);
    EXPECT_EQ(listIndex("use"), 1);
    undo->undo();
    EXPECT_EQ(extract->currentIndex(), 0);
    EXPECT_EQ(steps(), 0u);
}

// In Zone view the panel shows the zone the viewer renders whatever changed the view: undo and
// redo of zone choices bring the sliders to that zone, and an edit lands on it.
TEST_F(NimbraPanelTest, InZoneViewThePanelFollowsUndoAndRedo) {
    clickView(NimbraUI::ViewZone);
    clickZone(2);
    clickZone(9);
    ASSERT_EQ(listIndex("view"), 10);
    const struct {
        bool undoStep;
        int zone;
    } cases[] = {{true, 2}, {true, 5}, {false, 2}, {false, 9}, {true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.undoStep ? "undo to " : "redo to ") << c.zone);
        c.undoStep ? undo->undo() : undo->redo();
        ASSERT_EQ(listIndex("view"), c.zone + 1) << "the zone the viewer renders";
        EXPECT_EQ(panel()->currentZone(), c.zone);
        EXPECT_EQ(panel()->zoneGroup()->checkedId(), c.zone);
        EXPECT_EQ(panel()->controller(kPosition)->parameter(),
                  parameter("pos" + QString::number(c.zone)));
    }
    const size_t before = steps();
    SliderLineEdit* edit = panel()->controller(kGreen)->slider()->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "40");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(value("grn2"), 40.0);
    EXPECT_EQ(changed(), (QStringList{"view=Zone 2", "grn2=40"}))
        << changed().join(' ').toStdString();
    EXPECT_EQ(steps(), before + 1);
}

// The preview renders the chosen zone's view again for its position and range (on every change
// of a drag), for the zone and the extract channel, undone or not, and not for the other
// sliders or another zone.
TEST_F(NimbraPanelTest, ThePreviewFollowsPositionRangeZoneAndChannel) {
    auto renders = [&] { return panel()->previewItem()->preset().get(); };
    const Preset* before = renders();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->values().value("Nimbra.view").toInt(), 6);
    struct Case {
        const char* what;
        std::function<void()> act;
        bool renders;
    } cases[] = {
        {"hue", [&] { QTest::keyClick(bar(kHue), Qt::Key_PageUp); }, false},
        {"red", [&] { QTest::keyClick(bar(kRed), Qt::Key_PageUp); }, false},
        {"position", [&] { QTest::keyClick(bar(kPosition), Qt::Key_PageUp); }, true},
        {"range", [&] { QTest::keyClick(bar(kRange), Qt::Key_PageDown); }, true},
        {"range drag", [&] { drag(bar(kRange), 30); }, true},
        {"zone", [&] { clickZone(9); }, true},
        {"extract", [&] { QTest::keyClick(panel()->extractBox(), Qt::Key_Down); }, true},
        {"extract undone", [&] { undo->undo(); }, true},
        {"another zone's range undone", [&] { undo->undo(); }, false},
        {"another zone's range redone", [&] { undo->redo(); }, false},
        {"extract redone", [&] { undo->redo(); }, true},
    };
    for (const Case& c : cases) {
        const Preset* was = renders();
        c.act();
        EXPECT_EQ(renders() != was, c.renders) << c.what;
    }
    EXPECT_EQ(renders()->values().value("Nimbra.view").toInt(), 10);
    EXPECT_EQ(listIndex("use"), 1);
    // The rendered preview reaches the label.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel()->previewLabel()->pixmap().isNull(); }, 5000));
    const QSize shown = panel()->previewLabel()->pixmap().size();
    EXPECT_LE(shown.width(), panel()->previewSize().width());
    EXPECT_LE(shown.height(), panel()->previewSize().height());
}

}  // namespace
}  // namespace vtest
