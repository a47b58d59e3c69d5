/*
 * Resamples a window of one image into a window of another of the same pixel format, separably in
 * x and y. zoomImage turns the two windows into a mapping; zoomContinuous rejects bad input, clips
 * both windows to their pictures, trims the destination to what the kernel supports can reach,
 * works out the offsets ux and uy, and reduces kernels that could only pick single pixels. Two
 * point kernels lead to zoomUnfiltered's nearest-pixel copy; otherwise 14-bit weight tables per
 * axis feed filteredXY or filteredYX, whichever horizontalPassFirst finds cheaper. Rows move
 * through readRow and writeRow, and the first failing one ends the zoom with false.
 */
#include "fx/zoom.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "fx/imageBuffer.h"
#include "fx/numeric.h"
#include "fx/resampleKernels.h"
#include "fx/zoomRows.h"

namespace fx {

namespace {

using zoomrows::HorizontalPlan;
using zoomrows::kBias16;
using zoomrows::kLinePadding;

// Weight tables sum to exactly this, so two passes scale a value by 2^28, which the Steps shifts
// undo: 8 + 20 for 8-bit, 16 + 12 for 16-bit.
constexpr int kOne = 16384;  // fixed-point 1.0 of the weights (14 bits)
// Past this many bytes of cached source lines a zoom re-reads rows instead of keeping them all;
// only extreme one-axis squashes get there.
std::atomic<size_t> cacheLimit{size_t(64) << 20};

bool isInteger(double v) {
    // True within 1e-7 of the nearest whole number: 2.00000005 counts, 2.0000002 does not.
    return std::fabs(v - std::floor(v + 0.5)) < 1e-7;
}

int32_t extent(int32_t from, int32_t to) {
    // The inclusive count, taken in 64 bits so extreme bounds cannot overflow, then clamped to
    // int32; the default bounds 0 and -1 give 0.
    const int64_t n = int64_t(to) - int64_t(from) + 1;
    return int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

void fillExtents(ZoomWindow& w) {
    w.nx = extent(w.x0, w.x1);
    w.ny = extent(w.y0, w.y1);
}

ZoomWindow imageWindow(const ImageBuffer& image) {
    int width = 0, height = 0;
    image.getSize(width, height);
    // The whole picture from (0, 0); a picture of width 0 gives x1 = -1 and nx = 0.
    ZoomWindow w{0, 0, width - 1, height - 1, 0, 0};
    fillExtents(w);
    return w;
}

ZoomFilterParams axisParams(double s, const ResampleKernel& kernel) {
    ZoomFilterParams p;
    // Shrinking widens the kernel by 1 / s so it spans the source pixels each output pixel covers;
    // enlarging keeps scale at blur. For s = 0.5, blur 1 and support 2: scale 2, support 4, width
    // 8.
    p.scale = std::max(1.0, 1.0 / s) * kernel.blur;
    p.support = std::max(0.5, p.scale * kernel.support);
    p.width = truncToInt(std::ceil(2.0 * p.support));
    return p;
}

bool isPoint(const ResampleKernel* k) {
    // Kernels are told apart by their name string.
    return std::strcmp(k->name, "point") == 0;
}

// As built by formatOf, channels is 1 or 4 and bytesPerChannel 1 or 2, so bytesPerPixel is 1, 2, 4
// or 8.
struct PixelFormat {
    int channels;
    int bytesPerChannel;
    int bytesPerPixel() const { return channels * bytesPerChannel; }
};

// The resampler knows 1- and 4-channel pictures of 8 or 16 bits; anything else counts as the
// nearest of those.
PixelFormat formatOf(const ImageBuffer& b) {
    return {b.channels() == 1 ? 1 : 4, b.bytesPerChannel() == 1 ? 1 : 2};
}

// The vector loops hold weights in 16-bit lanes and sums in 32 bits. Every kernel of the table
// stays well inside both; a table that would not (a kernel whose samples nearly cancel) becomes a
// single tap rather than an overflow.
bool fitsLanes(const WeightTable& t, int length) {
    // Rejects a table that reaches outside 0 .. length, whose range disagrees with its weight
    // count, or that is empty.
    if (t.i0 < 0 || t.i1 > length || t.i1 - t.i0 != int64_t(t.weights.size()) || t.i0 >= t.i1)
        return false;
    int64_t sum = 0, magnitude = 0;
    for (int32_t w : t.weights) {
        if (w > 32767 || w < -32767) return false;
        sum += w;
        magnitude += std::abs(int64_t(w));
    }
    // With the sum fixed at kOne, the magnitude bound caps negative lobes: positives minus
    // negatives is 16384 and their total at most 32768, so the negatives total at most 8192.
    return sum == kOne && magnitude <= 2 * kOne;
}

void makeLaneTable(WeightTable& t, double centre, const ResampleKernel* kernel,
                   const ZoomFilterParams& params, int length, bool trimZeros) {
    makeWeightTable(t, centre, kernel, params, length, trimZeros, kOne);
    if (fitsLanes(t, length)) return;
    // The fallback is one full-weight tap at truncToInt(centre + 0.5), clamped into the line:
    // centre 3.7 gives pixel 4.
    t.i0 = std::clamp(truncToInt(centre + 0.5), 0, length - 1);
    t.i1 = t.i0 + 1;
    t.weights.assign(1, kOne);
}

HorizontalPlan makeHorizontalPlan(const ZoomWindow& aw, const ZoomWindow& bw, const ZoomMapping& m,
                                  const ResampleKernel* kernel, const ZoomFilterParams& params) {
    HorizontalPlan plan;
    plan.taps.reserve(size_t(bw.nx));
    WeightTable t;
    for (int bx = 0; bx < bw.nx; ++bx) {
        // The centre (bx + ux) / sx is in source pixels from the left edge of aw, where pixel i is
        // centred at i + 0.5; zeros at both ends of each table are trimmed.
        makeLaneTable(t, (bx + m.ux) / m.sx, kernel, params, aw.nx, true);
        plan.add(t.i0, t.weights.data(), t.i1 - t.i0);
    }
    return plan;
}

// The vertical tables laid end to end: output row by takes count[by] weights from
// weights[offset[by]] for source rows first[by] onward. maxCount, the widest table, sizes the line
// cache.
struct VerticalPlan {
    std::vector<int32_t> first, count, offset;
    std::vector<int16_t> weights;
    int maxCount = 1;
};

VerticalPlan makeVerticalPlan(const ZoomWindow& aw, const ZoomWindow& bw, const ZoomMapping& m,
                              const ResampleKernel* kernel, const ZoomFilterParams& params) {
    VerticalPlan plan;
    plan.first.resize(size_t(bw.ny));
    plan.count.resize(size_t(bw.ny));
    plan.offset.resize(size_t(bw.ny));
    WeightTable t;
    for (int by = 0; by < bw.ny; ++by) {
        // Zeros are kept here, so each table spans the full lo .. hi range that makeWeightTable
        // found.
        makeLaneTable(t, (by + m.uy) / m.sy, kernel, params, aw.ny, false);
        plan.first[by] = t.i0;
        plan.count[by] = t.i1 - t.i0;
        plan.offset[by] = int32_t(plan.weights.size());
        plan.maxCount = std::max(plan.maxCount, plan.count[by]);
        // Narrowing to int16 loses nothing: fitsLanes held each weight within plus or minus 32767,
        // and the fallback tap is kOne.
        for (int32_t w : t.weights) plan.weights.push_back(int16_t(w));
    }
    return plan;
}

// A ring of lines keyed by source row, so that a row shared by neighbouring output rows is read
// and filtered once.
template <class L>
class LineCache {
public:
    LineCache(int wanted, size_t lineLength) : length_(std::max<size_t>(lineLength, 1)) {
        // As many lines as the widest vertical table wants, but no more than cacheLimit affords
        // and at least one; with the 64 MB default and lines of 20000 bytes, 3355 are affordable.
        const size_t affordable = std::max<size_t>(1, cacheLimit / (length_ * sizeof(L)));
        lines_ = int(std::min<size_t>(size_t(std::max(wanted, 1)), affordable));
        data_.resize(size_t(lines_) * length_);
        tags_.assign(size_t(lines_), -1);
        pointers_.resize(size_t(lines_));
    }

    // Sums the weighted source rows of one output row into acc, filling rows it does not hold
    // yet with fill(row, line).
    template <class Fill>
    bool sumRows(const VerticalPlan& plan, int by, int n, int32_t* acc, Fill&& fill) {
        const int first = plan.first[by], count = plan.count[by];
        const int16_t* w = plan.weights.data() + plan.offset[by];
        // Rows are slotted by row % lines_, so up to lines_ consecutive rows land in distinct
        // slots and a row held from the previous output row is found without reading. When count
        // exceeds lines_ the rows go in chunks: with lines_ = 3 and rows 10 to 14, rows 10, 11, 12
        // fill slots 1, 2, 0 and are summed, then 13 and 14 overwrite slots 1 and 2. acc is built
        // across the chunks; done == 0 marks the first.
        for (int done = 0; done < count; done += lines_) {
            const int m = std::min(lines_, count - done);
            for (int k = 0; k < m; ++k) {
                const int row = first + done + k;
                const int slot = row % lines_;
                L* line = data_.data() + size_t(slot) * length_;
                if (tags_[slot] != row) {
                    // Cleared before filling, so a failed read leaves the slot empty rather than
                    // labelled with a row it no longer holds.
                    tags_[slot] = -1;
                    if (!fill(row, line)) return false;
                    tags_[slot] = row;
                }
                pointers_[k] = line;
            }
            zoomrows::accumulateLines(pointers_.data(), w + done, m, n, acc, done == 0);
        }
        return true;
    }

private:
    size_t length_;
    int lines_ = 1;
    std::vector<L> data_;
    // The source row held in each slot, -1 for none.
    std::vector<int> tags_;
    // The lines of the current chunk in row order, as accumulateLines takes them.
    std::vector<const L*> pointers_;
};

// Fixed-point steps of the two orders, per depth: (add, shift) of each rounding.
struct Rounding {
    int32_t add;
    int shift;
};

template <class T>
struct Steps;

template <>
struct Steps<uint8_t> {
    static constexpr Rounding firstHorizontal{1 << 7, 8};
    static constexpr Rounding firstVertical{0, 8};  // truncates
    static constexpr Rounding second{1 << 19, 20};
};

template <>
struct Steps<uint16_t> {
    // The 16-bit loops sum v - kBias16; kBias16 times the weight sum (one) comes back here.
    static constexpr int32_t restore = kBias16 * kOne;
    static constexpr Rounding firstHorizontal{restore + (1 << 15), 16};
    static constexpr Rounding firstVertical{restore, 16};  // truncates
    static constexpr Rounding second{1 << 11, 12};
};

// What both pass orders work from: the clipped windows and the weight tables of both axes.
struct FilteredZoom {
    const ImageBuffer& source;
    const ZoomWindow& aw;
    ImageBuffer& destination;
    const ZoomWindow& bw;
    int channels;
    HorizontalPlan horizontal;
    VerticalPlan vertical;
};

template <class T>
bool filteredXY(const FilteredZoom& z) {
    const int ch = z.channels;
    const size_t outLength = size_t(z.bw.nx) * ch;
    // Tap counts are padded to groups with zero weights, which read a few pixels past the row.
    std::vector<T> sourceLine((size_t(z.aw.nx) + kLinePadding) * ch, T(0));
    std::vector<int32_t> sums(outLength), acc(outLength);
    std::vector<T> outLine(outLength);
    // Cached lines are already horizontally filtered, outLength values each.
    LineCache<int16_t> cache(z.vertical.maxCount, outLength);

    auto filterSourceRow = [&](int row, int16_t* line) {
        if (!z.source.readRow(z.aw.y0 + row, z.aw.x0, z.aw.nx, sourceLine.data())) return false;
        zoomrows::filterRow(sourceLine.data(), ch, z.horizontal, sums.data());
        const Rounding r = Steps<T>::firstHorizontal;
        zoomrows::finish(sums.data(), int(outLength), r.add, r.shift, line);
        return true;
    };
    for (int by = 0; by < z.bw.ny; ++by) {
        if (!cache.sumRows(z.vertical, by, int(outLength), acc.data(), filterSourceRow))
            return false;
        const Rounding r = Steps<T>::second;
        zoomrows::finish(acc.data(), int(outLength), r.add, r.shift, outLine.data());
        if (!z.destination.writeRow(z.bw.y0 + by, z.bw.x0, z.bw.nx, outLine.data())) return false;
    }
    return true;
}

template <class T>
bool filteredYX(const FilteredZoom& z) {
    const int ch = z.channels;
    const size_t inLength = size_t(z.aw.nx) * ch, outLength = size_t(z.bw.nx) * ch;
    std::vector<int32_t> acc(inLength), sums(outLength);
    std::vector<int16_t> column((size_t(z.aw.nx) + kLinePadding) * ch, 0);  // as in filteredXY
    std::vector<T> outLine(outLength);
    // Here the cache holds unfiltered source rows, inLength values each.
    LineCache<T> cache(z.vertical.maxCount, inLength);

    auto readSourceRow = [&](int row, T* line) {
        return z.source.readRow(z.aw.y0 + row, z.aw.x0, z.aw.nx, line);
    };
    for (int by = 0; by < z.bw.ny; ++by) {
        if (!cache.sumRows(z.vertical, by, int(inLength), acc.data(), readSourceRow)) return false;
        const Rounding first = Steps<T>::firstVertical, second = Steps<T>::second;
        zoomrows::finish(acc.data(), int(inLength), first.add, first.shift, column.data());
        zoomrows::filterRow(column.data(), ch, z.horizontal, sums.data());
        zoomrows::finish(sums.data(), int(outLength), second.add, second.shift, outLine.data());
        if (!z.destination.writeRow(z.bw.y0 + by, z.bw.x0, z.bw.nx, outLine.data())) return false;
    }
    return true;
}

template <class P>
void gatherPixels(const uint8_t* src, const std::vector<int32_t>& columns, uint8_t* out) {
    for (size_t i = 0; i < columns.size(); ++i)
        std::memcpy(out + i * sizeof(P), src + size_t(columns[i]) * sizeof(P), sizeof(P));
}

bool inside(const ZoomWindow& w, const ZoomWindow& image) {
    // Compared with the window from imageWindow, whose origin is (0, 0), so only the far bounds
    // need checking against it.
    return w.x0 >= 0 && w.y0 >= 0 && w.x1 <= image.x1 && w.y1 <= image.y1;
}

// The three ways through a zoom trust their windows only after this: both non-empty, inside their
// pictures, and the two pictures of one format.
bool usable(const ImageBuffer& source, const ZoomWindow& aw, const ImageBuffer& destination,
            const ZoomWindow& bw);

bool sameFormat(const ImageBuffer& a, const ImageBuffer& b) {
    const PixelFormat fa = formatOf(a), fb = formatOf(b);
    // Raw counts are compared as well as the mapped formats, so a 3-channel and a 4-channel
    // picture differ even though formatOf files both under 4.
    return fa.channels == fb.channels && fa.bytesPerChannel == fb.bytesPerChannel &&
           a.channels() == b.channels() && a.bytesPerChannel() == b.bytesPerChannel();
}

bool usable(const ImageBuffer& source, const ZoomWindow& aw, const ImageBuffer& destination,
            const ZoomWindow& bw) {
    // nx and ny must also match the bounds, so a window whose counts were not refilled after its
    // bounds changed is refused.
    return aw.nx > 0 && aw.ny > 0 && bw.nx > 0 && bw.ny > 0 && aw.nx == extent(aw.x0, aw.x1) &&
           aw.ny == extent(aw.y0, aw.y1) && bw.nx == extent(bw.x0, bw.x1) &&
           bw.ny == extent(bw.y0, bw.y1) && inside(aw, imageWindow(source)) &&
           inside(bw, imageWindow(destination)) && sameFormat(source, destination);
}

}  // namespace

size_t setZoomLineCacheLimit(size_t bytes) {
    // Each LineCache reads the limit once, when built; a limit of 0 still leaves one line per
    // cache.
    return cacheLimit.exchange(bytes);
}

void intersectWindows(const ZoomWindow& a, const ZoomWindow& b, ZoomWindow& out) {
    // The result is built in r before out is written, so out may be a or b, as zoomContinuous does
    // with bw. Disjoint windows give x1 < x0 and a count of 0 or less.
    ZoomWindow r;
    r.x0 = std::max(a.x0, b.x0);
    r.y0 = std::max(a.y0, b.y0);
    r.x1 = std::min(a.x1, b.x1);
    r.y1 = std::min(a.y1, b.y1);
    fillExtents(r);
    out = r;
}

const ResampleKernel* simplifyFilter(ZoomFilterParams& params, const ResampleKernel* kernel,
                                     double s, double u) {
    // Point sampling suffices when the support reaches one pixel, or when a kernel flagged
    // cardinal has 1 / scale, 1 / (scale * s) and (u / s - 0.5) / scale all whole. Same-size
    // windows give s = 1, scale 1 and u = 0.5, hence 1, 1 and 0, so the point kernel is used.
    const bool pointOnly =
        params.support <= 0.5 ||
        (kernel->cardinal && isInteger(1.0 / params.scale) && isInteger(1.0 / (params.scale * s)) &&
         isInteger((u / s - 0.5) / params.scale));
    if (!pointOnly) return kernel;
    params.scale = 1.0;
    params.support = 0.5;
    params.width = 1;
    return findResampleKernel("point");
}

void makeWeightTable(WeightTable& table, double centre, const ResampleKernel* kernel,
                     const ZoomFilterParams& params, int length, bool trimZeros, int one) {
    // Covers source pixels from truncToInt(centre - support + 0.5) up to, not including,
    // truncToInt(centre + support + 0.5), clipped to 0 .. length: centre 10 and support 2 give
    // pixels 8 to 11.
    const int lo = std::max(truncToInt(centre - params.support + 0.5), 0);
    const int hi = std::min(truncToInt(centre + params.support + 0.5), length);
    auto sampleAt = [&](int i) {
        // Sampled at pixel centre i + 0.5, in kernel units of scale source pixels.
        return kernel->function((i + 0.5 - centre) / params.scale, kernel->params);
    };
    double den = 0.0;
    for (int i = lo; i < hi; ++i) den += sampleAt(i);
    // Dividing by the kernel sum brings the rounded weights close to one; with a sum of 0 the
    // samples are scaled by one alone, and the checks below settle the result.
    const double f = den == 0.0 ? double(one) : one / den;

    table.i0 = lo;
    table.weights.clear();
    int64_t sum = 0;
    int last = lo - 1;
    // Leading zero weights advance i0 instead of being stored; trailing ones are cut below by
    // tracking the last non-zero pixel.
    bool leading = trimZeros;
    for (int i = lo; i < hi; ++i) {
        const int32_t w = truncToInt(std::floor(sampleAt(i) * f + 0.5));
        if (leading && w == 0) {
            ++table.i0;
            continue;
        }
        leading = false;
        table.weights.push_back(w);
        sum += w;
        if (w != 0) last = i;
    }
    if (sum == 0) {
        // Nothing to weigh: take the middle pixel, kept inside the line.
        table.i0 = std::clamp((lo + hi) >> 1, 0, std::max(length - 1, 0));
        table.i1 = table.i0 + 1;
        table.weights.assign(1, one);
        return;
    }
    // Trimmed tables end after the last non-zero weight, and the resize drops the zeros stored
    // past it.
    table.i1 = trimZeros ? last + 1 : hi;
    table.weights.resize(size_t(table.i1 - table.i0));
    // Rounding leaves the sum slightly off, and the difference goes to the tap nearest the centre:
    // three equal thirds of 16384 round to 5461 each, 16383 in all, so that tap gets 5462.
    if (sum != one) {
        // Clamped so the correction lands inside the table even when the centre pixel was trimmed
        // away or lies outside the line.
        const int c = std::clamp(truncToInt(centre + 0.5), table.i0, table.i1 - 1);
        table.weights[size_t(c - table.i0)] += int32_t(one - sum);
    }
}

bool zoomImage(const ImageBuffer& source, ZoomWindow& sourceWindow, ImageBuffer& destination,
               ZoomWindow& destinationWindow, const ResampleKernel* xKernel,
               const ResampleKernel* yKernel) {
    fillExtents(sourceWindow);
    fillExtents(destinationWindow);
    // Only an empty source is refused here; an empty destination is refused further on.
    if (sourceWindow.nx <= 0 || sourceWindow.ny <= 0) return false;
    ZoomMapping m;
    // The outer window edges map onto each other: a 10-pixel source at 0 into a 20-pixel
    // destination at 0 gives sx = 2 and tx = 0.5, so source position 9.5 maps to 19.5.
    m.sx = double(destinationWindow.nx) / double(sourceWindow.nx);
    m.sy = double(destinationWindow.ny) / double(sourceWindow.ny);
    m.tx = destinationWindow.x0 - 0.5 - m.sx * (sourceWindow.x0 - 0.5);
    m.ty = destinationWindow.y0 - 0.5 - m.sy * (sourceWindow.y0 - 0.5);
    return zoomContinuous(source, sourceWindow, destination, destinationWindow, m, xKernel,
                          yKernel);
}

bool zoomContinuous(const ImageBuffer& source, const ZoomWindow& sourceWindow,
                    ImageBuffer& destination, const ZoomWindow& destinationWindow, ZoomMapping& m,
                    const ResampleKernel* xKernel, const ResampleKernel* yKernel) {
    if (!xKernel || !yKernel) return false;
    // Written as a negated comparison so that a NaN scale is refused too.
    if (!(m.sx > 0.0 && m.sy > 0.0)) return false;
    if (!std::isfinite(m.sx) || !std::isfinite(m.sy) || !std::isfinite(m.tx) ||
        !std::isfinite(m.ty))
        return false;
    // Lines are handed from one side to the other as they are: the pixel formats must agree.
    if (!sameFormat(source, destination)) return false;

    ZoomFilterParams xp = axisParams(m.sx, *xKernel), yp = axisParams(m.sy, *yKernel);
    ZoomWindow aw, bw;
    intersectWindows(sourceWindow, imageWindow(source), aw);
    intersectWindows(destinationWindow, imageWindow(destination), bw);

    // The destination pixels that the source window, widened by the support, can reach.
    ZoomWindow v;
    // The 1e-7 nudges leave out a destination pixel lying exactly on the support boundary:
    // ceil(3.0 + 1e-7) is 4.
    v.x0 = truncToInt(std::ceil((aw.x0 - xp.support) * m.sx + m.tx + 1e-7));
    v.y0 = truncToInt(std::ceil((aw.y0 - yp.support) * m.sy + m.ty + 1e-7));
    v.x1 = truncToInt(std::floor((aw.x1 + xp.support) * m.sx + m.tx - 1e-7));
    v.y1 = truncToInt(std::floor((aw.y1 + yp.support) * m.sy + m.ty - 1e-7));
    fillExtents(v);
    // bw only shrinks here, and stays untouched when it already lies inside v.
    if (bw.x0 < v.x0 || bw.y0 < v.y0 || bw.x1 > v.x1 || bw.y1 > v.y1) intersectWindows(bw, v, bw);

    // (bx + ux) / sx is then the source position of output column bx counted from the left edge of
    // aw: bw.x0 + bx mapped back by (X - tx) / sx, less aw.x0 - 0.5.
    m.ux = bw.x0 - (aw.x0 - 0.5) * m.sx - m.tx;
    m.uy = bw.y0 - (aw.y0 - 0.5) * m.sy - m.ty;
    // Clipping, or a reach that misses the destination, can leave either window empty.
    if (aw.nx <= 0 || aw.ny <= 0 || bw.nx <= 0 || bw.ny <= 0) return false;

    xKernel = simplifyFilter(xp, xKernel, m.sx, m.ux);
    yKernel = simplifyFilter(yp, yKernel, m.sy, m.uy);
    // Only two point axes take the copy path; a single point axis still goes through filtering,
    // with one-tap tables.
    if (isPoint(xKernel) && isPoint(yKernel)) return zoomUnfiltered(source, aw, destination, bw, m);

    if (horizontalPassFirst(aw, bw, xp, yp))
        return zoomFilteredXY(source, aw, destination, bw, m, xKernel, yKernel, xp, yp);
    return zoomFilteredYX(source, aw, destination, bw, m, xKernel, yKernel, xp, yp);
}

bool horizontalPassFirst(const ZoomWindow& aw, const ZoomWindow& bw, const ZoomFilterParams& xp,
                         const ZoomFilterParams& yp) {
    // Filtering every source row once and mixing rows, against mixing rows first and filtering
    // every output row. Counted in 64 bits: big pictures overflow 32.
    const int64_t costXY = (int64_t(xp.width) * aw.ny + int64_t(bw.ny) * yp.width) * int64_t(bw.nx);
    const int64_t costYX = int64_t(bw.ny) * (int64_t(xp.width) * bw.nx + int64_t(yp.width) * aw.nx);
    return costXY < costYX;
}

bool zoomUnfiltered(const ImageBuffer& source, const ZoomWindow& aw, ImageBuffer& destination,
                    const ZoomWindow& bw, const ZoomMapping& m) {
    if (!usable(source, aw, destination, bw)) return false;
    const size_t bpp = size_t(formatOf(source).bytesPerPixel());
    std::vector<int32_t> columns(size_t(bw.nx));
    for (int bx = 0; bx < bw.nx; ++bx)
        columns[bx] = std::clamp(truncToInt((bx + m.ux) / m.sx), 0, aw.nx - 1);
    std::vector<uint8_t> sourceLine(size_t(aw.nx) * bpp), line(size_t(bw.nx) * bpp);
    int lastRow = -1;
    for (int by = 0; by < bw.ny; ++by) {
        const int row = std::clamp(truncToInt((by + m.uy) / m.sy), 0, aw.ny - 1);
        // Consecutive output rows that land on the same source row reuse the gathered line without
        // a fresh read.
        if (row != lastRow) {
            if (!source.readRow(aw.y0 + row, aw.x0, aw.nx, sourceLine.data())) return false;
            // formatOf yields only 1, 2, 4 or 8 bytes per pixel, so the default case handles 8.
            switch (bpp) {
                case 1:
                    gatherPixels<uint8_t>(sourceLine.data(), columns, line.data());
                    break;
                case 2:
                    gatherPixels<uint16_t>(sourceLine.data(), columns, line.data());
                    break;
                case 4:
                    gatherPixels<uint32_t>(sourceLine.data(), columns, line.data());
                    break;
                default:
                    gatherPixels<uint64_t>(sourceLine.data(), columns, line.data());
                    break;
            }
            lastRow = row;
        }
        if (!destination.writeRow(bw.y0 + by, bw.x0, bw.nx, line.data())) return false;
    }
    return true;
}

namespace {

bool zoomFiltered(bool horizontalFirst, const ImageBuffer& source, const ZoomWindow& aw,
                  ImageBuffer& destination, const ZoomWindow& bw, const ZoomMapping& m,
                  const ResampleKernel* xKernel, const ResampleKernel* yKernel,
                  const ZoomFilterParams& xp, const ZoomFilterParams& yp) {
    // The windows are checked again because zoomFilteredXY and zoomFilteredYX are public; the
    // plans are built once and shared by every output row.
    if (!xKernel || !yKernel || !usable(source, aw, destination, bw)) return false;
    const PixelFormat format = formatOf(source);
    const FilteredZoom z{source,
                         aw,
                         destination,
                         bw,
                         format.channels,
                         makeHorizontalPlan(aw, bw, m, xKernel, xp),
                         makeVerticalPlan(aw, bw, m, yKernel, yp)};
    if (format.bytesPerChannel == 1)
        return horizontalFirst ? filteredXY<uint8_t>(z) : filteredYX<uint8_t>(z);
    return horizontalFirst ? filteredXY<uint16_t>(z) : filteredYX<uint16_t>(z);
}

}  // namespace

bool zoomFilteredXY(const ImageBuffer& source, const ZoomWindow& aw, ImageBuffer& destination,
                    const ZoomWindow& bw, const ZoomMapping& m, const ResampleKernel* xKernel,
                    const ResampleKernel* yKernel, const ZoomFilterParams& xp,
                    const ZoomFilterParams& yp) {
    return zoomFiltered(true, source, aw, destination, bw, m, xKernel, yKernel, xp, yp);
}

bool zoomFilteredYX(const ImageBuffer& source, const ZoomWindow& aw, ImageBuffer& destination,
                    const ZoomWindow& bw, const ZoomMapping& m, const ResampleKernel* xKernel,
                    const ResampleKernel* yKernel, const ZoomFilterParams& xp,
                    const ZoomFilterParams& yp) {
    return zoomFiltered(false, source, aw, destination, bw, m, xKernel, yKernel, xp, yp);
}

}  // namespace fx
