#pragma once

// The band jobs of the blurs and the progress plumbing between bands and the caller. Internal
// to the blur: nothing outside fx/ includes this.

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

// What worker bands see: never asks to stop, so they always run to their end.
class BlurJobProgress final : public BlurFilter::Callbacks {
public:
    bool progress(int, int) override { return stop_; }

private:
    bool stop_ = false;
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

protected:
    virtual bool runBand() = 0;
    int channelCount() const { return buffer_->channels == 1 ? 1 : 4; }

    WorkWords work_;
    PixelBuffer* buffer_;
    Rect band_;
    int passes_;
    float radius_;
    bool cancelled_ = false;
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
// thread with the caller's callbacks. Returns whether that band was stopped. Every started band
// is waited for before this returns or throws.
template <class MakeJob>
bool runPass(const Rect& rect, bool vertical, int singleBandLimit, BlurFilter::Callbacks& caller,
             BlurFilter::Callbacks& workers, MakeJob makeJob) {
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
    std::unique_ptr<BlurJob> last = makeJob(band((m - 1) * s, extent), caller);
    const bool stopped = last->run() != 0;
    lease.waitAll();
    return stopped;
}

}  // namespace fx
