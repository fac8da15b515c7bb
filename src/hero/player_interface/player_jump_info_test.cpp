#include "hero/player_interface/player_jump_info.h"

#include <gtest/gtest.h>

namespace {

void fill(player_jump_info& j) {
  for (int i = 0; i < 5; ++i) {
    j.a[i] = 10.0f + i;
    j.b[i] = 20.0f + i;
  }
}

TEST(PlayerJumpInfo, SecondSelectsTheSecondSet) {
  player_jump_info j;
  fill(j);
  for (bool second : {false, true}) {
    const float base = second ? 20.0f : 10.0f;
    EXPECT_EQ(j.get_first_value(99, second), base + 0);
    EXPECT_EQ(j.get_first_value_b(second), base + 0);
    EXPECT_EQ(j.get_first_value_c(second), base + 0);
    EXPECT_EQ(j.get_second_value(99, second), base + 1);
    EXPECT_EQ(j.get_second_value_b(second), base + 1);
    EXPECT_EQ(j.get_second_value_c(second), base + 1);
    EXPECT_EQ(j.get_third_value(second), base + 2);
    EXPECT_EQ(j.get_fourth_value(second), base + 3);
    EXPECT_EQ(j.get_fifth_value(second), base + 4);
  }
  EXPECT_TRUE(j.set_flag(true));
  EXPECT_TRUE(j.get_flag());
  EXPECT_FALSE(j.set_flag(false));
  EXPECT_FALSE(j.get_flag());
  // The plain set keeps only the first value of each setter.
  j.set_first_value(1.0f, 2.0f);
  j.set_second_value(3.0f, 4.0f);
  EXPECT_EQ(j.a[0], 1.0f);
  EXPECT_EQ(j.a[1], 3.0f);
  EXPECT_EQ(j.b[0], 20.0f);
}

TEST(PlayerJumpInfo, ChargedAndRorevKeepTheSecondSetterValue) {
  player_charged_jump_info charged;
  fill(charged);
  player_jump_info& as_base = charged;
  as_base.set_first_value(1.0f, 2.0f);
  as_base.set_second_value(3.0f, 4.0f);
  EXPECT_EQ(charged.a[0], 1.0f);
  EXPECT_EQ(charged.c[0], 2.0f);
  EXPECT_EQ(charged.a[1], 3.0f);
  EXPECT_EQ(charged.c[1], 4.0f);
  EXPECT_EQ(as_base.get_first_value_c(true), 20.0f);

  player_rorev_jump_info rorev;
  fill(rorev);
  for (int i = 0; i < 5; ++i) rorev.m[i] = 30.0f + i;
  player_jump_info& r = rorev;
  EXPECT_EQ(r.get_first_value_c(false), 30.0f);
  EXPECT_EQ(r.get_first_value_c(true), 32.0f);
  EXPECT_EQ(r.get_second_value_c(false), 31.0f);
  EXPECT_EQ(r.get_second_value_c(true), 33.0f);
  EXPECT_EQ(r.get_extra_value(), 34.0f);
  // The other getters still read the two sets.
  EXPECT_EQ(r.get_first_value_b(true), 20.0f);
  EXPECT_EQ(r.get_second_value(0, false), 11.0f);
  r.set_first_value(5.0f, 6.0f);
  r.set_second_value(7.0f, 8.0f);
  EXPECT_EQ(rorev.a[0], 5.0f);
  EXPECT_EQ(rorev.m[0], 6.0f);
  EXPECT_EQ(rorev.a[1], 7.0f);
  EXPECT_EQ(rorev.m[1], 8.0f);
}

}  // namespace
