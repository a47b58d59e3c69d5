#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace filterhost {

// What a pool of host memory saw: every allocation and lock, and every misuse.
struct MemoryStats {
    int64_t allocations = 0;
    int64_t releases = 0;
    int64_t refusals = 0;
    int64_t liveBlocks = 0;
    int64_t liveBytes = 0;
    int64_t peakBytes = 0;
    int64_t locks = 0;
    int64_t unlocks = 0;
    int64_t unlocksWithoutLock = 0;  // unlock of a block that was not locked
    int64_t releasedLocked = 0;      // released (or disposed of) while still locked
    int64_t unknownIds = 0;          // calls with an id the pool never gave or already took back

    // Nothing left allocated, every lock undone, no misuse.
    bool balanced() const {
        return liveBlocks == 0 && locks == unlocks && unlocksWithoutLock == 0 &&
               releasedLocked == 0 && unknownIds == 0;
    }
};

// Blocks of host memory handed out by opaque ids (never reused, and never the block's address,
// so that a caller who mixes the two up is caught) with nesting locks. Addresses are 64-byte
// aligned and stay put. An optional limit refuses allocations that would take the live total beyond
// it. Thread-safe: a plug-in's worker threads may allocate too.
class BlockPool {
public:
    // Larger single requests are refused without asking the system.
    static constexpr int64_t kMaxBlock = int64_t(1) << 36;

    BlockPool() = default;
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // -1: no limit.
    void setLimit(int64_t bytes);

    // An id, or null when refused (negative size, over the limit, out of memory). The block's
    // bytes start zeroed.
    void* allocate(int64_t size);
    // A block made by the host itself (a descriptor it hands over), filled with bytes.
    void* allocate(const std::vector<uint8_t>& bytes);
    void release(void* id);
    void* lock(void* id);
    void unlock(void* id);
    // -1 for an unknown id.
    int64_t size(void* id);
    bool contains(void* id) const;
    // A copy of a block's bytes, without locking it; empty for an unknown id.
    std::vector<uint8_t> bytes(void* id) const;

    MemoryStats stats() const;

private:
    struct Block {
        uint8_t* data = nullptr;
        int64_t size = 0;
        int32_t locks = 0;
    };
    using Blocks = std::map<void*, std::unique_ptr<Block>>;

    Block* find(void* id);  // counts an unknown id; call with the mutex held

    mutable std::mutex mutex_;
    Blocks blocks_;
    int64_t limit_ = -1;
    MemoryStats stats_;
};

}  // namespace filterhost
