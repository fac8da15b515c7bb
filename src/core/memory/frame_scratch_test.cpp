#include "core/memory/frame_scratch.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(FrameScratch, HandsOutAlignedBlocksUntilFullAndStartsOverOnReset) {
  frame_scratch_reset();
  void* a = frame_scratch_alloc(5);
  void* b = frame_scratch_alloc(8);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  EXPECT_EQ(static_cast<unsigned char*>(b) - static_cast<unsigned char*>(a), 16);
  // What is left is 64 KB less the 32 bytes above: one byte more fails and
  // leaves the region as it was.
  EXPECT_EQ(frame_scratch_alloc(frame_scratch_size - 31), nullptr);
  EXPECT_EQ(frame_scratch_used(), 24u);
  EXPECT_NE(frame_scratch_alloc(frame_scratch_size - 32), nullptr);
  EXPECT_EQ(frame_scratch_alloc(1), nullptr);
  EXPECT_EQ(frame_scratch_alloc(0xFFFFFFF0u), nullptr);  // no wrap-around
  frame_scratch_reset();
  EXPECT_EQ(frame_scratch_alloc(4), a);
  frame_scratch_reset();
}
