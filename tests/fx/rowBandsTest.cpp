#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fx/rowBands.h"
#include "fx/threadPool.h"
#include "tests/support/poolSize.h"

namespace {

using vtest::PoolSize;

// Which thread did each row, and how often each row was done.
struct RowLog {
    explicit RowLog(const fx::Rect& r)
        : rect(r), visits(size_t(r.height())), threads(size_t(r.height())) {}
    void visit(int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            ++visits[size_t(y - rect.top)];
            threads[size_t(y - rect.top)] = std::this_thread::get_id();
        }
    }
    std::set<std::thread::id> distinctThreads() const {
        return std::set<std::thread::id>(threads.begin(), threads.end());
    }
    fx::Rect rect;
    std::vector<std::atomic<int>> visits;
    std::vector<std::thread::id> threads;
};

// Records the progress calls and which thread made them; can ask to stop after some calls.
class RecordingCallbacks final : public fx::BlurFilter::Callbacks {
public:
    bool progress(int done, int total) override {
        calls.push_back({done, total});
        threads.insert(std::this_thread::get_id());
        return stopAfter >= 0 && int(calls.size()) >= stopAfter;
    }
    std::vector<std::pair<int, int>> calls;
    std::set<std::thread::id> threads;
    int stopAfter = -1;
};

TEST(RowBands, EveryRowOnceAndTheLastBandOnTheCaller) {
    struct Case {
        const char* what;
        fx::Rect rect;
        unsigned pool;
        bool spread;  // whether the workers may take part
    };
    const Case cases[] = {
        {"one row", {5, 0, 6, 100000}, 4, false},
        {"small", {0, 0, 100, 200}, 4, false},
        {"just below two bands", {0, 0, 2, fx::kRowBandMinimumPixels - 1}, 4, false},
        {"tall and narrow", {-40, 3, 1960, 40}, 4, true},
        {"large, offset", {17, -9, 617, 391}, 8, true},
        {"large, one thread", {0, 0, 600, 400}, 1, false},
        {"more threads than rows", {0, 0, 3, 60000}, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PoolSize pool(c.pool);
        RowLog log(c.rect);
        RecordingCallbacks callbacks;
        EXPECT_FALSE(fx::forEachRowBand(
            c.rect, [&](int t, int b) { log.visit(t, b); }, &callbacks));
        for (const auto& v : log.visits) ASSERT_EQ(v.load(), 1);
        EXPECT_EQ(log.threads.back(), std::this_thread::get_id());
        // Whether the workers take part depends on how soon they start; alone, the caller does all.
        if (!c.spread) {
            EXPECT_EQ(log.distinctThreads(), std::set<std::thread::id>{std::this_thread::get_id()});
        }
        // Progress only ever on the caller, never falling as rows are done (it asks again, at the
        // same count, while it waits for the workers' bands); alone, up to the whole.
        ASSERT_FALSE(callbacks.calls.empty());
        EXPECT_EQ(callbacks.threads, std::set<std::thread::id>{std::this_thread::get_id()});
        for (size_t i = 1; i < callbacks.calls.size(); ++i)
            EXPECT_GE(callbacks.calls[i].first, callbacks.calls[i - 1].first);
        for (const auto& [done, total] : callbacks.calls) {
            EXPECT_EQ(total, c.rect.height());
            EXPECT_LE(done, total);
        }
        if (!c.spread) {
            EXPECT_EQ(callbacks.calls.back().first, c.rect.height());
        }
    }
}

TEST(RowBands, TheWorkersTakeTheirBandsWhileTheCallerIsBusy) {
    PoolSize pool(4);
    const fx::Rect rect{0, 0, 8, 60000};  // one row per chunk, two rows per band
    RowLog log(rect);
    const std::thread::id caller = std::this_thread::get_id();
    fx::forEachRowBand(rect, [&](int t, int b) {
        log.visit(t, b);
        if (std::this_thread::get_id() == caller)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    for (const auto& v : log.visits) ASSERT_EQ(v.load(), 1);
    EXPECT_GT(log.distinctThreads().size(), 1u);
    // The caller's band is its own.
    EXPECT_EQ(log.threads[6], caller);
    EXPECT_EQ(log.threads[7], caller);
}

TEST(RowBands, AnEmptyRectangleRunsNothing) {
    int calls = 0;
    EXPECT_FALSE(fx::forEachRowBand(fx::Rect{10, 10, 10, 500}, [&](int, int) { ++calls; }));
    EXPECT_FALSE(fx::forEachRowBand(fx::Rect{10, 10, 5, 500}, [&](int, int) { ++calls; }));
    EXPECT_EQ(calls, 0);
}

TEST(RowBands, ACallWhileThePoolIsHeldRunsOnTheCallerAlone) {
    PoolSize pool(4);
    const fx::Rect rect{0, 0, 800, 400};
    {
        // Another pass holds the pool.
        fx::ThreadPool::Lease other(fx::ThreadPool::instance());
        ASSERT_TRUE(other.held());
        RowLog log(rect);
        fx::forEachRowBand(rect, [&](int t, int b) { log.visit(t, b); });
        EXPECT_EQ(log.distinctThreads(), std::set<std::thread::id>{std::this_thread::get_id()});
    }
    // A band that starts a pass of its own: the inner pass stays on that band's thread.
    std::mutex mutex;
    bool innerOnOneThread = true;
    int innerRows = 0;
    fx::forEachRowBand(rect, [&](int, int) {
        RowLog inner(rect);
        fx::forEachRowBand(rect, [&](int t, int b) { inner.visit(t, b); });
        std::lock_guard<std::mutex> lock(mutex);
        innerOnOneThread =
            innerOnOneThread &&
            inner.distinctThreads() == std::set<std::thread::id>{std::this_thread::get_id()};
        for (const auto& v : inner.visits) innerRows += v.load();
    });
    EXPECT_TRUE(innerOnOneThread);
    EXPECT_EQ(innerRows % rect.height(), 0);
}

TEST(RowBands, AStopEndsEveryBandEarly) {
    PoolSize pool(4);
    const fx::Rect rect{0, 0, 4000, 1000};
    RowLog log(rect);
    RecordingCallbacks callbacks;
    callbacks.stopAfter = 1;
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_TRUE(fx::forEachRowBand(
        rect,
        [&](int t, int b) {
            log.visit(t, b);
            // The workers are slow: the caller's first chunk ends before they are far.
            if (std::this_thread::get_id() != caller)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        },
        &callbacks));
    EXPECT_EQ(callbacks.calls.size(), 1u);
    int done = 0;
    for (const auto& v : log.visits) done += v.load();
    EXPECT_LT(done, rect.height() / 2);
}

TEST(RowBands, ABandsExceptionComesBackAfterEveryBandHasEnded) {
    PoolSize pool(4);
    const fx::Rect rect{0, 0, 2000, 500};
    for (const bool onCaller : {false, true}) {
        SCOPED_TRACE(onCaller ? "the caller's band throws" : "a worker's band throws");
        std::atomic<int> running{0};
        std::atomic<bool> ended{false};
        const int failingRow = onCaller ? rect.bottom - 1 : 0;
        try {
            fx::forEachRowBand(rect, [&](int t, int b) {
                ++running;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                --running;
                if (t <= failingRow && failingRow < b) throw std::runtime_error("band failed");
            });
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "band failed");
            ended = true;
        }
        EXPECT_TRUE(ended.load());
        EXPECT_EQ(running.load(), 0);
        // The pool is free again.
        fx::ThreadPool::Lease lease(fx::ThreadPool::instance());
        EXPECT_TRUE(lease.held());
    }
}

// Items worth a thread each: every item is done once and one at a time, with progress on the
// calling thread only; a stop skips the items not yet begun.
TEST(RowBands, ItemsAreHandedOutOneAtATimeOverThePool) {
    for (unsigned threads : {1u, 3u, 8u}) {
        PoolSize pool(threads);
        for (int count : {0, 1, 2, 5, 40}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " items");
            RowLog log(fx::Rect{0, 0, std::max(count, 1), 1});
            RecordingCallbacks callbacks;
            std::atomic<int> widest{0};
            EXPECT_FALSE(fx::forEachItem(
                count,
                [&](int first, int last) {
                    widest = std::max(widest.load(), last - first);
                    log.visit(first, last);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                },
                &callbacks));
            for (int i = 0; i < count; ++i) EXPECT_EQ(log.visits[size_t(i)].load(), 1) << i;
            EXPECT_LE(widest.load(), 1);
            EXPECT_LE(callbacks.threads.size(), 1u);
            if (!callbacks.calls.empty()) {
                EXPECT_EQ(callbacks.calls.back().second, count);
            }
        }
    }
    PoolSize pool(4);
    RowLog log(fx::Rect{0, 0, 200, 1});
    RecordingCallbacks callbacks;
    callbacks.stopAfter = 1;
    EXPECT_TRUE(fx::forEachItem(
        200,
        [&](int first, int last) {
            log.visit(first, last);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        },
        &callbacks));
    int done = 0;
    for (const auto& v : log.visits) done += v.load();
    EXPECT_LT(done, 100);
}

}  // namespace
