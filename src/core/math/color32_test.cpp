#include "core/math/color32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Color32, ClampsAndStoresBgra) {
  color32 c(300, -5, 128, 255);
  uint8_t bytes[4];
  std::memcpy(bytes, &c, 4);
  EXPECT_EQ(bytes[0], 128);  // b
  EXPECT_EQ(bytes[1], 0);    // g
  EXPECT_EQ(bytes[2], 255);  // r
  EXPECT_EQ(bytes[3], 255);  // a
  color32 d(1, 2, 3, 4);
  uint32_t word;
  std::memcpy(&word, &d, 4);
  EXPECT_EQ(word, 0x04010203u);  // a r g b from the top byte down
}

}  // namespace
