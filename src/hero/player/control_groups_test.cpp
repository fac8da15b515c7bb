/*
 * Runs a table of controls through control_group_of, taking in neighbours of the listed numbers, a
 * negative one and both int32_t limits.
 */
#include "hero/player/control_groups.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(ControlGroups, EachControlNumberFallsInItsGroup) {
  const struct {
    int32_t control, group;
  } cases[] = {{0, 0},  {16, 0}, {1, 1},  {14, 1},  {18, 1},        {17, 2},       {2, 3},
               {13, 3}, {15, 3}, {19, 3}, {-1, 3},  {INT32_MIN, 3}, {INT32_MAX, 3}};
  for (const auto& c : cases) EXPECT_EQ(control_group_of(c.control), c.group) << c.control;
}
