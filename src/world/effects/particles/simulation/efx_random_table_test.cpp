#include "world/effects/particles/simulation/efx_random_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(EfxRandomTable, RepeatsItsFirstThirtyNineSoAnIndexReadsAheadWithoutWrapping) {
  static_assert(efx_random_table_size == 518);
  for (int k = 0; k < 39; ++k) EXPECT_EQ(efx_random_table[479 + k], efx_random_table[k]) << k;
  for (int i = 0; i < efx_random_table_size; ++i) {
    ASSERT_GE(efx_random_table[i], 0.0f);
    ASSERT_LT(efx_random_table[i], 1.0f);
  }
}

// Goldens rest on these: the first draws of seed 1, two to a value.
TEST(EfxRandomTable, HoldsTheSeedOneSequence) {
  EXPECT_EQ(efx_random_table[0], ((41u << 15 | 18467u) >> 6) / 16777216.0f);
  EXPECT_FLOAT_EQ(efx_random_table[1], 0.193323016f);
}

TEST(EfxRandomTable, TheFractionIsTheEntrysLowSixteenBits) {
  double sum = 0;
  for (int i = 0; i < efx_random_table_values; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &efx_random_table[i], 4);
    ASSERT_EQ(efx_random_fraction(i), bits & 0xFFFFu);
    sum += efx_random_fraction(i);
  }
  // Spread over the whole range, not stuck low as values with short mantissas would be.
  EXPECT_NEAR(sum / efx_random_table_values / 65536.0, 0.5, 0.06);
}

}  // namespace
