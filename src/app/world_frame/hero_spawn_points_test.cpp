/*
 * Checks the nearest-point search on hand-placed points, then the script lookup's two fallbacks to
 * 0, which differ in whether they report.
 */
#include "app/world_frame/hero_spawn_points.h"

#include <gtest/gtest.h>

#include "fixtures/support/debug_capture.h"
#include "script/script_manager.h"

namespace {

TEST(hero_spawn_points, NearestByDistanceFirstWinsTies) {
  vector3d points[hero_spawn_point_count];
  // Point i starts at x = 100 + 10i, far from the origin; points 4, 9 and 12 are then moved close
  // to it.
  for (uint32_t i = 0; i < hero_spawn_point_count; ++i) points[i] = vector3d(100.0f + i * 10.0f, 0, 0);
  points[4] = vector3d(0, 0, 5);
  points[9] = vector3d(0, 0, -5);  // as near as point 4 from the origin
  points[12] = vector3d(0, 3, 0);
  struct row {
    vector3d at;
    uint32_t expect;
  } rows[] = {{{0, 0, 3}, 4}, {{0, 0, 0}, 12}, {{0, -3, 0}, 4}, {{131, 0, 0}, 3}, {{1000, 0, 0}, 11}};
  // From (0, -3, 0) points 4 and 9 tie at 9 + 25 = 34 and beat point 12 at 36, so 4 wins. From x =
  // 1000 the answer is 11, at x = 210, because point 12 has left the row.
  for (const row& r : rows) EXPECT_EQ(hero_spawn_point_nearest_of(points, r.at), r.expect) << r.at.x;
  points[12] = vector3d(0, 30, 0);
  EXPECT_EQ(hero_spawn_point_nearest_of(points, vector3d(0, 0, 0)), 4u);  // tie: the lower index
}

TEST(hero_spawn_points, WithoutTheScriptVariableTheAnswerIsZeroWithAReport) {
  script_manager* saved = g_script_manager;
  g_script_manager = nullptr;
  {
    debug_capture log;
    EXPECT_EQ(hero_spawn_point_nearest(vector3d(5, 0, 5)), 0u);  // no scripts at all: quietly 0
    EXPECT_EQ(log.count(), 0u);
  }
  script_manager scripts;  // no executables: no variable of that name
  g_script_manager = &scripts;
  {
    debug_capture log;
    EXPECT_EQ(hero_spawn_point_nearest(vector3d(5, 0, 5)), 0u);
    EXPECT_TRUE(log.contains("g_hero_spawn_points"));
  }
  // Put back before the local script manager is destroyed, so the global does not keep pointing at
  // it.
  g_script_manager = saved;
}

}  // namespace
