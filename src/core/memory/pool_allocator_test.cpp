/*
 * Checks the element pools at two levels: the bare growth function on a hand-filled state, and the
 * named pool that sets itself up, hands out elements and counts them. A recording backing
 * allocator stands under most tests, noting each request and refusing on demand, so block sizes,
 * list order and failures can be checked exactly. It is declared before the pool that uses it,
 * because locals are destroyed in reverse order and a pool's destructor may still return blocks to
 * it.
 */
#include "core/memory/pool_allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

struct recording_allocator : allocator_base {
  std::vector<size_t> sizes;
  std::vector<void*> blocks;
  // While set, requests fail before anything is recorded, so a refused request leaves no trace in
  // sizes or blocks.
  bool refuse = false;

  void* allocate(size_t size) override {
    if (refuse) return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, 16, size) != 0) return nullptr;
    sizes.push_back(size);
    blocks.push_back(block);
    return block;
  }
  void free(void* block) override {
    // The entry is nulled, not erased: later positions keep matching sizes, and the destructor
    // does not free the block a second time.
    for (void*& kept : blocks)
      if (kept == block) kept = nullptr;
    std::free(block);
  }
  ~recording_allocator() override {
    for (void* block : blocks) std::free(block);
  }
};

TEST(PoolAllocator, GrowingLinksEachBlocksElementsInFrontOfTheFreeList) {
  recording_allocator backing;
  // A bare state has no destructor, so the blocks grown here are released by the recorder's own.
  pool_allocator_state pool = {nullptr, nullptr, 24, 8, 3, 0, &backing};
  pool_allocator_grow(&pool, 2);
  ASSERT_EQ(backing.sizes.size(), 2u);
  EXPECT_EQ(backing.sizes[0], 24u * 3 + 8 + 4);
  EXPECT_EQ(pool.block_count, 2u);
  // Block list: the newest first, linked through the first word.
  EXPECT_EQ(pool.blocks, backing.blocks[1]);
  EXPECT_EQ(*static_cast<void**>(backing.blocks[1]), backing.blocks[0]);
  EXPECT_EQ(*static_cast<void**>(backing.blocks[0]), nullptr);

  // Free list: the newest block's elements in address order, then the older block's.
  std::vector<char*> order;
  for (void* e = pool.free_list; e != nullptr; e = *static_cast<void**>(e)) order.push_back(static_cast<char*>(e));
  ASSERT_EQ(order.size(), 6u);
  for (int b = 0; b < 2; ++b) {
    char* block = static_cast<char*>(backing.blocks[1 - b]);
    // The first multiple of 8 past the link word: a block at 0x1000 gives 0x1004 / 8 * 8 + 8 =
    // 0x1008. Three elements of 24 then end at offset 80, within the 84 bytes requested.
    char* first = reinterpret_cast<char*>(((uintptr_t)block + 4) / 8 * 8 + 8);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(order[b * 3 + i], first + 24 * i);
    EXPECT_LE(first + 24 * 3, block + backing.sizes[1 - b]);
  }
}

TEST(PoolAllocator, NothingHappensForNoBlocksOrARefusal) {
  recording_allocator backing;
  pool_allocator_state pool = {nullptr, nullptr, 16, 4, 8, 0, &backing};
  pool_allocator_grow(&pool, 0);
  // The count is signed, so a negative one must be turned away, not read as a huge unsigned
  // number.
  pool_allocator_grow(&pool, -3);
  EXPECT_TRUE(backing.sizes.empty());
  backing.refuse = true;
  pool_allocator_grow(&pool, 1);
  EXPECT_EQ(pool.blocks, nullptr);
  EXPECT_EQ(pool.free_list, nullptr);
  EXPECT_EQ(pool.block_count, 0u);
}

TEST(NamedPool, SetUpRoundsTheSizeMakesItsBlocksAndJoinsTheThreadsList) {
  recording_allocator backing;
  // The thread may already have pools in its list, so the test compares with the earlier head
  // instead of null.
  pool_allocator* before = pool_allocator::thread_pools();
  {
    pool_allocator pool("test_rounded", 10, 8, 4, 2, true, &backing);
    pool.setup();
    pool.setup();  // once only
    EXPECT_EQ(pool.element_size(), 16u);
    EXPECT_EQ(pool.block_count(), 2u);
    ASSERT_EQ(backing.sizes.size(), 2u);
    // Size 10 rounds up to 16 for alignment 8, so a block is 16 * 4 + 8 + 4 = 76 bytes.
    EXPECT_EQ(backing.sizes[0], 16u * 4 + 8 + 4);
    EXPECT_EQ(pool_allocator::thread_pools(), &pool);
    EXPECT_EQ(pool.next(), before);
  }
  // A pool that goes leaves the list.
  EXPECT_EQ(pool_allocator::thread_pools(), before);
}

TEST(NamedPool, TakeAndGiveBackCountWhatIsOut) {
  recording_allocator backing;
  pool_allocator pool("test_counts", 8, 4, 2, 0, true, &backing);
  // The first take sets the pool up; with no block yet it grows one.
  void* a = pool.take();
  void* b = pool.take();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_TRUE(pool.is_set_up());
  EXPECT_EQ(pool.in_use(), 2u);
  EXPECT_EQ(pool.block_count(), 1u);
  // The growable pool adds a block when its free list is empty.
  void* c = pool.take();
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(pool.block_count(), 2u);
  pool.give_back(b);
  pool.give_back(nullptr);
  // Three were out and one came back; the null return is not counted.
  EXPECT_EQ(pool.in_use(), 2u);
  // The element given back is the next one taken.
  EXPECT_EQ(pool.take(), b);
  pool.give_back(a);
  pool.give_back(b);
  pool.give_back(c);
  EXPECT_EQ(pool.in_use(), 0u);
}

TEST(NamedPool, AFixedPoolGrowsOnlyItsFirstBlockAndARefusalGivesNull) {
  recording_allocator backing;
  pool_allocator fixed("test_fixed", 4, 4, 2, 0, false, &backing);
  void* a = fixed.take();
  void* b = fixed.take();
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  // The first block was allowed because the pool had none; its two elements are out and a second
  // block is not permitted.
  EXPECT_EQ(fixed.take(), nullptr);
  EXPECT_EQ(fixed.block_count(), 1u);
  EXPECT_EQ(fixed.in_use(), 2u);
  fixed.give_back(a);
  fixed.give_back(b);

  recording_allocator refusing;
  refusing.refuse = true;
  pool_allocator starved("test_starved", 4, 4, 2, 1, true, &refusing);
  EXPECT_EQ(starved.take(), nullptr);
  EXPECT_EQ(starved.in_use(), 0u);
}

TEST(NamedPool, WithoutABackingItTakesTheDefaultsAlignedBlocks) {
  pool_allocator pool("test_default", 12, 16, 3, 1, true);
  void* a = pool.take();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pool.state()->backing, allocator_base::get_default());
  // The backing aligns only to 4, so this alignment comes from the pool's placement of elements
  // inside the block.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(allocator_base::get_default(), allocator_base::get_default());
  pool.give_back(a);
}

}  // namespace
