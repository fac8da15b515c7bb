#include "core/containers/byte_buffer.h"

#include <gtest/gtest.h>

namespace {

TEST(byte_buffer, GrowsToExactlyTheSizeAskedKeepingAndZeroing) {
  byte_buffer b{nullptr, 0, 0};
  ASSERT_TRUE(byte_buffer_resize(b, 3));
  EXPECT_EQ(b.capacity, 3u);
  b.data[0] = 7, b.data[1] = 8, b.data[2] = 9;
  ASSERT_TRUE(byte_buffer_resize(b, 2));  // within the capacity: only the size
  EXPECT_EQ(b.size, 2u);
  EXPECT_EQ(b.capacity, 3u);
  uint8_t* before = b.data;
  ASSERT_TRUE(byte_buffer_resize(b, 3));
  EXPECT_EQ(b.data, before);
  ASSERT_TRUE(byte_buffer_resize(b, 6));
  EXPECT_EQ(b.capacity, 6u);
  // The bytes of the old size come across; the new ones are zero.
  EXPECT_EQ(b.data[0], 7);
  EXPECT_EQ(b.data[1], 8);
  EXPECT_EQ(b.data[2], 9);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(b.data[i], 0) << i;
  byte_buffer_release(b);
  EXPECT_EQ(b.data, nullptr);
}

}  // namespace
