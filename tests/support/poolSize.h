#pragma once

#include "fx/threadPool.h"

namespace vtest {

// Sets the worker pool's size for a scope and restores one thread per processor after it.
class PoolSize {
public:
    explicit PoolSize(unsigned n) { fx::ThreadPool::instance().setSize(n); }
    ~PoolSize() { fx::ThreadPool::instance().setSize(0); }
    PoolSize(const PoolSize&) = delete;
    PoolSize& operator=(const PoolSize&) = delete;
};

}  // namespace vtest
