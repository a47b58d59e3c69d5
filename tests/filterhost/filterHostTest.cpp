// The stand-in host driven against the tests' own plug-in: the protocol, pixels, memory, the
// registry and the recorded parameters, as a plug-in sees them and as the host keeps them.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sstream>

#include "filterhost/filterHost.h"
#include "filterhost/hostError.h"
#include "pluginapi/pluginProperties.h"
#include "tests/filterhost/testSupport.h"
#include "tests/support/testPaths.h"

namespace fh = filterhost;

namespace {

// Resolves links and relative parts so the path the plug-in reports can be compared exactly; if
// resolution fails the result is an empty string.
std::string realPath(const char* path) {
    char resolved[PATH_MAX];
    return ::realpath(path, resolved) ? resolved : "";
}

// Each problem line ends in a newline, so the result serves both as a failure message and for
// substring searches.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Every test starts from a host with the test plug-in loaded and a 40 x 30 document at 8 bits.
class FilterHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        htest::observations();
        host.load(TEST_PLUGIN_PATH);
        host.document() = htest::makeDocument(40, 30, 8);
    }

    TestPluginObservations& seen() { return htest::observations(); }

    // The test plug-in reads its commands from the parameters text, so setting it and running the
    // filter once drives one scripted behaviour.
    fh::CallRecord run(const std::string& commands) {
        host.settings().parameters = commands;
        return host.runFilter();
    }

    // problems() lists what the plug-in left unbalanced (buffers, handles, descriptors, suites, as
    // ImbalancesAreReported shows); an empty list means everything was given back.
    void expectBalanced() { EXPECT_TRUE(host.problems().empty()) << joined(host.problems()); }

    // Every colour sample inverted inside rect, untouched outside.
    void expectInverted(const fh::Document& before, PARect rect) {
        // A sample v inside the rectangle must become fullScale() - v. PARect is top, left,
        // bottom, right: for this 40 x 30 document, {0, 0, 30, 40} is the whole picture.
        const fh::Document& after = host.document();
        // Only the planes from kRed through kBlue are checked; alpha and mask are left out.
        for (int p = fh::kRed; p <= fh::kBlue; ++p)
            for (int y = 0; y < before.height; ++y)
                for (int x = 0; x < before.width; ++x) {
                    const bool in =
                        y >= rect.top && y < rect.bottom && x >= rect.left && x < rect.right;
                    const int v = before.sample(fh::PlaneIndex(p), x, y);
                    ASSERT_EQ(after.sample(fh::PlaneIndex(p), x, y),
                              in ? before.fullScale() - v : v)
                        << "plane " << p << " at " << x << "," << y;
                }
    }

    fh::FilterHost host;
};

}  // namespace

TEST_F(FilterHostTest, AboutLeavesTheResultAndGivesThePath) {
    // The result is preset to 7 and must come back unchanged from the about selector.
    fh::CallRecord about = host.call(PA_SELECTOR_ABOUT, 7);
    EXPECT_EQ(about.result, 7);
    EXPECT_EQ(seen().selector, PA_SELECTOR_ABOUT);
    EXPECT_EQ(seen().path, realPath(TEST_PLUGIN_PATH));
    EXPECT_EQ(seen().pathError, PA_NO_ERROR);
    EXPECT_EQ(seen().menuNameFromC, "Test Filter...");
    // Around the about call the host window is disabled once, enabled once and activated once, and
    // it ends up enabled.
    EXPECT_EQ(host.window().disables, 1);
    EXPECT_EQ(host.window().enables, 1);
    EXPECT_EQ(host.window().activations, 1);
    EXPECT_TRUE(host.window().enabled);
    expectBalanced();
}

TEST_F(FilterHostTest, OtherSelectorsReachThePluginWithTheResultPreset) {
    const int64_t calls = seen().calls;
    // Each selector is called with the result preset to 5; it must come back as 5 with nothing
    // committed.
    for (int16_t selector :
         {PA_SELECTOR_PARAMETERS, PA_SELECTOR_PREPARE, PA_SELECTOR_CONTINUE, PA_SELECTOR_FINISH}) {
        host.settings().parameters = "invert";
        fh::CallRecord r = host.call(selector, 5);
        EXPECT_EQ(r.result, 5);
        EXPECT_FALSE(r.committed);
    }
    EXPECT_EQ(seen().calls, calls);  // the plug-in returned at once each time
    // These selectors never disable the host window.
    EXPECT_EQ(host.window().disables, 0);
    expectBalanced();  // the descriptors the host handed in were taken back
}

TEST_F(FilterHostTest, SuccessCommitsTheWrittenPixels) {
    // The same inversion runs at 8 and at 16 bits, and the plug-in must see the depth of each
    // document.
    for (int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        host.document() = htest::makeDocument(40, 30, depth);
        const fh::Document before = host.document();
        fh::CallRecord r = run("invert");
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(r.committed);
        EXPECT_EQ(seen().depth, depth);
        expectInverted(before, PARect{0, 0, 30, 40});
    }
    expectBalanced();
}

TEST_F(FilterHostTest, AnythingButSuccessDropsTheWrittenPixels) {
    const fh::Document before = host.document();
    // A negative result, a positive one and -1 must all discard pixels the plug-in wrote in full.
    for (const char* commands : {"invert result -128", "invert result 5", "invert result -1"}) {
        SCOPED_TRACE(commands);
        fh::CallRecord r = run(commands);
        EXPECT_NE(r.result, 0);
        EXPECT_FALSE(r.committed);
        EXPECT_EQ(seen().bandsWritten, seen().bands);  // everything was written, and dropped
        EXPECT_EQ(host.document().planes, before.planes);
    }
    expectBalanced();
}

TEST_F(FilterHostTest, ReadsServeTheDocumentAsItWasBeforeTheCall) {
    // A second pass reads the original pixels again, not the first pass's output.
    const fh::Document before = host.document();
    // Two passes that both read the original pixels leave a single inversion, not the untouched
    // picture.
    EXPECT_EQ(run("invert invert").result, 0);
    expectInverted(before, PARect{0, 0, 30, 40});
}

TEST_F(FilterHostTest, SixteenBitPixelsPassThroughThePortsExactly) {
    host.document() = htest::makeDocument(64, 20, 16);
    // With 20 rows, bands of 7 rows give 7, 7 and 6, so a short last band passes through the ports
    // too.
    host.settings().tileHeight = 7;
    const fh::Document before = host.document();
    EXPECT_EQ(run("copy").result, 0);
    EXPECT_EQ(host.document().planes, before.planes);
}

TEST_F(FilterHostTest, OnlyTheFilterRectangleChanges) {
    const fh::Document before = host.document();
    // Top 3, left 5, bottom 29, right 17; the plug-in must see the same rectangle, and only the
    // pixels inside it change.
    const PARect rect{3, 5, 29, 17};
    host.settings().filterRect = rect;
    EXPECT_EQ(run("invert").result, 0);
    EXPECT_EQ(seen().filterRect.top, 3);
    EXPECT_EQ(seen().filterRect.right, 17);
    expectInverted(before, rect);
}

TEST_F(FilterHostTest, ABadFilterRectangleIsRefusedBeforeAnyCall) {
    const int64_t calls = seen().calls;
    // In turn: bottom 31 beyond the 30 rows, top of -1, no height (top and bottom both 5), and
    // left 20 past right 10.
    for (PARect rect : {PARect{0, 0, 31, 40}, PARect{-1, 0, 10, 10}, PARect{5, 5, 5, 10},
                        PARect{0, 20, 10, 10}}) {
        host.settings().filterRect = rect;
        EXPECT_THROW(run("invert"), fh::HostError);
    }
    // None of the bad rectangles reached the plug-in.
    EXPECT_EQ(seen().calls, calls);
    expectBalanced();
}

TEST_F(FilterHostTest, AbortAfterNPolls) {
    host.settings().tileHeight = 5;  // 6 bands of the 30 rows
    const fh::Document before = host.document();
    struct Case {
        int64_t after;
        int16_t result;
        int64_t bandsWritten;
    };
    // after is the poll number that answers abort, counting from zero; -1 and 6 never abort within
    // the 6 bands. For after 2 there are three polls, the third one cancels, and two bands are
    // written.
    for (Case c : {Case{0, PA_ERR_USER_CANCELED, 0}, Case{2, PA_ERR_USER_CANCELED, 2},
                   Case{5, PA_ERR_USER_CANCELED, 5}, Case{6, 0, 6}, Case{-1, 0, 6}}) {
        SCOPED_TRACE(c.after);
        host.document() = before;
        host.settings().abortAfter = c.after;
        fh::CallRecord r = run("invert");
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(seen().bandsWritten, c.bandsWritten);
        // Polls stop at the abort: min(after + 1, 6), or 6 when after is -1.
        EXPECT_EQ(r.abortPolls, std::min<int64_t>(c.after < 0 ? 6 : c.after + 1, 6));
        ASSERT_EQ(r.progress.size(), size_t(std::min<int64_t>(c.after < 0 ? 6 : c.after + 1, 6)));
        for (size_t i = 0; i < r.progress.size(); ++i)
            EXPECT_EQ(r.progress[i], std::make_pair(int32_t(i), 6));
        // A cancelled run leaves the document as it was before the call.
        if (c.result != 0) {
            EXPECT_EQ(host.document().planes, before.planes);
        }
    }
    expectBalanced();
}

TEST_F(FilterHostTest, BufferLimitRefusesAndEverythingIsGivenBack) {
    // A limit of 1000 bytes: "big 1000" fits exactly, and "big 1001" is refused, after which the
    // plug-in cancels.
    host.settings().bufferLimit = 1000;
    EXPECT_EQ(run("big 1000").result, 0);
    EXPECT_FALSE(seen().refused);
    EXPECT_EQ(run("big 1001").result, PA_ERR_USER_CANCELED);
    EXPECT_TRUE(seen().refused);
    // A band of 40 pixels x 4 channels x 256 rows does not fit either.
    const fh::Document before = host.document();
    EXPECT_EQ(run("invert").result, PA_ERR_USER_CANCELED);
    EXPECT_EQ(host.document().planes, before.planes);
    // The two refusals are the 1001-byte request and the band buffer.
    EXPECT_EQ(host.bufferStats().refusals, 2);
    // -1 lifts the limit, and the same inversion then succeeds.
    host.settings().bufferLimit = -1;
    EXPECT_EQ(run("invert").result, 0);
    expectBalanced();
}

TEST_F(FilterHostTest, RecordedTextGoesOutByteForByte) {
    // Sizes cover empty text, a single byte, and text longer than 65535 bytes.
    for (size_t size : {size_t(0), size_t(1), size_t(1000), size_t(70000)}) {
        SCOPED_TRACE(size);
        std::string text(size, '\0');
        // 131 is odd, so i * 131 % 256 runs through all 256 byte values; it is zero, a NUL, at i =
        // 0, 256, 512 and so on.
        for (size_t i = 0; i < size; ++i) text[i] = char(i * 131 % 256);  // NULs included
        fh::CallRecord r = run(text);
        EXPECT_EQ(seen().descriptorText, text);
        ASSERT_TRUE(r.descriptorReturned);
        ASSERT_TRUE(r.recordedText.has_value());
        EXPECT_EQ(*r.recordedText, text);
        EXPECT_EQ(r.recordInfo, PA_RECORD_DIALOG_OPTIONAL);
        // The registry keeps the same bytes as raw data.
        const fh::Registry::Entry* e = host.registry().find(PA_VORLIX_PRODUCT_ID);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->persistent);
        const fh::Descriptor::Value* v = e->descriptor.find(PA_KEY_PARAMETERS);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, PA_TYPE_RAW_DATA);
        EXPECT_EQ(std::string(v->bytes.begin(), v->bytes.end()), text);
    }
    expectBalanced();
}

TEST_F(FilterHostTest, TheRegistryCarriesTheLastTextToTheNextRunAndTheNextProcess) {
    htest::TempDir dir;
    // The first run records "copy"; the second has no action text, so the plug-in can find "copy"
    // only in the registry.
    run("copy");
    host.settings().parameters.reset();
    fh::CallRecord second = host.runFilter();
    EXPECT_EQ(seen().registryText, "copy");
    EXPECT_EQ(seen().descriptorText, std::nullopt);
    EXPECT_EQ(second.result, 0);
    // The second run records the registry's text again.
    EXPECT_EQ(second.recordedText, "copy");
    host.registry().save(dir.path("registry"));

    // A separate host gets the text only through the saved file, as another process would.
    fh::FilterHost next;
    next.load(TEST_PLUGIN_PATH);
    next.document() = htest::makeDocument(8, 8, 16);
    next.registry().load(dir.path("registry"));
    EXPECT_EQ(next.runFilter().result, 0);
    EXPECT_EQ(seen().registryText, "copy");

    // The action's text wins over the registry's.
    next.settings().parameters = "invert";
    // With both sources present the plug-in is offered both, and it acts on the action's text.
    next.runFilter();
    EXPECT_EQ(seen().registryText, "copy");
    EXPECT_EQ(seen().descriptorText, "invert");
    EXPECT_TRUE(next.problems().empty()) << joined(next.problems());
}

TEST_F(FilterHostTest, WithNoTextAnywhereTheRegistryEntryLosesItsText) {
    // With no action text and no registry entry the plug-in cancels, yet it still hands back a
    // descriptor, and the entry it leaves has no parameters key.
    host.settings().parameters.reset();
    fh::CallRecord r = host.runFilter();
    EXPECT_EQ(r.result, PA_ERR_USER_CANCELED);
    EXPECT_TRUE(r.descriptorReturned);
    EXPECT_EQ(r.recordedText, std::nullopt);
    const fh::Registry::Entry* e = host.registry().find(PA_VORLIX_PRODUCT_ID);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->descriptor.find(PA_KEY_PARAMETERS), nullptr);
}

TEST_F(FilterHostTest, TheDescriptorBlockIsWhatTheSettingsSay) {
    struct Case {
        bool block, read, write;
        int16_t play;
        bool text;
    };
    // Cases in turn: no descriptor block; no read procs; no write procs with a dialog requested;
    // no text with the dialog optional; everything present.
    const Case cases[] = {
        {false, true, true, PA_PLAY_SILENT, true},
        {true, false, true, PA_PLAY_SILENT, true},
        {true, true, false, PA_PLAY_DISPLAY_DIALOG, true},
        {true, true, true, PA_PLAY_DIALOG_OPTIONAL, false},
        {true, true, true, PA_PLAY_SILENT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.block << c.read << c.write << c.play << c.text);
        fh::HostSettings& s = host.settings();
        s.descriptorBlock = c.block;
        s.readProcs = c.read;
        s.writeProcs = c.write;
        s.playInfo = c.play;
        if (c.text)
            s.parameters = "copy";
        else
            s.parameters.reset();
        fh::CallRecord r = host.runFilter();
        EXPECT_EQ(seen().hadDescriptorBlock, c.block);
        // Without a block the plug-in has no procs or play info to see, so those are checked only
        // when there is one.
        if (c.block) {
            EXPECT_EQ(seen().hadReadProcs, c.read);
            EXPECT_EQ(seen().hadWriteProcs, c.write);
            EXPECT_EQ(seen().playInfo, c.play);
            EXPECT_EQ(seen().hadDescriptor, c.text);
        }
        // A descriptor comes back only when there is a block that includes write procs.
        EXPECT_EQ(r.descriptorReturned, c.block && c.write);
        EXPECT_TRUE(host.problems().empty()) << joined(host.problems());
    }
}

TEST_F(FilterHostTest, TheLayerMaskIsServedAndWrittenOnlyWhenAsked) {
    fh::Document d = htest::makeDocument(40, 30, 16);
    d.planes[fh::kMask].assign(size_t(d.pixelCount()), 1234);
    host.document() = d;
    // A plain inversion finds the mask but leaves it exactly as it was.
    EXPECT_EQ(run("invert").result, 0);
    EXPECT_TRUE(seen().maskFound);
    EXPECT_EQ(host.document().planes[fh::kMask], d.planes[fh::kMask]);

    // Rows 10 to 19 across the full width; "mask 77" writes 77 into the mask inside that band, and
    // row 9 keeps 1234.
    host.settings().filterRect = PARect{10, 0, 20, 40};
    EXPECT_EQ(run("mask 77").result, 0);
    EXPECT_EQ(host.document().sample(fh::kMask, 3, 10), 77);
    EXPECT_EQ(host.document().sample(fh::kMask, 3, 9), 1234);

    // With the mask targeted instead of the colour channels the plug-in finds no target.
    host.settings().maskTargeted = true;
    const fh::Document before = host.document();
    EXPECT_EQ(run("invert").result, PA_ERR_USER_CANCELED);
    EXPECT_FALSE(seen().targetFound);
    EXPECT_EQ(host.document().planes, before.planes);
}

TEST_F(FilterHostTest, SuitesAreFoundByNameAndVersion) {
    // "colour" asks for an unknown suite and a wrong version (both not found), gets the channel
    // ports, converts one colour, and gives back every suite it held.
    run("colour");
    EXPECT_EQ(seen().unknownSuiteError, PA_ERR_SUITE_NOT_FOUND);
    EXPECT_EQ(seen().wrongVersionError, PA_ERR_SUITE_NOT_FOUND);
    EXPECT_EQ(seen().channelPortsError, PA_NO_ERROR);
    EXPECT_EQ(host.colourConversions(), 1);
    EXPECT_EQ(host.heldSuites(), 0);

    // Withholding the channel ports suite makes the inversion fail with the same suite-not-found
    // error.
    host.settings().withheldSuites = {PA_CHANNEL_PORTS_SUITE};
    EXPECT_EQ(run("invert").result, PA_ERR_SUITE_NOT_FOUND);

    host.settings().withheldSuites.clear();
    // Without the basic suite the plug-in cannot ask for its path, which stays empty, and the run
    // fails.
    host.settings().basicSuite = false;
    fh::CallRecord r = run("invert");
    EXPECT_NE(r.result, 0);
    EXPECT_FALSE(seen().hadBasicSuite);
    EXPECT_EQ(seen().path, "");
    expectBalanced();
}

TEST_F(FilterHostTest, ScaledReadsComeThroughTheSuite) {
    host.document() = htest::makeDocument(40, 30, 16);
    // The 40 x 30 document is read at 20 x 15 and 8 bits with 3 channels, which gives 900 samples;
    // index 1 is green at pixel (0, 0).
    run("scaled 20 15 8");
    ASSERT_EQ(seen().scaled.size(), size_t(20 * 15 * 3));
    // Pixel (0, 0) of the result is the mean of the 2 x 2 block, in 8 bits.
    const fh::Document& d = host.document();
    int sum = 0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) sum += d.sample(fh::kGreen, x, y);
    // Four 16-bit samples sum to at most 4 x 32768, and rescaling that sum to 255 gives their mean
    // in 8 bits.
    EXPECT_EQ(seen().scaled[1], fh::rescale(uint32_t(sum), 4 * 32768, 255));
}

TEST_F(FilterHostTest, ImbalancesAreReported) {
    struct Case {
        const char* command;
        const char* problem;
    };
    const Case cases[] = {
        {"leak-buffer", "1 buffer (100 bytes) left allocated"},
        {"leak-handle", "1 handle (10 bytes) left allocated"},
        {"lock-and-dispose", "1 handle given back while locked"},
        {"leak-descriptor", "1 descriptor not released"},
        {"keep-suite", "acquired 1 more times than released"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A fresh host for each case keeps one leak from showing up in the next case's report.
        fh::FilterHost fresh;
        fresh.load(TEST_PLUGIN_PATH);
        fresh.document() = htest::makeDocument(4, 4, 8);
        fresh.settings().parameters = c.command;
        // An imbalance is reported, but it does not change the plug-in's result of 0.
        EXPECT_EQ(fresh.runFilter().result, 0);
        EXPECT_NE(joined(fresh.problems()).find(c.problem), std::string::npos)
            << joined(fresh.problems());
    }
}

TEST_F(FilterHostTest, UnknownIdsAreAnsweredWithErrorsAndCounted) {
    EXPECT_EQ(run("bad-ids").result, 0);
    // bad-ids makes five calls: three are answered with bad-parameter and two with -1; the host
    // counts two misuses and two unknown ids each for buffers and handles.
    const std::vector<PAError> expected = {PA_ERR_BAD_PARAMETER, PA_ERR_BAD_PARAMETER, -1, -1,
                                           PA_ERR_BAD_PARAMETER};
    EXPECT_EQ(seen().badIdErrors, expected);
    EXPECT_EQ(host.misuses(), 2);
    EXPECT_EQ(host.bufferStats().unknownIds, 2);
    EXPECT_EQ(host.handleStats().unknownIds, 2);
}

TEST_F(FilterHostTest, AnEscapingExceptionIsAHostErrorAndDropsThePixels) {
    const fh::Document before = host.document();
    // An exception thrown from inside the plug-in reaches the caller as HostError, and the written
    // pixels are dropped.
    EXPECT_THROW(run("invert throw"), fh::HostError);
    EXPECT_EQ(host.document().planes, before.planes);
    // The host goes on working.
    EXPECT_EQ(run("invert").result, 0);
}

TEST_F(FilterHostTest, StartRunsManyTimesAndThePluginReloads) {
    const fh::Document before = host.document();
    // An odd number of inversions equals one.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run("invert").result, 0);
    expectInverted(before, PARect{0, 0, 30, 40});  // three inversions are one
    host.unload();
    EXPECT_FALSE(host.isLoaded());
    // Running with no plug-in loaded throws.
    EXPECT_THROW(host.runFilter(), fh::HostError);
    host.load(TEST_PLUGIN_PATH);
    EXPECT_EQ(run("copy").result, 0);
    expectBalanced();
}

TEST_F(FilterHostTest, LoadingRefusesWhatIsNoPlugin) {
    htest::TempDir dir;
    // A missing file and a text file with the plug-in's extension are both refused, and the host
    // stays unloaded.
    htest::writeText(dir.path("not-a-library.8bf"), "text");
    EXPECT_THROW(host.load(dir.path("missing.8bf")), fh::HostError);
    EXPECT_THROW(host.load(dir.path("not-a-library.8bf")), fh::HostError);
    EXPECT_FALSE(host.isLoaded());
}

TEST_F(FilterHostTest, NoHostWindowIsNoProblem) {
    // Without a host window the plug-in is handed none, and the host never disables one.
    host.settings().hostWindow = false;
    EXPECT_EQ(run("invert").result, 0);
    EXPECT_FALSE(seen().hadHostWindow);
    EXPECT_EQ(host.window().disables, 0);
}

TEST_F(FilterHostTest, ProgressIsShownOneLinePerReport) {
    std::ostringstream out;
    host.settings().progressOutput = &out;
    // Bands of 15 rows split the 30 rows in two, giving reports 0/2 and 1/2, each on its own line
    // after the menu name with its trailing dots dropped.
    host.settings().tileHeight = 15;
    run("invert");
    EXPECT_EQ(out.str(), "Test Filter: 0/2\nTest Filter: 1/2\n");
}

TEST_F(FilterHostTest, AnEmptyDocumentReachesThePlugin) {
    // A 0 x 0 document still reaches the plug-in and succeeds with nothing left unbalanced.
    host.document() = fh::Document(0, 0, 8);
    fh::CallRecord r = run("invert");
    EXPECT_EQ(seen().imageWidth, 0);
    EXPECT_EQ(seen().imageHeight, 0);
    EXPECT_EQ(r.result, 0);
    expectBalanced();
}
