#include "hero/states/wall/plr_loco_wall_sprint_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entity/actor/actor.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "hero/names/hero_names.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/states/wall/wall_tower_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

namespace {

using namespace wall_tower_test;

const vector3d up(0.0f, 1.0f, 0.0f);
const vector3d down(0.0f, -1.0f, 0.0f);
const vector3d north(0.0f, 0.0f, 1.0f);
const vector3d south(0.0f, 0.0f, -1.0f);
constexpr float dt = 1.0f / 30.0f;

vector3d frame_row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

void expect_near(const vector3d& a, const vector3d& b, float tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

// ---- the start velocity, pure of the world ----

TEST(WallSprintStart, start_velocity_by_approach) {
  const vector3d n = west_normal;
  struct row {
    const char* what;
    vector3d v, facing, hero_up, camera;
    bool from_standing, special;
    vector3d velocity;
  };
  const vector3d level_cam(0.0f, 0.0f, 1.0f);
  const vector3d steep_cam(0.0f, -0.8f, 0.6f);
  const vector3d into(1.0f, 0.0f, 0.0f);
  const row rows[] = {
      // Too slow to say: the facing at the lower limit.
      {"slow, facing up", {0, 0.5f, 0}, up, n, level_cam, false, false, {0, 10, 0}},
      {"slow, facing across", {0, 0, 1.0f}, north, n, level_cam, false, false,
       vector3d_scale(vector3d_unit({0, 0.1f, 1}), 15.0f)},
      // Into the wall: from standing straight up; else the hero's up on the
      // wall, or its negative when the camera looks steeply down.
      {"into, from standing", {20, 0, 0}, into, up, level_cam, true, false, {0, 20, 0}},
      {"into, fast, from standing", {45, 0, 0}, into, up, level_cam, true, false, {0, 30, 0}},
      {"into, running", {20, 0, 0}, into, up, level_cam, false, false, {0, 20, 0}},
      {"into, camera down", {20, 0, 0}, into, up, steep_cam, false, false, {0, -20, 0}},
      {"into, slow", {5, 0, 0}, into, up, level_cam, false, false, {0, 10, 0}},
      // Along the wall: half of a downward part kept, 0.1 lift.
      {"down the wall", {0, -10, 10}, north, n, level_cam, false, false,
       vector3d_scale(vector3d_unit({0, -0.35355339f + 0.1f, 0.70710678f}), 15.0f)},
      {"steeply up", {0, 40, 10}, up, n, level_cam, false, false,
       vector3d_scale(vector3d_unit({0, 0.97014250f + 0.1f, 0.24253563f}), 30.0f)},
      {"across, fast", {0, 0, 60}, north, n, level_cam, false, false,
       vector3d_scale(vector3d_unit({0, 0.1f, 1}), 50.0f)},
      // Off a top from standing: down his own up, no lift.
      {"over the edge, standing", {0, 0, 20}, north, up, level_cam, true, true, {0, -20, 0}},
  };
  for (const row& r : rows) {
    const wall_sprint_start s = wall_sprint_start_velocity(r.v, r.facing, r.hero_up, n, r.camera, r.from_standing,
                                                           r.special);
    expect_near(s.velocity, r.velocity, 1e-4f, r.what);
    EXPECT_NEAR(s.speed, r.velocity.length(), 1e-4f) << r.what;
  }
}

// ---- the state on the tower ----

class WallSprintState : public tower_fixture {
 protected:
  // Mid-face on the west side, clear of the step and the inner wall,
  // running up.
  plr_loco_wall_sprint_state* start_mid_face(const vector3d& forward = up, bool as_placed = false) {
    return start_on_west(5.0f, 33.0f, forward, as_placed);
  }
};

TEST_F(WallSprintState, activation_frames_the_hero_on_the_attach_surface) {
  ASSERT_TRUE(build());
  pi().state_id = hero_state_falling;
  als_recorder rec(rig->hero->als);
  plr_loco_wall_sprint_state* s = start_mid_face(up, true);
  ASSERT_NE(s, nullptr);
  wall_sprint_inode* w = inode();
  EXPECT_EQ(pi().state_id, hero_state_wall_sprint);
  EXPECT_EQ(pi().previous_state_id, hero_state_falling);
  EXPECT_EQ(w->entry_countdown, 9);
  EXPECT_FLOAT_EQ(w->speed, 20.0f);
  expect_near(frame_row(w->wall_frame, 2), up, 1e-6f, "forward");
  expect_near(frame_row(w->wall_frame, 1), west_normal, 1e-6f, "up");
  // Off the wall by the collision radius.
  const float r = rig->hero->entity->get_collision_radius();
  expect_near(hero_state::position(rig->hero->entity), vector3d(west_face_x - r, 5.0f, 33.0f), 1e-5f, "placed");
  EXPECT_EQ(rig->hero->standing->flags & 0x409u, 0x409u);
  // Every follow-up this node names.
  EXPECT_EQ(s->can_attack, 1);
  EXPECT_EQ(s->can_dodge, 1);
  EXPECT_EQ(s->can_crawl, 1);
  EXPECT_EQ(s->can_jump, 1);
  vector3d f;
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &f));
  expect_near(f, up, 1e-6f, "DESIRED_FORWARD_VECTOR");
  EXPECT_EQ(rec.requests_of("WALL_SPRINT").size(), 1u);
}

TEST_F(WallSprintState, a_graph_naming_only_the_jump_sets_only_that_flag) {
  ASSERT_TRUE(build({"wall_sprint", "jump_launch"}));
  plr_loco_wall_sprint_state* s = start_mid_face();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->can_attack, 0);
  EXPECT_EQ(s->can_dodge, 0);
  EXPECT_EQ(s->can_crawl, 0);
  EXPECT_EQ(s->can_jump, 1);
  std::vector<uint32_t> list{als_inode::mash_class_hash};
  s->collect_required_inodes(list);
  s->collect_required_inodes(list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3], wall_sprint_inode::mash_class_hash);
}

TEST_F(WallSprintState, the_wall_angle_and_its_blend_by_the_side_axis) {
  ASSERT_TRUE(build());
  struct row {
    vector3d forward;
    float angle, blend;
  };
  const row rows[] = {{up, 0.0f, 0.0f}, {north, 90.0f, 0.25f}, {south, -90.0f, 0.75f}};
  for (const row& r : rows) {
    ASSERT_NE(start_mid_face(r.forward), nullptr);
    als_recorder rec(rig->hero->als);
    rig->frame(dt);
    float angle = 0.0f, blend = 0.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::TO_WALL_ANGLE, &angle));
    ASSERT_TRUE(rec.last_float(als_param_id::META_LINEAR_BLEND_AMOUNT, &blend));
    EXPECT_NEAR(angle, r.angle, 0.05f);
    EXPECT_NEAR(blend, r.blend, 1e-3f);
    EXPECT_NEAR(inode()->wall_angle, r.angle, 0.05f);
  }
}

TEST_F(WallSprintState, exit_chain) {
  ASSERT_TRUE(build());
  struct row {
    const char* request;
    int frames;  // the frame on which it is asked, counted from 1
    uint32_t exit;
  };
  const row rows[] = {
      {"dodge", 1, EXIT_WITH_DODGE},
      {"attack", 1, EXIT_WITH_ATTACK},
      {"zip", 1, EXIT_WITH_ZIP},
      {"swing", 1, EXIT_WITH_JUMP},
      // Evade and block wait out the entry's nine frames.
      {"evade", 9, NO_EXIT},
      {"evade", 10, EXIT_WITH_WALL_EVADE},
      {"block", 9, NO_EXIT},
      {"block", 10, EXIT_WITH_BLOCK},
  };
  for (bool locked : {false, true}) {
    for (const row& r : rows) {
      ASSERT_NE(start_mid_face(), nullptr);
      ask({});
      pi().set_mode_locked(locked);
      uint32_t exit = NO_EXIT;
      for (int i = 1; i < r.frames; ++i) ASSERT_EQ(rig->frame(dt), uint32_t{NO_EXIT}) << r.request << " " << i;
      ask({r.request});
      exit = rig->frame(dt);
      EXPECT_EQ(exit, locked ? uint32_t{NO_EXIT} : r.exit) << r.request << " after " << r.frames << " locked "
                                                           << locked;
    }
  }
}

TEST_F(WallSprintState, a_swing_request_leaves_by_the_jump_with_the_wall_to_swing_kind) {
  ASSERT_TRUE(build());
  ASSERT_NE(start_mid_face(), nullptr);
  ask({"swing"});
  EXPECT_EQ(rig->frame(dt), uint32_t{EXIT_WITH_JUMP});
  EXPECT_EQ(pi().get_jump_kind(), 40);
  EXPECT_TRUE(pi().is_wall_to_swing());
  // The swing delay runs, and the zip lockout with it.
  EXPECT_TRUE(pi().is_cooldown_3());
  EXPECT_TRUE(pi().is_cooldown_2());
  ASSERT_NE(start_mid_face(), nullptr);
  ask({});
  pi().cooldowns.cooldown_2 = 0.0f;
  ask({"zip"});
  EXPECT_EQ(rig->frame(dt), uint32_t{EXIT_WITH_ZIP});
  EXPECT_EQ(pi().get_jump_kind(), 37);
  EXPECT_TRUE(pi().is_cooldown_2());
}

TEST_F(WallSprintState, jumps_by_wall_angle_and_stick) {
  ASSERT_TRUE(build());
  struct row {
    vector3d forward;
    vector3d stick;
    float deflection;
    uint32_t exit;
    int32_t type;
    float lockout;  // the surface lockout left running
  };
  // The interface's own lockout time, taken for a jump that names none.
  constexpr float default_lockout = 0.25f;
  const row rows[] = {
      // Straight up with the stick along: the grind, and its full second.
      {up, up, 1.0f, EXIT_WITH_WALL_GRIND, 0, 1.0f},
      {down, down, 1.0f, EXIT_WITH_WALL_GRIND, 2, 1.0f},
      // Away from the wall: against the facing, or the stick let go.
      {up, down, 1.0f, EXIT_WITH_JUMP, 1, default_lockout},
      {up, up, 0.05f, EXIT_WITH_JUMP, 1, default_lockout},
      {north, north, 1.0f, EXIT_WITH_JUMP, 4, default_lockout},
      {south, south, 1.0f, EXIT_WITH_JUMP, 6, default_lockout},
      {south, north, 1.0f, EXIT_WITH_JUMP, 7, default_lockout},
  };
  for (const row& r : rows) {
    // Running down, high enough that the floor is not yet ahead of him.
    ASSERT_NE(start_on_west(r.forward.y < 0.0f ? 20.0f : 5.0f, 33.0f, r.forward), nullptr);
    ask({});
    rig->stick(r.deflection, r.stick);
    ask({"jump"});
    pi().cooldowns.cooldown_6 = 0.0f;
    als_recorder rec(rig->hero->als);
    EXPECT_EQ(rig->frame(dt), r.exit) << r.type;
    EXPECT_EQ(inode()->get_jump_type(), r.type);
    float type = -1.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::WALL_SPRINT_JUMP_TYPE, &type));
    EXPECT_EQ(type, static_cast<float>(r.type));
    EXPECT_EQ(pi().cooldowns.cooldown_6, r.lockout) << r.type;
  }
}

TEST_F(WallSprintState, a_lost_surface_drops_him_off_and_the_lock_keeps_him) {
  ASSERT_TRUE(build());
  for (bool locked : {false, true}) {
    ASSERT_NE(start_mid_face(), nullptr);
    ask({});
    pi().set_mode_locked(locked);
    pi().set_surface_lost(true);
    pi().set_wall_fall_flag(true);
    pi().cooldowns.cooldown_6 = 0.0f;
    EXPECT_EQ(rig->frame(dt), locked ? uint32_t{NO_EXIT} : uint32_t{EXIT_WITH_FALL});
    // Dropping off starts the surface lockout; held by the lock he starts
    // none. The wall-fall flag is left clear either way.
    EXPECT_EQ(pi().is_cooldown_6(), !locked);
    EXPECT_FALSE(pi().get_wall_fall_flag());
  }
}

TEST_F(WallSprintState, over_the_cap_the_speed_never_grows_and_brakes_after_the_grace) {
  ASSERT_TRUE(build());
  plr_loco_wall_sprint_state* s = start_mid_face();
  ASSERT_NE(s, nullptr);
  wall_sprint_inode* w = inode();
  // No turning: the previous axes are the frame's.
  s->previous_forward = frame_row(w->wall_frame, 2);
  s->previous_up = frame_row(w->wall_frame, 1);
  w->wall_angle = 0.0f;  // acceleration 4
  w->speed = 50.0f;      // over the cap of 40
  s->update_speed(0.1f);
  EXPECT_FLOAT_EQ(w->speed, 50.0f);  // grace 0.5 -> 0.4
  s->grace_timer = 0.0f;
  s->update_speed(0.1f);
  EXPECT_NEAR(w->speed, 50.0f + (4.0f - 20.0f) * 0.1f, 1e-4f);
  // Under the cap the acceleration applies as it is.
  w->speed = 20.0f;
  s->update_speed(0.1f);
  EXPECT_NEAR(w->speed, 20.4f, 1e-4f);
}

TEST_F(WallSprintState, turning_costs_speed_and_a_zero_step_divides_by_nothing) {
  ASSERT_TRUE(build());
  plr_loco_wall_sprint_state* s = start_mid_face();
  ASSERT_NE(s, nullptr);
  wall_sprint_inode* w = inode();
  w->wall_angle = 0.0f;
  w->speed = 20.0f;
  s->grace_timer = 0.0f;
  // A quarter turn within the frame: the full turn penalty (8).
  s->previous_forward = north;
  s->previous_up = west_normal;
  s->update_speed(0.1f);
  EXPECT_NEAR(w->speed, 20.0f + (4.0f - 8.0f) * 0.1f, 1e-4f);
  s->previous_forward = north;
  s->update_speed(0.0f);
  EXPECT_TRUE(std::isfinite(w->speed));
  EXPECT_NEAR(w->speed, 19.6f, 1e-4f);
}

TEST_F(WallSprintState, too_slow_after_half_a_second_drops_off_unless_held) {
  ASSERT_TRUE(build());
  for (bool held : {false, true}) {
    plr_loco_wall_sprint_state* s = start_mid_face();
    ASSERT_NE(s, nullptr);
    // As from a graph without the crawl follow-up: beside the face the
    // drop-off would crawl.
    s->can_crawl = 0;
    ask({});
    rig->stick(held ? 0.5f : 0.0f, up);
    // Let go of the stick: the release deceleration and far below the
    // minimum speed once the first half second is over.
    s->time_on_wall = 0.6f;
    inode()->speed = 1.0f;
    const uint32_t exit = rig->frame(dt);
    EXPECT_EQ(exit, held ? uint32_t{NO_EXIT} : uint32_t{EXIT_WITH_FALL}) << held;
    if (held) {
      EXPECT_FLOAT_EQ(inode()->speed, 5.0f);
    }
  }
}

TEST_F(WallSprintState, the_dash_flag_is_written_only_while_the_timer_runs) {
  ASSERT_TRUE(build());
  plr_loco_wall_sprint_state* s = start_mid_face();
  ASSERT_NE(s, nullptr);
  als_recorder rec(rig->hero->als);
  inode()->dash_timer = 0.05f;
  s->update_speed(dt);
  float v = 0.0f;
  ASSERT_TRUE(rec.last_float(als_param_id::DASH_ACTIVE, &v));
  EXPECT_EQ(v, 1.0f);
  rec.clear();
  s->update_speed(dt);
  EXPECT_FALSE(rec.last_float(als_param_id::DASH_ACTIVE, &v));
}

TEST_F(WallSprintState, the_animation_runs_no_faster_than_its_top_rate_and_velocity_makes_up_the_rest) {
  ASSERT_TRUE(build());
  plr_loco_wall_sprint_state* s = start_mid_face();
  ASSERT_NE(s, nullptr);
  als_recorder rec(rig->hero->als);
  inode()->speed = 12.0f;
  // Animation speed 10, top rate 2: 30 plays at 2 and moves 10 by velocity.
  s->apply_speed(30.0f);
  vector3d v;
  rig->hero->physical->get_velocity(v);
  expect_near(v, vector3d(0.0f, 10.0f, 0.0f), 1e-4f, "velocity");
  float said_speed = 0.0f;
  ASSERT_TRUE(rec.last_float(als_param_id::DESIRED_SPEED, &said_speed));
  EXPECT_EQ(said_speed, 12.0f);
  EXPECT_EQ(inode()->speed, 30.0f);
}

TEST_F(WallSprintState, deactivation_hands_on_the_sprint_speed) {
  ASSERT_TRUE(build());
  ASSERT_NE(start_mid_face(), nullptr);
  pi().average_velocity = vector3d(0.0f, 2.0f, 0.0f);
  pi().set_surface_lost(true);
  inode()->speed = 25.0f;
  rig->leave();
  vector3d carried;
  pi().get_carried_velocity(&carried);
  expect_near(carried, vector3d(0.0f, 25.0f, 0.0f), 1e-4f, "exit velocity");
  EXPECT_TRUE(pi().is_landing_recovery());
  EXPECT_FALSE(pi().is_surface_lost());
  EXPECT_EQ(rig->hero->standing->flags & 0x409u, 0x1u);
}

// Leaving the sprint starts the hero's recorded motion over: the record
// keeps that a motion was active, and holds none.
TEST_F(WallSprintState, deactivation_starts_the_recorded_motion_over) {
  ASSERT_TRUE(build());
  ASSERT_NE(start_mid_face(), nullptr);
  ASSERT_TRUE(rig->hero->entity->is_actor());
  auto* hero = static_cast<actor*>(rig->hero->entity);
  hero->apply_relative_translation(vector3d(0.0f, 1.0f, 0.0f), 0.1f);
  ASSERT_TRUE(hero->is_motion_active());
  rig->leave();
  EXPECT_FALSE(hero->is_motion_active());
  EXPECT_TRUE(hero->was_motion_active());
}

TEST_F(WallSprintState, tuning_the_sprint_divides_by_is_refused_at_load) {
  // The record at 0x8D4: animation speed, velocity cap and rest turn rate.
  test_hero_options o;
  o.image.floats.emplace_back(0x8D4 + 0x00, 0.0f);
  o.image.floats.emplace_back(0x8D4 + 0x10, -3.0f);
  o.image.floats.emplace_back(0x8D4 + 0x3C, 0.0f);
  o.image.floats.emplace_back(0x8D4 + 0x04, 0.0f);  // not a divisor: kept
  debug_capture capture;
  std::unique_ptr<test_hero> hero = make_test_hero(o);
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(hero->player, nullptr);
  const hero_wall_sprint_block& b = hero->player->wall_sprint_block;
  EXPECT_EQ(b.animation_speed, 1.0f);
  EXPECT_EQ(b.velocity_cap, 1.0f);
  EXPECT_EQ(b.turn_rate_at_rest, 1.0f);
  EXPECT_EQ(b.velocity, 0.0f);
  EXPECT_TRUE(capture.contains("wall sprint tuning: animation speed 0 is not above 0; using 1"));
  EXPECT_TRUE(capture.contains("PLR_WALLSPRINT_VELOCITY_CAP -3"));
  EXPECT_TRUE(capture.contains("rest turn rate"));
}

// ---- following the surface round the tower ----

TEST_F(WallSprintState, following_the_surface_by_probe_outcome) {
  ASSERT_TRUE(build());
  struct row {
    const char* what;
    float y, z;
    vector3d forward;
    float speed;
    int frames;  // frames run before the one checked
    bool ends;
    int32_t kind;
    vector3d up_after;  // the frame's up after the checked frame
  };
  const row rows[] = {
      // The step's underside 10 ahead: beyond 1.25 and not floor-like.
      {"far obstacle ignored", 5.0f, 25.0f, up, 20.0f, 0, false, 0, west_normal},
      // Within 1.25 of the step: re-framed on it, then onto its underside.
      {"step", 14.0f, 25.0f, up, 20.0f, 0, false, 0, down},
      // The block's south-west edge 2 ahead: round the outer corner.
      {"outer corner", 10.0f, 12.0f, south, 20.0f, 0, true, 1, west_normal},
      // A fast sprint past the entry does not look round it.
      {"outer corner, fast", 10.0f, 12.0f, south, 150.0f, 2, false, 0, west_normal},
      // The roof: over the edge onto the top.
      {"top", 28.0f, 25.0f, up, 20.0f, 0, true, 7, west_normal},
      // Over the pillar's top at 40: only the search's last, outward probe
      // meets a face (the pillar's far side), from the third frame on.
      {"enclosed corner", 28.0f, pillar_z, up, 40.0f, 2, true, 6, west_normal},
      {"enclosed corner, entry", 28.0f, pillar_z, up, 40.0f, 1, false, 0, west_normal},
  };
  for (const row& r : rows) {
    plr_loco_wall_sprint_state* s = start_on_west(r.y, r.z, r.forward);
    ASSERT_NE(s, nullptr) << r.what;
    ask({});
    rig->stick(1.0f, r.forward);
    wall_sprint_inode* w = inode();
    for (int i = 0; i < r.frames; ++i) --w->entry_countdown;
    w->speed = r.speed;
    w->transition_kind = 0;
    const bool ends = s->follow_surface(dt);
    EXPECT_EQ(ends, r.ends) << r.what;
    EXPECT_EQ(w->transition_kind, r.kind) << r.what;
    expect_near(frame_row(w->wall_frame, 1), r.up_after, 1e-4f, r.what);
  }
}

TEST_F(WallSprintState, an_enclosed_corner_drops_him_off_with_a_crawl_attempt) {
  ASSERT_TRUE(build());
  for (bool crawls : {false, true}) {
    plr_loco_wall_sprint_state* s = start_on_west(28.0f, pillar_z, up);
    ASSERT_NE(s, nullptr);
    // The crawl search finds the pillar's face beside him; as from a graph
    // without the crawl follow-up he makes no attempt and falls.
    if (!crawls) s->can_crawl = 0;
    ask({});
    rig->stick(1.0f, up);
    pi().cooldowns.cooldown_6 = 0.0f;
    inode()->set_wall_frame(up, west_normal);
    inode()->speed = 40.0f;
    inode()->entry_countdown = 7;
    EXPECT_EQ(rig->frame(dt), crawls ? uint32_t{EXIT_WITH_CRAWL} : uint32_t{EXIT_WITH_FALL});
    EXPECT_EQ(inode()->transition_kind, 6);
    // The interface's own lockout time.
    EXPECT_EQ(pi().cooldowns.cooldown_6, 0.25f);
  }
}

TEST_F(WallSprintState, an_outer_corner_records_the_turn_and_the_next_face) {
  ASSERT_TRUE(build());
  plr_loco_wall_sprint_state* s = start_on_west(10.0f, 12.0f, south);
  ASSERT_NE(s, nullptr);
  wall_sprint_inode* w = inode();
  // Level across the face (the start lifts his heading a little).
  w->set_wall_frame(south, west_normal);
  w->speed = 15.0f;  // t = 0: a = 2, b = 3
  ASSERT_TRUE(s->follow_surface(dt));
  ASSERT_EQ(w->transition_kind, 1);
  // Turning from -z onto the south face, along +x: the positive turn.
  EXPECT_EQ(w->get_jump_type(), 6);
  EXPECT_EQ(w->web_hand_selector, 1);
  expect_near(frame_row(w->transition_end_frame, 2), vector3d(1.0f, 0.0f, 0.0f), 1e-4f, "end forward");
  expect_near(frame_row(w->transition_end_frame, 1), south, 1e-4f, "end up");
  expect_near(frame_row(w->transition_start_frame, 2), south, 1e-4f, "start forward");
  // The middle point out from the edge (10, 10, 10) along the mean normal.
  expect_near(w->middle_point, vector3d(9.0f, 10.0f, 9.0f), 1e-3f, "middle point");
  // The face found is the next attach surface.
  EXPECT_NEAR(pi().get_wall_sprint_record()->hit_normal.z, -1.0f, 1e-5f);
  // Faster, the offsets grow: at 40 b = 5.5 and the next face is met
  // further along it.
  plr_loco_wall_sprint_state* s2 = start_on_west(10.0f, 12.0f, south);
  inode()->set_wall_frame(south, west_normal);
  inode()->speed = 40.0f;
  ASSERT_TRUE(s2->follow_surface(dt));
  EXPECT_NEAR(frame_row(inode()->transition_end_frame, 3).x, 10.0f - 2.025f / 2.0f + 5.5f, 1e-3f);
}

TEST_F(WallSprintState, a_surface_lost_in_the_first_two_frames_is_not_reported) {
  ASSERT_TRUE(build());
  // Nothing under him: a surface in mid-air, far from every piece.
  const vector3d point(-60.0f, 20.0f, 60.0f);
  attach_to(point, west_normal);
  pose(up, west_normal, vector3d_add_scaled(point, west_normal, 0.33f));
  pi().average_velocity = vector3d(0.0f, 20.0f, 0.0f);
  ASSERT_NE(rig->enter<plr_loco_wall_sprint_state>("wall_sprint"), nullptr);
  EXPECT_EQ(rig->frame(dt), uint32_t{NO_EXIT});
  EXPECT_EQ(rig->frame(dt), uint32_t{NO_EXIT});
  EXPECT_EQ(inode()->transition_kind, 0);
  EXPECT_EQ(rig->frame(dt), uint32_t{EXIT_WITH_FALL});
  EXPECT_EQ(inode()->transition_kind, 3);
}

TEST_F(WallSprintState, running_onto_the_floor_ahead_hands_over_to_the_top_transition) {
  ASSERT_TRUE(build());
  plr_loco_wall_sprint_state* s = start_on_west(3.0f, 33.0f, down);
  ASSERT_NE(s, nullptr);
  inode()->speed = 20.0f;
  EXPECT_TRUE(s->follow_surface(dt));
  // The ledge transition's kinds: 8, 9 or 10.
  EXPECT_GE(inode()->transition_kind, 8);
  EXPECT_LE(inode()->transition_kind, 10);
  // The floor is the wall contact it handed over.
  EXPECT_NEAR(s->wall_contact.hit_normal.y, 1.0f, 1e-5f);
}

}  // namespace

// ---- what the exits leave in the hero's interface ----

// The sprint's exits and what they leave in the interface's own records:
// the requests still answer as the test says.
class WallSprintExitRecords : public WallSprintState {
 protected:
  game_control& swing() { return rig->command(player_command_swing); }
};

// The start looks along the current camera; without one along the hero.
class WallSprintCamera : public WallSprintState {};

matrix4x4 g_camera;

TEST_F(WallSprintCamera, the_forward_is_the_current_cameras_else_the_heros) {
  ASSERT_TRUE(build());
  actor* hero = rig->hero->entity;
  expect_near(wall_sprint_camera_forward(hero), hero_state::row(hero, 2), 0.0f, "no camera");
  g_camera.set_identity();
  g_camera.m[2][0] = 0.6f;
  g_camera.m[2][1] = 0.0f;
  g_camera.m[2][2] = -0.8f;
  hero_world_services f = hero_world();
  f.camera_transform = [] { return static_cast<const matrix4x4*>(&g_camera); };
  scoped_install<hero_world_services> camera_on(hero_world, f);
  expect_near(wall_sprint_camera_forward(hero), vector3d(0.6f, 0.0f, -0.8f), 0.0f, "the camera's row");
}

// Leaving for a swing: the wall-to-swing flag, the swing command's bits
// kept, and the frame handed on faces as he ran with the wall's normal as
// up, where he is. A zip hands on the same frame (the wall zip's launch
// faces by it) and leaves a suppressed swing command suppressed.
TEST_F(WallSprintExitRecords, a_swing_or_a_zip_hands_on_the_frame_on_the_wall_and_a_swing_sets_its_flags) {
  ASSERT_TRUE(build());
  for (const char* request : {"swing", "zip"}) {
    SCOPED_TRACE(request);
    pi().set_wall_to_swing(false);
    matrix4x4 identity;
    identity.set_identity();
    pi().set_aux_matrix(identity);
    ASSERT_NE(start_mid_face(north), nullptr);
    ask({request});
    const bool is_swing = std::string(request) == "swing";
    // The swing is wanted only while its command is not suppressed.
    if (!is_swing) swing().flags = game_control::flag_down | game_control::flag_suppressed;
    const uint16_t swing_flags = swing().flags;
    EXPECT_EQ(rig->frame(dt), is_swing ? uint32_t{EXIT_WITH_JUMP} : uint32_t{EXIT_WITH_ZIP});
    EXPECT_EQ(pi().is_wall_to_swing(), is_swing);
    EXPECT_EQ(swing().flags, swing_flags);
    const matrix4x4& handed = *pi().get_aux_matrix();
    expect_near(frame_row(handed, 2), vector3d_unit(hero_state::row(rig->hero->entity, 2)), 1e-5f, "facing");
    expect_near(frame_row(handed, 1), west_normal, 1e-5f, "up");
    expect_near(frame_row(handed, 3), hero_state::position(rig->hero->entity), 1e-5f, "at");
  }
}

// The interface's surface-lost flag drops him off the wall, and the sprint's
// end clears it; the wall-fall flag is cleared on any other exit.
TEST_F(WallSprintExitRecords, the_interfaces_surface_lost_flag_drops_him_off_and_the_end_clears_it) {
  ASSERT_TRUE(build());
  ASSERT_NE(start_mid_face(), nullptr);
  EXPECT_EQ(rig->frame(dt), uint32_t{NO_EXIT});
  pi().set_surface_lost(true);
  EXPECT_EQ(rig->frame(dt), uint32_t{EXIT_WITH_FALL});
  EXPECT_FALSE(pi().get_wall_fall_flag());
  rig->leave();
  EXPECT_FALSE(pi().is_surface_lost());
  EXPECT_FALSE(pi().is_leave_surface_requested());

  ASSERT_NE(start_mid_face(), nullptr);
  pi().set_wall_fall_flag(true);
  ask({"dodge"});
  EXPECT_EQ(rig->frame(dt), uint32_t{EXIT_WITH_DODGE});
  EXPECT_FALSE(pi().get_wall_fall_flag());
}
