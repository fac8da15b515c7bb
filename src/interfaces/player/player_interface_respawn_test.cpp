// The respawn of the hero's interface: the per-life state goes back to the
// set-up's values while the controls stay bound, and the next frame measures
// from where the owner stands.

#include <gtest/gtest.h>

#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "interfaces/player/player_interface.h"

namespace {

// An entity takes its handle from the global table, so the table is set up before the test body
// and freed only after the body's entities are gone.
class PlayerInterfaceRespawn : public ::testing::Test {
 protected:
  void SetUp() override { entity_handle_table_init(); }
  void TearDown() override { entity_handle_table_free(); }
};

TEST_F(PlayerInterfaceRespawn, ThePerLifeStateGoesBackAndTheControlsStay) {
  entity owner(string_hash("HERO"), 0);
  player_interface pi;
  pi.set_owner(&owner);
  // The owner moves after it was bound, so the respawn has to read the position afresh to report 3
  // and -8.
  owner.set_abs_position(vector3d(3.0f, 1.0f, -8.0f));
  pi.control_config = 2;
  pi.state_id = hero_state_death;
  pi.previous_state_id = hero_state_falling;
  pi.jump_kind = 4;
  pi.queued_move = 5;
  pi.double_jump_available = 0;
  // Clearing all five proves that the respawn raises the first four again; the fifth ends at 0
  // either way.
  for (uint8_t& f : pi.ability_flags) f = 0;
  pi.average_velocity = pi.frame_velocity = vector3d(9.0f, 9.0f, 9.0f);
  pi.actor_target = pi.object_target = pi.interaction_target = 5;
  pi.near_opponent = pi.close_opponent = 6;
  pi.action_cooldown_timer = 2.0f;
  pi.frame_action_bits = 0x6;
  pi.tight_dodge_flag = pi.block_state_flag_a = pi.mode_flag = pi.leave_surface_requested = 1;
  pi.pause_blocked = 1;
  pi.set_control_blend_time(0.5f);

  pi.respawn(0, 1);
  EXPECT_EQ(pi.get_state_id(), hero_state_none);
  EXPECT_EQ(pi.get_previous_state_id(), hero_state_none);
  EXPECT_EQ(pi.jump_kind, 0);
  EXPECT_EQ(pi.queued_move, 0);
  EXPECT_EQ(pi.double_jump_available, 1);
  const uint8_t flags[player_ability_flags] = {1, 1, 1, 1, 0};
  for (uint32_t i = 0; i < player_ability_flags; ++i) EXPECT_EQ(pi.ability_flags[i], flags[i]) << i;
  EXPECT_EQ(pi.average_velocity.x, 0.0f);
  EXPECT_EQ(pi.frame_velocity.y, 0.0f);
  EXPECT_EQ(pi.last_position.x, 3.0f);
  EXPECT_EQ(pi.last_position.z, -8.0f);
  EXPECT_EQ(pi.actor_target, 0u);
  EXPECT_EQ(pi.interaction_target, 0u);
  EXPECT_EQ(pi.close_opponent, 0u);
  EXPECT_EQ(pi.action_cooldown_timer, 0.0f);
  EXPECT_EQ(pi.frame_action_bits, 0u);
  // The OR of the four bytes is 0 only if each one was cleared.
  EXPECT_EQ(pi.tight_dodge_flag | pi.block_state_flag_a | pi.mode_flag | pi.leave_surface_requested, 0);
  EXPECT_FALSE(pi.is_pause_blocked());
  EXPECT_EQ(pi.get_control_blend_time(), 0.0f);
  EXPECT_EQ(pi.control_config, 2) << "the controls stay as bound";
  // The binding made by set_owner is dropped while the owner is still alive.
  pi.release_owner_binding();
}

TEST_F(PlayerInterfaceRespawn, WithoutAnOwnerTheLastPositionIsTheOrigin) {
  player_interface pi;
  // Starting away from zero shows that the respawn writes the origin rather than leaving the
  // position alone.
  pi.last_position = vector3d(1.0f, 2.0f, 3.0f);
  pi.respawn(0, 1);
  EXPECT_EQ(pi.last_position.y, 0.0f);
}

}  // namespace
