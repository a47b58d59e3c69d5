#include "pellux/finalBands.h"

#include <algorithm>
#include <limits>

#include "pellux/inputParameter.h"
#include "pellux/proxy.h"

int finalBandHeight(const BandLimits& limits) {
    if (limits.rows <= 0) return 1;
    const int64_t rows = limits.rows;
    const int64_t least = std::min<int64_t>(std::max(limits.tileHeight, kLeastBandHeight), rows);
    const int64_t margins = std::max<int64_t>(limits.marginRows, 0);
    // Margins of at most a ninth of the read: a band eight times their height.
    int64_t height = margins > rows ? rows : kBandRowsPerMarginRow * margins;
    if (limits.rowBytes > 0) {
        const int64_t budgetRows = std::max<int64_t>(limits.budgetBytes, 0) / limits.rowBytes;
        const bool oneBandFits = height >= rows && limits.wholeReadRows >= 0 &&
                                 limits.wholeReadRows <= budgetRows;
        if (!oneBandFits) height = std::min(height, budgetRows - margins);
    }
    return int(std::clamp(height, least, rows));
}

namespace {

fx::Rect clipped(fx::Rect r, QSize picture) {
    r.top = std::max(r.top, 0);
    r.left = std::max(r.left, 0);
    r.bottom = std::min(r.bottom, picture.height());
    r.right = std::min(r.right, picture.width());
    return r;
}

// The rows and columns read for one output band: the band grown by what the effect needs
// around it, cut at the picture's edges (never at the filter rectangle's), and never smaller
// than the band itself.
fx::Rect readRect(Effect& effect, Effect::RenderInfo& caller, const fx::Rect& band,
                  QSize picture) {
    fx::Rect grown = band;
    effect.sourceRect(grown, ProxyPtr(), band, caller);
    grown.top = std::min(grown.top, band.top);
    grown.left = std::min(grown.left, band.left);
    grown.bottom = std::max(grown.bottom, band.bottom);
    grown.right = std::max(grown.right, band.right);
    return clipped(grown, picture);
}

}  // namespace

BandPlan planFinalBands(Effect& effect, Effect::RenderInfo& marginCaller, const fx::Rect& filter,
                        QSize picture, int tileHeight, int64_t pixelBytes, int64_t budgetBytes) {
    BandPlan plan;
    const fx::Rect area = clipped(filter, picture);
    if (area.isEmpty()) return plan;

    // The margins of a band of the least height in the middle of the filter rectangle, where
    // the picture's edges cut them least.
    const int least = std::min(std::max(tileHeight, kLeastBandHeight), area.height());
    const int probeTop = area.top + (area.height() - least) / 2;
    const fx::Rect probe{probeTop, area.left, probeTop + least, area.right};
    const fx::Rect probeRead = readRect(effect, marginCaller, probe, picture);
    BandLimits limits;
    limits.marginRows = int64_t(probe.top - probeRead.top) + (probeRead.bottom - probe.bottom);
    limits.tileHeight = tileHeight;
    limits.rows = area.height();
    const int64_t width = probeRead.width();
    limits.rowBytes = pixelBytes > 0 && width <= std::numeric_limits<int64_t>::max() / pixelBytes
                          ? width * pixelBytes
                          : std::numeric_limits<int64_t>::max();
    limits.budgetBytes = budgetBytes;
    limits.wholeReadRows = readRect(effect, marginCaller, area, picture).height();
    plan.bandHeight = finalBandHeight(limits);

    const int count = (area.height() + plan.bandHeight - 1) / plan.bandHeight;
    plan.bands.reserve(size_t(count));
    plan.reads.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int top = area.top + i * plan.bandHeight;
        const int bottom = int(std::min<int64_t>(int64_t(top) + plan.bandHeight, area.bottom));
        const fx::Rect band{top, area.left, bottom, area.right};
        plan.bands.push_back(band);
        plan.reads.push_back(readRect(effect, marginCaller, band, picture));
        const fx::Rect& r = plan.reads.back();
        plan.largestRead = std::max(plan.largestRead, int64_t(r.width()) * r.height());
    }
    return plan;
}

namespace {

// Reads `read` into the block in slices of a few megabytes, asking the caller whether to stop
// between them: the band of an effect with wide margins can be the whole picture, hundreds of
// megabytes to copy before the effect's first poll. False when the caller asked to stop.
bool readBand(BandHost& host, int input, uint8_t* block, const fx::Rect& read, int bpc,
              ptrdiff_t stride, Effect::RenderInfo& caller) {
    constexpr int64_t kSliceBytes = int64_t(8) << 20;
    const int rows = int(std::clamp<int64_t>(kSliceBytes / std::max<ptrdiff_t>(stride, 1), 1,
                                             std::max(read.height(), 1)));
    for (int top = read.top; top < read.bottom; top += rows) {
        if (top > read.top && caller.isCanceled()) return false;
        const int bottom = std::min(read.bottom, top + rows);
        fx::PixelBuffer slice(read.width(), bottom - top, 4, bpc, stride,
                              block + ptrdiff_t(top - read.top) * stride);
        host.read(input, slice, fx::Rect{top, read.left, bottom, read.right});
    }
    return true;
}

}  // namespace

bool renderPlannedBands(Effect& effect, const BandPlan& plan, int bytesPerChannel, QSize picture,
                        uint8_t* block, uint8_t* secondBlock, Effect::RenderInfo& caller,
                        BandHost& host) {
    const int bandCount = int(plan.bands.size());
    const int bpc = bytesPerChannel;
    // Every band allocates the effect's work buffers again, of the same sizes.
    const fx::BlockReuse reuse;
    for (int i = 0; i < bandCount; ++i) {
        host.progress(i, bandCount);
        const fx::Rect& band = plan.bands[size_t(i)];
        const fx::Rect& read = plan.reads[size_t(i)];
        const ptrdiff_t stride = ptrdiff_t(read.width()) * 4 * bpc;

        fx::PixelBufferPtr pixels(
            new fx::PixelBuffer(read.width(), read.height(), 4, bpc, stride, block));
        if (!readBand(host, 0, block, read, bpc, stride, caller)) return false;
        ProxyPtr proxy(new Proxy(QString(), nullptr, pixels, picture));
        proxy->setRegion(band);

        bool rendered;
        if (secondBlock) {
            fx::PixelBufferPtr secondPixels(
                new fx::PixelBuffer(read.width(), read.height(), 4, bpc, stride, secondBlock));
            if (!readBand(host, 1, secondBlock, read, bpc, stride, caller)) return false;
            InputParameter* input = effect.input(1);
            if (input) input->setImage(secondPixels);
            try {
                rendered = effect.render(proxy, band, pixels->bounds, caller);
            } catch (...) {
                if (input) input->setImage(fx::PixelBufferPtr());
                throw;
            }
            if (input) input->setImage(fx::PixelBufferPtr());
        } else {
            rendered = effect.render(proxy, band, pixels->bounds, caller);
        }

        // A band stopped part-way is not written; an abort ends the render.
        if (!rendered || host.aborted()) return false;

        const uint8_t* first = block + ptrdiff_t(band.top - read.top) * stride +
                               ptrdiff_t(band.left - read.left) * 4 * bpc;
        host.write(band, first, stride);
    }
    return true;
}
