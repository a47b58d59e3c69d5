/*
 * Runs jobs on a set of worker threads, one job per thread at a time, and lets one pass at a time
 * hold the set. Each Thread makes its system thread on its first job, hands the job over under its
 * mutex and wakes the loop, which runs it unlocked and records any exception. wait then takes back
 * the job and that exception on the owner's thread. ThreadPool keeps the threads and a busy flag
 * that a Lease takes without blocking; setSize refuses while it is held. Each start must be
 * followed by a wait before the next start on that thread.
 */
#include "fx/threadPool.h"

#include <stdexcept>

namespace fx {

// Setting quit_ under the mutex keeps the loop from missing it between its test and its wait; a
// pending job runs to its end before the loop sees quit_.
Thread::~Thread() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

// hasJob_ is touched only by the owning thread and stays set until wait collects the job, so a
// second start before that throws.
void Thread::start(std::unique_ptr<ThreadJob> job) {
    if (!job) throw std::invalid_argument("ThreadPool::start without a job");
    if (hasJob_) throw std::logic_error("ThreadPool::start on a busy thread");
    // Made before the job is handed over, so that a failure to make the thread leaves it idle.
    if (!thread_.joinable()) thread_ = std::thread(&Thread::loop, this);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);
        error_ = nullptr;
        running_ = true;
    }
    hasJob_ = true;
    wake_.notify_one();
}

std::exception_ptr Thread::wait() {
    if (!hasJob_) return nullptr;
    std::unique_ptr<ThreadJob> finished;
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return !running_; });
        finished = std::move(job_);
        error = error_;
        error_ = nullptr;
    }
    hasJob_ = false;
    return error;  // `finished` deletes the job here, on the waiting thread
}

// A timed check only: it neither takes back the job nor clears hasJob_, so wait must still follow,
// as the polling waitAll does.
bool Thread::waitFor(std::chrono::milliseconds timeout) {
    if (!hasJob_) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, timeout, [this] { return !running_; });
}

void Thread::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || running_; });
        // running_ is tested before quit_, so a job started just before destruction still runs.
        if (running_) {
            ThreadJob* job = job_.get();
            lock.unlock();
            std::exception_ptr error;
            try {
                job->run();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            running_ = false;
            done_.notify_one();
            continue;
        }
        if (quit_) return;
    }
}

unsigned ThreadPool::processorCount() {
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0 when unknown; at least one thread is always made.
    return n > 0 ? n : 1;
}

ThreadPool& ThreadPool::instance() {
    static ThreadPool pool;
    return pool;
}

ThreadPool::ThreadPool(unsigned n) {
    build(n);
}

ThreadPool::~ThreadPool() {
    // Threads are idle here; each one's destructor wakes and joins its thread.
    threads_.clear();
}

void ThreadPool::build(unsigned n) {
    if (n == 0) n = processorCount();
    std::vector<std::unique_ptr<Thread>> threads;
    threads.reserve(n);
    for (unsigned i = 0; i < n; ++i) threads.push_back(std::make_unique<Thread>());
    // The new threads replace the old only once all were made; the old ones, left in the local
    // vector, are joined when build returns.
    threads_.swap(threads);
}

void ThreadPool::setSize(unsigned n) {
    bool expected = false;
    if (!busy_.compare_exchange_strong(expected, true))
        throw std::logic_error("ThreadPool::setSize while a pass holds the pool");
    try {
        build(n);
    } catch (...) {
        busy_.store(false);
        throw;
    }
    busy_.store(false);
}

void ThreadPool::start(unsigned index, std::unique_ptr<ThreadJob> job) {
    if (index >= threads_.size()) throw std::out_of_range("ThreadPool::start index");
    threads_[index]->start(std::move(job));
}

void ThreadPool::waitAll() {
    std::exception_ptr first;
    for (auto& t : threads_) {
        std::exception_ptr e = t->wait();
        // Every thread is waited for before the first exception is rethrown, so no job is left
        // running.
        if (e && !first) first = e;
    }
    if (first) std::rethrow_exception(first);
}

void ThreadPool::waitAll(const std::function<void()>& poll, std::chrono::milliseconds interval) {
    for (auto& t : threads_)
        while (!t->waitFor(interval)) poll();
    waitAll();
}

ThreadPool::Lease::Lease(ThreadPool& pool) : pool_(pool) {
    bool expected = false;
    // Does not block: when another lease holds the pool, held_ stays false and the destructor does
    // nothing.
    held_ = pool.busy_.compare_exchange_strong(expected, true);
}

ThreadPool::Lease::~Lease() {
    if (!held_) return;
    // On the normal path the pass has waited already; after an exception this is what keeps
    // started bands from outliving the pixels and the memory they use.
    for (auto& t : pool_.threads_) t->wait();
    pool_.busy_.store(false);
}

}  // namespace fx
