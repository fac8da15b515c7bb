#include "app/combat_links/combat_collision_link.h"

#include <gtest/gtest.h>

#include "anim/jobs/animation_runtime_services.h"
#include "app/anim_links/als_game_link.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

class combat_collision_link : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    // The stand-ins' geometry counts as dynamic collision.
    dynamic_ = std::make_unique<scoped_install<actor_physics_services>>(actor_physics,
                                                                        query_test::sphere_actor_physics(true));
  }
  void TearDown() override {
    remove_als_game_services();
    dynamic_.reset();
    query_fixture::TearDown();
  }
  std::unique_ptr<scoped_install<actor_physics_services>> dynamic_;
};

// The combat compensators' line check, once the app has lent it, runs the
// physics area's line check with the default filters: past the capsule
// actor (capsules are left out) to the mesh actor's face, with its normal;
// down onto a roof; without the link nothing is hit.
TEST_F(combat_collision_link, TheLineCheckReachesThePhysicsWorld) {
  const vector3d mesh = query_test::stand_ins::street_spot(*city, 0, -30);
  const vector3d from(mesh.x - 40, mesh.y + 0.5f, mesh.z), to(mesh.x + 5, mesh.y + 0.5f, mesh.z);
  vector3d hit(9, 9, 9), normal(9, 9, 9);
  EXPECT_FALSE(als_game_source().check_line(&from, &to, &hit, &normal));
  install_als_game_services();
  ASSERT_TRUE(als_game_source().check_line(&from, &to, &hit, &normal));
  EXPECT_FLOAT_EQ(hit.x, mesh.x - 1) << "past the capsule, which the filter leaves out";
  EXPECT_FLOAT_EQ(normal.x, -1.0f);
  const vector3d short_of(mesh.x - 2, mesh.y + 0.5f, mesh.z);
  EXPECT_FALSE(als_game_source().check_line(&from, &short_of, &hit, &normal));

  const city_building& b = city->building(city->centre_region(), 0);
  const vector3d above(b.centre[0], 60, b.centre[2]), below(b.centre[0], 0.5f, b.centre[2]);
  ASSERT_TRUE(als_game_source().check_line(&above, &below, &hit, &normal));
  EXPECT_FLOAT_EQ(hit.y, 2 * b.centre[1]);
  EXPECT_FLOAT_EQ(normal.y, 1.0f);

  remove_als_game_services();
  EXPECT_FALSE(als_game_source().check_line(&from, &to, &hit, &normal));
}

}  // namespace
