#pragma once

#include <cstddef>

namespace fx {

// The allocator that the filter run installs for its whole length (null outside a run).
class MemoryHandler {
public:
    // Throws std::bad_alloc when the host refuses.
    virtual void* allocate(size_t size) = 0;
    virtual void free(void* block) = 0;

protected:
    ~MemoryHandler() = default;
};

MemoryHandler* memoryHandler();
// Installs a handler (null removes it); returns the one installed before.
MemoryHandler* installMemoryHandler(MemoryHandler* handler);

// A block from the installed handler. Null when no handler is installed; a refusing handler's
// std::bad_alloc passes on.
void* hostAlloc(size_t size);
void hostFree(void* block);

}  // namespace fx
