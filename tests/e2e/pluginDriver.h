#pragma once

// Drives the built plug-in through the stand-in host, in this process, as a host would: the
// plug-in brings its own Qt application (offscreen), and a watcher installed in every
// application it makes answers its dialogs and message boxes the way a user would.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "filterhost/document.h"
#include "filterhost/filterHost.h"

namespace e2e {

// A window or box the plug-in showed, as the watcher found it.
struct Shown {
    std::string kind;  // "About", "MessageBox" or "MainWindow"
    std::string title;
    std::string text;  // a box's text; the About dialog's labels, one per line
};

// What the watcher does with the main window.
enum class WindowAnswer { Done, Cancel };

class DialogWatcher {
public:
    // Registers the watcher with every Qt application made from now on (once per process).
    static void install();
    static void reset(WindowAnswer answer = WindowAnswer::Cancel);
    static const std::vector<Shown>& shown();
    // How many Qt applications were made since the last reset.
    static int applications();
    // QGuiApplication::desktopSettingsAware() as each application since the last reset found it
    // while it was being made.
    static const std::vector<bool>& desktopSettingsAware();
    // Whether a window or box of that kind was shown.
    static bool saw(const std::string& kind);
};

// A document with distinct red, green and blue patterns (a channel swap shows), bright spots
// that reach full scale, and optionally a layer mask that is not opaque anywhere near the
// middle.
filterhost::Document makeDocument(int width, int height, int depth, bool withMask = false);

// Preset XML of a two-layer document whose top layer applies the filter with these values.
std::string presetXml(const std::string& filter,
                      const std::vector<std::pair<std::string, std::string>>& values);
std::string blurPreset();        // Blur "Medium"
std::string aberrationPreset();  // Chromatic Aberration "Cheap Lens"

// The number of samples of plane p that differ between two documents of the same size.
int64_t differingSamples(const filterhost::Document& a, const filterhost::Document& b,
                         filterhost::PlaneIndex p);
// True when every sample outside rect is the same in both documents, in every plane.
bool sameOutside(const filterhost::Document& a, const filterhost::Document& b, const PARect& r);

std::string joined(const std::vector<std::string>& lines);

// Loads the built plug-in into a stand-in host; the settings and user data live in a folder of
// the test process, never the real one.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    // The plug-in the test loads: the built Vorlix.8bf unless a test says otherwise.
    virtual const char* pluginPath() const;
    void TearDown() override;
    void expectBalanced() const;

    filterhost::FilterHost host;
};

}  // namespace e2e
