#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "effectkit/memoryHandler.h"

namespace vtest {

// A host allocator for tests: counts blocks, checks that frees match, and refuses on demand.
class CountingMemoryHandler : public fx::MemoryHandler {
public:
    void* allocate(size_t size) override;
    void free(void* block) override;

    // Refuse every allocation from the n-th on (0: refuse all; -1: never).
    void refuseFrom(int n) { refuseFrom_ = n; }

    int allocations() const { return allocations_; }
    int refusals() const { return refusals_; }
    size_t liveBlocks() const { return live_.size(); }
    int badFrees() const { return badFrees_; }

private:
    int refuseFrom_ = -1;
    int allocations_ = 0;
    int refusals_ = 0;
    int badFrees_ = 0;
    std::set<void*> live_;
};

// Installs a handler for the length of a scope.
class ScopedMemoryHandler {
public:
    explicit ScopedMemoryHandler(fx::MemoryHandler* h) : previous_(fx::installMemoryHandler(h)) {}
    ~ScopedMemoryHandler() { fx::installMemoryHandler(previous_); }
    ScopedMemoryHandler(const ScopedMemoryHandler&) = delete;
    ScopedMemoryHandler& operator=(const ScopedMemoryHandler&) = delete;

private:
    fx::MemoryHandler* previous_;
};

}  // namespace vtest
