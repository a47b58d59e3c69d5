// The filterhost program over the built plug-in, as the main job and a user run it.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "filterhost/commandLine.h"
#include "filterhost/document.h"
#include "filterhost/picture.h"
#include "tests/e2e/pluginDriver.h"
#include "tests/support/testPaths.h"

namespace fh = filterhost;

namespace {

class CommandLineTest : public e2e::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        host.unload();  // the program loads the plug-in itself
        dir = std::filesystem::temp_directory_path() /
              ("vorlix-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        fh::writePng(path("in.png"), makePicture(3, 8, [](int x, int y, int c) {
                         return std::array{x * 3, y * 4, (x ^ y) * 2}[size_t(c)];
                     }));
        write(path("ca.preset"), e2e::aberrationPreset());
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        PluginTest::TearDown();
    }

    // An 80 x 60 picture of the given channels and bits.
    static fh::Picture makePicture(int channels, int bits,
                                   const std::function<int(int x, int y, int c)>& value) {
        fh::Picture picture{80, 60, channels, bits, {}};
        picture.samples.resize(size_t(picture.sampleCount()));
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                for (int c = 0; c < channels; ++c) picture.at(x, y, c) = uint16_t(value(x, y, c));
        return picture;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    static void write(const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    int run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--plugin", VORLIX_PLUGIN_PATH});
        out.str("");
        err.str("");
        return fh::runCommandLine(args, out, err);
    }

    std::filesystem::path dir;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(CommandLineTest, RecordsAndReplaysThroughTheRegistryFile) {
    ASSERT_EQ(run({"--params", path("ca.preset"), "--registry", path("registry"), "--record",
                   path("recorded.preset"), path("in.png"), path("first.png")}),
              fh::kExitSuccess)
        << err.str();
    EXPECT_EQ(read(path("recorded.preset")), e2e::aberrationPreset());
    EXPECT_NE(err.str().find("Vorlix v7.5: 0/1"), std::string::npos) << err.str();
    const fh::Picture first = fh::readPicture(path("first.png"));
    EXPECT_EQ(first.bits, 8);
    EXPECT_NE(first.samples, fh::readPicture(path("in.png")).samples);

    // The registry file alone replays the same settings.
    ASSERT_EQ(run({"--registry", path("registry"), path("in.png"), path("second.png")}),
              fh::kExitSuccess)
        << err.str();
    EXPECT_EQ(fh::readPicture(path("second.png")).samples, first.samples);
}

TEST_F(CommandLineTest, SixteenBitSamplesOutsideTheSelectionComeBackUnchanged) {
    // Odd samples lie between two of the host's values: the host cannot hold them exactly.
    const fh::Picture picture = makePicture(
        4, 16, [](int x, int y, int c) { return (x * 811 + y * 1373 + c * 4001) % 32768 * 2 + 1; });
    fh::writePng(path("in16.png"), picture);
    const PARect selection{10, 20, 50, 60};
    for (const std::string depth : {"16", "8"}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(run({"--params", path("ca.preset"), "--depth", depth, "--rect", "10,20,50,60",
                       path("in16.png"), path("out.png")}),
                  fh::kExitSuccess)
            << err.str();
        const fh::Picture out = fh::readPicture(path("out.png"));
        ASSERT_EQ(out.channels, 4);
        const uint32_t to = fh::fileScale(std::stoi(depth));
        int64_t changedInside = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                for (int c = 0; c < 4; ++c) {
                    const uint16_t expected = fh::rescale(picture.at(x, y, c), 65535, to);
                    const bool inside = y >= selection.top && y < selection.bottom &&
                                        x >= selection.left && x < selection.right;
                    if (inside && c < 3)
                        changedInside += out.at(x, y, c) != expected;
                    else
                        ASSERT_EQ(out.at(x, y, c), expected) << x << "," << y << "," << c;
                }
        EXPECT_GT(changedInside, 0);
    }
}

TEST_F(CommandLineTest, CancelsAreReportedAsSuch) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"--abort-after", "0"}}) {
        std::vector<std::string> args = extra;
        if (!extra.empty()) args.insert(args.begin(), {"--params", path("ca.preset")});
        args.push_back(path("in.png"));
        args.push_back(path("out.png"));
        EXPECT_EQ(run(args), fh::kExitCancel) << err.str();
        EXPECT_EQ(fh::readPicture(path("out.png")).samples,
                  fh::readPicture(path("in.png")).samples);
        EXPECT_EQ(err.str().find("warning"), std::string::npos) << err.str();
    }
}

// Too little memory is no cancel: the run fails and writes no picture that could pass for a
// result. Nobody sees the offscreen platform: the plug-in says what failed on the error stream
// and the run ends, rather than waiting in a box for an OK that nobody can give.
TEST_F(CommandLineTest, TooLittleMemoryFailsWithoutOutput) {
    e2e::DialogWatcher::reset();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--params", path("ca.preset"), "--buffer-limit", "1000", path("in.png"),
                   path("out.png")}),
              fh::kExitError)
        << err.str();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(e2e::DialogWatcher::saw("MessageBox"));
    EXPECT_NE(said.find("Vorlix: bad allocation\n"), std::string::npos) << said;
    EXPECT_NE(err.str().find("filterhost: error: the plug-in ran out of memory"), std::string::npos)
        << err.str();
    EXPECT_FALSE(std::filesystem::exists(path("out.png")));
}

// What a host learns from the plug-in file before it calls it, read from the built library.
TEST_F(CommandLineTest, PrintsThePropertyListThePluginCarries) {
    EXPECT_EQ(run({"--properties"}), fh::kExitSuccess) << err.str();
    EXPECT_EQ(out.str(),
              "kind: 8BFM\n"
              "name: \"Vorlix v7.5...\"\n"
              "category: \"Halvane\"\n"
              "version: 4.0\n"
              "entry point: PluginMain\n"
              "modes: RGB, RGB48 (mode flags 0x1000)\n"
              "enabled when: \"in (PSHOP_ImageMode, RGBMode, RGB48Mode)\"\n"
              "scripting: class zqvF, event zqvF, terminology 16000, scope "
              "d6a0ba73-c23a-4e45-8357-0dbdf983d627\n"
              "filter layers: 0x80\n"
              "filter cases: 4 4 4 0, 4 4 4 0, 4 4 4 0, 4 4 4 0, 4 4 4 0, 4 4 4 0, 4 4 4 0\n"
              "suite: \"ZQV\" \"Vorlix v7.5\" zqvF, level 1, version 1\n"
              "event: \"ZQV Vorlix v7.5\" \"\" zqvF zqvF\n"
              "reply: null \"\", flags 0x0\n"
              "direct parameter: #ImR \"\", flags 0xb000\n"
              "parameter: \"parameters\" parM TEXT \"\", flags 0x0\n");
    EXPECT_EQ(err.str(), "");
    // Read, not called: no Qt application was made.
    EXPECT_EQ(e2e::DialogWatcher::applications(), 0);
}

// A script replays recorded text that does not read: the last-used settings of the registry
// render, without a box or a message, and are what is recorded; without last-used settings
// nothing renders, just as quietly.
TEST_F(CommandLineTest, UnreadableRecordedTextReplaysTheLastUsedSettingsSilently) {
    ASSERT_EQ(run({"--params", path("ca.preset"), "--registry", path("registry"), path("in.png"),
                   path("first.png")}),
              fh::kExitSuccess)
        << err.str();
    const std::vector<uint16_t> lastUsed = fh::readPicture(path("first.png")).samples;
    const std::string badTexts[] = {"not XML at all", "<filters><layer name=\"A\"/></filters>",
                                    "<preset><layer name=\"Original\">"};
    for (const std::string& text : badTexts) {
        write(path("bad.preset"), text);
        e2e::DialogWatcher::reset();
        EXPECT_EQ(run({"--params", path("bad.preset"), "--registry", path("registry"), "--record",
                       path("recorded.preset"), path("in.png"), path("out.png")}),
                  fh::kExitSuccess)
            << text << ": " << err.str();
        EXPECT_EQ(fh::readPicture(path("out.png")).samples, lastUsed) << text;
        EXPECT_FALSE(e2e::DialogWatcher::saw("MessageBox")) << text;
        EXPECT_EQ(err.str().find("Vorlix:"), std::string::npos) << err.str();
        EXPECT_EQ(read(path("recorded.preset")), e2e::aberrationPreset()) << text;
        // The plug-in passes over it without a word; the host tells the batch user why when
        // the text was meant as XML (plain words may be another plug-in's own form).
        const bool warned =
            err.str().find("warning: --params " + path("bad.preset") +
                           " does not read as preset XML (line 1, column ") != std::string::npos;
        EXPECT_EQ(warned, text[0] == '<') << err.str();

        e2e::DialogWatcher::reset();
        EXPECT_EQ(run({"--params", path("bad.preset"), "--record", path("recorded.preset"),
                       path("in.png"), path("out.png")}),
                  fh::kExitCancel)
            << text;
        EXPECT_EQ(fh::readPicture(path("out.png")).samples,
                  fh::readPicture(path("in.png")).samples);
        EXPECT_FALSE(e2e::DialogWatcher::saw("MessageBox")) << text;
        EXPECT_EQ(read(path("recorded.preset")), text);
    }
}

TEST_F(CommandLineTest, AboutAnswers) {
    EXPECT_EQ(run({"--about"}), fh::kExitSuccess) << err.str();
    EXPECT_TRUE(e2e::DialogWatcher::saw("About"));
}

}  // namespace
