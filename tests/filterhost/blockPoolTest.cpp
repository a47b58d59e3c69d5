// The host's memory pools: every allocation and lock accounted for, limits and misuse.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "filterhost/blockPool.h"

namespace fh = filterhost;

TEST(BlockPool, BalancedUseLeavesBalancedStats) {
    fh::BlockPool pool;
    void* a = pool.allocate(1000);
    void* b = pool.allocate(0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    auto* p = static_cast<uint8_t*>(pool.lock(a));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_EQ(p[999], 0);                 // new blocks start zeroed
    EXPECT_NE(static_cast<void*>(p), a);  // ids are not addresses
    EXPECT_EQ(pool.lock(a), p);           // locks nest, the block stays put
    pool.unlock(a);
    pool.unlock(a);
    EXPECT_EQ(pool.size(a), 1000);
    EXPECT_FALSE(pool.stats().balanced());
    pool.release(a);
    pool.release(b);
    fh::MemoryStats s = pool.stats();
    EXPECT_TRUE(s.balanced());
    EXPECT_EQ(s.allocations, 2);
    EXPECT_EQ(s.releases, 2);
    EXPECT_EQ(s.locks, 2);
    EXPECT_EQ(s.peakBytes, 1000);
}

TEST(BlockPool, MisuseIsCountedNotFollowed) {
    fh::BlockPool pool;
    void* a = pool.allocate(8);
    pool.unlock(a);  // never locked
    pool.lock(a);
    pool.release(a);  // still locked
    pool.release(a);  // already gone
    int local = 0;
    EXPECT_EQ(pool.lock(&local), nullptr);
    EXPECT_EQ(pool.size(&local), -1);
    fh::MemoryStats s = pool.stats();
    EXPECT_EQ(s.unlocksWithoutLock, 1);
    EXPECT_EQ(s.releasedLocked, 1);
    EXPECT_EQ(s.unknownIds, 3);
    EXPECT_FALSE(s.balanced());
}

TEST(BlockPool, IdsKeptInThirtyTwoBitsAreUnknown) {
    // Ids are pointer-sized and need all of it: a plug-in that narrows one is caught at once
    // rather than by luck.
    fh::BlockPool pool;
    void* id = pool.allocate(16);
    ASSERT_NE(id, nullptr);
    EXPECT_GT(reinterpret_cast<uintptr_t>(id), uintptr_t(UINT32_MAX));
    void* narrowed = reinterpret_cast<void*>(uintptr_t(uint32_t(reinterpret_cast<uintptr_t>(id))));
    EXPECT_EQ(pool.lock(narrowed), nullptr);
    pool.release(narrowed);
    EXPECT_TRUE(pool.contains(id));
    EXPECT_EQ(pool.stats().unknownIds, 2);
    pool.release(id);
    EXPECT_EQ(pool.stats().liveBlocks, 0);
}

TEST(BlockPool, LimitRefusesBeyondTheLiveTotal) {
    fh::BlockPool pool;
    pool.setLimit(1000);
    void* a = pool.allocate(600);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pool.allocate(401), nullptr);
    void* b = pool.allocate(400);
    ASSERT_NE(b, nullptr);
    pool.release(a);
    void* c = pool.allocate(600);  // freed memory counts again
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(pool.allocate(-1), nullptr);
    EXPECT_EQ(pool.allocate(fh::BlockPool::kMaxBlock + 1), nullptr);
    EXPECT_EQ(pool.stats().refusals, 3);
    pool.release(b);
    pool.release(c);
    EXPECT_TRUE(pool.stats().balanced());
}

TEST(BlockPool, HostMadeBlocksHoldTheirBytes) {
    fh::BlockPool pool;
    void* h = pool.allocate(std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(pool.bytes(h), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(pool.contains(h));
    pool.release(h);
    EXPECT_FALSE(pool.contains(h));
    EXPECT_TRUE(pool.bytes(h).empty());
}
