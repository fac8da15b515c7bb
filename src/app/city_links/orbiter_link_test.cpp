#include "app/city_links/orbiter_link.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/game/game_test_support.h"
#include "app/world_frame/world.h"
#include "app/world_frame/world_frame_advance.h"
#include "entity/model/entity.h"
#include "entity/polytube/polytube.h"
#include "interfaces/orbiters/tentacle_orbiter_manager.h"
#include "interfaces/reward_services.h"

namespace {

using OrbiterLink = game_test::app_fixture;

// The rpg interface's orbs become strands of the world's pool, the world
// frame steps them, and the pool goes with the world.
TEST_F(OrbiterLink, RewardOrbsFlyInTheWorldsPoolAndTheFrameStepsThem) {
  tentacle_orbiter_manager& m = tentacle_orbiter_manager::instance();
  auto target = std::make_unique<entity>(string_hash("orb_target"), 0u);
  target->set_abs_position(vector3d(0.0f, 0.0f, 5.0f));
  EXPECT_FALSE(interfaces_game().spawn_reward_orb(nullptr, 5.0f, 4, vector3d(0, 0, 0), target->handle))
      << "no pool before the world starts";

  orbiter_world_start(g_world);
  ASSERT_TRUE(m.has_pool());
  ASSERT_TRUE(interfaces_game().spawn_reward_orb(nullptr, 5.0f, 4, vector3d(0, 0, 0), target->handle));
  ASSERT_EQ(m.strands_in_use, 1);
  orbiter_strand& s = m.strands[m.orbiters[0].strand_index[0]];
  EXPECT_EQ(s.reward_kind, 4);
  EXPECT_FLOAT_EQ(s.reward_amount, 5.0f);
  world_frame_advance(g_world, 1.0f / 30.0f);
  EXPECT_EQ(s.live_count, 1);
  EXPECT_TRUE(s.tube->is_visible_now());

  // A hero without the target bones (no target member) is himself the target.
  ASSERT_TRUE(interfaces_game().spawn_reward_orb(target.get(), 5.0f, 3, vector3d(0, 0, 0), 0));
  ASSERT_EQ(m.strands_in_use, 2);
  bool aimed_at_owner = false;
  for (const orbiter_record& r : m.orbiters)
    for (uint32_t i = 0; r.in_use && i < r.strand_count; ++i)
      if (m.strands[r.strand_index[i]].reward_kind == 3)
        aimed_at_owner = m.strands[r.strand_index[i]].target == target->handle;
  EXPECT_TRUE(aimed_at_owner);

  orbiter_world_end(g_world);
  EXPECT_FALSE(m.has_pool());
}

}  // namespace
