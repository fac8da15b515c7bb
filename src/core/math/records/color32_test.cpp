/*
 * Checks that color32 clamps its channels, keeps them in b, g, r, a order in memory, and truncates
 * scaled floats instead of rounding them.
 */
#include "core/math/records/color32.h"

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
  // Reading the bytes 3, 2, 1, 4 as one word gives this value on a little-endian machine.
  EXPECT_EQ(word, 0x04010203u);  // a r g b from the top byte down
}

TEST(Color32, SetAlphaClamps) {
  color32 c(10, 20, 30, 40);
  const struct {
    int32_t in;
    uint8_t out;
  } cases[] = {{300, 255}, {256, 255}, {255, 255}, {-5, 0}, {0, 0}, {77, 77}};
  for (const auto& k : cases) {
    c.set_alpha(k.in);
    EXPECT_EQ(c.a, k.out) << k.in;
  }
  // Red still holds its constructor value, so set_alpha touched alpha alone.
  EXPECT_EQ(c.r, 10);
}

TEST(Color32, FromFloatsTruncatesTheScaledChannelsThenClamps) {
  const struct {
    float rgba[4];
    uint8_t r, g, b, a;
  } cases[] = {
      {{1.2f, 0.5f, -0.1f, 1.0f}, 255, 127, 0, 255},
      {{0.0f, 1.0f / 255.0f, 0.999f, 0.5f}, 0, 1, 254, 127},
      {{1e30f, -1e30f, __builtin_nanf(""), 3.0e9f}, 255, 0, 0, 255},
  };
  for (const auto& c : cases) {
    // 0.5 scales to 127.5 and 0.999 to 254.745, so rounding would give 128 and 255 where 127 and
    // 254 are expected.
    const color32 k = color32_from_floats(c.rgba);
    EXPECT_EQ(k.r, c.r);
    EXPECT_EQ(k.g, c.g);
    EXPECT_EQ(k.b, c.b);
    EXPECT_EQ(k.a, c.a);
  }
}

}  // namespace
