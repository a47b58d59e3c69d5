/*
 * Test fixture for the main window that builds a fresh application model from an XML filter
 * catalogue. SetUp redirects messages, memory handling and globals into a temporary application
 * directory and removes the user's catalogue and settings. Each test then calls startRun with one
 * of the catalogues to write data/filters.xml and create the managers, the picture world and the
 * window. closeRun, which TearDown also calls, destroys them in reverse, and TearDown then
 * restores the previous handlers.
 */
#include "tests/ui/windowTest.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include "effectkit/pluginRegistry.h"
#include "effects/modules.h"
#include "pellux/globals.h"
#include "pellux/presetDocument.h"
#include "tests/effectkit/gelProbe.h"
#include "tests/pellux/probeModule.h"
#include "tests/ui/pointProbe.h"

namespace vtest {

// Blur filter shared by two catalogues, with two presets of which only "Heavy" is marked default.
#define BLUR_FILTER                                                   \
    " <filter name=\"Blur\" category=\"Blur\" effect=\"FastBlur\">\n" \
    "  <preset name=\"Light\">\n"                                     \
    "   <parameter id=\"FastBlur.blurX\">2</parameter>\n"             \
    "  </preset>\n"                                                   \
    "  <preset name=\"Heavy\" default=\"1\">\n"                       \
    "   <parameter id=\"FastBlur.blurX\">30</parameter>\n"            \
    "  </preset>\n"                                                   \
    " </filter>\n"

const char* const kTwoFilterCatalogue =
    "<!DOCTYPE filters>\n<filters>\n" BLUR_FILTER
    " <filter name=\"Chromatic Aberration\" category=\"Lens\" effect=\"ChromaticAberration\">\n"
    "  <preset name=\"Fringe\">\n"
    "   <parameter id=\"ChromaticAberration.redAmount\">40</parameter>\n"
    "  </preset>\n"
    " </filter>\n"
    "</filters>\n";

const char* const kOneFilterCatalogue =
    "<!DOCTYPE filters>\n<filters>\n" BLUR_FILTER "</filters>\n";

#undef BLUR_FILTER

// Both filters declared with no presets at all.
const char* const kNoPresetCatalogue = R"(<!DOCTYPE filters>
<filters>
 <filter name="Blur" category="Blur" effect="FastBlur"/>
 <filter name="Chromatic Aberration" category="Lens" effect="ChromaticAberration"/>
</filters>
)";

namespace {
// Built once on first use and shared by every test; each catalogue's effect attribute (FastBlur,
// ChromaticAberration) needs a registered name here.
const fx::PluginRegistry& windowRegistry() {
    static const fx::PluginRegistry registry = [] {
        fx::PluginRegistry r;
        r.registerPlugin("FastBlur", &blurDescriptor);
        r.registerPlugin("ChromaticAberration", &chromaticAberrationDescriptor);
        r.registerPlugin("Gels", &GelProbe::descriptor());
        r.registerPlugin("Probe", &probe::descriptor);
        r.registerPlugin("Points", &PointProbe::descriptor());
        r.registerPlugin("Nimbra", &nimbraDescriptor);
        r.registerPlugin("ColorCorrect", &colorCorrectDescriptor);
        return r;
    }();
    return registry;
}
}  // namespace

void WindowTest::SetUp() {
    UiTest::SetUp();
    ASSERT_TRUE(appDir.isValid());
    previousHandler =
        Messages::setHandler([this](Messages::Kind kind, const QString&, const QString& text) {
            if (kind == Messages::Kind::Critical) critical.append(text);
        });
    memoryScope = std::make_unique<ScopedMemoryHandler>(&memory);
    globals = std::make_unique<TestGlobals>();
    Globals::setApplicationDir(appDir.path());
    QDir().mkpath(appDir.path() + "/data");
    // Every test starts without a catalogue of the user's and without settings.
    const QFileInfo user(FilterMgr::userFiltersPath());
    // The user path is removed whether it exists as a directory or as a file.
    if (user.isDir())
        QDir(user.filePath()).removeRecursively();
    else
        QFile::remove(user.filePath());
    QSettings().clear();
}

// closeRun runs while globals still exists, so it can clear the target before the world goes away.
void WindowTest::TearDown() {
    closeRun();
    globals.reset();
    memoryScope.reset();
    Messages::setHandler(previousHandler);
    Globals::setApplicationDir(QString());
    UiTest::TearDown();
}

// The catalogue file is written before any manager is created; a failed open stops the run through
// the assertion.
void WindowTest::startRun(const char* catalogue) {
    QFile file(appDir.path() + "/data/filters.xml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(catalogue);
    file.close();
    effects = std::make_unique<EffectMgr>(windowRegistry());
    filters = std::make_unique<FilterMgr>();
    composition = std::make_unique<Composition>();
    jobs = std::make_unique<JobQueue>();
    ui = std::make_unique<UiMgr>();
    undo = std::make_unique<UndoMgr>();
    world = std::make_unique<picture::PictureWorld>(QSize(96, 64));
    // The target points into the world, so the world must outlive every use of it.
    globals->target = &world->source();
    window = std::make_unique<MainWindow>();
}

void WindowTest::closeRun() {
    // In the filter run's order: the window, then the model.
    window.reset();
    // Cleared before the world is reset so the target never dangles; guarded because globals may
    // already be gone.
    if (globals) globals->target = nullptr;
    world.reset();
    undo.reset();
    ui.reset();
    jobs.reset();
    composition.reset();
    filters.reset();
    effects.reset();
}

QByteArray WindowTest::documentXml() const {
    return PresetDocument::toXml(*composition);
}

// Returns a null pointer when the filter is unknown or has no preset of that name; with duplicate
// names the first in the list wins.
PresetPtr WindowTest::preset(const QString& filter, const QString& name) const {
    const FilterPtr f = filters->filter(filter);
    if (!f) return PresetPtr();
    for (const PresetPtr& p : f->presets())
        if (p->name() == name) return p;
    return PresetPtr();
}

// A modal dialog's exec blocks the test, so a timer polls every 5 ms for a visible modal widget.
// It stops and schedules its own deletion before answering, so the answer runs once. If no modal
// appears, it keeps polling until the application object deletes it.
void WindowTest::whenModalShows(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer(app.get());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        answer(modal);
    });
    poll->start();
}

// The int is cast to a QMessageBox standard button; a non-message box, or a missing button, fails
// the test and returns without clicking.
void WindowTest::press(QWidget* box, int standardButton) {
    auto* messageBox = qobject_cast<QMessageBox*>(box);
    ASSERT_NE(messageBox, nullptr) << "expected a message box";
    QAbstractButton* button =
        messageBox->button(static_cast<QMessageBox::StandardButton>(standardButton));
    ASSERT_NE(button, nullptr);
    button->click();
}

}  // namespace vtest
