/*
 * Drives the plug-in for end-to-end tests. A watcher registered as a Qt pre-routine counts each
 * application the plug-in makes, notes whether desktop settings were on, and starts a timer that
 * answers whatever top-level window is visible; what it saw lives in one process-wide state that
 * `reset` clears. Helpers build test pictures and preset text and compare planes. `PluginTest`
 * installs the watcher before loading the plug-in, so the pre-routine is in place before any
 * application exists.
 */
#include "tests/e2e/pluginDriver.h"
#include "tests/support/testPaths.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

namespace fh = filterhost;

namespace e2e {

namespace {

// Shared by the timer callback and the static accessors; `reset` replaces it whole, so a chosen
// answer must be set after the replacement.
struct WatcherState {
    std::vector<Shown> shown;
    WindowAnswer answer = WindowAnswer::Cancel;
    int applications = 0;
    std::vector<bool> desktopSettingsAware;  // as each application found it
};

// A function-local static is built on first use, whatever order the file's other statics are
// initialised in.
WatcherState& state() {
    static WatcherState s;
    return s;
}

// Answers one visible window per timer tick and returns; further windows are answered on later
// ticks. A message box is also a `QDialog`, so it must be tested first, or it would be recorded as
// an About dialog.
void answerWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            state().shown.push_back(
                {"MessageBox", box->windowTitle().toStdString(), box->text().toStdString()});
            box->done(QMessageBox::Ok);
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            std::string labels;
            // Each label's text ends in a newline, which is why tests look for "Vorlix v7.5.5\n".
            for (QLabel* l : dialog->findChildren<QLabel*>())
                labels += l->text().toStdString() + "\n";
            state().shown.push_back({"About", dialog->windowTitle().toStdString(), labels});
            dialog->accept();
            return;
        }
        if (w->objectName() == QLatin1String("MainWindow")) {
            state().shown.push_back({"MainWindow", w->windowTitle().toStdString(), ""});
            // As a user would: the Done button of the tool bar, or the close box.
            QToolButton* done = nullptr;
            // The last button titled Done wins; without one, or when the answer is Cancel, the
            // window is closed instead.
            for (QToolButton* button : w->findChildren<QToolButton*>())
                if (button->text() == QLatin1String("Done")) done = button;
            if (state().answer == WindowAnswer::Done && done)
                done->click();
            else
                w->close();
            return;
        }
    }
}

// Runs once for each application constructed after `install`. The timer is parented to that
// application, so it goes away with it and the next application gets a fresh one.
void onApplication() {
    ++state().applications;
    state().desktopSettingsAware.push_back(QGuiApplication::desktopSettingsAware());
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, &answerWindows);
    timer->start();
}

// One folder for the settings and user data of the whole test process.
class SettingsFolder : public ::testing::Environment {
public:
    // `mkdtemp` rewrites the X's in place, so the pattern must be a writable array. Every XDG
    // folder and HOME point at this one folder, keeping the plug-in's settings out of the user's
    // own.
    void SetUp() override {
        char pattern[] = "/tmp/vorlix-e2e-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        dir_ = made;
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"})
            ::setenv(name, dir_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

private:
    std::string dir_;
};

// Registered during static initialisation, before any test runs; googletest owns the environment
// from then on.
[[maybe_unused]] ::testing::Environment* const settingsFolder =
    ::testing::AddGlobalTestEnvironment(new SettingsFolder);

// Clamps to 0..full and rounds. At depth 16 full scale is 32768, not 65535: 0.5 gives 16384.5,
// which truncates to 16384. At depth 8, 0.5 gives 127.5 + 0.5 = 128.
uint16_t scaled(double v, int depth) {
    const double full = depth == 16 ? 32768.0 : 255.0;
    return uint16_t(std::min(full, std::max(0.0, v * full)) + 0.5);
}

}  // namespace

void DialogWatcher::install() {
    // The lambda runs once per process; a pre-routine only reaches applications made afterwards.
    static const bool installed = [] {
        qAddPreRoutine(&onApplication);
        return true;
    }();
    (void)installed;
}

void DialogWatcher::reset(WindowAnswer answer) {
    state() = WatcherState{};
    state().answer = answer;
}

const std::vector<Shown>& DialogWatcher::shown() {
    return state().shown;
}

int DialogWatcher::applications() {
    return state().applications;
}

const std::vector<bool>& DialogWatcher::desktopSettingsAware() {
    return state().desktopSettingsAware;
}

bool DialogWatcher::saw(const std::string& kind) {
    for (const Shown& s : state().shown)
        if (s.kind == kind) return true;
    return false;
}

fh::Document makeDocument(int width, int height, int depth, bool withMask) {
    fh::Document d(width, height, depth);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width, v = (y + 0.5) / height;
            // Bright white spots. For x 0..6 and y 0..10 the sum is 0, so the top-left 7 by 11
            // block is a spot.
            const bool spot = (x / 7 + y / 11) % 13 == 0;
            d.sample(fh::kRed, x, y) = scaled(spot ? 1.0 : u, depth);
            d.sample(fh::kGreen, x, y) = scaled(spot ? 1.0 : 0.2 + 0.6 * v, depth);
            d.sample(fh::kBlue, x, y) = scaled(spot ? 1.0 : ((x ^ y) & 15) / 15.0, depth);
        }
    if (withMask) {
        // The mask plane is sized only when asked for; otherwise it stays empty and `sameOutside`
        // skips it.
        d.planes[fh::kMask].resize(size_t(d.pixelCount()));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                d.sample(fh::kMask, x, y) = scaled(0.25 + 0.5 * ((x + y) % 5) / 4.0, depth);
    }
    return d;
}

std::string presetXml(const std::string& filter,
                      const std::vector<std::pair<std::string, std::string>>& values) {
    std::string xml =
        "<!DOCTYPE preset>\n<preset>\n <layer name=\"Original\"/>\n <layer name=\"Current\">\n"
        "  <effect filter=\"" +
        filter + "\">\n";
    for (const auto& [id, value] : values)
        xml += "   <parameter id=\"" + id + "\">" + value + "</parameter>\n";
    return xml + "  </effect>\n </layer>\n</preset>\n";
}

std::string blurPreset() {
    return presetXml("Blur", {{"FastBlur.blurX", "30"}, {"FastBlur.blurY", "30"}});
}

std::string aberrationPreset() {
    return presetXml("Chromatic Aberration", {{"ChromaticAberration.blueAmount", "-30"},
                                              {"ChromaticAberration.redAmount", "30"}});
}

// Counts mismatches over the shared length and adds the length difference, so an empty plane
// against a filled one counts every sample.
int64_t differingSamples(const fh::Document& a, const fh::Document& b, fh::PlaneIndex p) {
    int64_t n = 0;
    for (size_t i = 0; i < a.planes[p].size() && i < b.planes[p].size(); ++i)
        n += a.planes[p][i] != b.planes[p][i];
    return n + int64_t(a.planes[p].size() > b.planes[p].size()
                           ? a.planes[p].size() - b.planes[p].size()
                           : b.planes[p].size() - a.planes[p].size());
}

// Planes of different sizes are never the same. The rectangle includes its top and left edges but
// excludes its bottom and right.
bool sameOutside(const fh::Document& a, const fh::Document& b, const PARect& r) {
    for (int p = 0; p < fh::kPlaneCount; ++p) {
        if (a.planes[size_t(p)].size() != b.planes[size_t(p)].size()) return false;
        if (a.planes[size_t(p)].empty()) continue;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const bool inside = y >= r.top && y < r.bottom && x >= r.left && x < r.right;
                if (!inside &&
                    a.sample(fh::PlaneIndex(p), x, y) != b.sample(fh::PlaneIndex(p), x, y))
                    return false;
            }
    }
    return true;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// The watcher must be installed before `load`, so it catches an application made while the plug-in
// loads.
void PluginTest::SetUp() {
    DialogWatcher::install();
    DialogWatcher::reset();
    host.load(pluginPath());
}

const char* PluginTest::pluginPath() const {
    return VORLIX_PLUGIN_PATH;
}

// Message boxes are printed for diagnosis but do not fail the test.
void PluginTest::TearDown() {
    for (const Shown& s : DialogWatcher::shown())
        if (s.kind == "MessageBox") std::fprintf(stderr, "message box: %s\n", s.text.c_str());
}

void PluginTest::expectBalanced() const {
    EXPECT_TRUE(host.problems().empty()) << joined(host.problems());
}

}  // namespace e2e
