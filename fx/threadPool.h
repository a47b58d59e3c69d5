#pragma once

// A fixed set of worker threads for the blurs. There is no queue and no scheduling: a pass puts
// one job on each thread it uses by index, does its own share on the calling thread, and waits
// for all. Threads are made on first use and live until the library unloads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fx {

// How often a caller whose own share of a pass is done asks whether to stop while it waits for
// the pool's threads: well within the 50 ms a render may go without asking.
constexpr std::chrono::milliseconds kWaitPollInterval{10};

// One unit of work for one thread. The result belongs to the job (the blur bands answer whether
// they were cancelled).
class ThreadJob {
public:
    virtual ~ThreadJob() = default;
    virtual uint8_t run() = 0;
};

// A worker that runs one job at a time. Its operating-system thread is made on the first job
// and then sleeps between jobs instead of being made again for every pass.
class Thread {
public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void start(std::unique_ptr<ThreadJob> job);
    // Waits for the job's end and deletes it. An exception the job threw is handed back.
    std::exception_ptr wait();
    // Waits at most `timeout` for the job's end; true when it has ended (or there is none).
    bool waitFor(std::chrono::milliseconds timeout);
    bool hasJob() const { return hasJob_; }

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::unique_ptr<ThreadJob> job_;
    std::exception_ptr error_;
    bool running_ = false;
    bool quit_ = false;
    bool hasJob_ = false;  // touched by the pool's owner only
    std::thread thread_;
};

class ThreadPool {
public:
    // The one pool, made on first use with one thread per processor.
    static ThreadPool& instance();

    explicit ThreadPool(unsigned size = 0);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    unsigned size() const { return unsigned(threads_.size()); }

    // Places the job on thread `index` (below size()) and starts it. The thread must be idle.
    void start(unsigned index, std::unique_ptr<ThreadJob> job);
    // Waits for every thread that holds a job, deletes the jobs and makes the threads idle.
    // The first exception a job threw is rethrown after all of them have ended.
    void waitAll();
    // As waitAll, calling `poll` on the waiting thread every `interval` while a job still runs,
    // so that a pass whose own share is done keeps asking its caller whether to stop.
    void waitAll(const std::function<void()>& poll, std::chrono::milliseconds interval);

    // Rebuilds the pool with n threads (0: one per processor). Only while no pass holds it;
    // tests use this to check that results do not depend on the processor count.
    void setSize(unsigned n);

    // A pass holds the pool while its bands run. A second pass that asks meanwhile - a progress
    // callback that starts another blur, or a blur on another thread - does not get it and runs
    // all its bands on its own thread instead, so no thread ever gets two jobs.
    class Lease {
    public:
        explicit Lease(ThreadPool& pool);
        ~Lease();  // waits for the bands started under this lease
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        bool held() const { return held_; }
        // Threads usable by this pass: the pool's size when held, else 1 (the caller alone).
        unsigned threads() const { return held_ ? pool_.size() : 1; }
        void start(unsigned index, std::unique_ptr<ThreadJob> job) {
            pool_.start(index, std::move(job));
        }
        // Waits for the bands started under this lease. Without the pool there are none: the
        // threads belong to another pass (perhaps the one this call runs in) and are not waited.
        void waitAll() {
            if (held_) pool_.waitAll();
        }
        void waitAll(const std::function<void()>& poll, std::chrono::milliseconds interval) {
            if (held_) pool_.waitAll(poll, interval);
        }

    private:
        ThreadPool& pool_;
        bool held_;
    };

    static unsigned processorCount();

private:
    void build(unsigned n);

    std::vector<std::unique_ptr<Thread>> threads_;
    std::atomic<bool> busy_{false};
};

}  // namespace fx
