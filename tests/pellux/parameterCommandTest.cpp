/*
 * Runs SetParameterCommand and SetEffectPresetCommand through UndoMgr on a Probe effect built from
 * the test catalogue. The fixture connects UiMgr's editStarted and editFinished signals so that
 * edits records each interactive edit. Calling setValue on a command before executing it is a
 * drag: values apply at once, and execute ends the edit and records one step. A command that would
 * not change the value is invalid and leaves the undo stack empty. Valid ones are undone and
 * redone back to their before and after values.
 */
#include <gtest/gtest.h>

#include <QColor>

#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "pellux/setEffectPresetCommand.h"
#include "pellux/setParameterCommand.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "tests/pellux/modelFixture.h"

// Parameter changes and preset choices of one effect as undoable commands, including the
// interactive edit of a slider.
namespace {

class ParameterCommandTest : public vtest::ModelTest {
protected:
    // The base SetUp comes first for globals and the folder, and startTestCatalogue creates the
    // effects manager that createEffect needs.
    void SetUp() override {
        ModelTest::SetUp();
        startTestCatalogue();
        ui = std::make_unique<UiMgr>();
        undo = std::make_unique<UndoMgr>();
        effect = effects->createEffect("Probe");
        ASSERT_TRUE(effect);
        // The lambdas capture this, so the signals append to this fixture's edits.
        QObject::connect(ui.get(), &UiMgr::editStarted, [this] { edits << "started"; });
        QObject::connect(ui.get(), &UiMgr::editFinished, [this] { edits << "finished"; });
    }
    void TearDown() override {
        // Commands on the undo stack go first, then the UI and the effect, all before the base
        // TearDown drops the managers.
        undo.reset();
        ui.reset();
        effect.reset();
        ModelTest::TearDown();
    }
    // The value is looked up through the current effect, so it follows effect after it is
    // replaced.
    QVariant value(const char* id) const { return effect->parameter(QString(id))->value(); }
    CommandPtr change(const char* id, const QVariant& v) {
        // The command is bound to the effect held at the moment it is built.
        return CommandPtr(new SetParameterCommand(effect, id, v));
    }

    std::unique_ptr<UiMgr> ui;
    std::unique_ptr<UndoMgr> undo;
    EffectPtr effect;
    QStringList edits;
};

TEST_F(ParameterCommandTest, OnlyARealChangeIsRecorded) {
    struct Case {
        const char* name;
        const char* id;
        QVariant newValue;
        bool recorded;
    };
    const Case cases[] = {
        {"new range value", "Probe.gain", 50.0, true},
        {"range value as text", "Probe.gain", "25", true},
        {"same value", "Probe.gain", 0.0, false},
        {"same value as text", "Probe.gain", "0", false},
        {"no value (press and release without movement)", "Probe.gain", QVariant(), false},
        {"text that is no number (an emptied text field)", "Probe.gain", "", false},
        {"list item", "Probe.view", "Original", true},
        {"list item not in the list", "Probe.view", "Sideways", false},
        {"toggle", "Probe.stop", true, true},
        {"colour", "Probe.tint", QColor(Qt::red), true},
        {"group opened or closed", "Probe.more", false, false},
        {"unknown parameter", "Probe.none", 5.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty stack and a fresh effect, so earlier cases leave no
        // values or steps behind.
        undo->clear();
        effect = effects->createEffect("Probe");
        // An unknown id has no parameter, so before stays an invalid QVariant.
        const QVariant before = effect->parameter(QString(c.id))
                                    ? effect->parameter(QString(c.id))->value()
                                    : QVariant();
        const CommandPtr command = change(c.id, c.newValue);
        // Validity is already settled when the command is built, before execute.
        EXPECT_EQ(command->isValid(), c.recorded);
        undo->execute(command);
        EXPECT_EQ(undo->undoStack().size(), c.recorded ? 1u : 0u);
        if (!c.recorded) {
            // Nothing happened to the effect either.
            if (before.isValid()) {
                EXPECT_EQ(value(c.id), before);
            }
            continue;
        }
        EXPECT_NE(value(c.id), before);
        // Undo brings back the exact earlier value and redo applies the new one again.
        undo->undo();
        EXPECT_EQ(value(c.id), before);
        undo->redo();
        EXPECT_NE(value(c.id), before);
    }
    // None of these commands had setValue called before execute, so none of them counts as a drag.
    EXPECT_TRUE(edits.isEmpty());
}

TEST_F(ParameterCommandTest, TextNamesTheParameterLabel) {
    // The text is built from the parameter's label, Gain, not from its id.
    EXPECT_EQ(change("Probe.gain", 5.0)->text(), "Change Parameter: Gain");
}

TEST_F(ParameterCommandTest, DragAppliesLiveAndRecordsOneStepBackToTheValueBeforeIt) {
    int changes = 0;
    QObject::connect(effect.get(), &Effect::changed, [&] { ++changes; });
    const CommandPtr drag = change("Probe.margin", 10.0);
    auto* command = static_cast<SetParameterCommand*>(drag.get());
    // The first setValue starts the edit, and each call applies its value to the effect at once.
    for (double v : {10.0, 20.0, 30.0}) {
        command->setValue(v);
        EXPECT_EQ(value("Probe.margin").toDouble(), v);  // applied while dragging
    }
    EXPECT_EQ(edits, QStringList{"started"});
    EXPECT_TRUE(ui->isEditing());
    EXPECT_TRUE(undo->undoStack().empty());
    // The count is reset so that only signals caused by the release are counted.
    changes = 0;
    undo->execute(drag);  // the release
    EXPECT_EQ(edits, (QStringList{"started", "finished"}));
    EXPECT_FALSE(ui->isEditing());
    EXPECT_EQ(changes, 1);  // the final render is asked for once
    EXPECT_EQ(undo->undoStack().size(), 1u);
    undo->undo();
    // Undo returns to 0, the value before the drag, not to 10 or 20 that were seen during it.
    EXPECT_EQ(value("Probe.margin").toDouble(), 0.0);
    undo->redo();
    EXPECT_EQ(value("Probe.margin").toDouble(), 30.0);
}

TEST_F(ParameterCommandTest, DragMovementWithoutUsableValueStartsNoEdit) {
    const CommandPtr drag = change("Probe.gain", QVariant());
    // A setValue with no usable value starts no edit, so the later execute records nothing.
    static_cast<SetParameterCommand*>(drag.get())->setValue(QVariant());
    EXPECT_FALSE(ui->isEditing());
    undo->execute(drag);
    EXPECT_TRUE(undo->undoStack().empty());
    EXPECT_EQ(value("Probe.gain").toDouble(), 0.0);
    // The next ordinary change is applied, not taken for the end of a drag.
    undo->execute(change("Probe.gain", 40.0));
    EXPECT_EQ(value("Probe.gain").toDouble(), 40.0);
    EXPECT_TRUE(edits.isEmpty());
}

TEST_F(ParameterCommandTest, PresetCommandUndoRestoresValuesThePresetReset) {
    undo->execute(change("Probe.gain", 40.0));
    // Before the preset, gain is 40 and margin is 3. Soft sets only margin, to 7.
    undo->execute(change("Probe.margin", 3.0));
    PresetPtr soft(new Preset("Soft", "Probe", "Probe Filter"));
    soft->setValue("Probe.margin", 7);
    const CommandPtr command(new SetEffectPresetCommand(effect, soft));
    EXPECT_EQ(command->text(), "Set Preset: Soft");
    undo->execute(command);
    EXPECT_EQ(value("Probe.margin").toDouble(), 7.0);
    EXPECT_EQ(value("Probe.gain").toDouble(), 0.0);  // reset by the preset
    undo->undo();
    EXPECT_EQ(value("Probe.margin").toDouble(), 3.0);
    EXPECT_EQ(value("Probe.gain").toDouble(), 40.0);
    undo->redo();
    EXPECT_EQ(value("Probe.margin").toDouble(), 7.0);
    EXPECT_EQ(value("Probe.gain").toDouble(), 0.0);
}

}  // namespace
