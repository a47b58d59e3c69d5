#pragma once

// How the final render cuts the filter rectangle into bands. A band is read with the effect's
// margins around it, so an effect with a wide reach reads its margin rows once per band: the
// band height grows with the margins until they are at most a ninth of what a band reads,
// within a memory budget for the band buffers, and never below the host's tile height. (Each
// band also prepares the effect again, so fewer, taller bands cost less on both counts.)

#include <QSize>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fx/rect.h"
#include "pellux/effect.h"

// The least band height: the host's tile height counts only when it is taller.
constexpr int kLeastBandHeight = 512;
// Band rows for each margin row read with them.
constexpr int64_t kBandRowsPerMarginRow = 8;
// The bytes that the band buffers together may take once the least band height is met.
constexpr int64_t kBandBudgetBytes = int64_t(256) << 20;

struct BandLimits {
    int64_t marginRows = 0;  // rows read above and below one band, together
    int tileHeight = 0;      // the host's output tile height
    int rows = 0;            // rows of the filter rectangle
    int64_t rowBytes = 0;    // bytes of one read row in all band buffers together
    int64_t budgetBytes = kBandBudgetBytes;
    // Rows that one band over all `rows` reads: its margins cut at the picture's edges. Negative
    // when not known.
    int64_t wholeReadRows = -1;
};

// The band height for those limits: kBandRowsPerMarginRow times the margin rows, cut to what the budget holds beside
// the margins, but at least the host's tile height (itself at least kLeastBandHeight), and at
// most the filter rectangle's rows. At least 1. When that rule asks for one band over all the
// rows, the budget is held against what that band really reads (wholeReadRows): a band over the
// whole picture reads no margin rows at all.
int finalBandHeight(const BandLimits& limits);

struct BandPlan {
    int bandHeight = 0;
    std::vector<fx::Rect> bands;  // the output rectangles, top to bottom
    std::vector<fx::Rect> reads;  // each band grown by the effect's margins, cut at the picture
    int64_t largestRead = 0;      // pixels of the largest read rectangle
};

// The bands of a final render over `filter` (inside a picture of `picture`'s size) and what each
// reads. The margins are asked of the effect with `marginCaller` (render count 2): once for a
// band in the middle of the filter rectangle to choose the height, then for every band, since an
// effect cuts its margins at the picture's edges. `pixelBytes` is the bytes of one pixel in all
// band buffers together. An empty filter rectangle gives no bands.
BandPlan planFinalBands(Effect& effect, Effect::RenderInfo& marginCaller, const fx::Rect& filter,
                        QSize picture, int tileHeight, int64_t pixelBytes,
                        int64_t budgetBytes = kBandBudgetBytes);

// The host's side of the bands of a final render: where each band's pixels come from and where
// the rendered rows go.
class BandHost {
public:
    virtual ~BandHost() = default;
    // Fills `pixels` (the size of `rect`) with the picture's rectangle `rect`: input 0 is the
    // target, input 1 the second input.
    virtual void read(int input, fx::PixelBuffer& pixels, const fx::Rect& rect) = 0;
    // Takes the rendered output rectangle `band`: its first pixel at `first`, rows `stride`
    // bytes apart.
    virtual void write(const fx::Rect& band, const uint8_t* first, ptrdiff_t stride) = 0;
    // Told before band `done` of `total` is read.
    virtual void progress(int done, int total) {
        (void)done;
        (void)total;
    }
    // Asked after each band is rendered: true drops that band and ends the render.
    virtual bool aborted() { return false; }
};

// Renders the plan's bands one after another through the same band buffer: each read rectangle
// is read into `block` (room for plan.largestRead pixels of 4 channels of `bytesPerChannel`
// bytes, neither cleared nor copied beforehand), rendered as a full-resolution region of a
// picture of `picture`'s size, and its output rectangle written straight from the block. With
// `secondBlock` (the same size) the second input is read into it and given to the effect as
// image input 1 for each band. True when every band was rendered and written; false when a band
// stopped part-way or the host aborted.
bool renderPlannedBands(Effect& effect, const BandPlan& plan, int bytesPerChannel, QSize picture,
                        uint8_t* block, uint8_t* secondBlock, Effect::RenderInfo& caller,
                        BandHost& host);
