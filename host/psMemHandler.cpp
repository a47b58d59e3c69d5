#include "host/psMemHandler.h"

#include <cstdint>
#include <limits>
#include <new>

namespace {

// Kept just before every block handed out. Full-width fields: an id or an address never
// truncates.
struct BlockHeader {
    PABufferID buffer;
    size_t size;
    void* base;  // the host buffer's locked address
};

// The header's room, rounded up so that the block after it keeps the alignment.
constexpr size_t kHeaderRoom = (sizeof(BlockHeader) + PS_MemHandler::kAlignment - 1) /
                               PS_MemHandler::kAlignment * PS_MemHandler::kAlignment;
// Room to move the block to an aligned address whatever the host's lock returns.
constexpr size_t kExtra = kHeaderRoom + PS_MemHandler::kAlignment - 1;

}  // namespace

void* PS_MemHandler::allocate(size_t size) {
    if (!buffers_ || size > size_t(std::numeric_limits<int64_t>::max()) - kExtra)
        throw std::bad_alloc();
    PABufferID buffer = nullptr;
    if (buffers_->allocate(int64_t(size + kExtra), &buffer) != PA_NO_ERROR || !buffer)
        throw std::bad_alloc();
    void* base = buffers_->lock(buffer);
    if (!base) {
        buffers_->release(buffer);
        throw std::bad_alloc();
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(base) + kHeaderRoom;
    const uintptr_t aligned = (start + kAlignment - 1) & ~uintptr_t(kAlignment - 1);
    auto* header = reinterpret_cast<BlockHeader*>(aligned - sizeof(BlockHeader));
    *header = BlockHeader{buffer, size, base};
    return reinterpret_cast<void*>(aligned);
}

void PS_MemHandler::free(void* block) {
    if (!block || !buffers_) return;
    const BlockHeader* header =
        reinterpret_cast<const BlockHeader*>(static_cast<uint8_t*>(block) - sizeof(BlockHeader));
    const PABufferID buffer = header->buffer;
    buffers_->unlock(buffer);
    buffers_->release(buffer);
}
