/*
 * Checks indexing and begin on a list with an empty middle block, including indexes past the end
 * and lists that hold no elements.
 */
#include "resources/mash/chunked_list.h"

#include <gtest/gtest.h>

namespace {

// Three blocks of 2, 0 and 3 elements: 10 11 | | 20 21 22.
struct three_blocks {
  uint32_t a[2] = {10, 11};
  uint32_t c[3] = {20, 21, 22};
  // The blocks point into this same object, so a copy of the fixture would still refer to the
  // original's arrays and blocks.
  chunked_list_block third{nullptr, c, c + 3};
  chunked_list_block second{&third, c, c};  // empty
  chunked_list_block first{&second, a, a + 2};
  chunked_list list{&first};
};

TEST(ChunkedList, AnIndexRunsAcrossTheBlocksInOrder) {
  three_blocks f;
  const uint32_t expected[] = {10, 11, 20, 21, 22};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(*chunked_list_at(f.list, i), expected[i]) << i;
  // Index 2 uses up the first block's two elements, passes the empty block as 0 and lands on the
  // third block's start.
  EXPECT_EQ(chunked_list_at(f.list, 2), &f.c[0]) << "the address in its own block";
}

TEST(ChunkedList, AnIndexAtOrPastTheEndAnswersTheSharedDummy) {
  three_blocks f;
  chunked_list none{nullptr};
  // Five elements make 5 the first index past the end. The largest index drops only to 0xFFFFFFFA
  // over the walk, so it never wraps into a block.
  uint32_t* dummy = chunked_list_at(f.list, 5);
  for (uint32_t* p : {chunked_list_at(f.list, 6), chunked_list_at(f.list, 0xFFFFFFFFu), chunked_list_at(none, 0)}) {
    EXPECT_EQ(p, dummy);
    EXPECT_NE(p, &f.c[2] + 1) << "never the word past the last block";
  }
}

TEST(ChunkedList, BeginSkipsEmptyBlocks) {
  three_blocks f;
  chunked_list_iterator it = chunked_list_begin(f.list);
  EXPECT_EQ(it.list, &f.list);
  EXPECT_EQ(it.block, &f.first);
  EXPECT_EQ(it.element, &f.a[0]);
  // With the first block emptied, the first element is the third block's.
  f.first.end = f.first.begin;
  it = chunked_list_begin(f.list);
  EXPECT_EQ(it.block, &f.third);
  EXPECT_EQ(it.element, &f.c[0]);
  // Every block empty: the end.
  f.third.end = f.third.begin;
  it = chunked_list_begin(f.list);
  EXPECT_EQ(it.block, nullptr);
  EXPECT_EQ(it.element, nullptr);
}

}  // namespace
