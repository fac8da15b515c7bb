// The collision area's answers to the entity searches, on crates filed in the
// entity grid of the test city.

#include "physics/collision/entities/entity_search_answers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "entity/actor/actor_services.h"
#include "entity/searches/entity_search.h"
#include "physics/game/props/prop_scene_test_support.h"

namespace {

class EntitySearchAnswers : public ::testing::Test {
 protected:
  static prop_scene::desc two_crates() {
    prop_scene::desc d;
    d.crates = 2;
    d.start = false;  // they stay where they were placed
    return d;
  }
  void SetUp() override {
    ASSERT_TRUE(scene.ok());
    actor_physics_services s = actor_physics();
    entity_search_answers(s);
    answers.emplace(actor_physics, s);
  }
  void TearDown() override {
    find_entities_results_free();
    answers.reset();
  }
  prop_scene::scene scene{two_crates()};
  std::optional<scoped_install<actor_physics_services>> answers;
};

TEST_F(EntitySearchAnswers, TheSphereSearchFindsTheCrateFiledThereAndNothingFarAway) {
  const vector3d at = scene.position(scene.crates[0]);
  ASSERT_EQ(find_entities_in_sphere(at, 0.25f, 0), 1u);
  EXPECT_EQ(find_entities_results()[0], static_cast<entity*>(scene.crates[0]));
  EXPECT_EQ(find_entities_in_sphere(vector3d(at.x, at.y + 500.0f, at.z), 1.0f, 0), 0u);
}

TEST_F(EntitySearchAnswers, BoundsDistanceAndLineCheckSeeTheCratesHull) {
  actor* crate = scene.crates[0];
  const vector3d at = scene.position(crate);
  vector3d centre;
  float radius = 0.0f;
  ASSERT_TRUE(actor_physics().colgeom_bounds(crate, &centre, &radius));
  EXPECT_NEAR(centre.x, at.x, 1e-3f);
  EXPECT_NEAR(centre.y, at.y, 1e-3f);
  EXPECT_NEAR(radius, std::sqrt(3.0f) * prop_scene::crate_half, 1e-3f);
  // Two units above the centre: 1.5 above the top face.
  EXPECT_NEAR(actor_physics().colgeom_distance(crate, vector3d(at.x, at.y + 2.0f, at.z)), 1.5f, 0.02f);
  // Inside the hull: no distance at all.
  EXPECT_FLOAT_EQ(actor_physics().colgeom_distance(crate, at), 0.0f);

  // Straight down onto the crate, stopping at its centre: the crate's top.
  const find_entities_dynamic_collision_filter all{0};
  uint32_t hit = 0;
  ASSERT_TRUE(actor_physics().line_check(vector3d(at.x, at.y + 3.0f, at.z), at, &all, 0, &hit));
  EXPECT_EQ(hit, crate->handle);
  // Beside it, through the air: nothing.
  hit = 7;
  EXPECT_FALSE(actor_physics().line_check(vector3d(at.x + 3.0f, at.y + 3.0f, at.z),
                                            vector3d(at.x + 3.0f, at.y + 1.0f, at.z), &all, 0, &hit));
  EXPECT_EQ(hit, 0u);
}

}  // namespace
