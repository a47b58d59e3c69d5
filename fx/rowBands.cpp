#include "fx/rowBands.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "fx/threadPool.h"

namespace fx {

namespace {

// Rows per chunk: about 64k pixels, between 1 and 64 rows, so that a stop is seen soon and a
// progress call comes every millisecond or so.
int chunkRows(int width) {
    constexpr int kChunkPixels = 1 << 16;
    return std::clamp(kChunkPixels / std::max(width, 1), 1, 64);
}

// Walks [top, bottom) chunk by chunk until done or told to stop. Returns whether it stopped
// early. An exception of the body tells the other bands to stop and goes on to the caller.
bool runRows(int top, int bottom, int chunk, const std::function<void(int, int)>& body,
             std::atomic<bool>& stop, BlurFilter::Callbacks* callbacks, int64_t scaleTo) {
    const int rows = bottom - top;
    for (int y = top; y < bottom; y += chunk) {
        if (stop.load(std::memory_order_relaxed)) return true;
        const int end = bottom - y > chunk ? y + chunk : bottom;
        try {
            body(y, end);
        } catch (...) {
            stop.store(true, std::memory_order_relaxed);
            throw;
        }
        if (callbacks &&
            callbacks->progress(int(int64_t(end - top) * scaleTo / rows), int(scaleTo))) {
            stop.store(true, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

class RowBandJob final : public ThreadJob {
public:
    RowBandJob(int top, int bottom, int chunk, const std::function<void(int, int)>& body,
               std::atomic<bool>& stop)
        : top_(top), bottom_(bottom), chunk_(chunk), body_(body), stop_(stop) {}

    uint8_t run() override {
        return runRows(top_, bottom_, chunk_, body_, stop_, nullptr, 0) ? 1 : 0;
    }

private:
    int top_, bottom_, chunk_;
    const std::function<void(int, int)>& body_;
    std::atomic<bool>& stop_;
};

}  // namespace

bool forEachRowBand(const Rect& rect, const std::function<void(int, int)>& body,
                    BlurFilter::Callbacks* callbacks) {
    if (rect.isEmpty()) return false;
    const int rows = rect.height();
    const int chunk = chunkRows(rect.width());
    const int64_t pixels = int64_t(rect.width()) * rows;
    std::atomic<bool> stop{false};

    // Not worth a thread: no lease is taken, so the pool stays free for another pass.
    if (pixels < 2 * int64_t(kRowBandMinimumPixels) || rows < 2)
        return runRows(rect.top, rect.bottom, chunk, body, stop, callbacks, rows);

    ThreadPool::Lease lease(ThreadPool::instance());
    const int64_t most = std::min<int64_t>(pixels / kRowBandMinimumPixels, rows);
    const int bands = int(std::min<int64_t>(lease.threads(), most));
    auto bandTop = [&](int k) { return rect.top + int(int64_t(rows) * k / bands); };

    // Every job is made before any starts, so that a failure to allocate leaves nothing running.
    std::vector<std::unique_ptr<RowBandJob>> jobs;
    jobs.reserve(size_t(bands - 1));
    for (int k = 0; k < bands - 1; ++k)
        jobs.push_back(std::make_unique<RowBandJob>(bandTop(k), bandTop(k + 1), chunk, body, stop));
    for (int k = 0; k < bands - 1; ++k) lease.start(unsigned(k), std::move(jobs[size_t(k)]));

    // The caller's band. On an exception the lease's end waits for the started bands, which
    // see the stop at their next chunk.
    const bool stopped =
        runRows(bandTop(bands - 1), rect.bottom, chunk, body, stop, callbacks, rows);
    lease.waitAll();
    return stopped;
}

}  // namespace fx
