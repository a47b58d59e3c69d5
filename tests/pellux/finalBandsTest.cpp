// The final render's bands: the height rule over margins, the host's tile height, the memory
// budget and the picture, and the plan of bands and reads made from an effect's margins.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "pellux/finalBands.h"
#include "pellux/preset.h"

namespace {

struct HeightCase {
    const char* name;
    BandLimits limits;
    int expected;
};

constexpr int64_t kRow = 6000 * 4;  // bytes of one 8-bit row of a 6000-pixel-wide picture

class BandHeightTest : public ::testing::TestWithParam<HeightCase> {};

TEST_P(BandHeightTest, FollowsTheRule) {
    EXPECT_EQ(finalBandHeight(GetParam().limits), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BandHeightTest,
    ::testing::Values(
        // {margin rows, tile height, rows, row bytes, budget}
        HeightCase{"NoMarginsTheLeastHeight", {0, 256, 4000, kRow, kBandBudgetBytes}, 512},
        HeightCase{"NoMarginsATallerTile", {0, 700, 4000, kRow, kBandBudgetBytes}, 700},
        HeightCase{"SmallMarginsTheLeastHeight", {50, 64, 4000, kRow, kBandBudgetBytes}, 512},
        HeightCase{"MarginsANinthOfTheRead", {400, 256, 4000, kRow, kBandBudgetBytes}, 3200},
        HeightCase{"TheTileHeightAboveTheRule", {150, 1500, 4000, kRow, kBandBudgetBytes}, 1500},
        HeightCase{"WideMarginsTheWholePicture", {3000, 256, 4000, kRow, kBandBudgetBytes}, 4000},
        HeightCase{"MarginsBeyondThePicture", {9000, 256, 4000, kRow, int64_t(1) << 40}, 4000},
        HeightCase{"ThePictureBelowTheLeast", {0, 64, 300, kRow, kBandBudgetBytes}, 300},
        HeightCase{"ThePictureBelowTheTile", {100, 2000, 1500, kRow, kBandBudgetBytes}, 1500},
        // 2800 rows fit: 1800 for the band beside the 1000 margin rows.
        HeightCase{"TheBudgetCuts", {1000, 256, 4000, kRow, 2800 * kRow}, 1800},
        // 1500 rows fit, 500 beside the margins: the tile height still holds.
        HeightCase{"TheBudgetNeverBelowTheLeast", {1000, 256, 4000, kRow, 1500 * kRow}, 512},
        HeightCase{"TheBudgetNeverBelowTheTile", {1000, 900, 4000, kRow, 1500 * kRow}, 900},
        // One band over all the rows is what the rule asks for: it reads only the picture's
        // 4000 rows, which fit, though they and its full margins would not.
        HeightCase{"OneBandHeldAgainstItsOwnRead",
                   {3000, 256, 4000, kRow, 4500 * kRow, 4000},
                   4000},
        HeightCase{"OneBandWhoseReadDoesNotFit", {3000, 256, 4000, kRow, 3800 * kRow, 4000}, 800},
        // Smaller margins ask for several bands: those are held against their full margins.
        HeightCase{"SeveralBandsKeepTheirMargins",
                   {400, 256, 4000, kRow, 2800 * kRow, 4000},
                   2400},
        HeightCase{"NoBudgetAtAll", {1000, 256, 4000, kRow, 0}, 512},
        HeightCase{"RowsOfNoBytesNeverDivide", {400, 256, 4000, 0, kBandBudgetBytes}, 3200},
        HeightCase{"NegativeMarginsAsNone", {-5000, 256, 4000, kRow, kBandBudgetBytes}, 512},
        HeightCase{"NoRowsOneRow", {1000, 256, 0, kRow, kBandBudgetBytes}, 1},
        HeightCase{"HugeMarginsAndTile",
                   {INT64_MAX, INT_MAX, INT_MAX, INT64_MAX, INT64_MAX},
                   INT_MAX},
        HeightCase{"HugeRowsOverTheBudget", {INT64_MAX, 256, INT_MAX, INT64_MAX, INT64_MAX}, 512},
        HeightCase{"HugeBudget", {INT_MAX, 256, INT_MAX, 1, INT64_MAX}, INT_MAX}),
    [](const auto& info) { return std::string(info.param.name); });

// An effect that reads a fixed number of rows and columns around what it renders, cut at the
// picture's edges, and counts the rectangles it was asked about.
class MarginEffect : public Effect {
public:
    MarginEffect(int rows, int columns) : Effect("Margins"), rows_(rows), columns_(columns) {}

    void sourceRect(fx::Rect& out, const ProxyPtr&, const fx::Rect& destination,
                    RenderInfo& caller) override {
        const QSize size = caller.sourceSize();
        out = fx::Rect{std::max(destination.top - rows_, 0), std::max(destination.left - columns_, 0),
                       std::min(destination.bottom + rows_, size.height()),
                       std::min(destination.right + columns_, size.width())};
        asked.push_back(destination);
    }
    EffectPtr clone() const override { return EffectPtr(new MarginEffect(rows_, columns_)); }
    PresetPtr currentPreset() const override { return PresetPtr(); }
    bool render(const ProxyPtr&, const fx::Rect&, const fx::Rect&, RenderInfo&) override {
        return true;
    }
    int parameterCount() const override { return 0; }
    Parameter* parameter(int) const override { return nullptr; }
    using Effect::parameter;

    std::vector<fx::Rect> asked;

private:
    int rows_;
    int columns_;
};

class SizeCaller : public fx::RenderCaller {
public:
    explicit SizeCaller(QSize size) : size_(size) { mode = 2; }
    QSize sourceSize() override { return size_; }
    bool isCanceled() override { return false; }
    bool progress(int, int) override { return false; }
    fx::PixelBuffer* sourceTile(const fx::Point&, fx::Rect&) override { return nullptr; }

private:
    QSize size_;
};

struct PlanCase {
    const char* name;
    int marginRows;  // each side
    QSize picture;
    fx::Rect filter;
    int tileHeight;
    int64_t budget;
    int expectedHeight;
};

class BandPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(BandPlanTest, BandsCoverTheFilterRectangleAndReadTheirMargins) {
    const PlanCase& c = GetParam();
    EffectPtr effect(new MarginEffect(c.marginRows, 8));
    SizeCaller caller(c.picture);
    const BandPlan plan =
        planFinalBands(*effect, caller, c.filter, c.picture, c.tileHeight, 8, c.budget);
    EXPECT_EQ(plan.bandHeight, c.expectedHeight);
    ASSERT_FALSE(plan.bands.empty());
    ASSERT_EQ(plan.bands.size(), plan.reads.size());
    int top = c.filter.top;
    int64_t largest = 0;
    for (size_t i = 0; i < plan.bands.size(); ++i) {
        const fx::Rect& band = plan.bands[i];
        const fx::Rect& read = plan.reads[i];
        // Bands follow each other over exactly the filter rectangle's rows and columns.
        EXPECT_EQ(band.top, top) << i;
        EXPECT_EQ(band.height(), i + 1 < plan.bands.size()
                                     ? plan.bandHeight
                                     : c.filter.bottom - band.top)
            << i;
        EXPECT_EQ(band.left, c.filter.left);
        EXPECT_EQ(band.right, c.filter.right);
        top = band.bottom;
        // The margins are cut at the picture's edges, never at the filter rectangle's.
        const fx::Rect expectedRead{std::max(band.top - c.marginRows, 0),
                                    std::max(band.left - 8, 0),
                                    std::min(band.bottom + c.marginRows, c.picture.height()),
                                    std::min(band.right + 8, c.picture.width())};
        EXPECT_EQ(read, expectedRead) << i;
        largest = std::max(largest, int64_t(read.width()) * read.height());
    }
    EXPECT_EQ(top, c.filter.bottom);
    EXPECT_EQ(plan.largestRead, largest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BandPlanTest,
    ::testing::Values(
        PlanCase{"NoMargins", 0, {100, 2000}, {0, 0, 2000, 100}, 64, kBandBudgetBytes, 512},
        PlanCase{"SmallMargins", 30, {100, 2000}, {0, 0, 2000, 100}, 64, kBandBudgetBytes, 512},
        // 250 rows each side: bands of 4000 rows, the last one cut short.
        PlanCase{"WideMargins", 250, {100, 5000}, {0, 0, 5000, 100}, 256, kBandBudgetBytes, 4000},
        PlanCase{"MarginsWiderThanThePicture", 5000, {100, 3000}, {0, 0, 3000, 100}, 256,
                 kBandBudgetBytes, 3000},
        // A selection near the top: the band in its middle reads 444 rows above it (cut at the
        // picture's top) and 700 below, and the selection's 1300 rows make one band.
        PlanCase{"ASelectionNearTheTop", 700, {100, 5000}, {50, 10, 1350, 90}, 256,
                 kBandBudgetBytes, 1300},
        PlanCase{"ASelectionInTheMiddle", 300, {100, 9000}, {1000, 10, 8000, 90}, 256,
                 kBandBudgetBytes, 4800},
        // 100 columns of 8 bytes: 2000 rows fit, 600 beside the margins.
        PlanCase{"TheBudgetCuts", 700, {100, 5000}, {0, 0, 5000, 100}, 256, 100 * 8 * 2000, 600},
        // 5000 rows fit: the whole picture in one band, though a band with 2000 margin rows on
        // each side would leave room for only 1000.
        PlanCase{"TheWholePictureWithinTheBudget", 2000, {100, 5000}, {0, 0, 5000, 100}, 256,
                 100 * 8 * 5000, 5000},
        // A selection in the middle reads its full margins: they count against the budget.
        PlanCase{"ASelectionReadsItsMargins", 2000, {100, 9000}, {2000, 0, 7000, 100}, 256,
                 100 * 8 * 5000, 1000},
        PlanCase{"ThePictureBelowTheLeast", 40, {100, 300}, {0, 0, 300, 100}, 64,
                 kBandBudgetBytes, 300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BandPlan, AnEmptyFilterRectangleGivesNoBands) {
    EffectPtr effect(new MarginEffect(10, 10));
    SizeCaller caller(QSize(100, 100));
    for (const fx::Rect& filter : {fx::Rect{50, 0, 50, 100}, fx::Rect{0, 100, 100, 200},
                                   fx::Rect{200, 0, 300, 100}}) {
        const BandPlan plan = planFinalBands(*effect, caller, filter, QSize(100, 100), 256, 4);
        EXPECT_TRUE(plan.bands.empty());
        EXPECT_EQ(plan.largestRead, 0);
    }
}

TEST(BandPlan, AReadIsNeverSmallerThanItsBand) {
    // An effect that answers a rectangle inside the band still gets the whole band read.
    class Shrinking : public MarginEffect {
    public:
        Shrinking() : MarginEffect(0, 0) {}
        void sourceRect(fx::Rect& out, const ProxyPtr&, const fx::Rect& destination,
                        RenderInfo&) override {
            out = fx::Rect{destination.top + 5, destination.left + 5, destination.bottom - 5,
                           destination.right - 5};
        }
    };
    EffectPtr effect(new Shrinking);
    SizeCaller caller(QSize(100, 1200));
    const BandPlan plan =
        planFinalBands(*effect, caller, fx::Rect{0, 0, 1200, 100}, QSize(100, 1200), 256, 4);
    ASSERT_EQ(plan.bands.size(), 3u);
    for (size_t i = 0; i < plan.bands.size(); ++i) EXPECT_EQ(plan.reads[i], plan.bands[i]);
}


// An effect that makes a work buffer of 1 MB for every band and notes where its pixels lie.
class WorkBufferEffect : public MarginEffect {
public:
    WorkBufferEffect() : MarginEffect(0, 0) {}
    bool render(const ProxyPtr&, const fx::Rect&, const fx::Rect&, RenderInfo&) override {
        fx::PixelBufferPtr work(new fx::PixelBuffer(1024, 256, 4, 1));
        blocks.push_back(work->data);
        return true;
    }
    std::vector<const uint8_t*> blocks;
};

class CountingHost : public BandHost {
public:
    void read(int, fx::PixelBuffer&, const fx::Rect&) override {}
    void write(const fx::Rect& band, const uint8_t*, ptrdiff_t) override {
        written.push_back(band);
    }
    std::vector<fx::Rect> written;
};

TEST(BandLoop, BandsReuseTheWorkMemoryOfTheBandBeforeAndKeepNoneAfter) {
    WorkBufferEffect effect;
    const QSize picture(100, 2048);
    SizeCaller caller(picture);
    const BandPlan plan = planFinalBands(effect, caller, fx::Rect{0, 0, 2048, 100}, picture, 256, 4);
    ASSERT_EQ(plan.bands.size(), 4u);
    std::vector<uint8_t> block(size_t(plan.largestRead) * 4);
    CountingHost host;
    ASSERT_TRUE(
        renderPlannedBands(effect, plan, 1, picture, block.data(), nullptr, caller, host));
    EXPECT_EQ(host.written, plan.bands);
    ASSERT_EQ(effect.blocks.size(), 4u);
    for (size_t i = 1; i < effect.blocks.size(); ++i) EXPECT_EQ(effect.blocks[i], effect.blocks[0]);
    EXPECT_EQ(fx::BlockReuse::keptBytes(), 0u);
}

// A band of an effect with wide margins can hold the whole picture: it is read in slices of a
// few megabytes that together fill the block exactly as one read would, and the caller is asked
// between them, so that a stop during a long read ends the render before the effect runs.
class PatternHost : public BandHost {
public:
    void read(int, fx::PixelBuffer& pixels, const fx::Rect& rect) override {
        ASSERT_EQ(pixels.width, rect.width());
        ASSERT_EQ(pixels.height, rect.height());
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                for (int c = 0; c < 4; ++c)
                    pixels.pixelAddress(x - rect.left, y - rect.top)[c] = level(x, y, c);
        reads.push_back(rect);
    }
    void write(const fx::Rect& band, const uint8_t*, ptrdiff_t) override {
        written.push_back(band);
    }
    static uint8_t level(int x, int y, int c) { return uint8_t(x * 7 + y * 13 + c * 101); }
    std::vector<fx::Rect> reads;
    std::vector<fx::Rect> written;
};

class StoppingCaller : public SizeCaller {
public:
    StoppingCaller(QSize size, int stopAt) : SizeCaller(size), stopAt_(stopAt) {}
    bool isCanceled() override {
        ++asked;
        return stopAt_ >= 0 && asked > stopAt_;
    }
    int asked = 0;

private:
    int stopAt_;
};

class RenderCountingEffect : public MarginEffect {
public:
    explicit RenderCountingEffect(int rows) : MarginEffect(rows, 0) {}
    bool render(const ProxyPtr&, const fx::Rect&, const fx::Rect&, RenderInfo&) override {
        ++renders;
        return true;
    }
    int renders = 0;
};

TEST(BandLoop, AWideBandIsReadInSlicesAndAStopBetweenThemEndsTheRender) {
    const QSize picture(4000, 1200);  // 16,000 bytes a row: a band of 19 MB
    const fx::Rect whole{0, 0, picture.height(), picture.width()};
    for (const int stopAt : {-1, 0, 1}) {
        SCOPED_TRACE("stop after " + std::to_string(stopAt) + " questions");
        RenderCountingEffect effect(picture.height());
        StoppingCaller caller(picture, stopAt);
        const BandPlan plan = planFinalBands(effect, caller, whole, picture, 256, 4);
        ASSERT_EQ(plan.bands.size(), 1u);
        ASSERT_EQ(plan.reads[0], whole);
        std::vector<uint8_t> block(size_t(plan.largestRead) * 4);
        PatternHost host;
        const bool done =
            renderPlannedBands(effect, plan, 1, picture, block.data(), nullptr, caller, host);
        ASSERT_GE(host.reads.size(), 1u);
        if (stopAt < 0) {
            EXPECT_TRUE(done);
            EXPECT_EQ(effect.renders, 1);
            EXPECT_EQ(host.written, plan.bands);
            // Slices of at most 8 MB, one after another over the whole read.
            EXPECT_GE(host.reads.size(), 3u);
            int top = 0;
            for (const fx::Rect& r : host.reads) {
                EXPECT_EQ(r.top, top);
                EXPECT_EQ(r.left, 0);
                EXPECT_EQ(r.right, picture.width());
                EXPECT_LE(int64_t(r.height()) * picture.width() * 4, int64_t(8) << 20);
                top = r.bottom;
            }
            EXPECT_EQ(top, picture.height());
            EXPECT_EQ(caller.asked, int(host.reads.size()) - 1);
            size_t wrong = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    for (int c = 0; c < 4; ++c)
                        wrong += block[(size_t(y) * picture.width() + x) * 4 + c] !=
                                 PatternHost::level(x, y, c);
            EXPECT_EQ(wrong, 0u);
        } else {
            EXPECT_FALSE(done);
            EXPECT_EQ(host.reads.size(), size_t(stopAt) + 1);
            EXPECT_EQ(effect.renders, 0);
            EXPECT_TRUE(host.written.empty());
        }
    }
}

}  // namespace
