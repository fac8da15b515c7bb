/*
 * Tests small helpers shared by the pathfinding code: a use count guarded by an owner word, a
 * chain of block lists, a counting callback and a scope around an entity query buffer. The use
 * count is driven both ways, by threads that must take the word first and by a thread that already
 * holds it. The block list test builds a chain by hand and ends its lists out of order, so that
 * unlinking is seen in the middle, at the head, for an unregistered list and for the last one
 * left.
 */
#include "ai/pathfinding/pathfinding_utilities.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/memory/pool_allocator.h"
#include "entity/searches/entity_query.h"

namespace {

TEST(LockedUseCount, TwoThreadsCountingAtOnceLoseNoUse) {
  locked_use_count use{};
  constexpr uint32_t per_thread = 20000;
  auto count = [&use] {
    for (uint32_t i = 0; i < per_thread; ++i) locked_use_count_increment(&use);
  };
  std::thread a(count), b(count);
  a.join();
  b.join();
  // Both threads' uses must arrive: 2 x 20000 = 40000. Unguarded increments could overwrite one
  // another and leave fewer.
  EXPECT_EQ(use.count, 2 * per_thread);
  EXPECT_EQ(use.owner, 0u);  // each gave the owner word back
  // The decrement returns the count after its own step: 39999 here.
  EXPECT_EQ(locked_use_count_decrement(&use), 2 * per_thread - 1);
}

TEST(LockedUseCount, TheHolderCountsWithoutWaitingAndKeepsTheWord) {
  locked_use_count use{};
  use.owner = recursive_lock_thread_id();
  locked_use_count_increment(&use);  // would spin for ever if it waited for the word
  EXPECT_EQ(use.count, 1u);
  EXPECT_EQ(use.owner, recursive_lock_thread_id());
  // A word held with a high half is not this thread's: the increment waits
  // until it is free.
  use.owner = (1ull << 32) | recursive_lock_thread_id();
  // A second thread has to free the word, because this one is held inside the increment below
  // until the word reads 0.
  std::thread release([&use] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    __atomic_store_n(&use.owner, 0ull, __ATOMIC_SEQ_CST);
  });
  locked_use_count_increment(&use);
  release.join();
  EXPECT_EQ(use.count, 2u);
  EXPECT_EQ(use.owner, 0u);
}

// Passes blocks on to the global new and delete and counts the frees, which shows how many blocks
// a list gave back.
struct counting_allocator : allocator_base {
  void* allocate(size_t size) override { return ::operator new(size); }
  void free(void* block) override {
    ++freed;
    ::operator delete(block);
  }
  int freed = 0;
};

TEST(BlockListScope, AnActiveListFreesItsBlocksAndEveryListLeavesTheChain) {
  counting_allocator allocator;
  thread_block_list first{}, active{}, idle{}, stranger{};
  active.allocator = &allocator;
  // Three blocks linked through their first words.
  void* blocks[3];
  for (void*& b : blocks) b = allocator.allocate(16);
  *static_cast<void**>(blocks[0]) = blocks[1];
  *static_cast<void**>(blocks[1]) = blocks[2];
  *static_cast<void**>(blocks[2]) = nullptr;
  active.head = blocks[0];
  // Nonzero values, matching three blocks of 16 bytes, so that the reset to 0 can be seen below.
  active.counters[0] = 3;
  active.counters[1] = 48;
  active.active = 1;
  idle.head = &stranger;  // never followed: the list is not active
  thread_block_list_register(&first);
  thread_block_list_register(&active);
  thread_block_list_register(&idle);  // chain: idle, active, first

  // This list sits in the middle of the chain, so idle must be linked on to first.
  block_list_scope_end(&active);
  EXPECT_EQ(allocator.freed, 3);
  EXPECT_EQ(active.head, nullptr);
  EXPECT_EQ(active.counters[0], 0u);
  EXPECT_EQ(active.counters[1], 0u);
  EXPECT_EQ(active.active, 0);
  EXPECT_EQ(thread_block_lists(), &idle);
  EXPECT_EQ(idle.next_of_thread, &first);

  block_list_scope_end(&idle);
  EXPECT_EQ(idle.head, &stranger);
  EXPECT_EQ(thread_block_lists(), &first);
  block_list_scope_end(&stranger);  // not in the chain
  EXPECT_EQ(thread_block_lists(), &first);
  block_list_scope_end(&first);
  EXPECT_EQ(thread_block_lists(), nullptr);
  EXPECT_EQ(allocator.freed, 3);
}

TEST(PathfindingUtilities, CountCallbackAndQueryBufferScope) {
  uint32_t counter = 4;
  EXPECT_EQ(count_callback(nullptr, &counter, &counter), &counter);
  EXPECT_EQ(counter, 5u);

  // Later counts are compared with this reading, so buffers already in flight do not matter.
  const uint32_t before = entity_query_in_flight();
  entity_query_buffer_scope scope{entity_query_buffer_acquire(false), 0, {}};
  EXPECT_EQ(entity_query_in_flight(), before + 1);
  entity_query_buffer_scope_end(&scope);
  EXPECT_EQ(entity_query_in_flight(), before);
}

}  // namespace
