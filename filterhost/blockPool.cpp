/*
 * Keeps host memory as 64-byte-aligned, zeroed buffers in a map from fresh opaque ids to owned
 * Block records; every call except the destructor holds the one mutex. allocate checks the size
 * and the limit before asking the system, lock and unlock keep a nesting count per block, and
 * release frees the buffer whatever its count. Each path updates the counters in stats_. find is
 * the shared lookup that counts unknown ids and expects the mutex to be held.
 */
#include "filterhost/blockPool.h"

#include "filterhost/opaqueId.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace filterhost {

namespace {

constexpr int64_t kAlignment = 64;

}  // namespace

BlockPool::~BlockPool() {
    for (auto& [id, block] : blocks_) std::free(block->data);
}

void BlockPool::setLimit(int64_t bytes) {
    std::lock_guard lock(mutex_);
    limit_ = bytes;
}

void* BlockPool::allocate(int64_t size) {
    std::lock_guard guard(mutex_);
    // Comparing against the room left avoids adding to liveBytes; if the limit was lowered below
    // the live total, the room is negative and even a zero-size request is refused.
    const bool overLimit = limit_ >= 0 && size > limit_ - stats_.liveBytes;
    if (size < 0 || size > kMaxBlock || overLimit) {
        ++stats_.refusals;
        return nullptr;
    }
    // aligned_alloc needs a size that is a multiple of the alignment: 100 bytes round up to 128,
    // and 0 is taken as 1 and gets 64.
    const int64_t rounded = (std::max<int64_t>(size, 1) + kAlignment - 1) / kAlignment * kAlignment;
    auto block = std::make_unique<Block>();
    block->data = static_cast<uint8_t*>(std::aligned_alloc(kAlignment, size_t(rounded)));
    if (!block->data) {
        ++stats_.refusals;
        return nullptr;
    }
    std::memset(block->data, 0, size_t(rounded));
    block->size = size;
    void* id = newOpaqueId();
    blocks_.emplace(id, std::move(block));
    ++stats_.allocations;
    ++stats_.liveBlocks;
    stats_.liveBytes += size;
    stats_.peakBytes = std::max(stats_.peakBytes, stats_.liveBytes);
    return id;
}

void* BlockPool::allocate(const std::vector<uint8_t>& bytes) {
    void* id = allocate(int64_t(bytes.size()));
    if (id && !bytes.empty()) {
        // allocate has already let go of the mutex, so it is taken again and the new block is
        // found by its id.
        std::lock_guard guard(mutex_);
        std::memcpy(blocks_.at(id)->data, bytes.data(), bytes.size());
    }
    return id;
}

BlockPool::Block* BlockPool::find(void* id) {
    auto it = blocks_.find(id);
    if (it == blocks_.end()) {
        ++stats_.unknownIds;
        return nullptr;
    }
    return it->second.get();
}

void BlockPool::release(void* id) {
    std::lock_guard guard(mutex_);
    Block* block = find(id);
    if (!block) return;
    // A locked block is still freed; only the counter records it.
    if (block->locks > 0) ++stats_.releasedLocked;
    ++stats_.releases;
    --stats_.liveBlocks;
    stats_.liveBytes -= block->size;
    std::free(block->data);
    blocks_.erase(id);
}

void* BlockPool::lock(void* id) {
    std::lock_guard guard(mutex_);
    Block* block = find(id);
    if (!block) return nullptr;
    ++block->locks;
    ++stats_.locks;
    return block->data;
}

void BlockPool::unlock(void* id) {
    std::lock_guard guard(mutex_);
    Block* block = find(id);
    if (!block) return;
    if (block->locks == 0) {
        ++stats_.unlocksWithoutLock;
        return;
    }
    --block->locks;
    ++stats_.unlocks;
}

int64_t BlockPool::size(void* id) {
    std::lock_guard guard(mutex_);
    Block* block = find(id);
    return block ? block->size : -1;
}

bool BlockPool::contains(void* id) const {
    std::lock_guard guard(mutex_);
    return blocks_.count(id) != 0;
}

std::vector<uint8_t> BlockPool::bytes(void* id) const {
    std::lock_guard guard(mutex_);
    // Looks the id up directly rather than through find, so an unknown id here is not counted in
    // unknownIds.
    auto it = blocks_.find(id);
    if (it == blocks_.end()) return {};
    return std::vector<uint8_t>(it->second->data, it->second->data + it->second->size);
}

MemoryStats BlockPool::stats() const {
    std::lock_guard guard(mutex_);
    return stats_;
}

}  // namespace filterhost
