// Grain through the real host bridge: a silent replay of a preset renders in bands whose margins
// the final render asks before anything is prepared, and must give the grain the window renders
// for the same preset.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/pluginDriver.h"

namespace fh = filterhost;
using e2e::DialogWatcher;

namespace {

class GrainReplayTest : public e2e::PluginTest {};

TEST_F(GrainReplayTest, ASilentReplayEqualsTheWindowsRender) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> values;
    } cases[] = {
        {"film stock", {{"Grain.preset", "5298 500ASA"}}},
        {"soft sliders",
         {{"Grain.grainAmountRed", "60"},
          {"Grain.grainSoftnessRed", "6"},
          {"Grain.grainSoftnessBlu", "2.5"}}},
    };
    for (const auto& c : cases) {
        for (int depth : {8, 16}) {
            SCOPED_TRACE(std::string(c.name) + ", depth " + std::to_string(depth));
            const fh::Document original = e2e::makeDocument(48, 1100, depth, true);
            const std::string preset = e2e::presetXml("Grain", c.values);

            host.document() = original;
            host.settings().tileHeight = 64;
            host.settings().parameters = preset;
            host.settings().playInfo = PA_PLAY_DISPLAY_DIALOG;
            DialogWatcher::reset(e2e::WindowAnswer::Done);
            const fh::CallRecord shown = host.runFilter();
            ASSERT_TRUE(DialogWatcher::saw("MainWindow"));
            ASSERT_EQ(shown.result, 0);
            const fh::Document windowed = host.document();
            ASSERT_GT(e2e::differingSamples(original, windowed, fh::kGreen), 0);

            host.document() = original;
            host.settings().playInfo = PA_PLAY_SILENT;
            DialogWatcher::reset(e2e::WindowAnswer::Done);
            const fh::CallRecord silent = host.runFilter();
            EXPECT_FALSE(DialogWatcher::saw("MainWindow"));
            ASSERT_EQ(silent.result, 0);
            ASSERT_GE(silent.progress.size(), 2u);  // more than one band
            for (int p = fh::kRed; p <= fh::kMask; ++p)
                EXPECT_EQ(e2e::differingSamples(windowed, host.document(), fh::PlaneIndex(p)), 0)
                    << "plane " << p;
        }
    }
    expectBalanced();
}

}  // namespace
