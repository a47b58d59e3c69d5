// The final render through the stand-in host: bands, margins and source tiles agree with a
// render in one band, only the selection's colour channels change, progress and abort reach the
// host, and a host out of memory gets a clear report and a cancel with nothing left behind.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/pluginDriver.h"

namespace fh = filterhost;
using e2e::DialogWatcher;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 1100;  // two or three bands of at least 512 rows
// A selection that ends at the picture's bottom edge, taller than two bands: its first band reads
// real rows above the selection, its last one is cut short by the edge.
constexpr int kTallHeight = 2000;
constexpr PARect kAtTheBottom{800, 4, kTallHeight, 60};

class FinalRenderTest : public e2e::PluginTest {
protected:
    // Replays the preset over the document; answers the call's record.
    fh::CallRecord render(const fh::Document& document, const std::string& preset,
                          int tileHeight = 256, std::optional<PARect> rect = std::nullopt) {
        host.document() = document;
        host.settings().tileHeight = tileHeight;
        host.settings().filterRect = rect;
        host.settings().parameters = preset;
        return host.runFilter();
    }
};

struct BandCase {
    const char* name;
    const char* effect;
    int depth;
    int height;  // of the picture
    PARect rect;
};

class BandedRenderTest : public FinalRenderTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(BandedRenderTest, EqualsARenderInOneBand) {
    const BandCase& c = GetParam();
    const std::string preset =
        std::string(c.effect) == "blur" ? e2e::blurPreset() : e2e::aberrationPreset();
    const fh::Document original = e2e::makeDocument(kWidth, c.height, c.depth, true);

    const fh::CallRecord one = render(original, preset, c.height + 7, c.rect);
    ASSERT_EQ(one.result, 0);
    ASSERT_EQ(one.progress.size(), 1u);
    const fh::Document whole = host.document();
    EXPECT_TRUE(e2e::sameOutside(original, whole, c.rect));
    EXPECT_GT(e2e::differingSamples(original, whole, fh::kRed), 0);
    EXPECT_EQ(whole.planes[fh::kMask], original.planes[fh::kMask]);

    // Bands of 512 rows (the least), and of 700 rows, which split the selection elsewhere.
    for (int tileHeight : {64, 512, 700}) {
        const fh::CallRecord r = render(original, preset, tileHeight, c.rect);
        ASSERT_EQ(r.result, 0) << "tile height " << tileHeight;
        // Bands of the least height split every case: the comparison is never one band with one.
        if (tileHeight == 64) {
            EXPECT_GE(r.progress.size(), 2u);
        }
        for (int p = fh::kRed; p <= fh::kMask; ++p)
            EXPECT_EQ(e2e::differingSamples(whole, host.document(), fh::PlaneIndex(p)), 0)
                << "tile height " << tileHeight << ", plane " << p;
        EXPECT_EQ(host.samplesOverFullScale(), 0);
    }
    expectBalanced();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BandedRenderTest,
    ::testing::Values(
        BandCase{"Blur8Whole", "blur", 8, kHeight, {0, 0, kHeight, kWidth}},
        BandCase{"Blur16Whole", "blur", 16, kHeight, {0, 0, kHeight, kWidth}},
        BandCase{"Blur8Selection", "blur", 8, kHeight, {300, 6, 1000, 58}},
        BandCase{"Blur16Selection", "blur", 16, kHeight, {300, 6, 1000, 58}},
        BandCase{"Blur8AtTheBottom", "blur", 8, kTallHeight, kAtTheBottom},
        BandCase{"Blur16AtTheBottom", "blur", 16, kTallHeight, kAtTheBottom},
        BandCase{"Aberration8Whole", "aberration", 8, kHeight, {0, 0, kHeight, kWidth}},
        BandCase{"Aberration16Whole", "aberration", 16, kHeight, {0, 0, kHeight, kWidth}},
        BandCase{"Aberration8Selection", "aberration", 8, kHeight, {300, 6, 1000, 58}},
        BandCase{"Aberration16Selection", "aberration", 16, kHeight, {300, 6, 1000, 58}},
        BandCase{"Aberration8AtTheBottom", "aberration", 8, kTallHeight, kAtTheBottom},
        BandCase{"Aberration16AtTheBottom", "aberration", 16, kTallHeight, kAtTheBottom}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FinalRenderTest, TheOriginalViewGivesThePictureBackExactly) {
    for (int depth : {8, 16}) {
        for (const std::string& preset :
             {e2e::presetXml("Blur", {{"FastBlur.blurX", "40"}, {"FastBlur.view", "Original"}}),
              e2e::presetXml("Chromatic Aberration", {{"ChromaticAberration.redAmount", "30"},
                                                      {"ChromaticAberration.view", "Original"}})}) {
            const fh::Document original = e2e::makeDocument(kWidth, 700, depth);
            ASSERT_EQ(render(original, preset, 64).result, 0);
            EXPECT_EQ(host.document().planes, original.planes) << depth << " bits\n" << preset;
        }
    }
    expectBalanced();
}

TEST_F(FinalRenderTest, SixteenBitOutputStaysWithinFullScale) {
    const fh::Document original = e2e::makeDocument(kWidth, 600, 16);
    for (const std::string& preset : {e2e::aberrationPreset(), e2e::blurPreset()}) {
        ASSERT_EQ(render(original, preset).result, 0);
        EXPECT_EQ(host.samplesOverFullScale(), 0);
        for (int p = fh::kRed; p <= fh::kBlue; ++p)
            EXPECT_LE(*std::max_element(host.document().planes[size_t(p)].begin(),
                                        host.document().planes[size_t(p)].end()),
                      32768);
    }
}

TEST_F(FinalRenderTest, ProgressCountsTheBands) {
    const fh::Document original = e2e::makeDocument(kWidth, kHeight, 8);
    const fh::CallRecord banded = render(original, e2e::blurPreset(), 64);
    ASSERT_EQ(banded.result, 0);
    // The blur's margins ask for bands of more than 550 rows: two.
    EXPECT_EQ(banded.progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 2}}));
    const fh::CallRecord one = render(original, e2e::blurPreset(), 4096);
    EXPECT_EQ(one.progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
}

TEST_F(FinalRenderTest, AnAbortAnywhereCancelsAndLeavesThePicture) {
    const fh::Document original = e2e::makeDocument(kWidth, kHeight, 16, true);
    const fh::CallRecord full = render(original, e2e::blurPreset(), 64);
    ASSERT_EQ(full.result, 0);
    ASSERT_GE(full.abortPolls, 3);
    // An abort answered at the first poll, half way, and at the last. The blur polls from the
    // calling thread's own lines and again every few milliseconds while it waits for the
    // workers, so one run may poll a little less than another: a run that ended before the
    // abort was ever answered is tried again with its own last poll.
    for (int64_t after : {int64_t(0), full.abortPolls / 2, full.abortPolls - 1}) {
        fh::CallRecord r;
        for (int attempt = 0; attempt < 5; ++attempt) {
            host.settings().abortAfter = after;
            r = render(original, e2e::blurPreset(), 64);
            if (r.result != 0) break;
            // Done without an abort: only when it never polled past the point.
            ASSERT_LE(r.abortPolls, after) << "the abort was answered but the run went on";
            ASSERT_GT(r.abortPolls, 0);
            after = r.abortPolls - 1;
        }
        EXPECT_EQ(r.result, PA_ERR_USER_CANCELED) << "abort after " << after << " polls";
        EXPECT_FALSE(r.committed);
        EXPECT_EQ(host.document().planes, original.planes) << "abort after " << after;
        EXPECT_LE(r.progress.size(), full.progress.size());
        expectBalanced();
    }
    EXPECT_FALSE(DialogWatcher::saw("MessageBox"));
}

// Too little memory is a failure, not a cancel: the host must not take the unchanged picture
// for a result.
TEST_F(FinalRenderTest, TooLittleHostMemoryIsReportedAsAFailure) {
    const fh::Document original = e2e::makeDocument(kWidth, kHeight, 16);
    ASSERT_EQ(render(original, e2e::blurPreset(), 64).result, 0);
    const int64_t peak = host.bufferStats().peakBytes;
    ASSERT_GT(peak, 0);
    for (int64_t limit : {int64_t(0), peak / 4, peak - 1}) {
        DialogWatcher::reset();
        host.settings().bufferLimit = limit;
        ::testing::internal::CaptureStderr();
        const fh::CallRecord r = render(original, e2e::blurPreset(), 64);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.result, PA_ERR_OUT_OF_MEMORY) << "limit " << limit;
        EXPECT_EQ(host.document().planes, original.planes) << "limit " << limit;
        // The offscreen platform shows nobody a box: the message goes to the error stream.
        EXPECT_TRUE(DialogWatcher::shown().empty()) << "limit " << limit;
        EXPECT_NE(said.find("Vorlix: bad allocation\n"), std::string::npos) << said;
        EXPECT_EQ(host.bufferStats().liveBlocks, 0);
        expectBalanced();
    }
}

TEST_F(FinalRenderTest, TheLayerMaskIsReadButNeverWritten) {
    const fh::Document original = e2e::makeDocument(kWidth, 300, 8, true);
    // A blur spreads the mask's pattern like any other channel; it must not reach the layer.
    ASSERT_EQ(render(original, e2e::blurPreset()).result, 0);
    EXPECT_EQ(host.document().planes[fh::kMask], original.planes[fh::kMask]);
    EXPECT_GT(e2e::differingSamples(original, host.document(), fh::kGreen), 0);
}

}  // namespace
