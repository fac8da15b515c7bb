// The animation's computed variables read the hero's values through his own
// interface once the hero area has installed its answers.

#include "hero/player/hero_anim_values_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim/als/als_variable_names.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/computed/als_computed_variables.h"
#include "anim/als/frame/als_frame_services.h"
#include "core/base/service_table.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/ground/hero_ground_test_support.h"

namespace {

using hero_ground_test::ground_rig;

// Each test runs with hero_anim_values standing in the als_owner services, and the services it
// replaced come back when the test ends.
class HeroAnimValues : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    // Starting from a copy of the current services keeps their other answers; only player_values
    // changes.
    als_owner_services hero = als_owner();
    hero.player_values = hero_anim_values;
    installed.emplace(als_owner, hero);
  }
  void TearDown() override {
    // The install is undone while the world still stands, the reverse of the order in SetUp.
    installed.reset();
    world_fixture::TearDown();
  }
  // Optional, so that the install can begin in SetUp after the world is up and end in TearDown
  // before it goes.
  std::optional<scoped_install<als_owner_services>> installed;
};

TEST_F(HeroAnimValues, TheComputedVariablesReadTheHerosJumpChargeSwingAndSmoothedVelocity) {
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  quellan_dvx_player_interface& q = *rig.hero->player;
  // The expected fraction is (0.45 - 0.2) / (1.2 - 0.2) = 0.25.
  q.jump_min_charge_time = 0.2f;
  q.jump_max_charge_time = 1.2f;
  q.jump_charge = 0.45f;  // a quarter of the way
  q.web_state_time = 2.5f;
  // The length of (3, 4, 0) is 5, the smoothed speed, and its y of 4 is the vertical speed.
  q.average_velocity = vector3d(3.0f, 4.0f, 0.0f);
  q.state_id = 21;
  q.current_target = rig.arena->enemy->handle;
  ASSERT_NE(rig.hero->als, nullptr);
  als::animation_logic_system* system = rig.hero->als->system;
  ASSERT_NE(system, nullptr);
  struct row {
    const char* name;
    uint32_t id;
    float expected;
  };
  const row rows[] = {
      {"JUMP_CHARGE", als_var::JUMP_CHARGE, 0.25f},
      {"SWING_TIME", als_var::SWING_TIME, 2.5f},
      {"SMOOTHED_SPEED", als_var::SMOOTHED_SPEED, 5.0f},
      {"SMOOTHED_VERTICAL_SPEED", als_var::SMOOTHED_VERTICAL_SPEED, 4.0f},
      {"IS_CARRYING in state 21", als_var::IS_CARRYING, 1.0f},
  };
  for (const row& r : rows)
    EXPECT_NEAR(als::compute_float_variable(system, nullptr, r.id), r.expected, 1e-5f) << r.name;

  // The handles and the state id are read straight from the struct, through the installed service.
  als_player_values v{};
  ASSERT_TRUE(als_owner().player_values(rig.hero->entity, &v));
  EXPECT_EQ(v.target_entity_handle, rig.arena->enemy->handle);
  EXPECT_EQ(v.current_state_id, 21);
  // The cast below holds only for an actor, so the test stops here otherwise.
  ASSERT_TRUE(rig.arena->enemy->is_actor());
  EXPECT_FALSE(als_owner().player_values(static_cast<actor*>(rig.arena->enemy), &v))
      << "an actor without a player interface";
}

}  // namespace
