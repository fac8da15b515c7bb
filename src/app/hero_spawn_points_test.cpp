/*
 * Checks the nearest-point search on a made-up set of spawn points, including equal distances.
 */
#include "app/hero_spawn_points.h"

#include <gtest/gtest.h>

namespace {

TEST(hero_spawn_points, NearestByDistanceFirstWinsTies) {
  vector3d points[hero_spawn_point_count];
  // A row along x to start from: index 3 lies at 130, so a query at 131 finds it.
  for (uint32_t i = 0; i < hero_spawn_point_count; ++i) points[i] = vector3d(100.0f + i * 10.0f, 0, 0);
  points[4] = vector3d(0, 0, 5);
  points[9] = vector3d(0, 0, -5);  // as near as point 4 from the origin
  points[12] = vector3d(0, 3, 0);
  struct row {
    // From (0, -3, 0) point 12 is 6 away, but points 4 and 9 are both about 5.83 away, so 4 wins.
    vector3d at;
    uint32_t expect;
  } rows[] = {{{0, 0, 3}, 4}, {{0, 0, 0}, 12}, {{0, -3, 0}, 4}, {{131, 0, 0}, 3}, {{1000, 0, 0}, 11}};
  for (const row& r : rows) EXPECT_EQ(hero_spawn_point_nearest_of(points, r.at), r.expect) << r.at.x;
  points[12] = vector3d(0, 30, 0);
  EXPECT_EQ(hero_spawn_point_nearest_of(points, vector3d(0, 0, 0)), 4u);  // tie: the lower index
}

}  // namespace
