#include "hero/states/air/plr_loco_falling_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/framework/states/bases/ai_damage_services.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/jump/jump_layer_inode.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;
using pi_t = quellan_dvx_player_interface;

constexpr float frame_time = 0.1f;

// Every node the flight's exits lead to.
const std::vector<std::string> every_follow_up = {
    "falling",   "standing", "jump_launch", "swing_launch", "crawl",        "wall_sprint",  "air_evade",
    "combat",    "ranged_hit_switch", "wall_grind", "pole_swinging", "put_down_ai", "put_down_obj",
    "wallplant", "yoyo",     "wounded"};

// Answers the ground checks and the wall grind probe from a set of names
// and records the calls; the hero's own checks answer from the scene.
struct fake_checks {
  std::set<std::string> yes;
  std::vector<std::string> calls;

  bool says(const char* name) {
    calls.push_back(name);
    return yes.count(name) != 0;
  }
};
fake_checks* the_fake = nullptr;

hero_world_services fake_ground() {
  hero_world_services s = hero_world();
  s.is_dodge_requested = [](pi_t&, float) { return the_fake->says("dodge"); };
  return s;
}

ai_damage_services fake_layer() {
  ai_damage_services s = ai_damage();
  s.landing_fall_damage = [](actor*, float) { return the_fake->says("fall_damage"); };
  return s;
}

// The falling state with its wall grind probe answered by the fake.
class fake_wall_fall : public plr_loco_falling_state {
 public:
  bool find_wall_grind() override { return the_fake->says("wall_grind"); }
};

using hero_flight_test::region_member;

// The kit's skeleton builds no ragdoll bodies; the state reads only the
// interface's flag, which stop_biped_physics clears.
void as_ragdoll(physical_interface& ph) { ph.flags |= physical_interface::flag_biped_running; }

bool plays(ground_rig& rig, const char* state) {
  string_hash now;
  rig.hero->als->get_state_name(&now, 0);
  return now.value == string_hash(state).value;
}

class Falling : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    the_fake = &fake;
    ground = std::make_unique<scoped_install<hero_world_services>>(hero_world, fake_ground());
    layer = std::make_unique<scoped_install<ai_damage_services>>(ai_damage, fake_layer());
    hero_global_values().default_drag_coefficient = 0.002f;
  }
  void TearDown() override {
    layer.reset();
    ground.reset();
    the_fake = nullptr;
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The hero in the air on the node `at`, entered from a wall jump's flight
  // whose kind is still running.
  template <class S>
  S* airborne(ground_rig& rig, const char* at, int32_t running_kind) {
    fake = fake_checks();
    rig.place(vector3d(0.0f, 20.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    rig.standing_on_floor(false);
    rig.hero->player->state_id = hero_state_jump;
    rig.hero->player->set_jump_kind(running_kind);
    // The wall jump's flight left its start in the hero's jump layer, where
    // the fall begins, and no peak yet.
    jump_layer_inode* j = find_jump_layer(rig.hero->ai);
    EXPECT_NE(j, nullptr);
    if (j != nullptr) {
      j->set_jump_start_pos(vector3d(0.0f, 20.0f, 0.0f));
      j->set_jump_peak_pos(vector3d(0.0f, 0.0f, 0.0f));
    }
    auto* s = new S();
    rig.state.reset(s);
    s->activate(rig.machine.get(), rig.node(at), rig.node("jump_launch"), 0);
    rig.active = true;
    return s;
  }

  fake_checks fake;
  std::unique_ptr<scoped_install<hero_world_services>> ground;
  std::unique_ptr<scoped_install<ai_damage_services>> layer;
};

TEST_F(Falling, TheFactoryMakesTheStateForTheGraphsFallingNode) {
  ground_rig rig({"falling"});
  ASSERT_TRUE(rig.ok());
  enhanced_state* s = create_state_from_hash(rig.node("falling")->class_hash);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->get_class_hash(), plr_loco_falling_state::mash_class_hash);
  EXPECT_EQ(s->get_size(), sizeof(plr_loco_falling_state));
  delete s;
}

TEST_F(Falling, AFallShowsFallingFromItsFirstFrameAsStateFourWithoutTheRunningJumpKind) {
  ground_rig rig({"falling", "standing"});
  ASSERT_TRUE(rig.ok());
  region_member member(rig);
  rig.hero->standing->set_bit(standing_interface::flag_adv_standing, true);
  rig.hero->physical->gravity_direction = vector3d(0.0f, 0.0f, 1.0f);
  plr_loco_falling_state* s = airborne<plr_loco_falling_state>(rig, "falling", jump_kind_crawl);
  quellan_dvx_player_interface& pi = *rig.hero->player;
  EXPECT_EQ(pi.get_jump_kind(), 0);
  EXPECT_EQ(pi.state_id, hero_state_falling);
  EXPECT_EQ(pi.previous_state_id, hero_state_jump);
  EXPECT_TRUE(plays(rig, "Falling")) << "shown before the first frame";
  EXPECT_FALSE((rig.hero->standing->flags & standing_interface::flag_adv_standing) != 0);
  EXPECT_FLOAT_EQ(rig.hero->physical->gravity_direction.y, -1.0f);
  EXPECT_FLOAT_EQ(rig.hero->physical->gravity_direction.z, 0.0f);
  ASSERT_NE(s->recover_command, nullptr);
  EXPECT_EQ(s->recover_command, &rig.command(player_command_recover));
}

// A crawl jump's kind would turn the flight's first frame into a fall where
// the node routes one; a fall begun with that kind running flies on.
TEST_F(Falling, AKindLeftByAWallJumpDoesNotSteerTheFallsFirstFrame) {
  {
    ground_rig rig({"jump_fly", "falling", "jump_launch"});
    ASSERT_TRUE(rig.ok());
    region_member member(rig);
    plr_loco_jump_fly_state* s = airborne<plr_loco_jump_fly_state>(rig, "jump_fly", jump_kind_crawl);
    EXPECT_EQ(s->frame_advance(frame_time), EXIT_WITH_FALL) << "the flight with the kind";
  }
  {
    ground_rig rig({"falling", "jump_launch"});
    ASSERT_TRUE(rig.ok());
    region_member member(rig);
    plr_loco_falling_state* s = airborne<plr_loco_falling_state>(rig, "falling", jump_kind_crawl);
    EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT);
    EXPECT_EQ(rig.hero->player->get_jump_kind(), 0);
  }
}

TEST_F(Falling, OutOfRagdollEveryFlightExitIsTaken) {
  ground_rig rig(every_follow_up);
  ASSERT_TRUE(rig.ok());
  region_member member(rig);
  fake_wall_fall* s = airborne<fake_wall_fall>(rig, "falling", 0);
  // By the block's wall each of the hero's own checks says yes when its
  // control is down.
  hero_flight_test::place_by_the_wall(rig);
  struct row {
    const char* yes;
    uint32_t code;
  };
  const row rows[] = {
      {"wall_sprint", EXIT_WITH_WALL_SPRINT}, {"wall_grind", EXIT_WITH_WALL_GRIND}, {"swing", EXIT_WITH_SWING},
      {"zip", EXIT_WITH_ZIP},                 {"dodge", EXIT_WITH_DODGE},           {"nothing", NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.yes);
    fake.yes = {r.yes};
    hero_flight_test::answer(rig, fake.yes);
    EXPECT_EQ(s->frame_advance(frame_time), r.code);
  }
}

// Under ragdoll physics only the shared step's landings count, and RECOVER
// ends the ragdoll only in a frame that goes on falling, with the command
// enabled and pressed (or its second press).
TEST_F(Falling, ARagdollTakesOnlyTheSharedExitsAndRecoverEndsItInTheAirWhenEnabled) {
  struct row {
    const char* what;
    uint16_t recover_flags;
    bool disable_by_tunable;
    bool lands;
    uint32_t code;
    bool ended;
  };
  const uint16_t down_pressed = game_control::flag_down | game_control::flag_pressed;
  const row rows[] = {
      {"pressed in the air", down_pressed, false, false, NO_EXIT, true},
      {"second press in the air", game_control::flag_let_go_early, false, false, NO_EXIT, true},
      {"held only", game_control::flag_down, false, false, NO_EXIT, false},
      {"not pressed", 0, false, false, NO_EXIT, false},
      {"pressed on a landing frame", down_pressed, false, true, EXIT_WITH_LAND, false},
      {"pressed but switched off", down_pressed, true, false, NO_EXIT, false},
      {"pressed but disabled", down_pressed | game_control::flag_disabled_2, false, false, NO_EXIT, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ground_rig rig(every_follow_up, {}, hero_als_states(), hero_flight_test::arena_with_the_shelf());
    ASSERT_TRUE(rig.ok());
    region_member member(rig);
    fake_wall_fall* s = airborne<fake_wall_fall>(rig, "falling", 0);
    physical_interface& ph = *rig.hero->physical;
    as_ragdoll(ph);
    // Every flight check would end the frame: by the block's wall, under
    // its shelf and with a pole ahead, the hero's own checks say yes too.
    hero_flight_test::place_by_the_wall(rig);
    hero_flight_test::pole_ahead pole(rig);
    fake.yes = {"wall_sprint", "evade",      "crawl",       "ranged_hit_switch", "wall_grind",
                "swing",       "zip",        "dodge",       "attack",            "pole_swing",
                "put_down_ai", "put_down_obj", "wallplant", "yoyo",              "jump"};
    hero_flight_test::answer(rig, fake.yes);
    hero_flight_test::switch_in_range switch_far(rig);
    hero_flight_test::carry_the_enemy(rig);
    rig.command(player_command_recover).flags = r.recover_flags;
    if (r.disable_by_tunable) {
      ASSERT_TRUE(rig.hero->player->set_num(string_hash("ENABLE_PLR_CMD_RECOVER"), 0.0f, 0));
    }
    if (r.lands) rig.standing_on_floor(true);
    EXPECT_EQ(s->frame_advance(frame_time), r.code);
    // Only the shared step's own damage check is asked.
    for (const std::string& call : fake.calls) EXPECT_EQ(call, "fall_damage");
    EXPECT_EQ((ph.flags & physical_interface::flag_biped_running) == 0, r.ended);
    if (ph.flags & physical_interface::flag_biped_running) ph.stop_biped_physics(false);
  }
}

TEST_F(Falling, TheFlightChecksResumeInTheFrameAfterTheRagdollEnds) {
  ground_rig rig(every_follow_up);
  ASSERT_TRUE(rig.ok());
  region_member member(rig);
  fake_wall_fall* s = airborne<fake_wall_fall>(rig, "falling", 0);
  physical_interface& ph = *rig.hero->physical;
  as_ragdoll(ph);
  // By the block's wall and moving at it with WALL_SPRINT_ATTACH held.
  hero_flight_test::place_by_the_wall(rig);
  hero_flight_test::face_the_wall_to_sprint(rig);
  rig.press(player_command_recover);
  EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT);
  EXPECT_EQ(ph.flags & physical_interface::flag_biped_running, 0u);
  rig.release(player_command_recover);
  EXPECT_EQ(s->frame_advance(frame_time), EXIT_WITH_WALL_SPRINT);
}

}  // namespace
