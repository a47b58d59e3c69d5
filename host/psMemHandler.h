#pragma once

// Every allocation of the image core and the effects comes from the host's buffer memory while a
// filter run lasts.

#include <cstddef>

#include "effectkit/memoryHandler.h"
#include "pluginapi/pluginapi.h"

class PS_MemHandler final : public fx::MemoryHandler {
public:
    explicit PS_MemHandler(const PABufferProcs* buffers) : buffers_(buffers) {}

    // A locked host buffer, 16-byte aligned. Throws std::bad_alloc ("bad allocation") when the
    // host refuses or the size with its header does not fit.
    void* allocate(size_t size) override;
    // Unlocks and frees the host buffer of a block from allocate; null does nothing.
    void free(void* block) override;

    static constexpr size_t kAlignment = 16;

private:
    const PABufferProcs* buffers_;
};
