/*
 * Checks a fresh glass_house's defaults and how set_glass_house_level turns a script's float into
 * the level of the house in g_glass_house.
 */
#include "world/objects/city_shape/glass_house.h"

#include <gtest/gtest.h>

namespace {

TEST(GlassHouse, StartsWithoutBoundsAndTakesTheScriptLevel) {
  glass_house house;
  EXPECT_EQ(house.level, -1);
  EXPECT_EQ(house.spare, 0u);
  EXPECT_TRUE(house.walls.empty());
  EXPECT_GE(house.walls.capacity(), 34u);

  set_glass_house_level(2.0f);  // no glass house yet: nothing happens
  g_glass_house = &house;
  set_glass_house_level(2.9f);
  EXPECT_EQ(house.level, 2);
  set_glass_house_level(-1.0f);
  EXPECT_EQ(house.level, -1);
  // Truncation toward zero: 2.9 gave 2, and -0.7 gives 0 where rounding down would give -1.
  set_glass_house_level(-0.7f);
  EXPECT_EQ(house.level, 0);
  g_glass_house = nullptr;
}

}  // namespace
