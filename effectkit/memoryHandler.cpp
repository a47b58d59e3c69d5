/*
 * One process-wide handler pointer, swapped by installMemoryHandler; hostAlloc and hostFree
 * forward to it and, while none is installed, return null or do nothing.
 */
#include "effectkit/memoryHandler.h"

namespace fx {

namespace {
MemoryHandler* g_handler = nullptr;
}

MemoryHandler* memoryHandler() {
    return g_handler;
}

MemoryHandler* installMemoryHandler(MemoryHandler* handler) {
    MemoryHandler* previous = g_handler;
    g_handler = handler;
    return previous;
}

void* hostAlloc(size_t size) {
    return g_handler ? g_handler->allocate(size) : nullptr;
}

void hostFree(void* block) {
    if (block && g_handler) g_handler->free(block);
}

}  // namespace fx
