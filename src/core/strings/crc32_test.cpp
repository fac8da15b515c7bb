/*
 * Checks the table-driven CRC against fixed values and against a loop that works bit by bit, then
 * checks that the accumulator feeds each result into the next word.
 */
#include "core/strings/crc32.h"

#include <gtest/gtest.h>

namespace {

// Bit-at-a-time reference of the same accumulator, with no table.
uint32_t reference_add_word(uint32_t word, uint32_t crc) {
  uint32_t x = crc;
  for (int k = 0; k < 4; ++k) {
    x ^= (word >> (8 * k)) & 0xFF;
    for (int bit = 0; bit < 8; ++bit) x = (x & 1) ? (x >> 1) ^ 0xEDB88320u : x >> 1;
  }
  return x ^ crc;
}

TEST(Crc32, Examples) {
  EXPECT_EQ(crc32_add_word(1, 0), 0xB8BC6765u);
  // Starting from all ones, the closing fold inverts the result, which gives the standard CRC-32
  // of four zero bytes.
  EXPECT_EQ(crc32_add_word(0, 0xFFFFFFFFu), 0x2144DF1Cu);
}

TEST(Crc32, MatchesBitwiseReference) {
  const uint32_t words[] = {0, 1, 0x80, 0xFF, 0x12345678u, 0xDEADBEEFu, 0xFFFFFFFFu};
  const uint32_t starts[] = {0, 1, 0xFFFFFFFFu, 0xB8BC6765u, 0x0F0F0F0Fu};
  for (uint32_t w : words)
    for (uint32_t s : starts) EXPECT_EQ(crc32_add_word(w, s), reference_add_word(w, s)) << w << " " << s;
}

TEST(Crc32, AccumulatorChainsItsValue) {
  crc32_accumulator acc{0};
  EXPECT_EQ(acc.add(1), 0xB8BC6765u);
  EXPECT_EQ(acc.value, 0xB8BC6765u);
  // The second word starts from the first result, not from 0.
  uint32_t expected = reference_add_word(2, 0xB8BC6765u);
  EXPECT_EQ(acc.add(2), expected);
  EXPECT_EQ(acc.value, expected);
}

}  // namespace
