/*
 * Runs the hop on the rig's state machine with hand-made one-second clips, so that each exit falls
 * on a known frame. The fixture puts the hero in front of a second actor with an animation rig of
 * its own and writes the obstacle record the state reads on entry; a test then calls build, enter
 * and frame or run. Both entities borrow extension data held by the fixture, so drop_obstacle must
 * run before the rig goes.
 */
#include "hero/states/ground/plr_loco_sync_obstacle_avoid_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/civilian/car/car_states.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "hero/names/hero_names.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/air/plr_loco_obstacle_hop_state.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;

constexpr float frame_time = 0.1f;

// The hop pair: the hero's one second of "Obstacle_Hop_Sync" (an early exit
// at 0.3, the navigation exit at 0.6) and the obstacle's reaction.
std::vector<hero_als_state> sync_states(float standing_delay) {
  // Both actors get this same list, the stock hero states plus both halves of the pair; which half
  // plays follows from the category the state gives for each side.
  std::vector<hero_als_state> states = hero_als_states();
  hero_als_state hop;
  hop.state = hero_anim_text(hero_anim::Obstacle_Hop_Sync);
  hop.clip.name = "hero_obstacle_hop_sync";
  hop.clip.length = 1.0f;
  hop.clip.events = {{hero_anim_text(hero_anim::EARLY_EXIT_SWITCH_TIME), 0.3f},
                     {hero_anim_text(hero_anim::NAV_EXIT_SWITCH_TIME), 0.6f}};
  hop.clip.values = {{hero_anim_text(hero_anim::exit_standing_delay), standing_delay}, {"playback_speed", 1.0f}};
  states.push_back(hop);
  hero_als_state react;
  react.state = hero_anim_text(hero_anim::Obstacle_Hop_React);
  react.clip.name = "obstacle_hop_react";
  react.clip.length = 1.0f;
  states.push_back(react);
  return states;
}

class SyncObstacleAvoid : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
  }
  void TearDown() override {
    // The hero must leave the state while the obstacle still exists, and the extension pointers
    // can be put back only while their entities live, so this comes before the rig is reset. After
    // a test that has already cleaned up it does nothing.
    drop_obstacle();
    rig.reset();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The hero running at an actor that plays the reaction, 1 in front of him.
  void build(float standing_delay = 0.0f) {
    rig = std::make_unique<ground_rig>(std::vector<std::string>{"sync_obstacle_avoid", "standing", "jump_launch"},
                                       test_hero_options{}, sync_states(standing_delay));
    ASSERT_TRUE(rig->ok());
    rig->place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    // The hero's logic system is his rig's, as the game's holder gives it.
    if (rig->hero->entity->get_als() == nullptr) {
      hero_saved_extension = rig->hero->entity->extension;
      // An existing extension is copied, not built afresh, so that the entity keeps its other
      // fields and only the logic system changes.
      hero_extension = hero_saved_extension != nullptr ? *hero_saved_extension : actor_extension{};
      hero_holder = als_holder{};
      hero_holder.object = rig->als->system;
      hero_extension.als = &hero_holder;
      rig->hero->entity->extension = &hero_extension;
      hero_extension_set = true;
    }
    test_hero_options o;
    o.id = 0x0B57;
    o.position = {0.0f, 0.0f, 1.5f};
    o.omit_interfaces = {11};
    o.inode_kinds = {10};
    obstacle = make_test_hero(o);
    ASSERT_NE(obstacle->entity, nullptr);
    // The obstacle's logic system is the rig's through a holder of its own.
    saved_extension = obstacle->entity->extension;
    extension = saved_extension != nullptr ? *saved_extension : actor_extension{};
    holder = als_holder{};
    extension.als = &holder;
    obstacle->entity->extension = &extension;
    hero_als_rig_options ro;
    ro.owner = obstacle->entity;
    ro.states = sync_states(0.0f);
    obstacle_als = std::make_unique<hero_als_rig>(ro);
    ASSERT_TRUE(obstacle_als->ok());
    if (obstacle->als != nullptr) obstacle_als->bind(*obstacle->als);
    // The record is a line from z 0 to 4, hit at z 1 with the normal facing the hero. The obstacle
    // stands at z 1.5, so in its own frame the contact lies at 1 - 1.5 = -0.5, which the first
    // test expects on both sides.
    line_info* r = rig->hero->player->get_obstacle_hop_line();
    *r = line_info(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 1.0f, 4.0f));
    r->set_hit(vector3d(0.0f, 1.0f, 1.0f), vector3d(0.0f, 0.0f, -1.0f), obstacle->entity->handle);
  }

  void drop_obstacle() {
    if (rig != nullptr) rig->leave();
    obstacle_als.reset();
    if (obstacle != nullptr && obstacle->entity != nullptr) obstacle->entity->extension = saved_extension;
    obstacle.reset();
    if (hero_extension_set && rig != nullptr) rig->hero->entity->extension = hero_saved_extension;
    hero_extension_set = false;
  }

  plr_loco_sync_obstacle_avoid_state* enter() {
    return rig->enter<plr_loco_sync_obstacle_avoid_state>("sync_obstacle_avoid", "standing");
  }
  uint32_t frame() {
    // The two animations have no common clock here: both are stepped by the same 0.1 s to keep the
    // pair together.
    obstacle_als->frame(frame_time);
    return rig->frame(frame_time);
  }
  // Frames until an exit (at most two seconds); the frames run in *count.
  uint32_t run(int* count = nullptr) {
    // NO_EXIT with a count of 20 means that nothing ended the state in time; otherwise the count
    // includes the frame that gave the exit.
    uint32_t code = NO_EXIT;
    int n = 0;
    while (code == NO_EXIT && n < 20) {
      code = frame();
      ++n;
    }
    if (count != nullptr) *count = n;
    return code;
  }

  std::unique_ptr<ground_rig> rig;
  std::unique_ptr<test_hero> obstacle;
  std::unique_ptr<hero_als_rig> obstacle_als;
  // The entities point into these copies. As later members they would be destroyed before the rig
  // and the obstacle, so drop_obstacle restores the saved pointers first.
  actor_extension* saved_extension = nullptr;
  actor_extension extension{};
  als_holder holder{};
  actor_extension* hero_saved_extension = nullptr;
  actor_extension hero_extension{};
  als_holder hero_holder{};
  bool hero_extension_set = false;
};

TEST_F(SyncObstacleAvoid, BothSidesLearnTheOtherAndThePairStarts) {
  build();
  // The recorder goes on before the state is entered, because the parameters are written during
  // activation.
  als_recorder rec(rig->hero->als);
  plr_loco_sync_obstacle_avoid_state* s = enter();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->obstacle, obstacle->entity->handle);
  EXPECT_EQ(rig->hero->player->state_id, hero_state_obstacle_hop);
  EXPECT_EQ(rig->als->state(), compute_string_hash("Obstacle_Hop_Sync"));
  EXPECT_EQ(obstacle_als->state(), compute_string_hash("Obstacle_Hop_React"));
  vector3d contact;
  ASSERT_TRUE(rec.last_vector(als_param_id::HOP_OBJECT_REL_COLLISION_POINT, &contact));
  EXPECT_NEAR(contact.z, -0.5f, 1e-4f) << "in the obstacle's frame";
  const als::state_machine* theirs = obstacle->entity->get_als()->get_layer_state_machine(0);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(theirs->hash_variable(als_param_id::HOP_OBJECT_SKELETON_TYPE), record_name_hash(rig->hero->entity))
      << "the obstacle is told who hops";
  EXPECT_NEAR(theirs->vector_variable(als_param_id::HOP_OBJECT_REL_COLLISION_POINT).z, -0.5f, 1e-4f);
  const als::state_machine* ours = rig->hero->entity->get_als()->get_layer_state_machine(0);
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(ours->hash_variable(als_param_id::HOP_OBJECT_SKELETON_TYPE), record_name_hash(obstacle->entity));
  EXPECT_EQ(s->pending_exit, static_cast<int32_t>(NO_EXIT));
}

TEST_F(SyncObstacleAvoid, AtTheNavigationExitTheStickDecides) {
  struct row {
    float stick;
    uint32_t exit;
  };
  // A slight push of 0.3 still lands, on the sixth frame of 0.1 s; the full push passes the 0.6
  // mark and leaves later.
  for (const row& r : {row{0.0f, EXIT_WITH_LAND}, row{0.3f, EXIT_WITH_LAND}, row{1.0f, EXIT_WITH_SUCCESS}}) {
    SCOPED_TRACE(r.stick);
    build();
    plr_loco_sync_obstacle_avoid_state* s = enter();
    ASSERT_NE(s, nullptr);
    rig->stick(r.stick, vector3d(0.0f, 0.0f, 1.0f));
    int frames = 0;
    EXPECT_EQ(run(&frames), r.exit);
    if (r.exit == EXIT_WITH_LAND)
      EXPECT_EQ(frames, 6) << "the frame that plays past 0.6";
    else
      EXPECT_GT(frames, 6) << "runs on until the animation ends";
    drop_obstacle();
    rig.reset();
  }
}

TEST_F(SyncObstacleAvoid, AnEarlyJumpIsTakenAfterTheEarlyExitAsARunGrind) {
  build();
  ASSERT_NE(enter(), nullptr);
  rig->stick(1.0f, vector3d(0.0f, 0.0f, 1.0f));
  rig->hero->player->set_jump_press_taken(true);
  // The release lasts one frame, up to 0.1 s, and is then cleared. The exit two frames later, at
  // 0.3 s, can therefore come only from the jump the state remembered.
  rig->command(0).flags = game_control::flag_released;
  EXPECT_EQ(frame(), NO_EXIT) << "before the early exit";
  rig->command(0).flags = 0;
  int frames = 0;
  EXPECT_EQ(run(&frames), EXIT_WITH_JUMP);
  EXPECT_EQ(frames, 2) << "the frame that plays past 0.3";
  EXPECT_EQ(rig->hero->player->get_jump_kind(), 33);
}

TEST_F(SyncObstacleAvoid, TheStandingDelayIsSetOnlyWhenTheAnimationAsks) {
  for (float delay : {0.0f, 0.4f}) {
    SCOPED_TRACE(delay);
    build(delay);
    ASSERT_NE(enter(), nullptr);
    standing_interface* si = rig->hero->standing;
    // Both values are cleared after entry, so what they hold at the end was written while the
    // state ran or left.
    si->set_bit(standing_interface::flag_allow_manage, false);
    si->hold_timer = 0.0f;
    EXPECT_EQ(run(), EXIT_WITH_LAND);
    if (delay == 0.0f) {
      EXPECT_EQ(si->flags & standing_interface::flag_allow_manage, 0u) << "left alone";
      EXPECT_FLOAT_EQ(si->hold_timer, 0.0f);
    } else {
      EXPECT_NE(si->flags & standing_interface::flag_allow_manage, 0u);
      EXPECT_FLOAT_EQ(si->hold_timer, 0.4f);
    }
    drop_obstacle();
    rig.reset();
  }
}

TEST_F(SyncObstacleAvoid, AHopWithFiveMillisecondsLeftHasFinished) {
  build();
  ASSERT_NE(enter(), nullptr);
  const als_inode* als = rig->hero->als;
  // Only the hero's animation is stepped, past both exit times, so the state gets no frame in
  // which to leave and the hop still plays with 0.005 s left.
  rig->als->frame(0.995f);
  const string_hash hop = hero_anim_hash(hero_anim::Obstacle_Hop_Sync);
  ASSERT_EQ(rig->als->state(), hop.value) << "still playing it";
  EXPECT_TRUE(sync_anim_finished(als, hop, 0));
  // The plain pair state is asked at the same instant, which shows that the early finish comes
  // from the overrides.
  sync_anim_state base;
  EXPECT_FALSE(base.sync_anim_state::is_layer_leaving(als, hop, 0)) << "the pair's base waits";
  enter_car_state entering;
  exit_car_state leaving;
  EXPECT_TRUE(entering.is_layer_leaving(als, hop, 0)) << "the car states share the test";
  EXPECT_TRUE(leaving.is_layer_leaving(als, hop, 0));
}

TEST_F(SyncObstacleAvoid, LeavingHandsTheObstacleOnAsTheHeldProp) {
  build();
  ASSERT_NE(enter(), nullptr);
  frame();
  // Leaving runs the state's deactivate, which hands the obstacle over; the handle is compared
  // while the obstacle still lives.
  rig->leave();
  EXPECT_EQ(rig->hero->player->held_prop, obstacle->entity->handle);
}

}  // namespace
