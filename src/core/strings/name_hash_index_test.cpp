#include "core/strings/name_hash_index.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"

namespace {

// Every name is found at its position, a name not filed is absent, the
// empty hash is never filed or found, a repeat keeps the first position, and
// the table refuses to fill past three quarters.
TEST(NameHashIndex, FindsEachNameAtItsFirstPosition) {
  name_hash_index<8> index;
  const char* names[] = {"PLR_JUMP_MIN_CHARGE_TIME", "SWING_HAND", "PLR_ZIPJUMP_LENGTH", "PLR_WALLSPRINT_VELOCITY"};
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(index.add(compute_string_hash(names[i]), i));
  EXPECT_TRUE(index.add(compute_string_hash("SWING_HAND"), 9));
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(index.find(compute_string_hash(names[i])), i) << names[i];
  EXPECT_EQ(index.find(compute_string_hash("swing_hand")), 1);
  EXPECT_EQ(index.find(compute_string_hash("PLR_NOT_A_NAME")), -1);
  EXPECT_FALSE(index.add(0, 5));
  EXPECT_EQ(index.find(0), -1);
  EXPECT_TRUE(index.add(compute_string_hash("FIFTH"), 4));
  EXPECT_TRUE(index.add(compute_string_hash("SIXTH"), 5));
  EXPECT_FALSE(index.add(compute_string_hash("SEVENTH"), 6));
  EXPECT_EQ(index.find(compute_string_hash("SEVENTH")), -1);
  EXPECT_EQ(index.find(compute_string_hash("SIXTH")), 5);
}

}  // namespace
