#pragma once

// The band jobs of the blurs and the progress plumbing between bands and the caller. Internal
// to the blur: nothing outside fx/ includes this.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "fx/blurFilter.h"
#include "fx/blurKernels.h"
#include "fx/pixelBuffer.h"
#include "fx/threadPool.h"

namespace fx {

// Scales the progress of each pass into one 0..100 sweep over all passes of a blur and hands it
// to the caller's callbacks. Lives on the caller's stack; used only by the caller's bands.
class BlurProgressHandler final : public BlurFilter::Callbacks {
public:
    BlurProgressHandler(int passCount, BlurFilter::Callbacks* user)
        : passCount_(passCount), user_(user) {}
    void beginPass() { ++passIndex_; }
    bool progress(int done, int total) override;

private:
    int passIndex_ = -1;
    int passCount_;
    BlurFilter::Callbacks* user_;
};

// What worker bands see: asks them to stop once the caller's callbacks have asked the pass to
// (the pass is then abandoned), so that a stop does not wait for the workers' bands to end.
class BlurJobProgress final : public BlurFilter::Callbacks {
public:
    bool progress(int, int) override { return stop_.load(std::memory_order_relaxed); }
    void stop() { stop_.store(true, std::memory_order_relaxed); }

private:
    std::atomic<bool> stop_{false};
};

// Work words that a resize leaves as they come: the box passes write every word they read
// back, so zeroing megabytes of line buffers for every band of every pass is wasted. They come
// from the pixel buffers' blocks, so that a band loop reuses them from one pass and one band to
// the next instead of faulting in fresh pages each time.
template <class T>
struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(allocateWork(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { freeWork(p, n * sizeof(T)); }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using WorkWords = std::vector<uint32_t, UninitAllocator<uint32_t>>;
using WorkBytes = std::vector<uint8_t, UninitAllocator<uint8_t>>;

// Where one band of a pass reads its samples and writes its results. A plain pass reads and
// writes the buffer it blurs. A pass at 16-bit precision over 8-bit samples (blurWide) may read
// 8-bit samples, taken to the 16-bit scale through `widen`, and may write 8-bit results through
// `narrow`; between its passes the samples are 16-bit.
struct Planes {
    const PixelBuffer* in;
    PixelBuffer* out;
    const uint16_t* widen;  // 256 entries
    const uint8_t* narrow;  // 65536 entries, indexed by the 16-bit result
    // Whether `narrow` is nearestLevels(), whose entries the passes compute instead of looking
    // them up, so that the narrowing loops vectorise.
    bool nearest = false;
    // When set, the 16-bit samples a first pass reads are made row by row here, not read from
    // `in`; `scratch` holds them (a row of the band, channels included).
    const BlurFilter::RowSource* source = nullptr;
    uint16_t* scratch = nullptr;
    // Samples between two passes split in two 8-bit buffers, high and low bytes: read so
    // (splitIn), or written so (splitOut, through `scratchOut`, a row of the band).
    bool splitIn = false;
    bool splitOut = false;
    PixelBuffer* high = nullptr;
    PixelBuffer* low = nullptr;
    uint16_t* scratchOut = nullptr;
};

// The 8-bit ends of one pass at 16-bit precision: where it reads (widened) and writes
// (narrowed) instead of the 16-bit buffer it blurs. Null ends are that buffer's.
struct WideEnds {
    const PixelBuffer* in = nullptr;
    PixelBuffer* out = nullptr;
    const uint8_t* narrow = nullptr;                // null: nearestLevels()
    const BlurFilter::RowSource* source = nullptr;  // takes in's place when set
    // The samples between the passes split into high and low bytes (see Planes), read so by the
    // pass when splitIn, written so when splitOut.
    PixelBuffer* high = nullptr;
    PixelBuffer* low = nullptr;
    bool splitIn = false;
    bool splitOut = false;
};

// One band of one pass. Work memory is allocated when the job is made, on the calling thread,
// so that a failure to allocate happens before any band of the pass has started.
class BlurJob : public ThreadJob {
public:
    BlurJob(PixelBuffer& buffer, const Rect& band, float radius, int passes,
            BlurFilter::Callbacks& callbacks)
        : buffer_(&buffer), band_(band), passes_(passes), radius_(radius), callbacks_(&callbacks) {}

    uint8_t run() override {
        cancelled_ = runBand();
        return cancelled_;
    }
    bool cancelled() const { return cancelled_; }
    // Makes the band's pass one at 16-bit precision over the 16-bit buffer it was made for,
    // with these 8-bit ends. The box and Gaussian bands only.
    void setWide(const WideEnds& ends) {
        wide_ = true;
        ends_ = ends;
        if (ends.source || ends.splitIn || ends.splitOut)
            scratch_.resize(2 * size_t(band_.width()) * size_t(channelCount()));
    }

protected:
    virtual bool runBand() = 0;
    int channelCount() const { return buffer_->channels == 1 ? 1 : 4; }
    Planes planes() const;

    WorkWords work_;
    std::vector<uint16_t, UninitAllocator<uint16_t>> scratch_;
    PixelBuffer* buffer_;
    Rect band_;
    int passes_;
    float radius_;
    bool cancelled_ = false;
    bool wide_ = false;
    WideEnds ends_;
    BlurFilter::Callbacks* callbacks_;
};

// Box filter of the band's rows, passes times.
class HBlurJob : public BlurJob {
public:
    HBlurJob(PixelBuffer& buffer, const Rect& band, float radius, int passes,
             BlurFilter::Callbacks& callbacks);

protected:
    bool runBand() override;
};

// Box filter of the band's columns, passes times.
class VBlurJob : public BlurJob {
public:
    VBlurJob(PixelBuffer& buffer, const Rect& band, float radius, int passes,
             BlurFilter::Callbacks& callbacks);

protected:
    bool runBand() override;
};

// Gaussian filter of the band's rows with a kernel that the pass keeps alive.
class HGaussBlurJob final : public HBlurJob {
public:
    HGaussBlurJob(PixelBuffer& buffer, const Rect& band, float radius, const GaussKernel& kernel,
                  BlurFilter::Callbacks& callbacks);

private:
    bool runBand() override;
    const GaussKernel& kernel_;
    WorkBytes result_;
};

class VGaussBlurJob final : public VBlurJob {
public:
    VGaussBlurJob(PixelBuffer& buffer, const Rect& band, float radius, const GaussKernel& kernel,
                  BlurFilter::Callbacks& callbacks);

private:
    bool runBand() override;
    const GaussKernel& kernel_;
    WorkBytes result_;
};

// The depth blur's kernels, shared by all bands of one pass. A kernel depends on its index
// alone, so it does not matter which band builds it first: the result is the same whatever the
// processor count. Entries are published with a compare-and-swap; a band that loses the race
// drops its own copy.
struct DepthKernel {
    GaussKernel gauss;
    blurkernels::PairKernel pairs;  // laid out for pixels of four channels, when `paired`
    bool paired = false;
};

class DepthKernelTable {
public:
    explicit DepthKernelTable(size_t size);
    ~DepthKernelTable();
    DepthKernelTable(const DepthKernelTable&) = delete;
    DepthKernelTable& operator=(const DepthKernelTable&) = delete;

    size_t size() const { return size_; }
    const DepthKernel& get(int k);

private:
    std::unique_ptr<std::atomic<const DepthKernel*>[]> entries_;
    size_t size_;
};

class DepthBlurJobBase {
protected:
    DepthBlurJobBase(DepthKernelTable& kernels, const PixelBuffer& depth)
        : kernels_(&kernels), depth_(&depth) {}
    DepthKernelTable* kernels_;
    const PixelBuffer* depth_;
};

class HDepthBlurJob final : public HBlurJob, private DepthBlurJobBase {
public:
    HDepthBlurJob(PixelBuffer& buffer, const PixelBuffer& depth, const Rect& band, float radius,
                  DepthKernelTable& kernels, BlurFilter::Callbacks& callbacks);

private:
    bool runBand() override;
};

class VDepthBlurJob final : public VBlurJob, private DepthBlurJobBase {
public:
    VDepthBlurJob(PixelBuffer& buffer, const PixelBuffer& depth, const Rect& band, float radius,
                  DepthKernelTable& kernels, BlurFilter::Callbacks& callbacks);

private:
    bool runBand() override;
};

// Runs one pass over the rectangle: rows (horizontal) or columns (vertical) cut into one band
// per pool thread when the extent is above `singleBandLimit`, the last band on the calling
// thread with the caller's callbacks. Once that band is done the caller goes on asking its
// callbacks while it waits for the others; a stop asked in its band or while it waits stops the
// workers' bands at their next line. Returns whether the pass was stopped. Every started band
// is waited for before this returns or throws.
template <class MakeJob>
bool runPass(const Rect& rect, bool vertical, int singleBandLimit, BlurFilter::Callbacks& caller,
             BlurJobProgress& workers, MakeJob makeJob) {
    ThreadPool::Lease lease(ThreadPool::instance());
    const int extent = vertical ? rect.width() : rect.height();
    const int m = extent > singleBandLimit ? int(lease.threads()) : 1;
    const int s = extent / m;
    auto band = [&](int from, int to) {
        return vertical ? Rect{rect.top, rect.left + from, rect.bottom, rect.left + to}
                        : Rect{rect.top + from, rect.left, rect.top + to, rect.right};
    };
    if (s > 0)
        for (int k = 0; k < m - 1; ++k)
            lease.start(unsigned(k), makeJob(band(k * s, (k + 1) * s), workers));
    // While it waits the caller reports its band as all but done: the pass is not over yet.
    const int lastLines = extent - (m - 1) * s;
    std::unique_ptr<BlurJob> last = makeJob(band((m - 1) * s, extent), caller);
    bool stopped = last->run() != 0;
    if (stopped) workers.stop();
    lease.waitAll(
        [&] {
            if (!stopped && caller.progress(std::max(lastLines - 1, 0), lastLines)) {
                stopped = true;
                workers.stop();
            }
        },
        kWaitPollInterval);
    return stopped;
}

}  // namespace fx
