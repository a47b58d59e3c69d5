// Colours of the user's own in the gel effects go round trips through the host: a .preset file
// replayed, the parameters recorded after the run, and the last-used entry of the registry
// replayed on its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "filterhost/commandLine.h"
#include "filterhost/picture.h"
#include "tests/e2e/pluginDriver.h"
#include "tests/support/testPaths.h"

namespace fh = filterhost;

namespace {

class GelReloadTest : public e2e::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        host.unload();  // the program loads the plug-in itself
        dir = std::filesystem::temp_directory_path() /
              ("vorlix-gel-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        fh::Picture picture;
        picture.width = 16;
        picture.height = 12;
        picture.channels = 3;
        picture.bits = 8;
        picture.samples.assign(size_t(picture.sampleCount()), 200);
        fh::writePng(path("in.png"), picture);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        PluginTest::TearDown();
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--plugin", VORLIX_PLUGIN_PATH});
        std::ostringstream out;
        err.str("");
        return fh::runCommandLine(args, out, err);
    }

    // Replays the .preset file, then the registry alone; both runs record the colours and
    // render alike. Returns the first output.
    fh::Picture roundTrip(const std::string& preset, const std::vector<std::string>& expected) {
        std::ofstream(path("mine.preset"), std::ios::binary) << preset;
        EXPECT_EQ(run({"--params", path("mine.preset"), "--registry", path("registry"), "--record",
                       path("first.preset"), path("in.png"), path("first.png")}),
                  fh::kExitSuccess)
            << err.str();
        EXPECT_EQ(run({"--registry", path("registry"), "--record", path("second.preset"),
                       path("in.png"), path("second.png")}),
                  fh::kExitSuccess)
            << err.str();
        for (const char* recorded : {"first.preset", "second.preset"}) {
            const std::string text = read(path(recorded));
            for (const std::string& line : expected)
                EXPECT_NE(text.find(line), std::string::npos) << recorded << ":\n" << text;
        }
        const fh::Picture first = fh::readPicture(path("first.png"));
        EXPECT_EQ(fh::readPicture(path("second.png")).samples, first.samples);
        return first;
    }

    std::filesystem::path dir;
    std::ostringstream err;
};

TEST_F(GelReloadTest, ACustomGelColourSurvives) {
    const std::string colour = "<parameter id=\"GamColor.color\">#336699</parameter>";
    const fh::Picture out = roundTrip(e2e::presetXml("GamColor", {{"GamColor.color", "#336699"},
                                                                  {"GamColor.highlights", "0"},
                                                                  {"GamColor.presets", "Custom"}}),
                                      {colour});
    // Filtered by the colour itself: 200 x 0.2, 0.4 and 0.6 (red, green, blue).
    EXPECT_EQ(out.at(5, 5, 0), 40);
    EXPECT_EQ(out.at(5, 5, 1), 80);
    EXPECT_EQ(out.at(5, 5, 2), 120);
}

TEST_F(GelReloadTest, FlashingColoursSurvive) {
    const fh::Picture out = roundTrip(e2e::presetXml("Flashing", {{"Flashing.hBrightness", "100"},
                                                                  {"Flashing.hColor", "#996633"},
                                                                  {"Flashing.hPos", "78.4"},
                                                                  {"Flashing.hPresets", "Custom"},
                                                                  {"Flashing.sColor", "#336699"},
                                                                  {"Flashing.sPresets", "Custom"}}),
                                      {"<parameter id=\"Flashing.hColor\">#996633</parameter>",
                                       "<parameter id=\"Flashing.sColor\">#336699</parameter>"});
    // Grey 200 lies at the highlights' position: held back by 1 - the colour, blue the most.
    EXPECT_LT(out.at(5, 5, 2), out.at(5, 5, 1));
    EXPECT_LT(out.at(5, 5, 1), out.at(5, 5, 0));
    EXPECT_LT(out.at(5, 5, 0), 200);
}

}  // namespace
