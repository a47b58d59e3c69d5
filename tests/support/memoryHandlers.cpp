/*
 * allocate refuses by count, rounds each block up to 16 bytes and records it; free releases only
 * recorded blocks.
 */
#include "tests/support/memoryHandlers.h"

#include <cstdlib>
#include <new>

namespace vtest {

void* CountingMemoryHandler::allocate(size_t size) {
    // Refusals count as requests, so with refuseFrom(3) the fourth request and every later one
    // throw.
    if (refuseFrom_ >= 0 && allocations_ + refusals_ >= refuseFrom_) {
        ++refusals_;
        throw std::bad_alloc();
    }
    // A zero-byte request still gets 16 bytes, and the rounding keeps the size a multiple of the
    // alignment.
    const size_t rounded = (size + 15) / 16 * 16;
    void* block = std::aligned_alloc(16, rounded ? rounded : 16);
    if (!block) throw std::bad_alloc();
    ++allocations_;
    live_.insert(block);
    return block;
}

void CountingMemoryHandler::free(void* block) {
    // An unknown or already freed block only counts as a bad free and never reaches std::free.
    if (live_.erase(block) == 0) {
        ++badFrees_;
        return;
    }
    std::free(block);
}

}  // namespace vtest
