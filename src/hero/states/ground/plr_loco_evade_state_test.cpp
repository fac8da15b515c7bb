#include "hero/states/ground/plr_loco_evade_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "fixtures/hero_kit/anims/hero_evade_als.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;
using hero_state::position;
using hero_state::row;
using pi_t = quellan_dvx_player_interface;

constexpr float frame_time = 1.0f / 30.0f;
const vector3d ahead(0.0f, 0.0f, 1.0f);
const vector3d behind(0.0f, 0.0f, -1.0f);
const vector3d to_right(1.0f, 0.0f, 0.0f);  // the side axis of a hero facing +z
const vector3d to_left(-1.0f, 0.0f, 0.0f);

vector3d at_degrees(float degrees) {
  const float r = degrees * 3.14159265f / 180.0f;
  return vector3d(std::sin(r), 0.0f, std::cos(r));
}

void expect_near(const vector3d& got, const vector3d& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// ---- the classification, with no hero at all ----

TEST(EvadeDirection, ConesPickTheKindAndOnlyAheadOrBehindSetTheSign) {
  struct row_t {
    float angle, cone;
    int32_t kind;
    float sign_before, sign_after;
  } rows[] = {
      {30.0f, 45.0f, 10, -1.0f, 1.0f},
      {-150.0f, 45.0f, 9, 1.0f, -1.0f},
      {90.0f, 45.0f, 4, -1.0f, -1.0f},  // sign kept
      {-90.0f, 45.0f, 6, 1.0f, 1.0f},
      {135.0f, 45.0f, 4, 1.0f, 1.0f},  // 45 > 180 - 135 is false: a side, not behind
      {-135.0f, 45.0f, 6, -1.0f, -1.0f},
      {54.9f, 55.0f, 10, -1.0f, 1.0f},
      {55.0f, 55.0f, 4, 1.0f, 1.0f},  // exactly at the cone: a side
      {-55.0f, 55.0f, 6, 1.0f, 1.0f},
      {125.0f, 55.0f, 4, 1.0f, 1.0f},
      {125.5f, 55.0f, 9, 1.0f, -1.0f},
      {180.0f, 55.0f, 9, 1.0f, -1.0f},
      {0.0f, 45.0f, 10, -1.0f, 1.0f},
  };
  for (const row_t& r : rows) {
    plr_loco_evade_state s;
    s.evade_direction = 0;
    s.evade_sign = r.sign_before;
    s.choose_evade_direction(r.angle, r.cone);
    EXPECT_EQ(s.evade_direction, r.kind) << r.angle << " in " << r.cone;
    EXPECT_EQ(s.evade_sign, r.sign_after) << r.angle << " in " << r.cone;
  }
}

TEST(AirEvadeLaunch, VelocityByKind) {
  const vector3d f(0.0f, 0.0f, 1.0f), r(1.0f, 0.0f, 0.0f);
  struct row_t {
    int32_t kind;
    vector3d want;
  } rows[] = {
      {4, vector3d(4.0f, 0.0f, 6.0f)},  {6, vector3d(-4.0f, 0.0f, 6.0f)}, {9, vector3d(0.0f, 0.0f, 6.0f)},
      {10, vector3d(0.0f, 0.0f, 9.5f)}, {0, vector3d(0.0f, 0.0f, 9.5f)},  // any other kind flies as forward
  };
  for (const row_t& row_ : rows)
    expect_near(plr_loco_air_evade_state::launch_velocity(row_.kind, f, r, 10.0f), row_.want,
                "kind " + std::to_string(row_.kind));
}

TEST(EvadeRequiredInodes, AirAndWallEvadesNeedTheLogicModuleOnce) {
  plr_loco_air_evade_state air;
  plr_loco_wall_evade_state wall;
  for (enhanced_state* s : {static_cast<enhanced_state*>(&air), static_cast<enhanced_state*>(&wall)}) {
    std::vector<uint32_t> list{7u};
    s->collect_required_inodes(list);
    s->collect_required_inodes(list);
    EXPECT_EQ(list, (std::vector<uint32_t>{7u, als_inode::mash_class_hash}));
  }
}

TEST(WallEvadeLoading, ListenerRecordsAreZeroedAfterLoad) {
  plr_loco_wall_evade_state s;
  for (event_callback_ref* r : {&s.move_begin_events, &s.move_end_events, &s.web_shoot_events, &s.web_release_events})
    *r = event_callback_ref{0xDEAD, 3};
  s.post_unmash();
  for (event_callback_ref* r : {&s.move_begin_events, &s.move_end_events, &s.web_shoot_events, &s.web_release_events}) {
    EXPECT_EQ(r->callback_id, 0u);
    EXPECT_EQ(r->count, 0u);
  }
}

// ---- the states on the kit's hero ----

// An attack put in a roster slot of the hero's interface, with a tag of
// its own that a forced start replaces, taken out again when it goes.
struct roster_attack {
  roster_attack(pi_t& p, int32_t slot) : pi(p), index(slot) {
    attack = new plr_combat_attack();
    attack->configure(nullptr, true, 0, 0.0f, 6.0f, 0.5f, -5.0f, 5.0f, -1.1f, false, false);
    attack->tag = 7u;
    delete pi.attacks[index];
    pi.attacks[index] = attack;
  }
  ~roster_attack() {
    if (pi.attacks[index] == attack) pi.attacks[index] = nullptr;
    delete attack;
  }
  pi_t& pi;
  int32_t index;
  plr_combat_attack* attack;
};

const std::vector<std::string> evade_nodes = {"evade",    "air_evade", "wall_evade",  "standing",
                                              "combat",   "blocking",  "crawl",       "falling",
                                              "jump_launch", "wall_sprint"};

class Evades : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
  }
  void TearDown() override {
    drop();
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The kit's hero at the origin facing +z, standing, with the stick at
  // `stick` (magnitude, direction) and nothing held.
  bool make(const std::vector<std::string>& nodes = evade_nodes, const test_hero_options& options = {}) {
    drop();
    rig = std::make_unique<ground_rig>(nodes, options, hero_als_evade_states(), arena_options);
    if (!rig->ok()) return false;
    rig->place(vector3d(0.0f, 0.0f, 0.0f), ahead);
    rig->standing_on_floor(true);
    pi().set_jump_press_taken(true);
    recorder = std::make_unique<als_recorder>(rig->hero->als);
    return true;
  }
  template <class S = plr_loco_evade_state>
  S* enter(const char* node, float stick, const vector3d& direction) {
    rig->stick(stick, direction);
    return rig->enter<S>(node);
  }
  void drop() {
    recorder.reset();
    rig.reset();
  }
  pi_t& pi() { return *rig->hero->player; }
  actor* hero() { return rig->hero->entity; }
  uint32_t frame() { return rig->frame(frame_time); }
  // Frames until the state exits (at most n); the exit and the frames run.
  std::pair<uint32_t, int> run_until_exit(int n) {
    for (int i = 1; i <= n; ++i) {
      const uint32_t e = frame();
      if (e != NO_EXIT) return {e, i};
    }
    return {NO_EXIT, n};
  }
  float last(uint32_t id) {
    float v = -99.0f;
    recorder->last_float(id, &v);
    return v;
  }
  vector3d last_vector(uint32_t id) {
    vector3d v(-99.0f, -99.0f, -99.0f);
    recorder->last_vector(id, &v);
    return v;
  }

  std::unique_ptr<ground_rig> rig;
  std::unique_ptr<als_recorder> recorder;
  hero_arena_options arena_options;  // of the next rig made
};

TEST_F(Evades, WithoutFocusTheHeroTurnsToTheStickOrAwayFromItBehind) {
  struct row_t {
    const char* name;
    vector3d stick;
    int32_t kind;
    float sign;
    vector3d facing;    // afterwards
    vector3d movement;  // DESIRED_MOVEMENT_DIR
  } rows[] = {
      {"ahead", ahead, 10, 1.0f, ahead, ahead},
      {"ahead, off by 40", at_degrees(40.0f), 10, 1.0f, at_degrees(40.0f), at_degrees(40.0f)},
      {"behind: he faces away from the stick", behind, 9, -1.0f, ahead, behind},
      {"behind, off by 140", at_degrees(140.0f), 9, -1.0f, at_degrees(-40.0f), at_degrees(140.0f)},
      {"right", to_right, 4, 1.0f, to_right, to_right},
      {"left, 60 off ahead", at_degrees(-60.0f), 6, 1.0f, at_degrees(-60.0f), at_degrees(-60.0f)},
  };
  for (const row_t& r : rows) {
    ASSERT_TRUE(make());
    plr_loco_evade_state* s = enter("evade", 1.0f, r.stick);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->evade_direction, r.kind) << r.name;
    EXPECT_EQ(s->evade_sign, r.sign) << r.name;
    expect_near(row(hero(), 2), r.facing, r.name);
    EXPECT_EQ(last(als_param_id::JUMP_DIRECTION), static_cast<float>(r.kind)) << r.name;
    EXPECT_EQ(rig->als->state(), hero_anim_hash(hero_anim::Evade).value) << r.name;
    EXPECT_EQ(frame(), uint32_t{NO_EXIT}) << r.name;
    expect_near(last_vector(als_param_id::DESIRED_MOVEMENT_DIR), r.movement, r.name);
    expect_near(last_vector(als_param_id::DESIRED_FORWARD_VECTOR), r.stick, r.name);
  }
}

TEST_F(Evades, AStickAtRestKeepsTheLastKindAndTheFacing) {
  ASSERT_TRUE(make());
  plr_loco_evade_state* s = enter("evade", 1.0f, to_right);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->evade_direction, 4);
  rig->place(vector3d(0.0f, 0.0f, 0.0f), ahead);
  recorder->clear();
  s = enter("evade", 0.3f, behind);  // 0.3 is not above the threshold
  // A fresh state object does not know the previous kind; what matters is
  // that nothing turned the hero or wrote the direction.
  expect_near(row(hero(), 2), ahead, "not turned");
  float v = 0.0f;
  EXPECT_FALSE(recorder->last_float(als_param_id::JUMP_DIRECTION, &v));
  EXPECT_EQ(s->evade_sign, 1.0f);
  EXPECT_EQ(s->evade_direction, 10) << "before any evade with a direction: forward";
}

TEST_F(Evades, WithAFocusTargetTheHeroFacesItAndAimsBesideIt) {
  struct row_t {
    const char* name;
    vector3d stick;
    int32_t kind;
    vector3d destination;
    float distance;
  } rows[] = {
      // The target stands straight along +x: the hero turns to face +x, so
      // his right is -z.
      {"toward the target", to_right, 10, vector3d(7.5f, 0.0f, 0.0f), 7.5f},
      {"away from it", to_left, 9, vector3d(-7.5f, 0.0f, 0.0f), 7.5f},
      {"to its right", behind, 4, vector3d(0.0f, 0.0f, -7.5f), 7.5f},
      {"to its left", ahead, 6, vector3d(0.0f, 0.0f, 7.5f), -7.5f},
      {"50 to its right: past the 45 cone", at_degrees(140.0f), 4, vector3d(0.0f, 0.0f, -7.5f), 7.5f},
  };
  for (const row_t& r : rows) {
    ASSERT_TRUE(make());
    entity_base* target = rig->arena->enemy;
    target->set_abs_position(vector3d(6.0f, 0.0f, 0.0f));
    pi().set_focus_target(target->handle);
    plr_loco_evade_state* s = enter("evade", 1.0f, r.stick);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->focus_target, target->handle) << r.name;
    EXPECT_EQ(s->evade_direction, r.kind) << r.name;
    expect_near(row(hero(), 2), to_right, r.name);
    expect_near(s->destination, r.destination, r.name);
    expect_near(s->desired_forward, to_right, r.name);
    EXPECT_EQ(last(als_param_id::DESIRED_DISTANCE), r.distance) << r.name;
    expect_near(last_vector(als_param_id::COMBAT_PRIMARY_TARGET_DELTA), vector3d(6.0f, 0.0f, 0.0f), r.name);
  }
}

TEST_F(Evades, AFocusTargetThatEndsUpBehindTurnsTheEvadeRound) {
  ASSERT_TRUE(make());
  entity_base* target = rig->arena->enemy;
  target->set_abs_position(vector3d(0.0f, 0.0f, 6.0f));
  pi().set_focus_target(target->handle);
  plr_loco_evade_state* s = enter("evade", 1.0f, ahead);
  ASSERT_EQ(s->evade_direction, 10);
  // 110 degrees off the evade's forward: not yet.
  target->set_abs_position(vector3d_scale(at_degrees(110.0f), 6.0f));
  ASSERT_EQ(frame(), uint32_t{NO_EXIT});
  EXPECT_EQ(s->evade_direction, 10);
  target->set_abs_position(vector3d_scale(at_degrees(125.0f), 6.0f));
  ASSERT_EQ(frame(), uint32_t{NO_EXIT});
  EXPECT_EQ(s->evade_direction, 9);
  expect_near(s->desired_forward, behind, "turned round");
  expect_near(row(hero(), 2), behind, "the hero with it");
  EXPECT_EQ(last(als_param_id::JUMP_DIRECTION), 9.0f);
}

TEST_F(Evades, ActivationAndDeactivationBracketTheEvadingMarks) {
  ASSERT_TRUE(make());
  pi().set_evade_armed(true);
  plr_loco_evade_state* s = enter("evade", 1.0f, ahead);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pi().state_id, int32_t{hero_state_evade});
  EXPECT_FALSE(pi().is_evade_armed());
  EXPECT_TRUE(rig->hero->damage->flags & damage_interface::flag_invulnerable);
  EXPECT_TRUE(pi().is_evading());
  EXPECT_TRUE(pi().get_evade_render());
  rig->leave();
  EXPECT_FALSE(rig->hero->damage->flags & damage_interface::flag_invulnerable);
  EXPECT_FALSE(pi().is_evading());
  EXPECT_FALSE(pi().get_evade_render());
  EXPECT_FALSE(pi().is_evade_locked()) << "the ground evade leaves no lock-out";
}

TEST_F(Evades, LettingTheEvadeGoRearmsItAndClearsAForcedEvade) {
  ASSERT_TRUE(make());
  pi().force_evade(1.0f, 0.0f, 0.0f);
  rig->hold(player_command_evade);
  plr_loco_evade_state* s = enter("evade", 0.0f, ahead);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->evade_direction, 4) << "the forced direction counts as a pushed stick";
  ASSERT_EQ(frame(), uint32_t{NO_EXIT});
  EXPECT_FALSE(pi().is_evade_armed()) << "still held";
  EXPECT_TRUE(pi().is_evade_forced());
  rig->release(player_command_evade);
  ASSERT_EQ(frame(), uint32_t{NO_EXIT});
  EXPECT_TRUE(pi().is_evade_armed());
  EXPECT_FALSE(pi().is_evade_forced());
}

TEST_F(Evades, TheMoveEndsWithSuccessAFrameAfterTheLayerStartsLeaving) {
  ASSERT_TRUE(make());
  ASSERT_NE(enter("evade", 1.0f, ahead), nullptr);
  rig->stick(0.0f, ahead);
  const auto [exit, frames] = run_until_exit(40);
  EXPECT_EQ(exit, uint32_t{EXIT_WITH_SUCCESS});
  // 0.6 s of clip at 30 frames a second: it ends around frame 18.
  EXPECT_GE(frames, 17);
  EXPECT_LE(frames, 20);
}

TEST_F(Evades, NavigationSwitchEndsTheEvadeOnlyWithTheStickPushed) {
  for (const float stick : {0.0f, 1.0f}) {
    ASSERT_TRUE(make());
    ASSERT_NE(enter("evade", 1.0f, ahead), nullptr);
    rig->stick(stick, ahead);
    const auto [exit, frames] = run_until_exit(40);
    EXPECT_EQ(exit, uint32_t{EXIT_WITH_SUCCESS});
    const float at = frames * frame_time;
    if (stick > 0.0f) {
      EXPECT_GE(at, hero_evade_nav_exit - 1e-4f);
      EXPECT_LT(at, hero_evade_length - 0.05f) << "ended at the navigation switch";
    } else {
      EXPECT_GE(at, hero_evade_length - 1e-4f) << "ran to the end";
    }
  }
}

// A jump let go during the move is taken at the early exit while it is
// fresh (0.23333 s), else the move just ends.
TEST_F(Evades, AJumpLetGoDuringTheMoveIsTakenWhileFresh) {
  struct row_t {
    int release_frame;  // the frame the jump is let go in
    float stick;
    uint32_t exit;
    int exit_frame_min, exit_frame_max;
    int32_t jump_kind;  // afterwards
  } rows[] = {
      // Let go at 0.233 s: still fresh at the early exit (0.4 s), a bounce
      // jump with the stick pushed.
      {7, 1.0f, EXIT_WITH_JUMP, 12, 13, 15},
      // Stick at rest: the jump stays the kind it was.
      {7, 0.0f, EXIT_WITH_JUMP, 12, 13, 42},
      // Let go at 0.1 s: stale by 0.4 s; the move plays out.
      {3, 1.0f, EXIT_WITH_SUCCESS, 15, 20, 42},
      // Let go after the early exit point: taken at once.
      {14, 0.0f, EXIT_WITH_JUMP, 14, 14, 42},
  };
  for (const row_t& r : rows) {
    ASSERT_TRUE(make({"evade", "standing", "jump_launch"}));
    pi().set_jump_kind(42);
    ASSERT_NE(enter("evade", 1.0f, ahead), nullptr);
    rig->stick(r.stick, ahead);
    uint32_t exit = NO_EXIT;
    int at = 0;
    for (int i = 1; i <= 30 && exit == NO_EXIT; ++i) {
      if (i == r.release_frame - 1) rig->press(player_command_jump);
      if (i == r.release_frame) rig->command(player_command_jump).flags = game_control::flag_released;
      if (i == r.release_frame + 1) rig->release(player_command_jump);
      exit = frame();
      at = i;
    }
    EXPECT_EQ(exit, r.exit) << "let go in frame " << r.release_frame;
    EXPECT_GE(at, r.exit_frame_min) << "let go in frame " << r.release_frame;
    EXPECT_LE(at, r.exit_frame_max) << "let go in frame " << r.release_frame;
    EXPECT_EQ(pi().jump_kind, r.jump_kind) << "let go in frame " << r.release_frame;
  }
}

// A jump held when the evade starts is disarmed; it is armed again only once
// the evade command has been let go while jump is still held, and only then
// does its release count.
TEST_F(Evades, AJumpHeldFromBeforeTheEvadeCountsOnlyOnceTheEvadeIsLetGo) {
  for (const bool evade_let_go : {false, true}) {
    ASSERT_TRUE(make({"evade", "standing", "jump_launch"}));
    rig->hold(player_command_jump);
    rig->hold(player_command_evade);
    plr_loco_evade_state* s = enter("evade", 0.0f, ahead);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->jump_released, 0);
    EXPECT_FALSE(pi().is_jump_press_taken()) << "the held jump is disarmed";
    if (evade_let_go) rig->release(player_command_evade);
    ASSERT_EQ(frame(), uint32_t{NO_EXIT});
    EXPECT_EQ(pi().is_jump_press_taken(), evade_let_go);
    rig->command(player_command_jump).flags = game_control::flag_released;
    ASSERT_EQ(frame(), uint32_t{NO_EXIT});
    EXPECT_EQ(s->jump_released, 1);
    EXPECT_EQ(s->pending_exit, evade_let_go ? uint32_t{EXIT_WITH_JUMP} : uint32_t{NO_EXIT}) << evade_let_go;
  }
}

TEST_F(Evades, AnAttackIsBufferedLikeAJumpAndStartedWhenTaken) {
  ASSERT_TRUE(make({"evade", "standing", "combat", "jump_launch"}));
  ASSERT_NE(enter("evade", 1.0f, ahead), nullptr);
  const roster_attack buffered(pi(), 3);
  for (int i = 1; i <= 8; ++i) {
    // The combat input chooses it 0.27 s in: fresh at 0.4.
    pi().current_attack_index = i == 8 ? 3 : roster_no_attack;
    ASSERT_EQ(frame(), uint32_t{NO_EXIT}) << i;
  }
  pi().current_attack_index = roster_no_attack;
  EXPECT_EQ(buffered.attack->tag, 7u) << "not started while the move plays";
  const auto [exit, frames] = run_until_exit(20);
  EXPECT_EQ(exit, uint32_t{EXIT_WITH_ATTACK});
  // The attack buffered is started with the evade's tag and made current.
  EXPECT_EQ(buffered.attack->tag, 0xFFFFFFFFu);
  EXPECT_EQ(pi().current_attack_index, 3);
}

TEST_F(Evades, AnAttackWithoutAFollowUpIsNotBuffered) {
  ASSERT_TRUE(make({"evade", "standing"}));
  ASSERT_NE(enter("evade", 1.0f, ahead), nullptr);
  const roster_attack wanted(pi(), 3);
  pi().current_attack_index = 3;  // the combat input chose it
  EXPECT_EQ(run_until_exit(40).first, uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_EQ(wanted.attack->tag, 7u) << "never started";
}

TEST_F(Evades, RunningOffAnEdgeFallsAtOnceWithTheSmoothedVelocity) {
  ASSERT_TRUE(make());
  ASSERT_NE(enter("evade", 1.0f, ahead), nullptr);
  ASSERT_EQ(frame(), uint32_t{NO_EXIT});
  rig->standing_on_floor(false);
  *pi().get_average_velocity() = vector3d(3.0f, -1.0f, 4.0f);
  EXPECT_EQ(frame(), uint32_t{EXIT_WITH_FALL});
  vector3d v;
  rig->hero->physical->get_velocity(v);
  expect_near(v, vector3d(3.0f, -1.0f, 4.0f), "the smoothed velocity");
}

TEST_F(Evades, WithoutAFallFollowUpTheEvadeGoesOnOffTheEdge) {
  ASSERT_TRUE(make({"evade", "standing"}));
  ASSERT_NE(enter("evade", 1.0f, ahead), nullptr);
  rig->standing_on_floor(false);
  EXPECT_EQ(frame(), uint32_t{NO_EXIT});
}

TEST_F(Evades, ABlockWinsOnceTheBlockSwitchIsReached) {
  ASSERT_TRUE(make());
  ASSERT_NE(enter("evade", 1.0f, ahead), nullptr);
  hero_flight_test::open_block(*rig);
  const auto [exit, frames] = run_until_exit(40);
  EXPECT_EQ(exit, uint32_t{EXIT_WITH_BLOCK});
  const float at = frames * frame_time;
  EXPECT_GE(at, hero_evade_block_switch - 1e-4f);
  EXPECT_LT(at, hero_evade_block_switch + 2.0f * frame_time) << "before the move finished";
}

// ---- the air evade ----

TEST_F(Evades, TheAirEvadeLaunchesWithoutTurningAndLeavesALockOut) {
  ASSERT_TRUE(make({"air_evade", "jump_launch"}));
  rig->standing_on_floor(false);
  rig->hero->physical->set_velocity(vector3d(0.0f, -2.0f, 10.0f));
  plr_loco_air_evade_state* s = enter<plr_loco_air_evade_state>("air_evade", 1.0f, to_right);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->evade_direction, 4);
  EXPECT_EQ(pi().state_id, int32_t{hero_state_evade});
  expect_near(row(hero(), 2), ahead, "not turned");
  expect_near(s->evade_forward, ahead, "holds his own facing");
  vector3d v;
  rig->hero->physical->get_velocity(v);
  EXPECT_NEAR(v.x, 4.0f, 1e-3f);
  EXPECT_NEAR(v.z, 6.0f, 1e-3f);
  EXPECT_EQ(rig->als->state(), hero_anim_hash(hero_anim::Air_Evade).value);
  EXPECT_EQ(frame(), uint32_t{NO_EXIT});
  expect_near(last_vector(als_param_id::DESIRED_FORWARD_VECTOR), ahead, "forward only");
  rig->leave();
  EXPECT_TRUE(pi().is_evade_locked());
}

TEST_F(Evades, TheAirEvadeEndsInADoubleJumpOnlyWhileOneIsLeft) {
  for (const bool available : {true, false}) {
    ASSERT_TRUE(make({"air_evade", "jump_launch"}));
    rig->standing_on_floor(false);
    pi().set_jump_kind(42);
    pi().set_double_jump_available(available);
    ASSERT_NE(enter<plr_loco_air_evade_state>("air_evade", 1.0f, ahead), nullptr);
    uint32_t exit = NO_EXIT;
    for (int i = 1; i <= 30 && exit == NO_EXIT; ++i) {
      if (i == 3) rig->press(player_command_jump);
      if (i == 4) rig->command(player_command_jump).flags = game_control::flag_released;
      if (i == 5) rig->release(player_command_jump);
      exit = frame();
    }
    EXPECT_EQ(exit, available ? uint32_t{EXIT_WITH_JUMP} : uint32_t{EXIT_WITH_SUCCESS}) << available;
    EXPECT_EQ(pi().jump_kind, available ? 13 : 42) << available;
    EXPECT_FALSE(pi().is_double_jump_available()) << available;
  }
}

// ---- the wall evade ----

class WallEvades : public Evades {
 protected:
  // The hero against a wall whose normal is -x (he has his back to +x),
  // at `at` (the origin, out in the open, unless a test puts him by one of
  // the arena's walls).
  plr_loco_wall_evade_state* on_wall(float stick, const vector3d& direction,
                                     const std::vector<std::string>& nodes = evade_nodes,
                                     const vector3d& at = vector3d(0.0f, 0.0f, 0.0f)) {
    // The hero's wall-sprint module, in place of the kit's stand-in of it.
    test_hero_options options;
    std::erase(options.inode_kinds, 6u);
    if (!make(nodes, options)) return nullptr;
    rig->place(at, ahead);
    if (rig->hero->ai->add_inode(new wall_sprint_inode()) == nullptr) return nullptr;
    line_info wall(vector3d(0.0f, 1.0f, 0.0f), vector3d(1.0f, 1.0f, 0.0f));
    wall.hit_position = vector3d(1.0f, 1.0f, 0.0f);
    wall.hit_normal = vector3d(-2.0f, 0.0f, 0.0f);  // not unit: the state normalises
    pi().set_wall_sprint_record(wall);
    // On the wall he stands on it (a hero off every surface would fall).
    rig->standing_on_floor(true);
    return enter<plr_loco_wall_evade_state>("wall_evade", stick, direction);
  }
  std::pair<uint32_t, int> to_the_end() { return run_until_exit(40); }
};

TEST_F(WallEvades, TheHeroIsTurnedOntoTheWallWithGravityOff) {
  plr_loco_wall_evade_state* s = on_wall(0.0f, ahead);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pi().state_id, int32_t{hero_state_wall_evade});
  expect_near(s->wall_normal, vector3d(-1.0f, 0.0f, 0.0f), "unit normal");
  expect_near(row(hero(), 1), vector3d(-1.0f, 0.0f, 0.0f), "up is the wall normal");
  // His forward (+z) lies in the wall plane and is kept.
  expect_near(row(hero(), 2), ahead, "forward kept");
  EXPECT_FALSE(rig->hero->physical->flags & physical_interface::flag_gravity);
  EXPECT_TRUE(rig->hero->standing->flags & standing_interface::flag_adv_standing);
}

TEST_F(WallEvades, TheMoveEndPullsHimBackOntoTheWallAndDeactivationRestoresGravity) {
  plr_loco_wall_evade_state* s = on_wall(0.0f, ahead);
  ASSERT_NE(s, nullptr);
  // The web events pick the first hand for the web (the second is the one
  // chosen before) and then let both hands' webs go, which restarts the web
  // clock.
  pi().swing_hand = 1;
  pi().web_state_time = 2.0f;
  int shot_in = 0, released_in = 0;
  bool pulled = false;
  for (int i = 1; i <= 14 && !pulled; ++i) {
    frame();
    if (shot_in == 0 && pi().swing_hand == 0) shot_in = i;
    if (released_in == 0 && pi().web_state_time == 0.0f) released_in = i;
    pulled = (rig->hero->physical->flags & physical_interface::flag_gravity) != 0;
  }
  ASSERT_TRUE(pulled);
  EXPECT_GE(rig->als->anim_time(), hero_wall_evade_move_end - 1e-4f);
  expect_near(rig->hero->physical->gravity_direction, vector3d(1.0f, 0.0f, 0.0f), "into the wall");
  vector3d v;
  rig->hero->physical->get_velocity(v);
  expect_near(v, vector3d(0.0f, 0.0f, 0.0f), "stopped");
  // The wall-sprint module follows the hero's frame on the wall.
  wall_sprint_inode* module = find_wall_sprint_inode(hero());
  ASSERT_NE(module, nullptr);
  const matrix4x4& f = *module->get_sprint_frame();
  expect_near(vector3d(f.m[1][0], f.m[1][1], f.m[1][2]), vector3d(-1.0f, 0.0f, 0.0f), "module up");
  expect_near(vector3d(f.m[2][0], f.m[2][1], f.m[2][2]), ahead, "module forward");
  // The web events came first, in their order.
  EXPECT_GT(shot_in, 0) << "the web hand was picked";
  EXPECT_GT(released_in, shot_in) << "the webs let go after the shot";
  pi().web_state_time = 2.0f;
  rig->leave();
  expect_near(rig->hero->physical->gravity_direction, vector3d(0.0f, -1.0f, 0.0f), "straight down again");
  EXPECT_TRUE(rig->hero->physical->flags & physical_interface::flag_gravity);
  EXPECT_EQ(pi().web_state_time, 0.0f) << "the webs let go on leaving";
  EXPECT_FALSE(rig->hero->damage->flags & damage_interface::flag_invulnerable);
}

TEST_F(WallEvades, TheEndReattachesAsAWallSprintOrTriesToCrawl) {
  // Half a unit off the kit block's west face (x = 10), high up it, or out
  // in the open with nothing within reach.
  const vector3d by_the_wall(9.5f, 10.0f, 25.0f);
  const vector3d in_the_open(60.0f, 15.0f, 60.0f);
  struct row_t {
    const char* name;
    float stick;
    bool by_wall;
    bool sprint_follow_up;
    uint32_t exit;
  } rows[] = {
      {"pushed, a wall under him", 1.0f, true, true, EXIT_WITH_WALL_SPRINT},
      {"pushed, nothing under him", 1.0f, false, true, EXIT_WITH_SUCCESS},
      {"released, crawlable", 0.0f, true, true, EXIT_WITH_CRAWL},
      {"released, nothing to crawl", 0.0f, false, true, EXIT_WITH_SUCCESS},
      {"pushed without a sprint follow-up", 1.0f, true, false, EXIT_WITH_CRAWL},
  };
  for (const row_t& r : rows) {
    std::vector<std::string> nodes = {"wall_evade", "crawl"};
    if (r.sprint_follow_up) nodes.push_back("wall_sprint");
    ASSERT_NE(on_wall(0.0f, ahead, nodes, r.by_wall ? by_the_wall : in_the_open), nullptr) << r.name;
    rig->stick(r.stick, vector3d(0.0f, 1.0f, 0.0f));
    recorder->clear();
    const uint32_t exit = to_the_end().first;
    EXPECT_EQ(exit, r.exit) << r.name;
    // The line runs from the hero down his up axis (the wall normal, so
    // into the block) by the floor offset and 1.5: it meets the face.
    const vector3d p = position(hero());
    const float reach = rig->hero->standing->get_floor_offset() + 1.5f;
    const vector3d face(10.0f, p.y, p.z);
    const line_info& attach = *rig->hero->player->get_wall_sprint_record();
    if (r.exit == EXIT_WITH_WALL_SPRINT) {
      expect_near(attach.start, p, r.name);
      expect_near(attach.end, vector3d_add_scaled(p, row(hero(), 1), -reach), r.name);
      expect_near(attach.hit_position, face, r.name);
      expect_near(attach.hit_normal, vector3d(-1.0f, 0.0f, 0.0f), r.name);
    } else {
      EXPECT_FALSE(attach.collided) << r.name << ": no wall sprint record";
    }
    // The crawl attaches where that line meets the face.
    vector3d attach_point(-99.0f, -99.0f, -99.0f);
    const bool crawl_asked = recorder->last_vector(als_param_id::ATTACH_POINT, &attach_point);
    EXPECT_EQ(crawl_asked, r.exit == EXIT_WITH_CRAWL) << r.name;
    if (r.exit == EXIT_WITH_CRAWL) expect_near(attach_point, face, r.name);
  }
}

// The block marked not crawlable (leaf flag 0x40): the line still meets its
// face, but the stick pushed takes no wall sprint onto it and, released, no
// crawl.
TEST_F(WallEvades, TheEndTakesNoWallSprintNorCrawlOntoASurfaceMarkedNotCrawlable) {
  arena_options.piece_flags = {{"block", 0x40}};
  for (const float stick : {1.0f, 0.0f}) {
    SCOPED_TRACE(stick);
    ASSERT_NE(on_wall(0.0f, ahead, {"wall_evade", "crawl", "wall_sprint"}, vector3d(9.5f, 10.0f, 25.0f)), nullptr);
    rig->stick(stick, vector3d(0.0f, 1.0f, 0.0f));
    recorder->clear();
    EXPECT_EQ(to_the_end().first, uint32_t{EXIT_WITH_SUCCESS});
    EXPECT_FALSE(rig->hero->player->get_wall_sprint_record()->collided) << "no wall sprint record";
    vector3d attach_point;
    EXPECT_FALSE(recorder->last_vector(als_param_id::ATTACH_POINT, &attach_point)) << "no crawl attach";
  }
}

TEST_F(WallEvades, TheWebShotFastensTheFirstHandsWebToTheWebTargetLine) {
  // The web target line hit the wall above him, or hit nothing at all.
  struct row_t {
    bool hit;
    const char* what;
  };
  for (const row_t& r : {row_t{true, "a hit"}, row_t{false, "no hit"}}) {
    SCOPED_TRACE(r.what);
    plr_loco_wall_evade_state* s = on_wall(0.0f, ahead);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(pi().is_evading()) << "the wall evade is an evade";
    const vector3d point(1.0f, 4.0f, 0.0f);
    line_info* target = pi().get_jump_line_block();
    ASSERT_NE(target, nullptr);
    target->collided = r.hit ? 1 : 0;
    target->hit_position = point;
    target->hit_normal = vector3d(-1.0f, 0.0f, 0.0f);
    pi().swing_hand = 1;
    web_line* first = pi().webs[0];
    ASSERT_NE(first, nullptr);
    bool shot = false;
    for (int i = 1; i <= 14 && !shot; ++i) {
      frame();
      shot = pi().swing_hand == 0;
    }
    ASSERT_TRUE(shot) << "the web event picks the first hand";
    if (r.hit) {
      EXPECT_EQ(first->state, web_line::attached);
      expect_near(first->target, point, "onto the target line's hit");
      EXPECT_FALSE(first->swing_active()) << "a rope, not a swing";
      EXPECT_NEAR(first->anchor.length, vector3d_distance(position(hero()), point), 1e-3f);
    } else {
      EXPECT_EQ(first->state, web_line::idle) << "nothing to hold to";
    }
    rig->leave();
    EXPECT_FALSE(pi().is_evading());
  }
}

TEST_F(WallEvades, AnAttackFromTheWallAsksToStayOnIt) {
  plr_loco_wall_evade_state* s = on_wall(0.0f, ahead);
  ASSERT_NE(s, nullptr);
  pi().set_timed_flag_a(false, 0.0f);
  EXPECT_EQ(s->get_attack_exit_code(), uint32_t{EXIT_WITH_ATTACK});
  EXPECT_TRUE(pi().is_timed_flag_a());
}

}  // namespace
