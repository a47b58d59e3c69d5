/*
 * Tests UiMgr's edit and mode flags, its selection signals and the order in which close clears
 * other services, then VariationMgr's tracking of the current effect and its parameters. The
 * fixture connects UiMgr's signals to lambdas that append to log, so each test compares log with
 * the signals it expects, in order. VariationMgrTest adds "changed" and "parameters" entries from
 * the variation manager.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include "pellux/composition.h"
#include "pellux/imageHandler.h"
#include "pellux/job.h"
#include "pellux/jobQueue.h"
#include "pellux/parameter.h"
#include "pellux/parameterModel.h"
#include "pellux/preset.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "pellux/variationMgr.h"
#include "tests/pellux/modelFixture.h"

// The managers that carry selections, the interactive-edit state and the viewer's mode between
// parts of the window, and the variation feature's choice of effect and parameters.
namespace {

// A job that does nothing, so JobQueue holds something for close to delete.
class IdleJob : public Job {
public:
    IdleJob() : Job(0) {}
    bool run() override { return true; }
};

// A no-op command, so the undo history holds one entry for close to clear.
class DoNothing : public Command {
public:
    QString text() const override { return "Nothing"; }
    void redo() override {}
    void undo() override {}
};

class SelectionMgrTest : public vtest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        startTestCatalogue();
        ui = std::make_unique<UiMgr>();
        connect();
    }
    // ui is reset before ModelTest::TearDown, so the UiMgr ends while the base fixture's objects
    // still exist.
    void TearDown() override {
        ui.reset();
        ModelTest::TearDown();
    }
    // The lambdas capture this and write to log, which lives as long as the fixture.
    void connect() {
        QObject::connect(ui.get(), &UiMgr::editStarted, [this] { log << "editStarted"; });
        QObject::connect(ui.get(), &UiMgr::editFinished, [this] { log << "editFinished"; });
        QObject::connect(ui.get(), &UiMgr::modeChanged, [this] { log << "mode"; });
    }
    std::unique_ptr<UiMgr> ui;
    QStringList log;
};

// Only real changes signal. endEditing with no edit running, a second beginEditing and a second
// endEditing add nothing, and setMode(&a) repeated adds nothing. That leaves one start, one finish
// and three mode changes: &a, &b and null.
TEST_F(SelectionMgrTest, EditAndModeSignalsOnlyOnChange) {
    ui->endEditing();  // no edit running
    ui->beginEditing();
    ui->beginEditing();
    EXPECT_TRUE(ui->isEditing());
    ui->endEditing();
    ui->endEditing();
    // a and b serve only as two distinct addresses for the mode.
    int a = 0, b = 0;
    ui->setMode(&a);
    ui->setMode(&a);
    ui->setMode(&b);
    ui->setMode(nullptr);
    EXPECT_EQ(log, (QStringList{"editStarted", "editFinished", "mode", "mode", "mode"}));
}

TEST_F(SelectionMgrTest, SelectionsAreAnnouncedWithWhatWasChosen) {
    const PresetPtr preset(new Preset("Soft", "Probe", "Probe Filter"));
    const EffectRef ref(effects->createEffect("Probe"), filters->filter("Probe Filter"));
    PresetPtr selected, created;
    EffectRef chosen;
    QObject::connect(ui.get(), &UiMgr::presetSelected, [&](PresetPtr p) { selected = p; });
    QObject::connect(ui.get(), &UiMgr::presetCreated, [&](PresetPtr p) { created = p; });
    QObject::connect(ui.get(), &UiMgr::effectSelected, [&](EffectRef r) { chosen = r; });
    ui->selectPreset(preset);
    ui->createPreset(preset);
    ui->selectEffect(ref);
    EXPECT_EQ(selected, preset);
    EXPECT_EQ(created, preset);
    EXPECT_TRUE(chosen == ref);
}

TEST_F(SelectionMgrTest, CloseClearsTheWindowsTransientStateInOrder) {
    Composition composition;
    Layer* layer = new Layer("Current");
    composition.insertLayer(layer);
    composition.activate(layer);
    layer->setActiveMask(0);
    int mode = 0;
    ui->setMode(&mode);
    JobQueue jobs;
    // A QPointer so the test can still reach the job to connect to its destroyed signal.
    QPointer<Job> job = new IdleJob;
    jobs.add(job);
    UndoMgr undo;
    undo.execute(CommandPtr(new DoNothing));
    ImageHandler images;
    vtest::SceneImage image(40, 30);
    images.setImage(&image);
    // Clears entries left by setup, such as the mode signal from setMode.
    log.clear();
    QObject::connect(layer, &Layer::activeMaskChanged,
                     [this](int i) { log << QString("mask %1").arg(i); });
    QObject::connect(job.data(), &QObject::destroyed, [this] { log << "job deleted"; });
    QObject::connect(layer, &Layer::beginChange, [this] { log << "beginChange"; });
    QObject::connect(&undo, &UndoMgr::changed, [this] { log << "history"; });
    QObject::connect(&images, &ImageHandler::imageSelected,
                     [this](const Image* i) { log << (i ? "image" : "no image"); });

    // Expected order: the layer's active mask is reset to -1, the mode is cleared, the queued job
    // is deleted, the layer begins a change, the history is emptied, and the image is cleared.
    ui->close();
    EXPECT_EQ(
        log, (QStringList{"mask -1", "mode", "job deleted", "beginChange", "history", "no image"}));
    EXPECT_EQ(ui->mode(), nullptr);
    EXPECT_TRUE(jobs.isEmpty());
    EXPECT_FALSE(jobs.isTimerRunning());
    EXPECT_TRUE(undo.undoStack().empty());
    // With the image cleared, the proxy at the handler's own proxy size tests false.
    EXPECT_FALSE(images.proxy(images.proxySize()));
}

// With no composition, jobs, history or image, and no mode set, close emits none of the signals
// the fixture logs.
TEST_F(SelectionMgrTest, CloseWithoutTheOtherServicesDoesNothingHarmful) {
    ui->close();
    EXPECT_TRUE(log.isEmpty());
}

class VariationMgrTest : public SelectionMgrTest {
protected:
    void SetUp() override {
        SelectionMgrTest::SetUp();
        variations = new VariationMgr(globals.get(), true);
        QObject::connect(variations, &VariationMgr::changed, [this] { log << "changed"; });
        QObject::connect(variations, &VariationMgr::parameterSetChanged,
                         [this] { log << "parameters"; });
        probe = EffectRef(effects->createEffect("Probe"), filters->filter("Probe Filter"));
    }
    Parameter* parameter(const char* id) const { return probe.effect->parameter(QString(id)); }

    VariationMgr* variations = nullptr;  // a child of the globals
    EffectRef probe;
};

// The null argument is dropped, so only gain remains. One "parameters" and then one "changed"
// signal follow.
TEST_F(VariationMgrTest, ParametersLeaveOutNulls) {
    Parameter* gain = parameter("Probe.gain");
    variations->setParameters(nullptr, gain);
    EXPECT_EQ(variations->parameters(), QList<Parameter*>{gain});
    EXPECT_EQ(log, (QStringList{"parameters", "changed"}));
    variations->setEnabled(false);  // read when drawn: no signal
    EXPECT_FALSE(variations->isEnabled());
    EXPECT_EQ(log.size(), 2);
}

// Setting the effect on the parameter model reaches the variation manager. Setting the same
// reference again, through either object, keeps the chosen parameters and emits nothing.
TEST_F(VariationMgrTest, FollowsTheParameterModelAndKeepsParametersForTheSameEffect) {
    ParameterModel* model = globals->parameterModel();
    model->setEffect(probe);
    EXPECT_TRUE(variations->effect() == probe);
    variations->setParameters(parameter("Probe.gain"), parameter("Probe.margin"));
    log.clear();
    model->setEffect(probe);  // the same reference again
    EXPECT_EQ(variations->parameters().size(), 2);
    EXPECT_TRUE(log.isEmpty());
    variations->setEffect(probe);
    EXPECT_TRUE(log.isEmpty());

    // Another filter with the same effect object is another choice.
    const EffectRef other(probe.effect, filters->filter("Chromatic Aberration"));
    model->setEffect(other);
    EXPECT_TRUE(variations->parameters().isEmpty());
    EXPECT_EQ(log, (QStringList{"parameters", "changed"}));
}

// Value changes are forwarded as "changed" only while the effect is the current one.
TEST_F(VariationMgrTest, ForwardsChangesOfTheCurrentEffectOnly) {
    variations->setEffect(probe);
    log.clear();
    probe.effect->setValue("Probe.gain", 30);
    EXPECT_EQ(log, QStringList{"changed"});
    const EffectRef next(effects->createEffect("Probe"), filters->filter("Probe Filter"));
    variations->setEffect(next);
    log.clear();
    probe.effect->setValue("Probe.gain", 40);  // no longer followed
    EXPECT_TRUE(log.isEmpty());
}

}  // namespace
