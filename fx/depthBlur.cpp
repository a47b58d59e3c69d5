// The depth blur: a Gaussian whose radius follows a depth buffer pixel by pixel.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "fx/blurJobs.h"
#include "fx/blurKernels.h"

namespace fx {

namespace {

template <class T>
T* rowAt(const PixelBuffer& b, int y, int x, int channels) {
    return reinterpret_cast<T*>(b.scanLine(y)) + ptrdiff_t(x) * channels;
}

// Depth as a fraction of full scale. Values beyond full scale (a 16-bit mask of 0..65535, say)
// are taken as full scale instead of asking for kernels beyond the table.
inline float depthFraction(uint8_t v) {
    return float(v) / 255.0f;
}
inline float depthFraction(uint16_t v) {
    return float(std::min<uint16_t>(v, 32768)) / 32768.0f;
}
inline float depthFraction(float v) {
    return v > 0.0f ? std::min(v, 1.0f) : 0.0f;  // NaN and negatives: no blur
}

template <class T>
using DepthSum =
    std::conditional_t<std::is_same_v<T, uint8_t>, uint32_t,
                       std::conditional_t<std::is_same_v<T, uint16_t>, uint64_t, float>>;

template <class T>
inline T divideSum(DepthSum<T> s, int32_t sum) {
    if constexpr (std::is_same_v<T, float>)
        return s / float(sum);
    else
        return T(s / DepthSum<T>(sum));
}

// The kernel of one depth sample; null where the pixel is kept (depth 0).
template <class T>
const DepthKernel* kernelFor(T depth, float radius, DepthKernelTable& table, int maxIndex) {
    const float fraction = depthFraction(depth);
    if (fraction == 0.0f) return nullptr;
    const float b = radius * fraction;
    return &table.get(std::clamp(int(b * 0.5f), 1, std::max(1, maxIndex)));
}

// Whether the Gaussian's fixed-kernel loops give this kernel's sums exactly: they add in 32
// bits, so every sum must fit there (at 8 bits they always do; the 16-bit line adds in 64).
template <class T>
bool fitsFixedKernel(const GaussKernel& kernel) {
    if constexpr (std::is_same_v<T, uint8_t>)
        return true;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return uint64_t(kernel.sum) * 65535u < (uint64_t(1) << 32);
    else
        return false;
}

// Runs of at least this many pixels sharing a kernel go through the fixed-kernel loops.
constexpr int kLeastFixedRun = 4;

// A line's working copies, kept across the lines of a band: widened to 32 bits for the fixed
// loops, and laid out in pairs for pixels of four channels whose neighbours differ in kernel
// (8-bit: `pairs`; 16-bit: `pairs` centred, or `pairs` for the high bytes and `low` for the low
// where a sample lies above full scale).
struct LineWork {
    std::vector<uint32_t> wide;
    std::vector<int16_t> pairs, low;

    LineWork(int length, int channels, int bytes)
        : wide(size_t(length) * size_t(channels)),
          pairs(channels == 4 && bytes < 4 ? laidOut(length) : 0),
          low(channels == 4 && bytes == 2 ? laidOut(length) : 0) {}

    static size_t laidOut(int length) {
        return size_t(blurkernels::kPairFront + length) * blurkernels::kPairWords;
    }
};

// Taps a line works through between two polls: about a millisecond of the plain loop, so that
// a line of the widest kernels (thousands of pixels of a thousand taps each) does not keep its
// band from asking whether to stop for tens of milliseconds.
constexpr int64_t kTapsPerPoll = int64_t(1) << 18;

// Counts the taps a line has worked through and asks `stop` once a poll's worth is done.
template <class Stop>
class LinePoll {
public:
    explicit LinePoll(Stop& stop) : stop_(stop) {}
    // Whether the line must stop, after `taps` more taps.
    bool spent(int64_t taps) {
        taps_ += taps;
        if (taps_ < kTapsPerPoll) return false;
        taps_ = 0;
        return stop_();
    }
    // The pixels of a kernel of `taps` taps that make up a poll's worth.
    static int pixelsPerPoll(int taps) {
        return int(std::max<int64_t>(kTapsPerPoll / std::max(taps, 1), 1));
    }

private:
    Stop& stop_;
    int64_t taps_ = 0;
};

// One line of L pixels of C channels with L depth samples, from `in` to `out`. Neighbouring
// pixels mostly share a kernel: runs of them away from the line's ends go through the Gaussian's
// fixed-kernel loops, and pixels of four channels between them through the pair sums; both add
// integers and divide exactly, so they give the same pixels as the plain loop below, only faster.
// `stop` is asked every kTapsPerPoll taps or so; false when it asked the line to stop (`out`
// is then part-written and must not be used).
template <class T, int C, class Stop>
bool depthLine(const T* in, const T* depth, ptrdiff_t depthStep, int L, float radius,
               DepthKernelTable& table, T* out, LineWork& work, Stop& stop) {
    using S = DepthSum<T>;
    const int maxIndex = int(table.size()) - 1;
    LinePoll<Stop> poll(stop);
    auto taps = [](const DepthKernel* kernel) {
        return kernel ? int64_t(kernel->gauss.weights.size()) * C : int64_t(C);
    };
    auto one = [&](int i, const GaussKernel* kernel) {
        // Depth 0 keeps the pixel; so does a kernel whose weights all rounded to 0.
        if (!kernel || kernel->sum <= 0) {
            for (int c = 0; c < C; ++c) out[i * C + c] = in[i * C + c];
            return;
        }
        const int h = kernel->half();
        const int32_t* w = kernel->weights.data();
        S sums[C] = {};
        if (i - h >= 0 && i + h < L) {
            const T* x = in + ptrdiff_t(i - h) * C;
            for (int t = 0; t <= 2 * h; ++t)
                for (int c = 0; c < C; ++c) sums[c] += S(w[t]) * S(x[t * C + c]);
        } else {
            for (int t = 0; t <= 2 * h; ++t) {
                const T* x = in + ptrdiff_t(std::clamp(i - h + t, 0, L - 1)) * C;
                for (int c = 0; c < C; ++c) sums[c] += S(w[t]) * S(x[c]);
            }
        }
        for (int c = 0; c < C; ++c) out[i * C + c] = divideSum<T>(sums[c], kernel->sum);
    };
    if constexpr (std::is_same_v<T, float>) {
        (void)work;
        for (int i = 0; i < L; ++i) {
            const DepthKernel* kernel = kernelFor(depth[i * depthStep], radius, table, maxIndex);
            one(i, kernel ? &kernel->gauss : nullptr);
            if (poll.spent(taps(kernel))) return false;
        }
    } else {
        uint32_t* wide = work.wide.data();
        for (int k = 0; k < L * C; ++k) wide[k] = in[k];
        const blurkernels::Kernels& fixed = blurkernels::kernels();
        bool laidOut = false, centred = false;
        auto layOut = [&] {
            if constexpr (std::is_same_v<T, uint8_t>) {
                blurkernels::layPairs(in, L, work.pairs.data());
            } else {
                centred = std::all_of(in, in + ptrdiff_t(L) * C,
                                      [](T v) { return v <= 2 * blurkernels::kPairCentre; });
                if (centred)
                    blurkernels::layCentred(in, L, work.pairs.data());
                else
                    blurkernels::layPairs(in, L, work.pairs.data(), work.low.data());
            }
            laidOut = true;
        };
        // One pixel outside the fixed loops: by pairs where the kernel allows, else the plain
        // loop. Taps beyond the line's ends all weigh its end pixels: they are added as the
        // weight of those taps times the end pixel, and the pair sums run over the rest.
        auto single = [&](int k, const DepthKernel* kernel) {
            if constexpr (C == 4) {
                if (kernel && kernel->paired) {
                    if (!laidOut) layOut();
                    const blurkernels::PairKernel& pk = kernel->pairs;
                    if (!centred || pk.centredFits) {
                        const int h = kernel->gauss.half(), s = k - h;
                        const int t0 = std::max(0, -s), t1 = std::min(2 * h, L - 1 - s);
                        const int32_t left = pk.before[size_t(t0)];
                        const int32_t right = pk.sum - pk.before[size_t(t1) + 1];
                        blurkernels::PairSpan span;
                        const int from = t0 / 4;
                        span.groups = t1 / 4 + 1 - from;
                        span.weights = pk.words.data() + size_t(from) * blurkernels::kPairWords;
                        span.sum = pk.sum;
                        const size_t at = size_t(blurkernels::kPairFront + s + 4 * from) *
                                          blurkernels::kPairWords;
                        span.at = work.pairs.data() + at;
                        const T* first = in;
                        const T* end = in + ptrdiff_t(L - 1) * C;
                        T* o = out + ptrdiff_t(k) * C;
                        if constexpr (std::is_same_v<T, uint8_t>) {
                            for (int c = 0; c < C; ++c)
                                span.base[c] = left * first[c] + right * end[c];
                            fixed.pair8(span, o);
                        } else if (centred) {
                            const int64_t inside =
                                pk.before[size_t(t1) + 1] - pk.before[size_t(t0)];
                            for (int c = 0; c < C; ++c)
                                span.whole[c] = int64_t(left) * first[c] + int64_t(right) * end[c] +
                                                int64_t(blurkernels::kPairCentre) * inside;
                            fixed.pairCentred(span, o);
                        } else {
                            for (int c = 0; c < C; ++c) {
                                span.base[c] = left * (first[c] >> 8) + right * (end[c] >> 8);
                                span.baseLow[c] = left * (first[c] & 255) + right * (end[c] & 255);
                            }
                            span.low = work.low.data() + at;
                            fixed.pair16(span, o);
                        }
                        return;
                    }
                }
            }
            one(k, kernel ? &kernel->gauss : nullptr);
        };
        int i = 0;
        while (i < L) {
            const DepthKernel* kernel = kernelFor(depth[i * depthStep], radius, table, maxIndex);
            int j = i + 1;
            while (j < L && kernelFor(depth[j * depthStep], radius, table, maxIndex) == kernel) ++j;
            // [i, j) share the kernel; the fixed loops take the part that needs no clamping.
            int first = i, last = i;
            if (kernel && kernel->gauss.sum > 0 && fitsFixedKernel<T>(kernel->gauss)) {
                const int h = kernel->gauss.half();
                first = std::max(i, h);
                last = std::max(first, std::min(j, L - h));
            }
            if (last - first < kLeastFixedRun) first = last = j;
            const int64_t each = taps(kernel);
            for (int k = i; k < first; ++k) {
                single(k, kernel);
                if (poll.spent(each)) return false;
            }
            // The fixed loops work out every pixel on its own: the run is cut into pieces of
            // a poll's worth each, which gives the same pixels.
            const int piece = LinePoll<Stop>::pixelsPerPoll(int(each));
            for (int from = first; from < last; from += piece) {
                const int to = std::min(last, from + piece);
                const GaussKernel& g = kernel->gauss;
                const uint32_t* p = wide + ptrdiff_t(from - g.half()) * C;
                if constexpr (std::is_same_v<T, uint8_t>)
                    fixed.gauss8(p, C, (to - from) * C, g, out + ptrdiff_t(from) * C);
                else
                    fixed.gauss16(p, C, (to - from) * C, g, out + ptrdiff_t(from) * C);
                if (poll.spent(each * (to - from))) return false;
            }
            for (int k = last; k < j; ++k) {
                single(k, kernel);
                if (poll.spent(each)) return false;
            }
            i = j;
        }
    }
    return true;
}

template <class T, class Stop>
bool depthLineAny(int channels, const T* in, const T* depth, ptrdiff_t depthStep, int L,
                  float radius, DepthKernelTable& table, T* out, LineWork& work, Stop& stop) {
    if (channels == 1)
        return depthLine<T, 1>(in, depth, depthStep, L, radius, table, out, work, stop);
    return depthLine<T, 4>(in, depth, depthStep, L, radius, table, out, work, stop);
}

template <class T>
bool depthRows(PixelBuffer& buf, const PixelBuffer& depth, const Rect& band, float radius,
               DepthKernelTable& table, BlurFilter::Callbacks& cb, WorkWords& work) {
    const int C = buf.channels == 1 ? 1 : 4;
    const int L = band.width(), rows = band.height();
    T* out = reinterpret_cast<T*>(work.data());
    LineWork line(L, C, int(sizeof(T)));
    for (int i = 0; i < rows; ++i) {
        const int y = band.top + i;
        T* row = rowAt<T>(buf, y, band.left, C);
        // A line stopped part-way is left as it was: every line is whole or untouched.
        auto stop = [&] { return cb.progress(i, rows); };
        if (!depthLineAny<T>(C, row, rowAt<T>(depth, y, band.left, 1), 1, L, radius, table, out,
                             line, stop))
            return true;
        std::memcpy(row, out, size_t(L) * C * sizeof(T));
        if (i % 25 != 0 && cb.progress(i, rows)) return true;
    }
    return false;
}

template <class T>
bool depthColumns(PixelBuffer& buf, const PixelBuffer& depth, const Rect& band, float radius,
                  DepthKernelTable& table, BlurFilter::Callbacks& cb, WorkWords& work) {
    const int C = buf.channels == 1 ? 1 : 4;
    const int L = band.height(), cols = band.width();
    T* column = reinterpret_cast<T*>(work.data());
    T* out = column + size_t(L) * C;
    T* depthColumn = out + size_t(L) * C;
    LineWork line(L, C, int(sizeof(T)));
    for (int x = band.left; x < band.right; ++x) {
        for (int y = 0; y < L; ++y) {
            std::memcpy(column + size_t(y) * C, rowAt<T>(buf, band.top + y, x, C), C * sizeof(T));
            depthColumn[y] = *rowAt<T>(depth, band.top + y, x, 1);
        }
        auto stop = [&] { return cb.progress(x - band.left, cols); };
        if (!depthLineAny<T>(C, column, depthColumn, 1, L, radius, table, out, line, stop))
            return true;
        for (int y = 0; y < L; ++y)
            std::memcpy(rowAt<T>(buf, band.top + y, x, C), out + size_t(y) * C, C * sizeof(T));
        if (x % 25 != 0 && cb.progress(x - band.left, cols)) return true;
    }
    return false;
}

size_t wordsFor(size_t bytes) {
    return (bytes + sizeof(uint32_t) - 1) / sizeof(uint32_t);
}

}  // namespace

DepthKernelTable::DepthKernelTable(size_t size)
    : entries_(new std::atomic<const DepthKernel*>[size]), size_(size) {
    for (size_t i = 0; i < size; ++i) entries_[i].store(nullptr, std::memory_order_relaxed);
}

DepthKernelTable::~DepthKernelTable() {
    for (size_t i = 0; i < size_; ++i) delete entries_[i].load(std::memory_order_relaxed);
}

const DepthKernel& DepthKernelTable::get(int k) {
    std::atomic<const DepthKernel*>& entry = entries_[size_t(k)];
    const DepthKernel* kernel = entry.load(std::memory_order_acquire);
    if (kernel) return *kernel;
    // Built from the index alone (pass radius 2k, so p = k): the same kernel for every pixel
    // of that index, in whichever band it is met first.
    auto* made = new DepthKernel{GaussKernel::make(k, float(2 * k)), {}, false};
    made->paired = blurkernels::PairKernel::fits(made->gauss);
    if (made->paired) made->pairs = blurkernels::PairKernel::make(made->gauss);
    if (entry.compare_exchange_strong(kernel, made, std::memory_order_acq_rel,
                                      std::memory_order_acquire))
        return *made;
    delete made;
    return *kernel;
}

HDepthBlurJob::HDepthBlurJob(PixelBuffer& buffer, const PixelBuffer& depth, const Rect& band,
                             float radius, DepthKernelTable& kernels,
                             BlurFilter::Callbacks& callbacks)
    : HBlurJob(buffer, band, radius, 0, callbacks), DepthBlurJobBase(kernels, depth) {
    work_.assign(wordsFor(size_t(band.width()) * size_t(buffer.bytesPerPixel)), 0);
}

bool HDepthBlurJob::runBand() {
    switch (buffer_->bytesPerChannel) {
        case 1:
            return depthRows<uint8_t>(*buffer_, *depth_, band_, radius_, *kernels_, *callbacks_,
                                      work_);
        case 2:
            return depthRows<uint16_t>(*buffer_, *depth_, band_, radius_, *kernels_, *callbacks_,
                                       work_);
        default:
            return depthRows<float>(*buffer_, *depth_, band_, radius_, *kernels_, *callbacks_,
                                    work_);
    }
}

VDepthBlurJob::VDepthBlurJob(PixelBuffer& buffer, const PixelBuffer& depth, const Rect& band,
                             float radius, DepthKernelTable& kernels,
                             BlurFilter::Callbacks& callbacks)
    : VBlurJob(buffer, band, radius, 0, callbacks), DepthBlurJobBase(kernels, depth) {
    const size_t L = size_t(band.height());
    work_.assign(wordsFor(L * size_t(buffer.bytesPerChannel + 2 * buffer.bytesPerPixel)), 0);
}

bool VDepthBlurJob::runBand() {
    switch (buffer_->bytesPerChannel) {
        case 1:
            return depthColumns<uint8_t>(*buffer_, *depth_, band_, radius_, *kernels_, *callbacks_,
                                         work_);
        case 2:
            return depthColumns<uint16_t>(*buffer_, *depth_, band_, radius_, *kernels_, *callbacks_,
                                          work_);
        default:
            return depthColumns<float>(*buffer_, *depth_, band_, radius_, *kernels_, *callbacks_,
                                       work_);
    }
}

void BlurFilter::depthBlur(PixelBuffer& buffer, const Rect& rectArg, const PixelBuffer& depth) {
    cancelled_ = false;
    Rect rect = rectArg;
    if (!buffer.origin || !depth.origin || !rect.intersect(buffer.bounds) || rect.isEmpty()) return;
    // The depth buffer is read at the image's row and column numbers: it must cover the
    // rectangle and hold one sample of the image's type per pixel.
    if (!rect.intersect(depth.bounds) || rect.isEmpty()) return;
    if (buffer.channels != 1 && buffer.channels != 4) return;
    const int bpc = buffer.bytesPerChannel;
    if ((bpc != 1 && bpc != 2 && bpc != 4) || depth.channels != 1 || depth.bytesPerChannel != bpc)
        return;

    const int passCount = (radiusX_ != 0.0f) + (radiusY_ != 0.0f);
    const float rx = std::min(radiusX_, float(rect.width()));
    const float ry = std::min(radiusY_, float(rect.height()));
    BlurProgressHandler handler(passCount, callbacks_);
    BlurJobProgress workers;
    bool stopped = false;
    using Job = std::unique_ptr<BlurJob>;
    auto tableSize = [](float r) { return size_t(std::ceil(double(r) * 0.5)) + 1; };
    if (rx > 0.0f) {
        DepthKernelTable table(tableSize(rx));
        handler.beginPass();
        stopped = runPass(rect, false, 99, handler, workers, [&](const Rect& band, Callbacks& cb) {
            return Job(new HDepthBlurJob(buffer, depth, band, rx, table, cb));
        });
    }
    if (ry > 0.0f && !stopped) {
        DepthKernelTable table(tableSize(ry));
        handler.beginPass();
        stopped = runPass(rect, true, 99, handler, workers, [&](const Rect& band, Callbacks& cb) {
            return Job(new VDepthBlurJob(buffer, depth, band, ry, table, cb));
        });
    }
    cancelled_ = stopped;
}

}  // namespace fx
