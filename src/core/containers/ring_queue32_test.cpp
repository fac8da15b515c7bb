/*
 * Checks the ring's order, its wrap at slot 31, its empty markers and removal from each position.
 * The tests read head and tail directly as well as the words, because a wrong slot could otherwise
 * stay hidden until a later wrap.
 */
#include "core/containers/ring_queue32.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The words from head to tail, in ring order.
std::vector<uint32_t> contents(const ring_queue32& r) {
  std::vector<uint32_t> out;
  // The count bounds the walk, so an empty ring, whose head is none, is never indexed.
  for (uint32_t i = 0, slot = r.head; i < r.count; ++i, slot = (slot + 1) % ring_queue32::capacity)
    out.push_back(r.words[slot]);
  return out;
}

TEST(ring_queue32, PushAndPopWrapRoundAndEmptyMarksBothEnds) {
  ring_queue32 r;
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(r.head, ring_queue32::none);
  EXPECT_EQ(r.tail, ring_queue32::none);
  r.push(5);
  EXPECT_EQ(r.head, 0);
  EXPECT_EQ(r.pop(), 5u);
  EXPECT_EQ(r.head, ring_queue32::none);
  r.push(6);
  EXPECT_EQ(r.tail, 0) << "an emptied ring starts again at slot 0";
  r.pop();
  // The ring is empty here, so the 32 pushes fill slots 0 to 31 in order.
  for (uint32_t i = 0; i < ring_queue32::capacity; ++i) r.push(100 + i);
  EXPECT_TRUE(r.full());
  EXPECT_EQ(r.head, 0);
  EXPECT_EQ(r.tail, 31);
  // Three pops move the head to slot 3 and free slots 0 to 2, where the next two pushes land.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(r.pop(), 100 + i);
  r.push(7);
  r.push(8);
  EXPECT_EQ(r.tail, 1) << "tail wraps from 31 to 0";
  EXPECT_EQ(contents(r).back(), 8u);
  while (!r.empty()) r.pop();
  EXPECT_EQ(r.head, ring_queue32::none);
  EXPECT_EQ(r.tail, ring_queue32::none);
}

TEST(ring_queue32, FindRemovesFromHeadOrMovesTheTailIntoTheGap) {
  // Each case starts from a fresh ring of 1 to 5; after is the expected content from head to tail.
  struct {
    const char* name;
    uint32_t word;
    bool remove;
    bool found;
    std::vector<uint32_t> after;
  } cases[] = {
      {"absent", 9, true, false, {1, 2, 3, 4, 5}},
      {"at head, kept", 1, false, true, {1, 2, 3, 4, 5}},
      {"at head, removed", 1, true, true, {2, 3, 4, 5}},
      {"in the middle, kept", 3, false, true, {1, 2, 3, 4, 5}},
      {"in the middle, removed", 2, true, true, {1, 5, 3, 4}},
      {"at tail, removed", 5, true, true, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    ring_queue32 r;
    for (uint32_t w : {1u, 2u, 3u, 4u, 5u}) r.push(w);
    EXPECT_EQ(r.find(c.word, c.remove), c.found) << c.name;
    EXPECT_EQ(contents(r), c.after) << c.name;
  }
  ring_queue32 empty;
  // Unused slots are not searched, so an empty ring finds no word, whatever it is.
  EXPECT_FALSE(empty.find(0, true));
}

TEST(ring_queue32, RemovalWhenTheTailSitsInSlotZeroWrapsItTo31) {
  ring_queue32 r;
  for (uint32_t i = 0; i < 31; ++i) r.push(i);
  // The 31 pushes filled slots 0 to 30, so after 30 pops only word 30 is left, in slot 30.
  for (uint32_t i = 0; i < 30; ++i) r.pop();
  // head 30: words 30, 11, 12 in slots 30, 31, 0
  r.push(11);
  r.push(12);
  ASSERT_EQ(r.head, 30);
  ASSERT_EQ(r.tail, 0);
  // Word 12 is copied from slot 0 into slot 31, over 11, and the tail steps back from 0 to 31.
  ASSERT_TRUE(r.find(11, true));
  EXPECT_EQ(r.tail, 31);
  EXPECT_EQ(contents(r), (std::vector<uint32_t>{30, 12}));
  // Word 12 is now the tail itself, so it is copied onto itself and the tail steps back to meet
  // the head at 30.
  ASSERT_TRUE(r.find(12, true));
  EXPECT_EQ(r.tail, 30);
  EXPECT_EQ(r.pop(), 30u);
  EXPECT_TRUE(r.empty());
}

}  // namespace
