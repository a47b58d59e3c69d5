/*
 * Exercises the worker-thread pool on its own: sizing, starting one job per thread index, waiting
 * with and without a poll, passing a job's exception back, and leases. Jobs are handed over as
 * unique_ptr. The tests count each job's runs and destructor calls to show that every job is both
 * run and deleted by the time waitAll returns. A lease taken while another lease holds the pool
 * gets a single thread and is not held, and resizing is refused while a lease is held.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "fx/threadPool.h"

namespace {

class CountingJob : public fx::ThreadJob {
public:
    // runs and deletions belong to the test and must outlive the job; sleepMs keeps the job busy
    // so a second start, or waitAll, meets a running thread.
    CountingJob(std::atomic<int>& runs, std::atomic<int>& deletions, int sleepMs = 0)
        : runs_(runs), deletions_(deletions), sleepMs_(sleepMs) {}
    // Counting here lets the tests check that the pool deletes each job after running it, not only
    // that it runs it.
    ~CountingJob() override { ++deletions_; }
    uint8_t run() override {
        if (sleepMs_) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs_));
        ++runs_;
        return 1;
    }

private:
    std::atomic<int>& runs_;
    std::atomic<int>& deletions_;
    int sleepMs_;
};

class ThrowingJob : public fx::ThreadJob {
public:
    uint8_t run() override { throw std::runtime_error("band failed"); }
};

// setSize(0) means one thread per processor again, the same size a default-constructed pool starts
// with.
TEST(ThreadPool, HasOneThreadPerProcessorAndCanBeResized) {
    fx::ThreadPool pool;
    EXPECT_EQ(pool.size(), fx::ThreadPool::processorCount());
    EXPECT_GE(pool.size(), 1u);
    pool.setSize(3);
    EXPECT_EQ(pool.size(), 3u);
    pool.setSize(0);
    EXPECT_EQ(pool.size(), fx::ThreadPool::processorCount());
}

TEST(ThreadPool, WaitAllWithoutJobsReturnsAtOnce) {
    fx::ThreadPool pool(4);
    pool.waitAll();
    pool.waitAll();
}

TEST(ThreadPool, ConsecutivePassesReuseTheThreadsAndDeleteEveryJob) {
    fx::ThreadPool pool(4);
    std::atomic<int> runs{0}, deletions{0};
    // Only the first pass sleeps 5 ms per job, so later passes start jobs on threads that have
    // just finished; after pass p, runs is size × (p + 1), e.g. 4 × 3 = 12 after the third pass.
    for (int pass = 0; pass < 50; ++pass) {
        for (unsigned i = 0; i < pool.size(); ++i)
            pool.start(i, std::make_unique<CountingJob>(runs, deletions, pass == 0 ? 5 : 0));
        pool.waitAll();
        EXPECT_EQ(runs.load(), int(pool.size()) * (pass + 1));
        EXPECT_EQ(deletions.load(), runs.load());
    }
}

TEST(ThreadPool, ABusyThreadRefusesASecondJob) {
    fx::ThreadPool pool(2);
    std::atomic<int> runs{0}, deletions{0};
    pool.start(0, std::make_unique<CountingJob>(runs, deletions, 20));
    // Thread 0 is still in its 20 ms job, so a second start there throws logic_error; index 2 is
    // past the two threads and throws out_of_range. Neither refused job runs, so runs stays 1.
    EXPECT_THROW(pool.start(0, std::make_unique<CountingJob>(runs, deletions)), std::logic_error);
    EXPECT_THROW(pool.start(2, std::make_unique<CountingJob>(runs, deletions)), std::out_of_range);
    pool.waitAll();
    EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadPool, AJobsExceptionComesBackFromWaitAllAfterTheOtherJobsEnded) {
    fx::ThreadPool pool(3);
    std::atomic<int> runs{0}, deletions{0};
    pool.start(0, std::make_unique<ThrowingJob>());
    pool.start(1, std::make_unique<CountingJob>(runs, deletions, 30));
    // The rethrow comes only after the 30 ms job on thread 1 has ended, which is why its run and
    // deletion are already counted on the next lines.
    EXPECT_THROW(pool.waitAll(), std::runtime_error);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(deletions.load(), 1);
    // The pool is idle and usable again.
    pool.start(0, std::make_unique<CountingJob>(runs, deletions));
    pool.waitAll();
    EXPECT_EQ(runs.load(), 2);
}

TEST(ThreadPool, ASecondLeaseRunsOnItsOwnThreadAndTheFirstWaitsForItsBands) {
    fx::ThreadPool pool(4);
    std::atomic<int> runs{0}, deletions{0};
    {
        fx::ThreadPool::Lease outer(pool);
        ASSERT_TRUE(outer.held());
        EXPECT_EQ(outer.threads(), 4u);
        outer.start(0, std::make_unique<CountingJob>(runs, deletions, 30));
        {
            fx::ThreadPool::Lease nested(pool);
            // While outer holds the pool, a nested lease is not held and offers one thread, so a
            // nested pass runs on its caller alone.
            EXPECT_FALSE(nested.held());
            EXPECT_EQ(nested.threads(), 1u);
        }
        EXPECT_THROW(pool.setSize(2), std::logic_error);
        // Leaving without waitAll (as an exception would) still waits for the started band.
    }
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(deletions.load(), 1);
    fx::ThreadPool::Lease again(pool);
    EXPECT_TRUE(again.held());
}

TEST(ThreadPool, TheSharedPoolOutlivesItsUsers) {
    fx::ThreadPool& a = fx::ThreadPool::instance();
    fx::ThreadPool& b = fx::ThreadPool::instance();
    EXPECT_EQ(&a, &b);
    EXPECT_GE(a.size(), 1u);
}

// A job that ends only once the waiting thread's poll has let it.
class GatedJob : public fx::ThreadJob {
public:
    explicit GatedJob(std::atomic<bool>& open) : open_(open) {}
    // Spins until the waiting thread's poll opens the gate, so waitAll cannot return before the
    // poll has run at least three times.
    uint8_t run() override {
        while (!open_.load()) std::this_thread::yield();
        return 0;
    }

private:
    std::atomic<bool>& open_;
};

TEST(ThreadPool, AWaitWithAPollCallsItOnTheWaitingThreadUntilTheJobsEnd) {
    fx::ThreadPool pool(3);
    std::atomic<bool> open{false};
    for (unsigned i = 0; i < pool.size(); ++i) pool.start(i, std::make_unique<GatedJob>(open));
    const std::thread::id waiter = std::this_thread::get_id();
    int polls = 0, foreign = 0;
    // The poll runs on the waiting thread at each 1 ms interval until every job ends; the third
    // call opens the gate, so polls is at least 3 and foreign stays 0.
    pool.waitAll(
        [&] {
            if (std::this_thread::get_id() != waiter) ++foreign;
            if (++polls == 3) open.store(true);
        },
        std::chrono::milliseconds(1));
    EXPECT_GE(polls, 3);
    EXPECT_EQ(foreign, 0);
    // Idle threads again: they take new jobs.
    std::atomic<int> runs{0}, deletions{0};
    pool.start(0, std::make_unique<CountingJob>(runs, deletions, 0));
    pool.waitAll([] {}, std::chrono::milliseconds(1));
    EXPECT_EQ(runs.load(), 1);
}

}  // namespace
