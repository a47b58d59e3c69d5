#include "fx/blurFilter.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "fx/blurJobs.h"
#include "fx/blurKernels.h"
#include "fx/levelTables.h"
#include "fx/rowBands.h"

namespace fx {

using blurkernels::BoxLine;
using blurkernels::kBoxLanes;
using blurkernels::kernels;

namespace {

// Lanes of one column block of the vertical Gaussian pass: one row of the block is one cache
// line of 8-bit pixels, and the sums of a block stay in registers.
constexpr int kGaussLanes = 64;

BlurFilter::DefaultCallbacks& defaultCallbacks() {
    static BlurFilter::DefaultCallbacks callbacks;
    return callbacks;
}

template <class T>
T* rowAt(const PixelBuffer& b, int y, int x, int channels) {
    return reinterpret_cast<T*>(b.scanLine(y)) + ptrdiff_t(x) * channels;
}

inline void convolve(const uint32_t* p, ptrdiff_t ts, int n, const GaussKernel& k, uint8_t* out) {
    kernels().gauss8(p, ts, n, k, out);
}
inline void convolve(const uint32_t* p, ptrdiff_t ts, int n, const GaussKernel& k, uint16_t* out) {
    kernels().gauss16(p, ts, n, k, out);
}
inline void convolve(const float* p, ptrdiff_t ts, int n, const GaussKernel& k, float* out) {
    kernels().gaussFloat(p, ts, n, k, out);
}

// Samples are summed as 32-bit integers, float samples as floats.
template <class T>
using Padded = std::conditional_t<std::is_same_v<T, float>, float, uint32_t>;

// The work of one box band: the window of its lines and two blocks of kBoxLanes lines, the
// lines gathered into `a` and the passes going back and forth between the two.
struct BoxBlocks {
    BoxBlocks(int length, float radius, int passes, int bytes, WorkWords& work)
        : line(BoxLine::make(radius, length, bytes)),
          passes(passes),
          active(passes > 0 && !line.identity && length > 0),
          a(work.data()),
          b(a + size_t(length) * kBoxLanes) {}

    // Runs the passes over the lines gathered into `a`; answers where the result lies.
    const uint32_t* filter() const {
        uint32_t* src = a;
        uint32_t* dst = b;
        for (int p = 0; p < passes; ++p) {
            kernels().box(src, dst, line);
            std::swap(src, dst);
        }
        return src;
    }

    const BoxLine line;
    const int passes;
    const bool active;
    uint32_t* const a;
    uint32_t* const b;
};

// In and Out are the sample types read and written, Bytes the depth the arithmetic runs at.
template <class In, int Bytes>
inline auto loadSample(In v, const Planes& p) {
    if constexpr (sizeof(In) == 1 && Bytes == 2)
        return uint32_t(p.widen[v]);
    else
        return v;
}

template <class Out, int Bytes>
inline Out storeSample(uint32_t v, const Planes& p) {
    if constexpr (sizeof(Out) == 1 && Bytes == 2)
        return p.narrow[uint16_t(v)];
    else
        return Out(v);
}

// Results src[x * stride + c] (x < n, c < C) into out[x * C + c]. The nearest levels are
// computed, which vectorises where the table lookups would not.
template <class Out, int Bytes, class R>
void storeSamples(const R* src, ptrdiff_t stride, int C, int n, Out* out, const Planes& io) {
    if constexpr (sizeof(Out) == 1 && Bytes == 2) {
        if (io.nearest) {
            if (stride == C) {
                for (int s = 0; s < n * C; ++s) out[s] = nearestLevel(src[s]);
            } else {
                for (int x = 0; x < n; ++x)
                    for (int c = 0; c < C; ++c) out[x * C + c] = nearestLevel(src[x * stride + c]);
            }
            return;
        }
    }
    if (stride == C) {
        for (int s = 0; s < n * C; ++s) out[s] = storeSample<Out, Bytes>(src[s], io);
    } else {
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < C; ++c)
                out[x * C + c] = storeSample<Out, Bytes>(src[x * stride + c], io);
    }
}

// Pixels [x, x + n) of row y as a pass reads them: from the buffer, made by the row source, or
// joined from the two halves of split samples.
template <class In>
const In* inRow(const Planes& io, int y, int x, int n, int C) {
    if constexpr (std::is_same_v<In, uint16_t>) {
        if (io.source) {
            io.source->row(y, x, n, io.scratch);
            return io.scratch;
        }
        if (io.splitIn) {
            const uint8_t* high = rowAt<uint8_t>(*io.high, y, x, C);
            const uint8_t* low = rowAt<uint8_t>(*io.low, y, x, C);
            for (int s = 0; s < n * C; ++s) io.scratch[s] = uint16_t(high[s] << 8 | low[s]);
            return io.scratch;
        }
    }
    return rowAt<In>(*io.in, y, x, C);
}

// Where a pass writes pixels [x, x + n) of row y; flushRow then stores them when they are split.
template <class Out>
Out* outRow(const Planes& io, int y, int x, int C) {
    if constexpr (std::is_same_v<Out, uint16_t>)
        if (io.splitOut) return io.scratchOut;
    return rowAt<Out>(*io.out, y, x, C);
}

template <class Out>
void flushRow(const Planes& io, int y, int x, int n, int C) {
    if constexpr (std::is_same_v<Out, uint16_t>) {
        if (!io.splitOut) return;
        uint8_t* high = rowAt<uint8_t>(*io.high, y, x, C);
        uint8_t* low = rowAt<uint8_t>(*io.low, y, x, C);
        for (int s = 0; s < n * C; ++s) {
            high[s] = uint8_t(io.scratchOut[s] >> 8);
            low[s] = uint8_t(io.scratchOut[s]);
        }
    }
}

// Pixels [x, x + n) of row y on the arithmetic's scale into lanes, pixel i's channel c at
// w[i * stride + c]: 8-bit samples are widened and split ones joined on the way, with no row in
// between.
template <class In, int Bytes>
void loadLanes(const Planes& io, int y, int x, int n, int C, ptrdiff_t stride, uint32_t* w) {
    if constexpr (sizeof(In) == 1 && Bytes == 2) {
        kernels().lanes.widen(rowAt<uint8_t>(*io.in, y, x, C), n, C, stride, w);
        return;
    }
    if constexpr (std::is_same_v<In, uint16_t>) {
        if (io.splitIn && !io.source) {
            kernels().lanes.join(rowAt<uint8_t>(*io.high, y, x, C),
                                 rowAt<uint8_t>(*io.low, y, x, C), n, C, stride, w);
            return;
        }
    }
    const In* row = inRow<In>(io, y, x, n, C);
    if constexpr (std::is_same_v<In, uint16_t>) {
        kernels().lanes.load16(row, n, C, stride, w);
        return;
    }
    if (stride == C) {
        for (int s = 0; s < n * C; ++s) w[s] = loadSample<In, Bytes>(row[s], io);
    } else {
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < C; ++c)
                w[i * stride + c] = loadSample<In, Bytes>(row[i * C + c], io);
    }
}

// Results src[i * stride + c] (i < n, c < C) as pixels [x, x + n) of row y where the pass writes
// them: split or narrowed to the nearest level on the way, with no row in between.
template <class Out, int Bytes>
void storeLanes(const uint32_t* src, ptrdiff_t stride, int n, int C, const Planes& io, int y,
                int x) {
    if constexpr (std::is_same_v<Out, uint16_t>) {
        if (io.splitOut) {
            kernels().lanes.split(src, stride, n, C, rowAt<uint8_t>(*io.high, y, x, C),
                                  rowAt<uint8_t>(*io.low, y, x, C));
            return;
        }
    }
    Out* row = outRow<Out>(io, y, x, C);
    if constexpr (sizeof(Out) == 1 && Bytes == 2) {
        if (io.nearest) {
            kernels().lanes.narrow(src, stride, n, C, row);
            return;
        }
    }
    if constexpr (std::is_same_v<Out, uint16_t>) {
        kernels().lanes.store16(src, stride, n, C, row);
        return;
    }
    storeSamples<Out, Bytes>(src, stride, C, n, row, io);
}

// Whether a pass that leaves its samples as they are must still carry them over.
template <class In, class Out, int Bytes>
constexpr bool converts() {
    return !std::is_same_v<In, Out> || (sizeof(In) == 1 && Bytes == 2);
}

// Samples [0, n) of a row carried over unfiltered.
template <class In, class Out, int Bytes>
void carryRow(const In* in, Out* out, int n, const Planes& p) {
    for (int s = 0; s < n; ++s)
        out[s] = storeSample<Out, Bytes>(loadSample<In, Bytes>(in[s], p), p);
}

// Whether a pass that leaves its samples as they are must carry them to where it writes.
template <class In, class Out, int Bytes>
bool carries(const Planes& io) {
    return converts<In, Out, Bytes>() || io.source || io.splitIn || io.splitOut;
}

template <class In, class Out, int Bytes>
bool boxRows(const Planes& io, const Rect& band, float radius, int passes,
             BlurFilter::Callbacks& cb, WorkWords& work) {
    constexpr int G = kBoxLanes;
    const int C = io.out->channels == 1 ? 1 : 4;
    const int L = band.width(), rows = band.height();
    BoxBlocks blocks(L, radius, passes, Bytes, work);
    const bool filter = blocks.active;
    const int perBlock = G / C;
    for (int y0 = band.top; y0 < band.bottom; y0 += perBlock) {
        const int n = std::min(perBlock, band.bottom - y0);
        const uint32_t* result = blocks.a;
        if (filter) {
            // Rows become lanes: position x of row r is lane r * C + c.
            for (int r = 0; r < n; ++r)
                loadLanes<In, Bytes>(io, y0 + r, band.left, L, C, G, blocks.a + r * C);
            // The lanes past the last row of a short block are filtered and dropped; they
            // hold zeros rather than whatever the uncleared buffer held.
            if (n * C < G)
                for (int x = 0; x < L; ++x)
                    std::fill(blocks.a + size_t(x) * G + n * C, blocks.a + size_t(x + 1) * G, 0u);
            result = blocks.filter();
        }
        for (int r = 0; r < n; ++r) {
            const int y = y0 + r;
            if (filter) {
                storeLanes<Out, Bytes>(result + r * C, G, L, C, io, y, band.left);
            } else if (carries<In, Out, Bytes>(io)) {
                carryRow<In, Out, Bytes>(inRow<In>(io, y, band.left, L, C),
                                         outRow<Out>(io, y, band.left, C), L * C, io);
                flushRow<Out>(io, y, band.left, L, C);
            }
            if (y % 25 != 0 && cb.progress(y - band.top, rows)) return true;
        }
    }
    return false;
}

// Asks the callbacks after each of n lines numbered first .. first + n - 1 (reported as done
// from `done`), skipping multiples of 25, and returns how many lines are complete: all n, or
// up to and including the line after which the callbacks asked to stop.
int reportLines(BlurFilter::Callbacks& cb, int first, int done, int n, int total, bool& stop) {
    for (int j = 0; j < n; ++j) {
        if ((first + j) % 25 != 0 && cb.progress(done + j, total)) {
            stop = true;
            return j + 1;
        }
    }
    return n;
}

template <class In, class Out, int Bytes>
bool boxColumns(const Planes& io, const Rect& band, float radius, int passes,
                BlurFilter::Callbacks& cb, WorkWords& work) {
    constexpr int G = kBoxLanes;
    const int C = io.out->channels == 1 ? 1 : 4;
    const int L = band.height(), cols = band.width();
    BoxBlocks blocks(L, radius, passes, Bytes, work);
    const bool filter = blocks.active;
    const int perBlock = G / C;
    for (int x0 = band.left; x0 < band.right; x0 += perBlock) {
        const int n = std::min(perBlock, band.right - x0);
        const uint32_t* result = blocks.a;
        if (filter) {
            // The block's columns are the lanes: each row of the block is one position.
            for (int y = 0; y < L; ++y) {
                uint32_t* w = blocks.a + size_t(y) * G;
                loadLanes<In, Bytes>(io, band.top + y, x0, n, C, C, w);
                std::fill(w + n * C, w + G, 0u);
            }
            result = blocks.filter();
        }
        bool stop = false;
        const int done = reportLines(cb, x0, x0 - band.left, n, cols, stop);
        for (int y = 0; y < L; ++y) {
            if (filter) {
                storeLanes<Out, Bytes>(result + size_t(y) * G, C, done, C, io, band.top + y, x0);
            } else if (carries<In, Out, Bytes>(io)) {
                carryRow<In, Out, Bytes>(inRow<In>(io, band.top + y, x0, done, C),
                                         outRow<Out>(io, band.top + y, x0, C), done * C, io);
                flushRow<Out>(io, band.top + y, x0, done, C);
            } else {
                break;
            }
        }
        if (stop) return true;
    }
    return false;
}

// The Gaussian's results of one line, `out` at the arithmetic's depth, into the line's row.
template <class Out, int Bytes, class R>
void storeLine(const R* out, Out* row, int n, const Planes& io) {
    if constexpr (std::is_same_v<R, Out>) {
        std::memcpy(row, out, size_t(n) * sizeof(Out));
    } else {
        storeSamples<Out, Bytes>(out, 1, 1, n, row, io);
    }
}

template <class In, class Out, int Bytes>
bool gaussRows(const Planes& io, const Rect& band, const GaussKernel& k, BlurFilter::Callbacks& cb,
               WorkWords& work, WorkBytes& result) {
    // The samples the arithmetic works on: float, or integers of Bytes.
    using T = std::conditional_t<std::is_same_v<In, float>, float,
                                 std::conditional_t<Bytes == 1, uint8_t, uint16_t>>;
    using P = Padded<T>;
    const int C = io.out->channels == 1 ? 1 : 4;
    const int L = band.width(), rows = band.height(), h = k.half();
    P* const padded = reinterpret_cast<P*>(work.data());
    T* const out = reinterpret_cast<T*>(result.data());
    for (int i = 0; i < rows; ++i) {
        const In* row = inRow<In>(io, band.top + i, band.left, L, C);
        Out* dst = outRow<Out>(io, band.top + i, band.left, C);
        // A one-tap kernel leaves the line as it is, and so does a kernel whose weights all
        // rounded to 0 (a radius of hundreds of thousands of pixels).
        if (h > 0 && L > 0 && k.sum > 0) {
            auto at = [&](int s) { return P(loadSample<In, Bytes>(row[s], io)); };
            // The line with h copies of its end pixels on either side.
            for (int j = 0; j < h; ++j)
                for (int c = 0; c < C; ++c) padded[j * C + c] = at(c);
            for (int s = 0; s < L * C; ++s) padded[h * C + s] = at(s);
            for (int j = 0; j < h; ++j)
                for (int c = 0; c < C; ++c) padded[(h + L + j) * C + c] = at((L - 1) * C + c);
            convolve(padded, C, L * C, k, out);
            storeLine<Out, Bytes>(out, dst, L * C, io);
        } else if (carries<In, Out, Bytes>(io)) {
            carryRow<In, Out, Bytes>(row, dst, L * C, io);
        }
        flushRow<Out>(io, band.top + i, band.left, L, C);
        if (i % 25 != 0 && cb.progress(i, rows)) return true;
    }
    return false;
}

template <class In, class Out, int Bytes>
bool gaussColumns(const Planes& io, const Rect& band, const GaussKernel& k,
                  BlurFilter::Callbacks& cb, WorkWords& work, WorkBytes& result) {
    using T = std::conditional_t<std::is_same_v<In, float>, float,
                                 std::conditional_t<Bytes == 1, uint8_t, uint16_t>>;
    using P = Padded<T>;
    constexpr int G = kGaussLanes;
    const int C = io.out->channels == 1 ? 1 : 4;
    const int L = band.height(), cols = band.width(), h = k.half();
    P* const padded = reinterpret_cast<P*>(work.data());
    T* const out = reinterpret_cast<T*>(result.data());
    const int perBlock = G / C;
    const bool filter = h > 0 && L > 0 && k.sum > 0;
    for (int x0 = band.left; x0 < band.right; x0 += perBlock) {
        const int n = std::min(perBlock, band.right - x0);
        if (filter) {
            for (int j = 0; j < L + 2 * h; ++j) {
                const int y = band.top + std::clamp(j - h, 0, L - 1);
                const In* row = inRow<In>(io, y, x0, n, C);
                P* w = padded + size_t(j) * G;
                for (int s = 0; s < n * C; ++s) w[s] = P(loadSample<In, Bytes>(row[s], io));
            }
            // All lanes are computed; those beyond the block's columns are dropped.
            for (int i = 0; i < L; ++i)
                convolve(padded + size_t(i) * G, G, G, k, out + size_t(i) * G);
        }
        bool stop = false;
        const int done = reportLines(cb, x0 - band.left, x0 - band.left, n, cols, stop);
        for (int y = 0; y < L; ++y) {
            Out* row = outRow<Out>(io, band.top + y, x0, C);
            if (filter)
                storeLine<Out, Bytes>(out + size_t(y) * G, row, done * C, io);
            else if (carries<In, Out, Bytes>(io))
                carryRow<In, Out, Bytes>(inRow<In>(io, band.top + y, x0, done, C), row, done * C,
                                         io);
            else
                break;
            flushRow<Out>(io, band.top + y, x0, done, C);
        }
        if (stop) return true;
    }
    return false;
}

int passesOf(int iterations) {
    return iterations >= INT_MAX ? INT_MAX : iterations + 1;
}

}  // namespace

bool BlurProgressHandler::progress(int done, int total) {
    if (total <= 0 || passCount_ <= 0) return user_->progress(0, 100);
    const int64_t v =
        int64_t(done) * 100 / total / passCount_ + int64_t(passIndex_) * 100 / passCount_;
    return user_->progress(int(v), 100);
}

namespace {

// Runs f(In{}, Out{}) with the sample types a band of a pass at 16-bit precision reads and
// writes: 8-bit where it reads or writes the 8-bit ends, 16-bit otherwise.
template <class F>
bool withWideTypes(const WideEnds& ends, F f) {
    if (ends.source || ends.splitIn)
        return ends.out ? f(uint16_t{}, uint8_t{}) : f(uint16_t{}, uint16_t{});
    if (ends.in && ends.out) return f(uint8_t{}, uint8_t{});
    if (ends.in) return f(uint8_t{}, uint16_t{});
    if (ends.out) return f(uint16_t{}, uint8_t{});
    return f(uint16_t{}, uint16_t{});
}

}  // namespace

Planes BlurJob::planes() const {
    if (!wide_) return Planes{buffer_, buffer_, nullptr, nullptr};
    const uint8_t* narrow = ends_.narrow ? ends_.narrow : nearestLevels();
    Planes p{ends_.in && !ends_.source ? ends_.in : buffer_, ends_.out ? ends_.out : buffer_,
             widenedLevels(), narrow};
    p.nearest = narrow == nearestLevels();
    p.source = ends_.source;
    p.splitIn = ends_.splitIn;
    p.splitOut = ends_.splitOut;
    p.high = ends_.high;
    p.low = ends_.low;
    p.scratch = const_cast<uint16_t*>(scratch_.data());
    p.scratchOut = const_cast<uint16_t*>(scratch_.data()) + scratch_.size() / 2;
    return p;
}

HBlurJob::HBlurJob(PixelBuffer& buffer, const Rect& band, float radius, int passes,
                   BlurFilter::Callbacks& callbacks)
    : BlurJob(buffer, band, radius, passes, callbacks) {
    if (passes > 0) work_.resize(2 * size_t(band.width()) * kBoxLanes);
}

bool HBlurJob::runBand() {
    const Planes io = planes();
    if (wide_)
        return withWideTypes(ends_, [&](auto in, auto out) {
            return boxRows<decltype(in), decltype(out), 2>(io, band_, radius_, passes_, *callbacks_,
                                                           work_);
        });
    switch (buffer_->bytesPerChannel) {
        case 1:
            return boxRows<uint8_t, uint8_t, 1>(io, band_, radius_, passes_, *callbacks_, work_);
        case 2:
            return boxRows<uint16_t, uint16_t, 2>(io, band_, radius_, passes_, *callbacks_, work_);
        default:
            return false;  // the box never runs on float samples
    }
}

VBlurJob::VBlurJob(PixelBuffer& buffer, const Rect& band, float radius, int passes,
                   BlurFilter::Callbacks& callbacks)
    : BlurJob(buffer, band, radius, passes, callbacks) {
    if (passes > 0) work_.resize(2 * size_t(band.height()) * kBoxLanes);
}

bool VBlurJob::runBand() {
    const Planes io = planes();
    if (wide_)
        return withWideTypes(ends_, [&](auto in, auto out) {
            return boxColumns<decltype(in), decltype(out), 2>(io, band_, radius_, passes_,
                                                              *callbacks_, work_);
        });
    switch (buffer_->bytesPerChannel) {
        case 1:
            return boxColumns<uint8_t, uint8_t, 1>(io, band_, radius_, passes_, *callbacks_, work_);
        case 2:
            return boxColumns<uint16_t, uint16_t, 2>(io, band_, radius_, passes_, *callbacks_,
                                                     work_);
        default:
            return false;
    }
}

HGaussBlurJob::HGaussBlurJob(PixelBuffer& buffer, const Rect& band, float radius,
                             const GaussKernel& kernel, BlurFilter::Callbacks& callbacks)
    : HBlurJob(buffer, band, radius, 0, callbacks), kernel_(kernel) {
    const size_t C = buffer.channels == 1 ? 1 : 4;
    const size_t L = size_t(band.width());
    work_.assign((L + 2 * size_t(kernel.half())) * C, 0);
    result_.assign(L * C * size_t(buffer.bytesPerChannel), 0);
}

bool HGaussBlurJob::runBand() {
    const Planes io = planes();
    if (wide_)
        return withWideTypes(ends_, [&](auto in, auto out) {
            return gaussRows<decltype(in), decltype(out), 2>(io, band_, kernel_, *callbacks_, work_,
                                                             result_);
        });
    switch (buffer_->bytesPerChannel) {
        case 1:
            return gaussRows<uint8_t, uint8_t, 1>(io, band_, kernel_, *callbacks_, work_, result_);
        case 2:
            return gaussRows<uint16_t, uint16_t, 2>(io, band_, kernel_, *callbacks_, work_,
                                                    result_);
        default:
            return gaussRows<float, float, 4>(io, band_, kernel_, *callbacks_, work_, result_);
    }
}

VGaussBlurJob::VGaussBlurJob(PixelBuffer& buffer, const Rect& band, float radius,
                             const GaussKernel& kernel, BlurFilter::Callbacks& callbacks)
    : VBlurJob(buffer, band, radius, 0, callbacks), kernel_(kernel) {
    const size_t L = size_t(band.height());
    work_.assign((L + 2 * size_t(kernel.half())) * kGaussLanes, 0);
    result_.assign(L * kGaussLanes * size_t(buffer.bytesPerChannel), 0);
}

bool VGaussBlurJob::runBand() {
    const Planes io = planes();
    if (wide_)
        return withWideTypes(ends_, [&](auto in, auto out) {
            return gaussColumns<decltype(in), decltype(out), 2>(io, band_, kernel_, *callbacks_,
                                                                work_, result_);
        });
    switch (buffer_->bytesPerChannel) {
        case 1:
            return gaussColumns<uint8_t, uint8_t, 1>(io, band_, kernel_, *callbacks_, work_,
                                                     result_);
        case 2:
            return gaussColumns<uint16_t, uint16_t, 2>(io, band_, kernel_, *callbacks_, work_,
                                                       result_);
        default:
            return gaussColumns<float, float, 4>(io, band_, kernel_, *callbacks_, work_, result_);
    }
}

BlurFilter::BlurFilter() : callbacks_(&defaultCallbacks()) {}

BlurFilter::~BlurFilter() = default;

void BlurFilter::setCallbacks(Callbacks* callbacks) {
    callbacks_ = callbacks ? callbacks : &defaultCallbacks();
}

void BlurFilter::clearTable(std::vector<GaussKernelPtr>& table) {
    // A pass that still runs holds its own reference to its kernel.
    table.clear();
}

bool BlurFilter::setRadius(float x, float y) {
    if (gaussian_) {
        x = float(double(x) * 3.0);
        y = float(double(y) * 3.0);
    }
    if (x == radiusX_ && y == radiusY_) return false;
    if (!gaussian_) {
        radiusX_ = x;
        radiusY_ = y;
        return true;
    }
    if (x != radiusX_) {
        radiusX_ = x;
        clearTable(kernelsX_);
    }
    if (y != radiusY_) {
        radiusY_ = y;
        clearTable(kernelsY_);
    }
    return true;
}

void BlurFilter::setGaussian(int mode) {
    mode = mode != 0 ? 1 : 0;
    if (mode == gaussian_) return;
    gaussian_ = mode;
    const float x = radiusX_, y = radiusY_;
    radiusX_ = radiusY_ = 0.0f;
    setRadius(x, y);
}

GaussKernelPtr BlurFilter::kernelFor(int axis, int k, float r) {
    std::vector<GaussKernelPtr>& table = axis == 0 ? kernelsX_ : kernelsY_;
    if (size_t(k) >= table.size()) table.resize(size_t(k) + 1);
    GaussKernelPtr& entry = table[size_t(k)];
    if (!entry || entry->parameter != GaussKernel::parameterFor(k, r))
        entry = std::make_shared<const GaussKernel>(GaussKernel::make(k, r));
    return entry;
}

int BlurFilter::margin(float radius, bool gaussian, int iterations) {
    if (!(radius > 0.0f)) return 0;
    constexpr double kLimit = double(1 << 29);
    double m;
    if (gaussian) {
        // The pass radius is clamped to the extent of the rectangle blurred, and the kernel
        // follows it. A band that reads at least the stored radius beyond itself on either
        // side blurs with the kernel of the whole picture, and that also covers the taps' reach.
        m = std::ceil(double(float(double(radius) * 3.0)));
    } else {
        // Each box pass reaches ceil(half) samples, one more for a whole half radius; the
        // reaches of repeated passes add up, and one sample more keeps the band's pixels off
        // the line ends, where the exact division takes the reciprocal's place. A line must
        // also stay long enough for the window not to be cut down to the line's length.
        const double reach = std::ceil(double(radius * 0.5f)) + 1.0;
        const double passes = double(std::max(iterations, 0)) + 1.0;
        m = std::max(passes * reach + 1.0, 2.0 * reach);
    }
    return int(std::min(m, kLimit));
}

void BlurFilter::blur(PixelBuffer& buffer, const Rect& rectArg) {
    cancelled_ = false;
    Rect rect = rectArg;
    if (!buffer.origin || !rect.intersect(buffer.bounds) || rect.isEmpty()) return;
    if (buffer.channels != 1 && buffer.channels != 4) return;
    const int bpc = buffer.bytesPerChannel;
    if (bpc != 1 && bpc != 2 && bpc != 4) return;
    if (bpc == 4 && gaussian_ == 0) {
        // Float samples have no box filter: the filter turns Gaussian for good.
        gaussian_ = 1;
        const float x = radiusX_, y = radiusY_;
        radiusX_ = radiusY_ = 0.0f;
        setRadius(x, y);
    }
    runPasses(buffer, rect, nullptr);
}

bool BlurFilter::runsPass(bool vertical, const Rect& rect) const {
    const float radius = vertical ? radiusY_ : radiusX_;
    if (!gaussian_) return radius * 0.5f > 0.0f;
    return std::min(radius, float(vertical ? rect.height() : rect.width())) > 0.0f;
}

void BlurFilter::runPasses(PixelBuffer& buffer, const Rect& rect, const WideEnds* wide) {
    const int passCount = (radiusX_ != 0.0f) + (radiusY_ != 0.0f);
    // A progress callback may start another blur on this filter while the bands run: the pass
    // works from its own copy of the settings and holds its kernel.
    const float radiusX = radiusX_, radiusY = radiusY_;
    const bool gaussian = gaussian_ != 0;
    const int passes = passesOf(iterations_);
    const bool horizontal = runsPass(false, rect), vertical = runsPass(true, rect);

    BlurProgressHandler handler(passCount, callbacks_);
    BlurJobProgress workers;
    bool stopped = false;
    using Job = std::unique_ptr<BlurJob>;
    // At 16-bit precision the first pass reads the 8-bit source and the last writes the 8-bit
    // destination.
    auto made = [&](BlurJob* job, bool first, bool last) {
        Job j(job);
        if (wide)
            j->setWide(WideEnds{first ? wide->in : nullptr, last ? wide->out : nullptr,
                                wide->narrow, first ? wide->source : nullptr, wide->high, wide->low,
                                !first && wide->high, !last && wide->high});
        return j;
    };
    if (!gaussian) {
        const float bx = radiusX * 0.5f, by = radiusY * 0.5f;
        if (horizontal) {
            handler.beginPass();
            stopped =
                runPass(rect, false, 120, handler, workers, [&](const Rect& band, Callbacks& cb) {
                    return made(new HBlurJob(buffer, band, bx, passes, cb), true, !vertical);
                });
        }
        if (vertical && !stopped) {
            handler.beginPass();
            stopped =
                runPass(rect, true, 120, handler, workers, [&](const Rect& band, Callbacks& cb) {
                    return made(new VBlurJob(buffer, band, by, passes, cb), !horizontal, true);
                });
        }
    } else {
        const float rx = std::min(radiusX, float(rect.width()));
        const float ry = std::min(radiusY, float(rect.height()));
        if (horizontal) {
            const GaussKernelPtr kernel = kernelFor(0, int(rx * 0.5f), rx);
            handler.beginPass();
            stopped =
                runPass(rect, false, 120, handler, workers, [&](const Rect& band, Callbacks& cb) {
                    return made(new HGaussBlurJob(buffer, band, rx, *kernel, cb), true, !vertical);
                });
        }
        if (vertical && !stopped) {
            const GaussKernelPtr kernel = kernelFor(1, int(ry * 0.5f), ry);
            handler.beginPass();
            stopped =
                runPass(rect, true, 120, handler, workers, [&](const Rect& band, Callbacks& cb) {
                    return made(new VGaussBlurJob(buffer, band, ry, *kernel, cb), !horizontal,
                                true);
                });
        }
    }
    cancelled_ = stopped;
}

void BlurFilter::blurWide(const Rect& rect, const PixelBuffer* from, PixelBuffer* work,
                          PixelBuffer* to, const uint8_t* narrow) {
    cancelled_ = false;
    const PixelBuffer* source = from ? from : work;
    if (!source) return;
    blurWideFrom(rect, from, nullptr, *source, work, to, narrow);
}

void BlurFilter::blurWide(const Rect& rect, const RowSource& source, const PixelBuffer& shape,
                          PixelBuffer* work, PixelBuffer* to, const uint8_t* narrow) {
    cancelled_ = false;
    blurWideFrom(rect, nullptr, &source, shape, work, to, narrow);
}

void BlurFilter::blurWideFrom(const Rect& rectArg, const PixelBuffer* from, const RowSource* rows,
                              const PixelBuffer& shape, PixelBuffer* work, PixelBuffer* to,
                              const uint8_t* narrow) {
    const PixelBuffer* source = &shape;
    PixelBuffer* destination = to ? to : work;
    if (!destination || !source->origin || !destination->origin) return;
    const int channels = source->channels;
    if ((channels != 1 && channels != 4) || destination->channels != channels) return;
    if ((from && from->bytesPerChannel != 1) || (to && to->bytesPerChannel != 1)) return;
    if (work && (!work->origin || work->bytesPerChannel != 2 || work->channels != channels)) return;
    Rect rect = rectArg;
    if (!rect.intersect(source->bounds) || !rect.intersect(destination->bounds) ||
        (work && !rect.intersect(work->bounds)) || rect.isEmpty())
        return;
    if (!narrow) narrow = nearestLevels();
    const bool horizontal = runsPass(false, rect), vertical = runsPass(true, rect);
    if (!horizontal && !vertical) {
        // No pass: the destination gets the source on its scale.
        if (!from && !to && !rows) return;
        const uint16_t* widen = widenedLevels();
        const int n = rect.width() * channels;
        forEachRowBand(rect, [&](int top, int bottom) {
            std::vector<uint16_t> made(rows ? size_t(n) : 0);
            for (int y = top; y < bottom; ++y) {
                const uint8_t* s8 = rows ? nullptr : source->pixelAddress(rect.left, y);
                const uint16_t* s16 = reinterpret_cast<const uint16_t*>(s8);
                if (rows) {
                    rows->row(y, rect.left, rect.width(), made.data());
                    s16 = made.data();
                }
                uint8_t* d8 = destination->pixelAddress(rect.left, y);
                uint16_t* d16 = reinterpret_cast<uint16_t*>(d8);
                for (int i = 0; i < n; ++i) {
                    const uint16_t v = from ? widen[s8[i]] : s16[i];
                    if (to)
                        d8[i] = narrow[v];
                    else
                        d16[i] = v;
                }
            }
        });
        return;
    }
    // The 16-bit samples between the passes. With one pass and both ends 8-bit the passes
    // read and write the ends alone, and the buffer only gives them their sample format.
    // With two passes and an 8-bit destination the samples between them are split: the high
    // bytes go to the destination, which the last pass reads a block at a time before it writes
    // there, and the low bytes to a buffer of their own; half the memory of a 16-bit copy.
    PixelBufferPtr between, low;
    WideEnds ends{from, to, narrow, rows};
    if (!work) {
        if (horizontal && vertical && to) {
            low = new PixelBuffer(to->width, to->height, channels, 1);
            ends.high = to;
            ends.low = low.get();
        } else if (horizontal && vertical) {
            between = new PixelBuffer(source->width, source->height, channels, 2);
        }
        if (!between) between = new PixelBuffer(1, 1, channels, 2);
        work = between.get();
    }
    runPasses(*work, rect, &ends);
}

}  // namespace fx
