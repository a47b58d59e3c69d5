// The filterhost program: its command line, its files and its exit codes.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "filterhost/commandLine.h"
#include "filterhost/document.h"
#include "filterhost/picture.h"
#include "tests/filterhost/testSupport.h"
#include "tests/support/testPaths.h"

namespace fh = filterhost;
using htest::dataFile;
using htest::runFilterhost;

namespace {

// Each test gets its own TempDir, and every file the tests write or read back lives under it.
class CommandLineTest : public ::testing::Test {
protected:
    // A run of the test plug-in with commands as its recorded parameters.
    htest::Run run(std::vector<std::string> args, const std::string& commands = "") {
        // Without commands no --params is passed at all, so the plug-in gets text only from a
        // registry file, or none.
        if (!commands.empty()) {
            htest::writeText(dir.path("params.xml"), commands);
            args.insert(args.begin(), {"--params", dir.path("params.xml")});
        }
        // Inserted after --params, so --plugin ends up first. Both options come before the
        // caller's arguments and the positional input and output paths.
        args.insert(args.begin(), {"--plugin", TEST_PLUGIN_PATH});
        return runFilterhost(args);
    }

    // A PNG of the test document at 8 or 16 bits.
    std::string writeInput(const std::string& name, int depth, int width = 40, int height = 30) {
        // The input is the generated test document converted to a picture and saved as PNG at the
        // given depth, 40 x 30 pixels unless stated.
        fh::writePng(dir.path(name),
                     fh::pictureFromDocument(htest::makeDocument(width, height, depth)));
        return dir.path(name);
    }

    fh::Document readBack(const std::string& path) {
        return fh::documentFromPicture(fh::readPicture(path), 0);
    }

    // True only when the text is non-empty and its first newline is its last character. For
    // example, "a\n" passes, while "a\nb\n" (first newline at 1, size - 1 = 3) and "abc" (no
    // newline) fail.
    static bool oneLine(const std::string& s) { return !s.empty() && s.find('\n') == s.size() - 1; }

    htest::TempDir dir;
};

}  // namespace

TEST_F(CommandLineTest, BadCommandLinesAreRefusedInOneLine) {
    // Each case breaks one rule: a wrong count of files, a depth other than 8 or 16, a
    // non-positive tile height, a rectangle without exactly four numbers, a negative or
    // non-numeric limit, an unknown option, a JPEG output, --about together with files, or --mask
    // with no value.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"in.png"},
        {"in.png", "out.png", "extra.png"},
        {"--depth", "12", "in.png", "out.png"},
        {"--depth=eight", "in.png", "out.png"},
        {"--tile-height", "0", "in.png", "out.png"},
        {"--tile-height", "-5", "in.png", "out.png"},
        {"--rect", "1,2,3", "in.png", "out.png"},
        {"--rect", "1,2,3,4,5", "in.png", "out.png"},
        {"--rect", "a,b,c,d", "in.png", "out.png"},
        {"--abort-after", "-1", "in.png", "out.png"},
        {"--buffer-limit", "lots", "in.png", "out.png"},
        {"--memory-limit", "-1", "in.png", "out.png"},
        {"--frobnicate", "in.png", "out.png"},
        {"in.png", "out.jpg"},
        {"--about", "in.png", "out.png"},
        {"in.png", "out.png", "--mask"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        // Run without --plugin, so each refusal must come from the command line alone.
        htest::Run r = runFilterhost(args);
        EXPECT_EQ(r.code, fh::kExitError);
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        // rfind with start position 0 only matches at the beginning, so this checks the prefix.
        EXPECT_EQ(r.err.rfind("filterhost: error: ", 0), 0u) << r.err;
    }
}

TEST_F(CommandLineTest, OptionsTakeTheirValues) {
    // Mixes the "--opt=value" and "--opt value" forms. The "--" ends the options, so "-in.png" is
    // read as the input, and the upper-case ".PNG" is still taken as a PNG output.
    fh::CommandLine line = fh::parseCommandLine({"--plugin=p.8bf",
                                                 "--params",
                                                 "a.xml",
                                                 "--dialog",
                                                 "--smallest",
                                                 "--depth",
                                                 "16",
                                                 "--tile-height=64",
                                                 "--rect",
                                                 "1,2,30,40",
                                                 "--mask",
                                                 "m.png",
                                                 "--registry",
                                                 "r",
                                                 "--record",
                                                 "o.xml",
                                                 "--abort-after",
                                                 "3",
                                                 "--buffer-limit",
                                                 "4096",
                                                 "--memory-limit=123456789",
                                                 "--",
                                                 "-in.png",
                                                 "out.PNG"});
    EXPECT_EQ(line.plugin, "p.8bf");
    EXPECT_EQ(line.params, "a.xml");
    EXPECT_TRUE(line.dialog);
    EXPECT_TRUE(line.smallest);
    EXPECT_FALSE(fh::parseCommandLine({"in.png", "out.png"}).smallest);
    EXPECT_EQ(line.depth, 16);
    EXPECT_EQ(line.tileHeight, 64);
    ASSERT_TRUE(line.rect.has_value());
    // In "1,2,30,40" the third and fourth numbers are the bottom and the right.
    EXPECT_EQ(line.rect->bottom, 30);
    EXPECT_EQ(line.rect->right, 40);
    EXPECT_EQ(line.mask, "m.png");
    EXPECT_EQ(line.registry, "r");
    EXPECT_EQ(line.record, "o.xml");
    EXPECT_EQ(line.abortAfter, 3);
    EXPECT_EQ(line.bufferLimit, 4096);
    EXPECT_EQ(line.memoryLimit, 123456789);
    // When --memory-limit is not given, the parsed value is -1.
    EXPECT_EQ(fh::parseCommandLine({"in.png", "out.png"}).memoryLimit, -1);
    EXPECT_EQ(line.input, "-in.png");
    EXPECT_EQ(line.output, "out.PNG");
}

TEST_F(CommandLineTest, HelpShowsTheOptions) {
    htest::Run r = runFilterhost({"--help"});
    EXPECT_EQ(r.code, fh::kExitSuccess);
    for (const char* option : {"--plugin", "--params", "--dialog", "--about", "--depth",
                               "--tile-height", "--rect", "--mask", "--registry", "--record",
                               "--abort-after", "--buffer-limit", "--smallest", "--memory-limit"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(CommandLineTest, FiltersPngAndJpegIntoPng) {
    struct Case {
        std::string input;
        std::vector<std::string> extra;
        int bits;
    };
    // By default 8- and 16-bit PNGs keep their depth and the JPEG comes out at 8 bits; --depth
    // overrides either way.
    const Case cases[] = {
        {writeInput("in8.png", 8), {}, 8},
        {writeInput("in16.png", 16), {}, 16},
        {writeInput("in16b.png", 16), {"--depth", "8"}, 8},
        {dataFile("jpeg/testorig.jpg"), {}, 8},
        {dataFile("jpeg/testorig.jpg"), {"--depth", "16"}, 16},
        {dataFile("pngsuite/basn0g16.png"), {}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<std::string> args = c.extra;
        args.insert(args.end(), {c.input, dir.path("out.png")});
        htest::Run r = run(args, "invert");
        EXPECT_EQ(r.code, fh::kExitSuccess) << r.err;
        EXPECT_EQ(r.out, "filterhost: wrote " + dir.path("out.png") + "\n");
        // The expected values are read from the input at the depth the output should have, so
        // fullScale() matches the output's scale.
        fh::Document in = fh::documentFromPicture(fh::readPicture(c.input), c.bits);
        fh::Document out = readBack(dir.path("out.png"));
        EXPECT_EQ(out.depth, c.bits);
        ASSERT_EQ(out.width, in.width);
        // Samples every 97th position of the red-to-blue planes rather than all of them, and
        // expects the inverted value fullScale - input.
        for (int p = fh::kRed; p <= fh::kBlue; ++p)
            for (size_t i = 0; i < in.planes[size_t(p)].size(); i += 97)
                ASSERT_EQ(out.planes[size_t(p)][i], in.fullScale() - in.planes[size_t(p)][i]);
    }
}

TEST_F(CommandLineTest, SmallestWritesTheSamePictureInFewerBytes) {
    const std::string input = writeInput("in.png", 16, 300, 200);
    ASSERT_EQ(run({input, dir.path("fast.png")}, "invert").code, fh::kExitSuccess);
    ASSERT_EQ(run({"--smallest", input, dir.path("small.png")}, "invert").code, fh::kExitSuccess);
    EXPECT_EQ(fh::readPicture(dir.path("small.png")).samples,
              fh::readPicture(dir.path("fast.png")).samples);
    // Both files hold identical samples, so any size difference comes from how --smallest writes
    // the PNG.
    EXPECT_LT(std::filesystem::file_size(dir.path("small.png")),
              std::filesystem::file_size(dir.path("fast.png")));
}

TEST_F(CommandLineTest, SixteenBitPicturesComeBackExactly) {
    const std::string input = writeInput("in.png", 16, 300, 20);
    // A tile height of 7 does not divide the 20 rows (7 + 7 + 6), so the last, shorter tile is
    // exercised too.
    htest::Run r = run({"--tile-height", "7", input, dir.path("out.png")}, "copy");
    ASSERT_EQ(r.code, fh::kExitSuccess) << r.err;
    EXPECT_EQ(fh::readPicture(dir.path("out.png")).samples, fh::readPicture(input).samples);
}

TEST_F(CommandLineTest, ExitCodesFollowTheResult) {
    const std::string input = writeInput("in.png", 8);
    struct Case {
        std::vector<std::string> args;
        std::string commands;
        int code;
        bool outputWritten;
    };
    // Cancelled runs still write an output, while a plug-in error writes none. With no commands
    // there is no --params and so no text, which the run treats as a cancel.
    const Case cases[] = {
        {{}, "invert", fh::kExitSuccess, true},
        {{"--abort-after", "0"}, "invert", fh::kExitCancel, true},
        {{"--buffer-limit", "100"}, "invert", fh::kExitCancel, true},
        {{}, "invert result 5", fh::kExitError, false},
        {{}, "", fh::kExitCancel, true},  // no text anywhere: nothing to do
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        std::filesystem::remove(dir.path("out.png"));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {input, dir.path("out.png")});
        htest::Run r = run(args, c.commands);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(std::filesystem::exists(dir.path("out.png")), c.outputWritten);
        EXPECT_EQ(r.err.find("warning: the plug-in left"), std::string::npos) << r.err;
        if (c.code == fh::kExitCancel) {
            // A cancelled run writes the input's pixels unchanged.
            EXPECT_EQ(readBack(dir.path("out.png")).planes, readBack(input).planes);
        }
        if (c.code == fh::kExitError) {
            EXPECT_NE(r.err.find("reported error 5"), std::string::npos);
        }
    }
}

TEST_F(CommandLineTest, ProgressGoesToTheTerminal) {
    htest::Run r =
        run({"--tile-height", "10", writeInput("in.png", 8), dir.path("out.png")}, "invert");
    // A tile height of 10 over 30 rows makes 3 tiles, each announced on stderr before it is
    // filtered.
    EXPECT_EQ(r.err, "Test Filter: 0/3\nTest Filter: 1/3\nTest Filter: 2/3\n");
}

TEST_F(CommandLineTest, ImbalancesBecomeWarnings) {
    htest::Run r = run({writeInput("in.png", 8), dir.path("out.png")}, "leak-buffer");
    EXPECT_EQ(r.code, fh::kExitSuccess);
    // A leaked buffer does not change the exit code; it only adds this warning.
    EXPECT_NE(r.err.find("filterhost: warning: the plug-in left 1 buffer (100 bytes) left"),
              std::string::npos)
        << r.err;
}

TEST_F(CommandLineTest, BadPicturesAreRefusedWithoutOutput) {
    const std::string input = writeInput("in.png", 8);
    fh::writePng(dir.path("small-mask.png"),
                 htest::makePicture(39, 30, 1, 8, [](int, int, int) { return 0; }));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The missing file, the wrong mask size, the colour mask (the input used as its own mask), the
    // rectangle past row 30, the empty rectangle and the missing output folder each have their own
    // expected message.
    std::vector<Case> cases = {
        {{dir.path("missing.png"), dir.path("out.png")}, "cannot open"},
        {{"--mask", dir.path("small-mask.png"), input, dir.path("out.png")},
         "is 39 x 30 pixels, the picture 40 x 30"},
        {{"--mask", input, input, dir.path("out.png")}, "is not a grey picture"},
        {{"--rect", "0,0,31,40", input, dir.path("out.png")}, "filter rectangle 0,0,31,40"},
        {{"--rect", "5,5,5,9", input, dir.path("out.png")}, "is empty or not inside"},
        {{input, dir.path("no/such/folder/out.png")}, "cannot write"},
    };
    for (const char* name : {"xc1n0g08.png", "xcsn0g01.png", "xdtn0g01.png", "xs1n0g01.png",
                             "xhdn0g08.png", "xd9n2c08.png"})
        cases.push_back({{dataFile(std::string("pngsuite/") + name), dir.path("out.png")}, name});
    for (const char* name : {"empty.jpg", "missing-sos.jpg", "null_height.jpg", "max_size.jpg",
                             "invalid-dimensions.jpg", "derive-huffman-codes-overflow.jpg"})
        cases.push_back({{dataFile(std::string("jpeg/") + name), dir.path("out.png")}, name});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        htest::Run r = run(c.args, "invert");
        EXPECT_EQ(r.code, fh::kExitError);
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path("out.png")));
    }
}

// The limit counts every buffer of the run: a picture that fits exactly runs, a byte less is
// refused with a one-line message before the plug-in is called, and so is a mask that tips it.
TEST_F(CommandLineTest, PicturesBeyondTheMemoryLimitAreRefused) {
    const std::string input = writeInput("in.png", 8);
    fh::writePng(dir.path("mask.png"),
                 htest::makePicture(40, 30, 1, 8, [](int x, int, int) { return x * 6; }));
    const fh::PictureClaim claim{40, 30, 3, 8, 0};
    // The recorded text ("invert") counts too, 128 bytes for each of its bytes.
    const int64_t text = int64_t(std::string("invert").size()) * 128;
    const int64_t alone = fh::runBytes(claim, 0, false) + text;
    const int64_t masked = fh::runBytes(claim, 0, true) + text;
    // The mask picture adds one uint16_t per pixel, 40 * 30 * 2 = 2400 bytes, on top of the masked
    // run's cost.
    const int64_t withMaskPicture = masked + 40 * 30 * int64_t(sizeof(uint16_t));
    // runBytes grows with its second argument, with a mask, and with the claim's last field. The
    // default limit must be above 256 MiB.
    EXPECT_GT(fh::runBytes(claim, 16, false), alone - text);
    EXPECT_GT(masked, alone);
    EXPECT_GT(fh::runBytes(fh::PictureClaim{40, 30, 3, 8, 5000}, 0, false), alone - text);
    EXPECT_GT(fh::defaultMemoryLimit(), int64_t(256) << 20);

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // Each limit sits at an exact total or one byte under it. The last case allows for the masked
    // run but not the mask picture itself, so the refusal names mask.png.
    const Case cases[] = {
        {{"--memory-limit", std::to_string(alone), input}, fh::kExitSuccess, ""},
        {{"--memory-limit", std::to_string(alone - 1), input},
         fh::kExitError,
         "in.png (40 x 30 pixels) needs about"},
        {{"--memory-limit", std::to_string(withMaskPicture), "--mask", dir.path("mask.png"), input},
         fh::kExitSuccess,
         ""},
        {{"--memory-limit", std::to_string(masked), "--mask", dir.path("mask.png"), input},
         fh::kExitError,
         "mask.png (40 x 30 pixels) needs about"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        std::filesystem::remove(dir.path("out.png"));
        std::vector<std::string> args = c.args;
        args.push_back(dir.path("out.png"));
        htest::Run r = run(args, "invert");
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code == fh::kExitError) {
            EXPECT_TRUE(oneLine(r.err)) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            // Every memory refusal also mentions --memory-limit.
            EXPECT_NE(r.err.find("--memory-limit"), std::string::npos) << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir.path("out.png")));
        }
    }
}

// The file of a few hundred bytes that claims 30947 x 32257 pixels: cut short, the run stops
// where its data stop, whatever the memory limit; whole and arithmetic-coded (a flat picture of
// that size, which it may hold), the memory limit refuses it.
TEST_F(CommandLineTest, AHugeClaimInAFewBytesIsRefused) {
    struct Case {
        htest::JpegCoding coding;
        bool end;
        int64_t limit;
        const char* message;
    };
    // 1024 * gigabyte is 2^40 bytes, far beyond the claimed picture. In those cases the refusal
    // must come from the file's data, not from the memory limit.
    const int64_t gigabyte = int64_t(1) << 30;
    const Case cases[] = {
        {htest::JpegCoding::Arithmetic, false, 1024 * gigabyte, "the file is truncated"},
        {htest::JpegCoding::Arithmetic, true, gigabyte, "more than the memory limit of 1024 MB"},
        {htest::JpegCoding::Baseline, true, 1024 * gigabyte, "too little data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::vector<uint8_t> bytes = htest::hugeClaimJpeg(c.coding, c.end);
        fh::writeFileAtomically(dir.path("claim.jpg"), bytes);
        htest::Run r = run(
            {"--memory-limit", std::to_string(c.limit), dir.path("claim.jpg"), dir.path("out.png")},
            "invert");
        EXPECT_EQ(r.code, fh::kExitError);
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path("out.png")));
    }
}

TEST_F(CommandLineTest, TheMaskReachesThePlugin) {
    const std::string input = writeInput("in.png", 16);
    fh::writePng(dir.path("mask.png"),
                 htest::makePicture(40, 30, 1, 16, [](int x, int, int) { return x * 1000; }));
    htest::Run r = run({"--mask", dir.path("mask.png"), input, dir.path("out.png")}, "invert");
    EXPECT_EQ(r.code, fh::kExitSuccess) << r.err;
    EXPECT_TRUE(htest::observations().maskFound);
}

TEST_F(CommandLineTest, RecordedParametersGoInAndOutByteForByte) {
    std::string text = "<preset>\n";
    for (int i = 0; i < 5000; ++i) text += char(i % 251 + 1);
    text += " copy\n</preset>";
    htest::Run r = run(
        {"--record", dir.path("recorded.xml"), writeInput("in.png", 8), dir.path("out.png")}, text);
    // The plug-in does not know the preset words, but it records them anyway.
    EXPECT_EQ(htest::readText(dir.path("recorded.xml")), text);
    EXPECT_EQ(std::filesystem::file_size(dir.path("recorded.xml")), text.size());
    EXPECT_NE(r.code, fh::kExitError) << r.err;
}

TEST_F(CommandLineTest, TheRegistryFileCarriesTheLastTextToTheNextRun) {
    const std::string input = writeInput("in.png", 8);
    const std::string registry = dir.path("registry");
    // The first run's text ("invert") is stored in the registry file, which the second run uses as
    // its only source of text.
    htest::Run first = run({"--registry", registry, input, dir.path("out.png")}, "invert");
    ASSERT_EQ(first.code, fh::kExitSuccess) << first.err;
    ASSERT_TRUE(std::filesystem::exists(registry));

    // No --params: the text comes from the registry alone, and is recorded again.
    htest::Run second =
        run({"--registry", registry, "--record", dir.path("rec"), input, dir.path("out2.png")});
    EXPECT_EQ(second.code, fh::kExitSuccess) << second.err;
    EXPECT_EQ(htest::observations().registryText, "invert");
    EXPECT_EQ(htest::readText(dir.path("rec")), "invert");

    // Overwriting the registry with text not in its format must turn the next run into an error.
    htest::writeText(registry, "VXR1 damaged");
    htest::Run third = run({"--registry", registry, input, dir.path("out3.png")});
    EXPECT_EQ(third.code, fh::kExitError);
    EXPECT_NE(third.err.find("is corrupt"), std::string::npos) << third.err;
}

TEST_F(CommandLineTest, DialogAndAboutReachThePlugin) {
    htest::Run dialog = run({"--dialog", writeInput("in.png", 8), dir.path("out.png")}, "copy");
    EXPECT_EQ(dialog.code, fh::kExitSuccess) << dialog.err;
    EXPECT_EQ(htest::observations().playInfo, PA_PLAY_DISPLAY_DIALOG);

    // --about with no files is accepted, unlike --about with an input and output, which is refused
    // above.
    htest::Run about = run({"--about"});
    EXPECT_EQ(about.code, fh::kExitSuccess) << about.err;
    EXPECT_EQ(htest::observations().selector, PA_SELECTOR_ABOUT);
}

TEST_F(CommandLineTest, TheProgramExitsWithTheSameCodes) {
    const std::string input = writeInput("in.png", 8);
    htest::writeText(dir.path("invert"), "invert");
    // Runs the built program through the shell with its output discarded, so only the process exit
    // status is compared. A run ended by a signal reports -1.
    auto status = [&](const std::string& options) {
        const std::string command = std::string(FILTERHOST_PATH) + " --plugin " + TEST_PLUGIN_PATH +
                                    " --params " + dir.path("invert") + " " + options + " " +
                                    input + " " + dir.path("out.png") + " >/dev/null 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(status(""), 0);
    EXPECT_EQ(status("--abort-after 0"), 1);
    // The exit statuses are 0 for success, 1 for cancel and 2 for error (a depth of 7 is refused).
    EXPECT_EQ(status("--depth 7"), 2);
}

// Recorded text costs the plug-in about a hundred times its size to read: it counts against the
// memory limit with the picture, and a file too large is refused before anything is read.
TEST_F(CommandLineTest, RecordedTextCountsAgainstTheMemoryLimit) {
    const std::string input = writeInput("in.png", 8);
    const int64_t picture = fh::runBytes(fh::PictureClaim{40, 30, 3, 8, 0}, 0, false);
    const std::string text = "invert" + std::string(10000, ' ');
    htest::writeText(dir.path("params.txt"), text);
    struct Case {
        int64_t limit;
        int code;
        const char* message;
    };
    // For example, 10006 bytes at 128 each cost 1,280,768 bytes, added to the picture's own cost.
    const int64_t textCost = int64_t(text.size()) * 128;
    // One byte under the combined total refuses the picture. A limit below the text's own cost
    // refuses the params file instead, before anything is read.
    const Case cases[] = {
        {picture + textCost, fh::kExitSuccess, ""},
        {picture + textCost - 1, fh::kExitError, "in.png (40 x 30 pixels) needs about"},
        {textCost - 1, fh::kExitError, "params.txt (1 MB) needs about 2 MB for the plug-in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        std::filesystem::remove(dir.path("out.png"));
        const htest::Run r = run({"--params", dir.path("params.txt"), "--memory-limit",
                                  std::to_string(c.limit), input, dir.path("out.png")});
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code == fh::kExitError) {
            EXPECT_TRUE(oneLine(r.err)) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir.path("out.png")));
        }
    }
}

// The plug-in passes over recorded text that does not read; the host says so, and where.
TEST_F(CommandLineTest, RecordedTextThatIsNotPresetXmlIsReported) {
    const std::string input = writeInput("in.png", 8);
    struct Case {
        std::string text;
        const char* warning;  // empty: none
    };
    const Case cases[] = {
        {"<preset>\n <layer>\n  <effect id=\"Blur\"/>\n </layer>\n</preset>\n", ""},
        {"<preset>\n <layer>\n  <effect id=\"Blur\"/>\n", "(line 4, column 1: the text ends"},
        {"<preset>\n <lay\x01r/>\n</preset>\n", "(line 2, column 6: "},
        {"<filters/>", "(line 1, column 2: the root element is \"filters\""},
        {"", "(line 1, column 1: no root element)"},
        {"\x01\x02 binary", "(line 1, column 1: a control character (0x01)"},
        // Control characters in well-formed markup: the plug-in passes over the text too.
        {"<preset>\n <layer name=\"a\x01\x02\"/>\n</preset>\n",
         "(line 2, column 16: a control character (0x01) that XML does not allow)"},
        // Plain words are another plug-in's own form of text (the test plug-in's commands).
        {"invert", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        htest::writeText(dir.path("params.xml"), c.text);
        const htest::Run r = run({"--params", dir.path("params.xml"), input, dir.path("out.png")});
        // Text that does not read as preset XML is never an error by itself, only a warning.
        EXPECT_NE(r.code, fh::kExitError) << r.err;
        const size_t at = r.err.find("warning: --params " + dir.path("params.xml") +
                                     " does not read as preset XML");
        // An empty warning string means no warning is expected for that text.
        if (!*c.warning) {
            EXPECT_EQ(at, std::string::npos) << r.err;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << r.err;
        // Searches from the warning's start, so the line and column detail must follow it.
        EXPECT_NE(r.err.find(c.warning, at), std::string::npos) << r.err;
    }
}

TEST_F(CommandLineTest, APluginOutOfMemoryIsAnErrorAndWritesNothing) {
    const std::string input = writeInput("in.png", 8);
    const htest::Run r = run({input, dir.path("out.png")}, "invert result -108");
    EXPECT_EQ(r.code, fh::kExitError);
    EXPECT_NE(r.err.find("filterhost: error: the plug-in ran out of memory (error -108)"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.png")));
}

namespace {

// Runs `body` in a child process whose address space is limited to what it holds now plus
// `headroom`; answers what the child wrote to its pipe (the limit it found, or an exit code).
int64_t inChildWithAddressSpace(int64_t headroom, const std::function<int64_t()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        int64_t held = 0;
        {
            std::ifstream status("/proc/self/status");
            std::string key;
            // Scans whitespace-separated tokens until "VmSize:" and then reads the number after
            // it, in kB. If the key is missing, held stays 0 and the limit is the headroom alone.
            while (status >> key)
                if (key == "VmSize:" && status >> held) break;
        }
        // For example, a VmSize of 200000 kB gives 204,800,000 bytes plus the headroom as both the
        // soft and hard limit.
        const rlim_t limit = rlim_t(held * 1024 + headroom);
        const rlimit lowered{limit, limit};
        int64_t answer = -2;
        // The child ends with _exit, so it does not flush the parent's stdio buffers or run its
        // exit handlers a second time.
        if (::setrlimit(RLIMIT_AS, &lowered) == 0) answer = body();
        (void)!::write(pipeEnds[1], &answer, sizeof answer);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    int64_t answer = -3;
    // A short read, such as a child that died before writing, becomes -4.
    if (::read(pipeEnds[0], &answer, sizeof answer) != ssize_t(sizeof answer)) answer = -4;
    ::close(pipeEnds[0]);
    // waitpid reaps the child before returning.
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer;
}

}  // namespace

// Under `ulimit -v` the default memory limit is what the process may still map, not the
// machine's memory: a picture that would not fit is refused before it is decoded.
TEST_F(CommandLineTest, TheDefaultMemoryLimitHonoursTheAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory cannot live under an address space limit";
#endif
    const int64_t headroom = int64_t(400) << 20;
    const int64_t machine = fh::defaultMemoryLimit();
    const int64_t limited =
        inChildWithAddressSpace(headroom, [] { return fh::defaultMemoryLimit(); });
    // Under the lowered limit the default must fall between half and three quarters of the 400 MiB
    // headroom, and never exceed the unrestricted default.
    EXPECT_GT(limited, headroom / 2);
    EXPECT_LE(limited, headroom / 4 * 3);
    EXPECT_LE(limited, machine);

    // A picture of about 400 MB for the run: within the machine's default, refused there.
    fh::writePng(dir.path("big.png"),
                 htest::makePicture(3400, 3400, 3, 8, [](int, int, int) { return 100; }));
    const int64_t runBytes = fh::runBytes(fh::PictureClaim{3400, 3400, 3, 8, 0}, 0, false);
    ASSERT_LT(runBytes, machine);
    // The picture's run cost must sit between the two defaults, so the same file would run without
    // the address-space limit but is refused under it.
    ASSERT_GT(runBytes, limited);
    const std::string input = dir.path("big.png"), output = dir.path("out.png");
    htest::writeText(dir.path("params.txt"), "invert");
    const std::string params = dir.path("params.txt");
    const int64_t code = inChildWithAddressSpace(headroom, [&] {
        std::ostringstream out, err;
        const int exit = fh::runCommandLine(
            {"--plugin", TEST_PLUGIN_PATH, "--params", params, input, output}, out, err);
        const bool refused = err.str().find("more than the memory limit") != std::string::npos;
        // Packs the exit code and whether the refusal message appeared into one number. For
        // example, exit 2 with the refusal gives 21.
        return int64_t(exit * 10 + (refused ? 1 : 0));
    });
    EXPECT_EQ(code, fh::kExitError * 10 + 1);
    EXPECT_FALSE(std::filesystem::exists(output));
}
