#include "core/memory/pool_allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

struct recording_allocator : allocator_base {
  std::vector<size_t> sizes;
  std::vector<void*> blocks;
  bool refuse = false;

  void* allocate(size_t size) override {
    if (refuse) return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, 16, size) != 0) return nullptr;
    sizes.push_back(size);
    blocks.push_back(block);
    return block;
  }
  void free(void* block) override { std::free(block); }
  ~recording_allocator() override {
    for (void* block : blocks) std::free(block);
  }
};

TEST(PoolAllocator, GrowingLinksEachBlocksElementsInFrontOfTheFreeList) {
  recording_allocator backing;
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
    char* first = reinterpret_cast<char*>(((uintptr_t)block + 4) / 8 * 8 + 8);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(order[b * 3 + i], first + 24 * i);
    EXPECT_LE(first + 24 * 3, block + backing.sizes[1 - b]);
  }
}

TEST(PoolAllocator, NothingHappensForNoBlocksOrARefusal) {
  recording_allocator backing;
  pool_allocator_state pool = {nullptr, nullptr, 16, 4, 8, 0, &backing};
  pool_allocator_grow(&pool, 0);
  pool_allocator_grow(&pool, -3);
  EXPECT_TRUE(backing.sizes.empty());
  backing.refuse = true;
  pool_allocator_grow(&pool, 1);
  EXPECT_EQ(pool.blocks, nullptr);
  EXPECT_EQ(pool.free_list, nullptr);
  EXPECT_EQ(pool.block_count, 0u);
}

}  // namespace
