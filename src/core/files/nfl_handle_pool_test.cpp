/*
 * Exercises the pool that hands out fixed-size records from the caller's storage and names each
 * one by a handle: a generation above an index. The tests follow a record round its cycle:
 * creation marks it free, a take gives it the next generation, a lookup turns its handle back into
 * the record, and a release frees it. The storage belongs to each test and has to live as long as
 * its pool is used.
 */
#include "core/files/nfl_handle_pool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The pool is told the size of a record but not where its node sits, so the node has to be the
// last member, as it is in the library's own records.
struct record {
  uint32_t payload[3];
  nfl_pool_node node;
};

TEST(NflHandlePool, MaskIsTheBitLengthOfTheCount) {
  EXPECT_EQ(nfl_pool_mask_for(1), 1u);
  EXPECT_EQ(nfl_pool_mask_for(64), 127u);
  EXPECT_EQ(nfl_pool_mask_for(100), 127u);
  EXPECT_EQ(nfl_pool_mask_for(128), 255u);
  EXPECT_EQ(nfl_pool_mask_for(1024), 2047u);
}

TEST(NflHandlePool, CreationNeedsACountAndARecordThatHoldsTheNode) {
  std::vector<record> storage(4);
  nfl_handle_pool pool;
  EXPECT_FALSE(nfl_pool_create(&pool, storage.data(), sizeof(record), 0));
  EXPECT_FALSE(nfl_pool_create(&pool, storage.data(), sizeof(record), 0x100000));
  EXPECT_FALSE(nfl_pool_create(&pool, storage.data(), sizeof(nfl_pool_node) - 1, 4));
  EXPECT_EQ(nfl_pool_take(&pool), nullptr);  // a refused pool hands out nothing
  EXPECT_EQ(nfl_pool_lookup(&pool, 0x80), nullptr);
  ASSERT_TRUE(nfl_pool_create(&pool, storage.data(), sizeof(record), 4));
  // Bit 31 marks a free record; below it stand generation 0 and the index.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(storage[i].node.id, i | 0x80000000u);
}

TEST(NflHandlePool, RecordsAreTakenInIndexOrderWithGenerationAboveTheMask) {
  std::vector<record> storage(64);
  nfl_handle_pool pool;
  // 64 records give mask 127, so one step of the generation adds 128 to a handle.
  ASSERT_TRUE(nfl_pool_create(&pool, storage.data(), sizeof(record), 64));
  auto* a = static_cast<record*>(nfl_pool_take(&pool));
  auto* b = static_cast<record*>(nfl_pool_take(&pool));
  EXPECT_EQ(a, &storage[0]);
  EXPECT_EQ(b, &storage[1]);
  EXPECT_EQ(nfl_pool_handle(&pool, a), 128);      // index 0, generation 1
  EXPECT_EQ(nfl_pool_handle(&pool, b), 128 + 1);  // index 1, generation 1
  EXPECT_EQ(nfl_pool_lookup(&pool, 128), a);
  EXPECT_EQ(nfl_pool_first_used(&pool), a);
  EXPECT_EQ(nfl_pool_next_used(&pool, a), b);
  EXPECT_EQ(nfl_pool_next_used(&pool, b), nullptr);
}

TEST(NflHandlePool, AStaleHandleIsRefusedOnceTheRecordIsTakenAgain) {
  std::vector<record> storage(2);
  nfl_handle_pool pool;
  ASSERT_TRUE(nfl_pool_create(&pool, storage.data(), sizeof(record), 2));
  void* first = nfl_pool_take(&pool);
  const int32_t old_handle = nfl_pool_handle(&pool, first);
  nfl_pool_release(&pool, first);
  EXPECT_EQ(nfl_pool_lookup(&pool, old_handle), nullptr);  // free: top bit set
  nfl_pool_take(&pool);                                    // index 1 comes first on the free list
  void* again = nfl_pool_take(&pool);
  ASSERT_EQ(again, first);
  const int32_t new_handle = nfl_pool_handle(&pool, again);
  EXPECT_NE(new_handle, old_handle);
  // Two records give mask 3: the low two bits are the index, and the handles differ in the
  // generation above them.
  EXPECT_EQ(new_handle & 3, old_handle & 3);
  EXPECT_EQ(nfl_pool_lookup(&pool, old_handle), nullptr);
  EXPECT_EQ(nfl_pool_lookup(&pool, new_handle), again);
}

TEST(NflHandlePool, MalformedHandlesFindNothing) {
  std::vector<record> storage(3);
  nfl_handle_pool pool;
  ASSERT_TRUE(nfl_pool_create(&pool, storage.data(), sizeof(record), 3));  // mask 3
  void* r = nfl_pool_take(&pool);
  // -1 has the top bit set, like the id of a free record.
  EXPECT_EQ(nfl_pool_lookup(&pool, -1), nullptr);
  EXPECT_EQ(nfl_pool_lookup(&pool, 4 + 3), nullptr);  // index 3 is past the count
  EXPECT_EQ(nfl_pool_lookup(&pool, 0), nullptr);      // generation 0 is never handed out
  // The handle of r is 4 (generation 1, index 0), so this looks up 8: the right index under a
  // generation not reached yet.
  EXPECT_EQ(nfl_pool_lookup(&pool, nfl_pool_handle(&pool, r) + 4), nullptr);
}

TEST(NflHandlePool, TheGenerationWrapsPastZero) {
  std::vector<record> storage(1);
  nfl_handle_pool pool;
  ASSERT_TRUE(nfl_pool_create(&pool, storage.data(), sizeof(record), 1));  // mask 1
  // The last generation below the top bit: the next take wraps to 0, which is skipped.
  storage[0].node.id = 0x7FFFFFFEu | 0x80000000u;
  void* r = nfl_pool_take(&pool);
  // 0x7FFFFFFE + 2 carries into the top bit and leaves 0 below it; one more step of 2 gives the
  // handle 2.
  EXPECT_EQ(nfl_pool_handle(&pool, r), 2);
}

}  // namespace
