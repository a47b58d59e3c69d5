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

// One pass: the rectangle cut into bands of whole chunks, one cursor per band. A chunk is
// claimed by moving its band's cursor on, so that every chunk is done exactly once whoever
// takes it.
struct Pass {
    struct alignas(64) Band {
        std::atomic<int> next{0};
        int end = 0;
    };

    Pass(const Rect& r, int bandCount, const std::function<void(int, int)>& f, int chunkRows)
        : rect(r),
          chunk(chunkRows),
          bands(bandCount),
          cursors(new Band[size_t(bandCount)]),
          body(f) {
        const int rows = r.height();
        for (int k = 0; k < bands; ++k) {
            cursors[size_t(k)].next.store(r.top + int(int64_t(rows) * k / bands));
            cursors[size_t(k)].end = r.top + int(int64_t(rows) * (k + 1) / bands);
        }
    }

    // Works through band `home`, then through what is left of the others, chunk by chunk,
    // until all are claimed or a stop is asked. The last band is the caller's alone: the caller
    // is the one thread sure to be running, and it always takes part. Returns whether it
    // stopped early. Only the caller passes callbacks. An exception of the body tells the
    // others to stop and goes on.
    bool work(int home, BlurFilter::Callbacks* callbacks) {
        const int rows = rect.height();
        const bool caller = home == bands - 1;
        for (int i = 0; i < bands; ++i) {
            const int k = (home + i) % bands;
            if (k == bands - 1 && !caller) continue;
            Band& band = cursors[size_t(k)];
            for (;;) {
                const int y = band.next.fetch_add(chunk, std::memory_order_relaxed);
                if (y >= band.end) break;
                if (stop.load(std::memory_order_relaxed)) return true;
                const int end = std::min(y + chunk, band.end);
                try {
                    body(y, end);
                } catch (...) {
                    stop.store(true, std::memory_order_relaxed);
                    throw;
                }
                const int done = rowsDone.fetch_add(end - y, std::memory_order_relaxed) + end - y;
                if (callbacks && callbacks->progress(done, rows)) {
                    stop.store(true, std::memory_order_relaxed);
                    return true;
                }
            }
        }
        return false;
    }

    const Rect rect;
    const int chunk;
    const int bands;
    std::unique_ptr<Band[]> cursors;
    const std::function<void(int, int)>& body;
    std::atomic<bool> stop{false};
    std::atomic<int> rowsDone{0};
};

class RowBandJob final : public ThreadJob {
public:
    RowBandJob(Pass& pass, int home) : pass_(pass), home_(home) {}
    uint8_t run() override { return pass_.work(home_, nullptr) ? 1 : 0; }

private:
    Pass& pass_;
    int home_;
};

// Runs a pass of `bands` bands: one job per band on the leased threads, the last band on the
// calling thread.
bool runPass(ThreadPool::Lease& lease, const Rect& rect, int bands, int chunk,
             const std::function<void(int, int)>& body, BlurFilter::Callbacks* callbacks) {
    Pass pass(rect, bands, body, chunk);

    // Every job is made before any starts, so that a failure to allocate leaves nothing running.
    std::vector<std::unique_ptr<RowBandJob>> jobs;
    jobs.reserve(size_t(bands - 1));
    for (int k = 0; k < bands - 1; ++k) jobs.push_back(std::make_unique<RowBandJob>(pass, k));

    // The caller's band is the last. Whatever goes wrong here (a thread that cannot be made,
    // an exception of the caller's band) stops the started bands, and they are waited for
    // before the pass they use goes out of scope; the first error is rethrown after that.
    std::exception_ptr error;
    bool stopped = false;
    try {
        for (int k = 0; k < bands - 1; ++k) lease.start(unsigned(k), std::move(jobs[size_t(k)]));
        stopped = pass.work(bands - 1, callbacks);
    } catch (...) {
        pass.stop.store(true, std::memory_order_relaxed);
        error = std::current_exception();
    }
    try {
        // The chunks the workers took last may take a while: the caller goes on asking.
        lease.waitAll(
            [&] {
                if (error || stopped || !callbacks) return;
                const int done = pass.rowsDone.load(std::memory_order_relaxed);
                if (callbacks->progress(done, rect.height())) {
                    pass.stop.store(true, std::memory_order_relaxed);
                    stopped = true;
                }
            },
            kWaitPollInterval);
    } catch (...) {
        if (!error) error = std::current_exception();
    }
    if (error) std::rethrow_exception(error);
    return stopped;
}

}  // namespace

bool forEachRowBand(const Rect& rect, const std::function<void(int, int)>& body,
                    BlurFilter::Callbacks* callbacks) {
    if (rect.isEmpty()) return false;
    const int rows = rect.height();
    const int64_t pixels = int64_t(rect.width()) * rows;

    // Not worth a thread: no lease is taken, so the pool stays free for another pass.
    if (pixels < 2 * int64_t(kRowBandMinimumPixels) || rows < 2) {
        Pass pass(rect, 1, body, chunkRows(rect.width()));
        return pass.work(0, callbacks);
    }

    ThreadPool::Lease lease(ThreadPool::instance());
    const int64_t most = std::min<int64_t>(pixels / kRowBandMinimumPixels, rows);
    const int bands = int(std::min<int64_t>(lease.threads(), most));
    return runPass(lease, rect, bands, chunkRows(rect.width()), body, callbacks);
}

bool forEachItem(int count, const std::function<void(int first, int last)>& body,
                 BlurFilter::Callbacks* callbacks) {
    if (count <= 0) return false;
    const Rect items{0, 0, count, 1};
    if (count < 2) {
        Pass pass(items, 1, body, 1);
        return pass.work(0, callbacks);
    }
    ThreadPool::Lease lease(ThreadPool::instance());
    const int bands = int(std::min<int64_t>(lease.threads(), count));
    return runPass(lease, items, bands, 1, body, callbacks);
}

}  // namespace fx
