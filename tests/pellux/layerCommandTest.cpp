/*
 * Each test starts from a catalogue of two filters that share the probe effect, plus a composition
 * whose single layer "Mine" is active. An UndoMgr executes every command, and a UiMgr has its
 * presetSelected signal recorded in `selected`. Commands go through UndoMgr::execute so that
 * consecutive steps may merge. The tests then check the undo stack's size and texts, and the
 * layer's effect, filter, name and values after undo and redo. They also cover a grouped
 * add/activate/view step, who owns an added layer while it is out of the composition, and commands
 * that outlive a layer deleted elsewhere.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include "pellux/activateLayerCommand.h"
#include "pellux/addLayerCommand.h"
#include "pellux/composition.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "pellux/setPresetCommand.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "pellux/viewLayerCommand.h"
#include "tests/pellux/modelFixture.h"

// Edits of the layer structure as undoable commands: presets and filters of a layer, adding,
// activating and viewing layers.
namespace {

// Two filters share the probe effect, as several filters of the plug-in share one effect.
const char* const kCatalogue = R"(<filters>
 <filter name="Probe Filter" category="Tests" effect="Probe">
  <preset name="Soft"><parameter id="Probe.gain">20</parameter></preset>
  <preset name="Hard"><parameter id="Probe.gain">80</parameter>
   <parameter id="Probe.margin">2</parameter></preset>
 </filter>
 <filter name="Probe Two" category="Tests" effect="Probe">
  <preset name="Wide"><parameter id="Probe.margin">9</parameter></preset>
 </filter>
</filters>
)";

class LayerCommandTest : public vtest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        writeFactory(kCatalogue);
        startCatalogue();
        // The UiMgr is not handed to any command here; the connection below records each
        // presetSelected emission, with "-" for a null preset.
        ui = std::make_unique<UiMgr>();
        undo = std::make_unique<UndoMgr>();
        composition = std::make_unique<Composition>();
        layer = new Layer("Mine");
        // The composition takes the layer and makes it active, which the preset-browser test
        // relies on.
        composition->insertLayer(layer);
        composition->activate(layer);
        QObject::connect(ui.get(), &UiMgr::presetSelected,
                         [this](const PresetPtr& p) { selected << (p ? p->name() : "-"); });
    }
    void TearDown() override {
        undo.reset();  // commands go before the layers they point at
        composition.reset();
        ui.reset();
        ModelTest::TearDown();
    }
    // Looks up a preset by filter and name; a miss records a test failure but returns a null
    // preset so the test can go on.
    PresetPtr preset(const char* filter, const char* name) const {
        for (const PresetPtr& p : filters->filter(filter)->presets())
            if (p->name() == name) return p;
        ADD_FAILURE() << "no preset " << name;
        return PresetPtr();
    }
    void choose(Layer* l, const PresetPtr& p) {
        // Runs through the undo manager, so successive preset choices on the same layer can merge
        // into one step.
        undo->execute(CommandPtr(new SetPresetCommand(l, p)));
    }
    void execute(Command* c) { undo->execute(CommandPtr(c)); }
    // The layer with the Soft preset, the user's own name and one value of the user's; the
    // history starts after that.
    EffectPtr prepareLayer() {
        choose(layer, preset("Probe Filter", "Soft"));
        layer->setName("My Layer");
        layer->effect()->setValue("Probe.margin", 5);
        // Clearing the history after the setup keeps the setup steps out of undo and keeps them
        // from merging with the test's first step; `selected` is reset for the same reason.
        undo->clear();
        selected.clear();
        return layer->effect();
    }
    double value(const char* id) const {
        // Reads through the layer's current effect, so the layer must have one when this is
        // called.
        return layer->effect()->parameter(QString(id))->value().toDouble();
    }

    std::unique_ptr<UiMgr> ui;
    std::unique_ptr<UndoMgr> undo;
    std::unique_ptr<Composition> composition;
    Layer* layer = nullptr;
    QStringList selected;
};

// Hard then Soft on the same filter merge into one step named after the last preset; Soft sets no
// margin, and the margin then reads 0, not the user's 5, while one undo restores gain 20, margin 5
// and the layer's name.
TEST_F(LayerCommandTest, PresetsOfTheLayersFilterTakeEffectOnItsEffectAndMergeIntoOneStep) {
    const EffectPtr effect = prepareLayer();
    choose(layer, preset("Probe Filter", "Hard"));
    EXPECT_EQ(value("Probe.gain"), 80);
    choose(layer, preset("Probe Filter", "Soft"));
    EXPECT_EQ(layer->effect(), effect);  // no new effect object
    ASSERT_EQ(undo->undoStack().size(), 1u);
    EXPECT_EQ(undo->undoStack().back()->text(), "Set Preset: Probe Filter -> Soft");
    EXPECT_EQ(value("Probe.margin"), 0);
    undo->undo();  // back to before the first of the two
    EXPECT_EQ(layer->effect(), effect);
    EXPECT_EQ(value("Probe.gain"), 20);
    EXPECT_EQ(value("Probe.margin"), 5);
    EXPECT_EQ(layer->name(), "My Layer");
    undo->redo();
    EXPECT_EQ(value("Probe.gain"), 20);
    EXPECT_EQ(value("Probe.margin"), 0);
}

// A preset of another filter replaces the effect object and renames the layer after that filter;
// redo brings back the very object it made, not a fresh one.
TEST_F(LayerCommandTest, PresetOfAnotherFilterMakesANewEffectAndUndoPutsTheOldOneBack) {
    const EffectPtr effect = prepareLayer();
    choose(layer, preset("Probe Two", "Wide"));
    const EffectPtr made = layer->effect();
    EXPECT_NE(made, effect);
    EXPECT_EQ(layer->filter()->name(), "Probe Two");
    EXPECT_EQ(layer->name(), "Probe Two");
    EXPECT_EQ(value("Probe.margin"), 9);
    undo->undo();
    EXPECT_EQ(layer->effect(), effect);
    EXPECT_EQ(layer->filter()->name(), "Probe Filter");
    EXPECT_EQ(value("Probe.margin"), 5);
    EXPECT_EQ(layer->name(), "My Layer");
    undo->redo();
    EXPECT_EQ(layer->effect(), made);  // the same object again, not a new one
    EXPECT_EQ(value("Probe.margin"), 9);
}

// A null preset makes a "Clear Preset" command that removes the effect and empties the name; undo
// returns the same effect with its margin and name.
TEST_F(LayerCommandTest, ClearPresetRemovesTheEffectAndUndoGivesItBackWithTheName) {
    const EffectPtr effect = prepareLayer();
    const CommandPtr clear(new SetPresetCommand(layer, PresetPtr()));
    EXPECT_EQ(clear->text(), "Clear Preset");
    undo->execute(clear);
    EXPECT_FALSE(layer->effect());
    EXPECT_EQ(layer->name(), "");
    undo->undo();
    EXPECT_EQ(layer->effect(), effect);
    EXPECT_EQ(value("Probe.margin"), 5);
    EXPECT_EQ(layer->name(), "My Layer");
}

// Filters that share one effect: a preset of the other filter after one of this filter makes
// another effect object, so the two steps must stay apart for redo to come back to the same
// state.
TEST_F(LayerCommandTest, PresetsOfFiltersSharingAnEffectDoNotMerge) {
    // Wide then Hard stay as two steps; undoing both and redoing both ends on the same effect
    // object with Hard's gain 80 and margin 2.
    prepareLayer();
    choose(layer, preset("Probe Two", "Wide"));
    choose(layer, preset("Probe Filter", "Hard"));
    const EffectPtr last = layer->effect();
    ASSERT_EQ(undo->undoStack().size(), 2u);
    undo->undo();
    EXPECT_EQ(layer->filter()->name(), "Probe Two");
    undo->undo();
    undo->redo();
    undo->redo();
    EXPECT_EQ(layer->effect(), last);
    EXPECT_EQ(layer->filter()->name(), "Probe Filter");
    EXPECT_EQ(value("Probe.gain"), 80);
    EXPECT_EQ(value("Probe.margin"), 2);
}

// The same preset chosen on two different layers stays as two steps.
TEST_F(LayerCommandTest, PresetsOnDifferentLayersDoNotMerge) {
    Layer* other = new Layer("Other");
    composition->insertLayer(other);
    choose(layer, preset("Probe Filter", "Soft"));
    choose(other, preset("Probe Filter", "Soft"));
    EXPECT_EQ(undo->undoStack().size(), 2u);
}

// Only choices on the active layer reach the preset browser; undo reports Soft again, and a choice
// on the inactive layer adds nothing to `selected`.
TEST_F(LayerCommandTest, PresetBrowserFollowsOnlyTheActiveLayer) {
    prepareLayer();
    Layer* other = new Layer("Other");
    composition->insertLayer(other);
    choose(layer, preset("Probe Filter", "Hard"));
    EXPECT_EQ(selected, QStringList{"Hard"});
    undo->undo();
    // The preset chosen before comes back as the choice, with the values the layer had (its
    // margin edited since).
    EXPECT_EQ(selected, (QStringList{"Hard", "Soft"}));
    EXPECT_EQ(value("Probe.margin"), 5);
    choose(other, preset("Probe Filter", "Soft"));
    EXPECT_EQ(selected.size(), 2);
}

// Three commands between beginGroup and endGroup form one "Add Layer" step; undo passes through no
// active layer ("-") before "Mine" becomes active again.
TEST_F(LayerCommandTest, AddLayerGroupIsOneStepAndUndoPassesThroughNoActiveLayer) {
    composition->view(layer);
    QStringList activations;
    QObject::connect(composition.get(), &Composition::layerActivated,
                     [&](Layer* l) { activations << (l ? l->name() : "-"); });
    Layer* added = new Layer("Added");
    QPointer<Layer> watched = added;
    undo->beginGroup("Add Layer");
    // With index -1 the layer goes after the existing one, as the layer list below shows.
    execute(new AddLayerCommand(added, -1));
    execute(new ActivateLayerCommand(added));
    execute(new ViewLayerCommand(added));
    undo->endGroup();
    ASSERT_EQ(undo->undoStack().size(), 1u);
    EXPECT_EQ(undo->undoStack().back()->text(), "Add Layer");
    EXPECT_EQ(composition->layers(), (QList<Layer*>{layer, added}));
    EXPECT_EQ(composition->activeLayer(), added);
    EXPECT_EQ(composition->viewedLayers(), QList<Layer*>{added});
    EXPECT_EQ(selected, QStringList{"-"});  // the preset browser shows no choice

    activations.clear();
    undo->undo();
    EXPECT_EQ(composition->layers(), QList<Layer*>{layer});
    EXPECT_EQ(composition->activeLayer(), layer);
    EXPECT_EQ(composition->viewedLayers(), QList<Layer*>{layer});
    EXPECT_EQ(activations.mid(activations.size() - 2), (QStringList{"-", "Mine"}));
    EXPECT_FALSE(watched.isNull());  // kept by the command while out of the composition

    undo->redo();
    EXPECT_EQ(composition->layers(), (QList<Layer*>{layer, added}));
    EXPECT_EQ(composition->activeLayer(), added);
    EXPECT_EQ(added->parent(), composition.get());

    undo->undo();
    // After the undo the layer is out of the composition and held only by the command, so clearing
    // the history deletes it.
    undo->clear();  // the command goes, and the layer it held with it
    EXPECT_TRUE(watched.isNull());
}

TEST_F(LayerCommandTest, AddLayerCommandThatNeverRanDeletesItsLayer) {
    QPointer<Layer> watched = new Layer("Unused");
    { CommandPtr command(new AddLayerCommand(watched, 0)); }
    EXPECT_TRUE(watched.isNull());
}

// Second and third activations merge into one "Activate Layer" step, whose undo goes back to the
// layer active before the first.
TEST_F(LayerCommandTest, ConsecutiveActivationsMergeAndUndoReturnsToTheFirst) {
    Layer* second = new Layer("Second");
    Layer* third = new Layer("Third");
    composition->insertLayer(second);
    composition->insertLayer(third);
    execute(new ActivateLayerCommand(second));
    execute(new ActivateLayerCommand(third));
    ASSERT_EQ(undo->undoStack().size(), 1u);
    EXPECT_EQ(undo->undoStack().back()->text(), "Activate Layer");
    EXPECT_EQ(composition->activeLayer(), third);
    undo->undo();
    EXPECT_EQ(composition->activeLayer(), layer);
    undo->redo();
    EXPECT_EQ(composition->activeLayer(), third);
}

// The two view commands merge into one step, yet undoCommand() names the preset step beneath it;
// one undo reverts both, after which there is nothing left to undo.
TEST_F(LayerCommandTest, ViewChangesMergeAndUndoStepsOverThem) {
    Layer* second = new Layer("Second");
    composition->insertLayer(second);
    composition->view(layer);
    choose(layer, preset("Probe Filter", "Hard"));
    execute(new ViewLayerCommand(second));
    execute(new ViewLayerCommand(nullptr));
    ASSERT_EQ(undo->undoStack().size(), 2u);
    EXPECT_EQ(undo->undoStack().back()->text(), "View Layer");
    EXPECT_TRUE(composition->viewedLayers().isEmpty());
    EXPECT_EQ(undo->undoCommand()->text(), "Set Preset: Probe Filter -> Hard");
    undo->undo();  // the view and the preset together
    EXPECT_EQ(composition->viewedLayers(), QList<Layer*>{layer});
    EXPECT_FALSE(layer->effect());
    EXPECT_FALSE(undo->undoCommand());
}

// A layer deleted while commands still name it: undo and redo must not reach it.
TEST_F(LayerCommandTest, CommandsOutliveALayerDeletedElsewhere) {
    Layer* second = new Layer("Second");
    composition->insertLayer(second);
    execute(new ActivateLayerCommand(second));
    execute(new ViewLayerCommand(second));
    choose(second, preset("Probe Filter", "Soft"));
    delete second;
    undo->undo();
    undo->undo();
    EXPECT_EQ(composition->activeLayer(), layer);
    undo->redo();
    undo->redo();
    EXPECT_EQ(composition->activeLayer(), nullptr);
    EXPECT_TRUE(composition->viewedLayers().isEmpty());
}

}  // namespace
