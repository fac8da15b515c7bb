#include "app/combat_collision_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "anim/mocomp/combat_line_check.h"
#include "physics/collision/box_world.h"

namespace {

// The combat compensators' line check, once the app has lent it, finds the
// physics area's static world: a wall ahead stops the segment with its
// normal; without the link nothing is hit.
TEST(combat_collision_link, TheLineCheckReachesThePhysicsWorld) {
  std::vector<colgeom::geometry> world = {colgeom::box({-5, -5, 2}, {5, 5, 3}),
                                          colgeom::capsule({0, -1, 1}, {0, 1, 1}, 0.3f)};
  box_world::set_world(&world);
  const vector3d from(0, 0, 0), to(0, 0, 4);
  vector3d hit(9, 9, 9), normal(9, 9, 9);
  EXPECT_FALSE(combat_collision().check_line(&from, &to, &hit, &normal));
  install_combat_collision_services();
  ASSERT_TRUE(combat_collision().check_line(&from, &to, &hit, &normal));
  EXPECT_FLOAT_EQ(hit.z, 2.0f) << "past the capsule, which the filter leaves out";
  EXPECT_FLOAT_EQ(normal.z, -1.0f);
  const vector3d short_of(0, 0, 1.5f);
  EXPECT_FALSE(combat_collision().check_line(&from, &short_of, &hit, &normal));
  remove_combat_collision_services();
  EXPECT_FALSE(combat_collision().check_line(&from, &to, &hit, &normal));
  box_world::set_world(nullptr);
}

}  // namespace
