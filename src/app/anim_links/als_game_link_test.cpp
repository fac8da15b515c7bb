#include "app/anim_links/als_game_link.h"

#include <gtest/gtest.h>

#include "anim/als/computed/als_computed_sources.h"
#include "anim/jobs/animation_runtime_services.h"
#include "anim/als/frame/als_frame_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/tentacle_interface.h"
#include "interfaces/time_interface.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_scene_test_support.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

class AlsGameLink : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    install_als_game_services();
  }
  void TearDown() override {
    remove_als_game_services();
    entity_test::world_fixture::TearDown();
  }
};

// What the frame asks of the owner's place among the entities: drawn or
// culled by the view, its own time, its last contact; none of it from an
// entity that lacks the part.
// The owner table is installed whole with the game's answers: an
// interface's named value reads through it for the rules, and nothing is
// left once taken back.
TEST_F(AlsGameLink, TheRulesReadAnInterfacesNamedValueThroughTheOwnerTable) {
  actor owner(string_hash("reader"), 0);
  time_interface* time = create_time_interface_on_demand(&owner);
  ASSERT_NE(time, nullptr);
  time->dilation = 0.3f;
  float n = 0.0f;
  EXPECT_TRUE(
      als_owner().interface_number(&owner, compute_string_hash("time"), compute_string_hash("TIME_DILATION"), &n));
  EXPECT_FLOAT_EQ(n, 0.3f);
  remove_als_game_services();
  EXPECT_TRUE(als_owner.at_default());
  install_als_game_services();
}

TEST_F(AlsGameLink, TheOwnerIsCulledTimedAndTouchedAsItsEntityAndInterfacesSay) {
  actor owner(string_hash("owner"), 0);
  owner.set_culled(false);
  EXPECT_FALSE(als_owner().not_rendered_last_frame(&owner));
  owner.set_culled(true);
  EXPECT_TRUE(als_owner().not_rendered_last_frame(&owner));

  EXPECT_FLOAT_EQ(als_owner().time_scale(&owner), 1.0f) << "no time interface, an unscaled world";
  auto* time = static_cast<time_interface*>(interface_table_get_or_create(
      &owner, interface_type_time, [] { return static_cast<generic_interface*>(new time_interface()); }));
  ASSERT_NE(time, nullptr);
  ASSERT_TRUE(time->set_num(string_hash("TIME_MODE"), 1.0f, 0));
  ASSERT_TRUE(time->set_num(string_hash("TIME_DILATION"), 0.25f, 0));
  EXPECT_FLOAT_EQ(als_owner().time_scale(&owner), 0.25f) << "its own dilated time";

  vector3d normal(9, 9, 9);
  EXPECT_FALSE(als_owner().last_collision_normal(&owner, &normal)) << "no physical interface";
  auto* physical = static_cast<physical_interface*>(interface_table_get_or_create(
      &owner, interface_type_physical, [] { return static_cast<generic_interface*>(new physical_interface()); }));
  ASSERT_NE(physical, nullptr);
  physical->set_held_contact_normal(vector3d(0.0f, 0.6f, 0.8f));
  ASSERT_TRUE(als_owner().last_collision_normal(&owner, &normal));
  EXPECT_FLOAT_EQ(normal.y, 0.6f);
  EXPECT_FLOAT_EQ(normal.z, 0.8f);

  // No logic system: nothing drives its tentacles.
  float value = 0.0f, second = 0.0f;
  EXPECT_FALSE(als_tentacle_has_anim_state(&owner));
  EXPECT_FALSE(als_tentacle_state_float(&owner, string_hash("TENTACLE_1").value, &value, &second));
  EXPECT_FALSE(als_tentacle_has_anim_state(nullptr));
}

// Stars mode is the spawn selection's byte; without the manager there is none.
TEST_F(AlsGameLink, StarsModeIsTheSpawnSelectionsByte) {
  spawn_table_manager* before = g_spawn_table_manager;
  g_spawn_table_manager = nullptr;
  EXPECT_FALSE(als_game_source().stars_mode());
  spawn_table_manager manager;
  g_spawn_table_manager = &manager;
  EXPECT_FALSE(als_game_source().stars_mode());
  manager.selection.stars_mode = 1;
  EXPECT_TRUE(als_game_source().stars_mode());
  g_spawn_table_manager = before;
}

// The physics world's record of a crate (the physics table's answer, which
// the crawl collision link installs): the velocity of its body once it
// simulates, no record before.
TEST(AlsGameLinkPhysics, TheRecordVelocityIsItsBodysOnceThePhysicsRunsIt) {
  prop_scene::desc d;
  d.crates = 1;
  d.street_every = 0;
  d.start = false;
  prop_scene::scene scene{d};
  ASSERT_TRUE(scene.ok());
  install_als_game_services();
  actor* crate = scene.crates[0];
  vector3d v(7, 7, 7);
  EXPECT_FALSE(als_game_source().record_velocity(crate, &v)) << "not simulated yet";
  const vector4 thrown(1.0f, 2.0f, -3.0f, 0.0f);
  ASSERT_NE(phys_entity_start(crate, 3, &thrown, 0.0f, nullptr), nullptr);
  ASSERT_TRUE(als_game_source().record_velocity(crate, &v));
  EXPECT_FLOAT_EQ(v.x, 1.0f);
  EXPECT_FLOAT_EQ(v.y, 2.0f);
  EXPECT_FLOAT_EQ(v.z, -3.0f);
  remove_als_game_services();
}

}  // namespace
