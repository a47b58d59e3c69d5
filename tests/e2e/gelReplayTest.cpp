// The recorded settings through the real host bridge, over a module whose preset list fills in
// its colour while an effect is read: a custom colour the text names is the one the replay
// renders and the one the window records again; a row of the list brings its own colour.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/pluginDriver.h"
#include "tests/support/testPaths.h"

namespace fh = filterhost;
using e2e::DialogWatcher;

namespace {

constexpr int kGrey = 200;

// "#336699": transmissions 0.2, 0.4 and 0.6.
const std::vector<std::pair<std::string, std::string>> kCustomSlate = {
    {"Gels.presets", "Custom"}, {"Gels.color", "#336699"}, {"Gels.highlights", "0"}};

class GelReplayTest : public e2e::PluginTest {
protected:
    const char* pluginPath() const override { return VORLIX_GEL_PLUGIN_PATH; }
    void SetUp() override {
        PluginTest::SetUp();
        fh::Document grey(16, 12, 8);
        for (fh::PlaneIndex p : {fh::kRed, fh::kGreen, fh::kBlue})
            std::fill(grey.planes[p].begin(), grey.planes[p].end(), uint16_t(kGrey));
        host.document() = grey;
        original = grey;
    }
    // The grey picture filtered by these transmissions, everywhere.
    void expectFilteredBy(double red, double green, double blue) {
        const fh::Document& d = host.document();
        for (const auto& [p, t] :
             {std::pair{fh::kRed, red}, {fh::kGreen, green}, {fh::kBlue, blue}})
            for (uint16_t v : d.planes[p]) {
                ASSERT_NEAR(v, kGrey * t, 1.0) << "plane " << p;
            }
    }

    fh::Document original;
};

TEST_F(GelReplayTest, AReplayRendersTheColourTheTextNames) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> values;
        double red, green, blue;
    } cases[] = {
        {"custom colour", kCustomSlate, 0.2, 0.4, 0.6},
        {"row", {{"Gels.presets", "02 Deep Red"}, {"Gels.highlights", "0"}}, 0.9, 0.1, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.document() = original;
        host.settings().parameters = e2e::presetXml("Test Gels", c.values);
        const fh::CallRecord r = host.runFilter();
        ASSERT_EQ(r.result, 0);
        EXPECT_FALSE(DialogWatcher::saw("MainWindow"));
        expectFilteredBy(c.red, c.green, c.blue);
    }
    expectBalanced();
}

TEST_F(GelReplayTest, TheWindowRendersAndRecordsTheCustomColourItWasGiven) {
    host.settings().parameters = e2e::presetXml("Test Gels", kCustomSlate);
    host.settings().playInfo = PA_PLAY_DISPLAY_DIALOG;
    DialogWatcher::reset(e2e::WindowAnswer::Done);
    const fh::CallRecord r = host.runFilter();
    EXPECT_TRUE(DialogWatcher::saw("MainWindow"));
    ASSERT_EQ(r.result, 0);
    expectFilteredBy(0.2, 0.4, 0.6);
    ASSERT_TRUE(r.recordedText.has_value());
    EXPECT_NE(r.recordedText->find("\"Gels.color\">#336699<"), std::string::npos)
        << *r.recordedText;
    expectBalanced();
}

}  // namespace
