#pragma once

// The host allocator of a tool that runs the model outside a host: plain heap blocks.

#include <cstdlib>
#include <new>

#include "effectkit/memoryHandler.h"

class HeapMemory : public fx::MemoryHandler {
public:
    void* allocate(size_t size) override {
        void* block = std::malloc(size ? size : 1);
        if (!block) throw std::bad_alloc();
        return block;
    }
    void free(void* block) override { std::free(block); }
};
