#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/swing/hero_swing_test_support.h"
#include "hero/states/swing/plr_loco_swing_state.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using hero_ground_test::ground_rig;
using namespace hero_swing_test;

constexpr float degree = 0.017453292f;
const vector3d up(0.0f, 1.0f, 0.0f);

vector3d heading(float degrees) { return vector3d(std::sin(degrees * degree), 0.0f, std::cos(degrees * degree)); }

// The camera the steering reads (none while `has` is false).
struct test_camera {
  bool has = false;
  matrix4x4 m;
};
test_camera* the_camera = nullptr;

int boost_events = 0;
void count_boost(event*, uint32_t, uint32_t) { ++boost_events; }

// The swing with a camera of the test's, and the hero in a region (a
// velocity change leaves a hero outside every region alone).
class SwingSteering : public swing_fixture {
 protected:
  void SetUp() override {
    swing_fixture::SetUp();
    the_camera = &camera;
    hero_world_services f = hero_world();
    f.camera_transform = []() -> const matrix4x4* { return the_camera->has ? &the_camera->m : nullptr; };
    frame_on = std::make_unique<scoped_install<hero_world_services>>(hero_world, f);
    boost_events = 0;
  }
  void TearDown() override {
    member.reset();
    rig.reset();
    frame_on.reset();
    the_camera = nullptr;
    swing_fixture::TearDown();
  }

  // The hero swinging on hand 0 (and line 1 as well with `both`), his web
  // fixed at the anchor and taut, nothing pushed yet.
  plr_loco_swing_state* swinging(const vector3d& anchor, bool both = false) {
    member.reset();
    rig.reset();
    rig.emplace(all_nodes);
    if (!rig->ok()) return nullptr;
    plr_loco_swing_state* s = swing(*rig, 0, both);
    if (s == nullptr) return nullptr;
    entity_test::add_entity(&place, rig->hero->entity);
    member.emplace(this);
    anchor_at(anchor, 0.0f);
    rig->stick(0.0f, vector3d(0.0f, 0.0f, 1.0f));
    rig->hero->physical->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
    return s;
  }
  // The current line's fixed anchor, the web `slack` longer than the way.
  void anchor_at(const vector3d& anchor, float slack) {
    web_line* line = pi()->get_web(0);
    line->anchor.anchor_handle = 0;
    line->anchor.anchor_position = anchor;
    line->anchor.length = vector3d_distance(anchor, hero_state::position(rig->hero->entity)) + slack;
    line->length_limit = line->anchor.length;  // nothing to reel
  }
  quellan_dvx_player_interface* pi() { return rig->hero->player; }
  player_axis_control* stick() { return pi()->axis_controls[0]; }
  vector3d pushed() { return rig->hero->physical->pending_velocity_change; }
  void clear_push() { rig->hero->physical->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f); }

  // Leaves the region before the rig's hero goes.
  struct membership {
    explicit membership(SwingSteering* t) : test(t) {}
    ~membership() { entity_test::remove_entity(&test->place, test->rig->hero->entity); }
    SwingSteering* test;
  };

  test_camera camera;
  std::unique_ptr<scoped_install<hero_world_services>> frame_on;
  std::optional<ground_rig> rig;
  test_district place;
  std::optional<membership> member;
};

// ---- turning a direction ----

TEST_F(SwingSteering, rotate_toward_turns_by_the_angle_up_to_the_limit) {
  struct row {
    const char* name;
    vector3d from, to;
    float max_angle;
    vector3d expected;
  };
  const vector3d z(0.0f, 0.0f, 1.0f);
  const row rows[] = {
      {"within the limit: reaches it", z, heading(20.0f), 30.0f * degree, heading(20.0f)},
      {"beyond the limit: stops at it", z, heading(50.0f), 30.0f * degree, heading(30.0f)},
      {"the other side turns the other way", z, heading(-50.0f), 30.0f * degree, heading(-30.0f)},
      {"already there", z, z, 30.0f * degree, z},
      {"straight behind: by the limit, to the positive side", z, vector3d(0.0f, 0.0f, -1.0f), 30.0f * degree,
       heading(30.0f)},
      // The target is not put onto the plane across the axis: the turn is
      // by the full 90 degrees between them, about the axis.
      {"a target off the plane is approached, not reached", z, vector3d(0.6f, 0.8f, 0.0f), 3.0f,
       vector3d(1.0f, 0.0f, 0.0f)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_VEC_NEAR(hero_state::rotate_toward(r.from, r.to, up, r.max_angle), r.expected, 1e-3f);
  }
}

// ---- the thrust ----

TEST_F(SwingSteering, the_thrust_pushes_along_the_stick_with_the_assist_across_it) {
  struct row {
    const char* name;
    vector3d forward, right;
    float x, y;
    vector3d wh;
    float arc;
    vector3d expected;
  };
  const vector3d f(0.0f, 0.0f, 1.0f), r(1.0f, 0.0f, 0.0f);
  const vector3d web_x(0.8f, 0.0f, 0.0f);
  const row rows[] = {
      {"no stick", f, r, 0.0f, 0.0f, web_x, 1.0f, vector3d(0.0f, 0.0f, 0.0f)},
      {"a web straight above gives nothing", f, r, 0.0f, -1.0f, vector3d(0.0f, 0.0f, 0.0f), 1.0f,
       vector3d(0.0f, 0.0f, 0.0f)},
      {"along the swing at the bottom: assist 1.35", f, r, 0.0f, -1.0f, web_x, 1.0f,
       vector3d(-0.2862f, 0.0f, 0.27f)},
      {"at the top: assist 0.5", f, r, 0.0f, -1.0f, web_x, 0.0f, vector3d(-0.106f, 0.0f, 0.27f)},
      {"a short stick is a whole direction", f, r, 0.0f, -0.2f, web_x, 1.0f, vector3d(-0.2862f, 0.0f, 0.27f)},
      {"against the swing: the direct push only", f, r, 0.0f, 1.0f, web_x, 1.0f, vector3d(0.0f, 0.0f, -0.27f)},
      {"toward the web's side: the direct push only", f, r, 1.0f, 0.0f, web_x, 1.0f, vector3d(0.27f, 0.0f, 0.0f)},
      {"diagonal: the assist is the part across the stick", f, r, 1.0f, -1.0f, web_x, 1.0f,
       vector3d(0.0897319f, 0.0f, 0.2921058f)},
      // The swing's side is taken on the camera's side: seen from behind,
      // the stick toward the camera's forward is along the swing again.
      {"a camera turned round", vector3d(0.0f, 0.0f, -1.0f), vector3d(-1.0f, 0.0f, 0.0f), 0.0f, -1.0f, web_x, 1.0f,
       vector3d(-0.2862f, 0.0f, -0.27f)},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    EXPECT_VEC_NEAR(plr_loco_swing_state::compute_thrust(c.forward, c.right, up, c.x, c.y, 0.1f, c.wh, c.arc),
                    c.expected, 1e-5f);
  }
}

// The hero at (0, 5, 0); his web 10 long, leaning 0.8 of it along +x, the
// stick forward: with the hero's thrust scale 10 a frame's push is 0.9 along
// the stick and the assist 0.707 m toward the web's far side.
TEST_F(SwingSteering, apply_thrust_reads_the_arc_the_anchor_and_the_camera) {
  struct row {
    const char* name;
    float swing_angle;
    vector3d anchor;
    bool both;  // both lines: their hook points at (8, 11, +-2)
    bool tilted_camera;  // looking down at 45 degrees along +x
    vector3d expected;
  };
  const vector3d leaning(8.0f, 11.0f, 0.0f);
  const row rows[] = {
      {"bottom of the arc", 270.0f, leaning, false, false, vector3d(-0.954f, 0.0f, 0.9f)},
      {"level with the anchor", 180.0f, leaning, false, false, vector3d(-0.6536667f, 0.0f, 0.9f)},
      {"level on the other side", 0.0f, leaning, false, false, vector3d(-0.6536667f, 0.0f, 0.9f)},
      {"top of the arc", 90.0f, leaning, false, false, vector3d(-0.3533333f, 0.0f, 0.9f)},
      {"straight below the anchor", 270.0f, vector3d(0.0f, 15.0f, 0.0f), false, false, vector3d(0.0f, 0.0f, 0.0f)},
      {"both lines: between their hook points", 270.0f, vector3d(0.0f, 15.0f, 0.0f), true, false,
       vector3d(-0.954f, 0.0f, 0.9f)},
      {"the camera's levelled axes", 270.0f, vector3d(0.0f, 11.0f, 8.0f), false, true,
       vector3d(0.9f, 0.0f, -0.954f)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    camera.has = r.tilted_camera;
    const float s = std::sqrt(0.5f);
    camera.m.set_from_facing_up(vector3d(s, -s, 0.0f), vector3d(s, s, 0.0f), vector3d(0.0f, 0.0f, 0.0f));
    plr_loco_swing_state* st = swinging(r.anchor, r.both);
    ASSERT_NE(st, nullptr);
    pi()->get_web(0)->target = vector3d(8.0f, 11.0f, 2.0f);
    pi()->get_web(1)->target = vector3d(8.0f, 11.0f, -2.0f);
    pi()->swing_params->swing_angle = r.swing_angle;
    stick()->stick[0] = 0.0f;
    stick()->stick[1] = -1.0f;
    st->apply_thrust(frame_time);
    EXPECT_VEC_NEAR(pushed(), r.expected, 1e-4f);
  }
}

// The scale is read from the hero once; a later change of his does not
// count until the process's values are reset.
TEST_F(SwingSteering, the_first_thrust_scale_is_kept) {
  plr_loco_swing_state* s = swinging(vector3d(8.0f, 11.0f, 0.0f));
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(pi()->swing_thrust_scale, 10.0f);
  stick()->stick[1] = -1.0f;
  pi()->swing_params->swing_angle = 270.0f;
  ASSERT_EQ(rig->frame(frame_time), NO_EXIT);
  const vector3d first = pushed();
  EXPECT_NEAR(first.z, 0.9f, 1e-4f) << "the frame thrusts";
  pi()->swing_thrust_scale = 20.0f;
  clear_push();
  ASSERT_EQ(rig->frame(frame_time), NO_EXIT);
  EXPECT_VEC_NEAR(pushed(), first, 1e-5f);
  reset_hero_globals();
  clear_push();
  s->apply_thrust(frame_time);
  EXPECT_VEC_NEAR(pushed(), vector3d_scale(first, 2.0f), 1e-4f);
}

// ---- the steer direction ----

// The hero at (0, 5, 0); the stick's world direction, tilted across a web
// that leans more than 30 degrees from the camera's up axis.
TEST_F(SwingSteering, the_steer_direction_follows_the_stick_tilted_across_a_leaning_web) {
  struct row {
    const char* name;
    float magnitude;
    vector3d stick_direction;
    vector3d anchor;
    bool rolled_camera;  // its up axis (0.707, 0.707, 0)
    bool has_steer;
    vector3d expected;
  };
  const float s = std::sqrt(0.5f);
  const vector3d x(1.0f, 0.0f, 0.0f), z(0.0f, 0.0f, 1.0f);
  const vector3d lean_x(10.0f, 15.0f, 0.0f);  // 45 degrees toward +x
  const row rows[] = {
      {"a stick at rest keeps the last direction", 0.0001f, x, lean_x, false, false, vector3d(0.0f, 0.0f, -1.0f)},
      {"a web within 30 degrees: the stick as it is", 1.0f, x, vector3d(0.0f, 15.0f, 3.0f), false, true, x},
      {"a web leaning toward the stick: tilted down across it", 0.5f, x, lean_x, false, true, vector3d(s, -s, 0.0f)},
      {"the other way round", 1.0f, vector3d(-1.0f, 0.0f, 0.0f), vector3d(-10.0f, 15.0f, 0.0f), false, true,
       vector3d(-s, -s, 0.0f)},
      {"a stick along the tilt's axis stays", 1.0f, z, lean_x, false, true, z},
      {"the camera's up, not the world's", 1.0f, x, lean_x, true, true, x},
      {"a web along the camera's up axis, downward: no axis, no tilt", 1.0f, x, vector3d(0.0f, -5.0f, 0.0f), false,
       true, x},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    camera.has = r.rolled_camera;
    camera.m.set_from_facing_up(z, vector3d(s, s, 0.0f), vector3d(0.0f, 0.0f, 0.0f));
    plr_loco_swing_state* st = swinging(r.anchor);
    ASSERT_NE(st, nullptr);
    st->steer_direction = vector3d(0.0f, 0.0f, -1.0f);
    st->has_steer = 1;
    rig->stick(r.magnitude, r.stick_direction);
    st->update_steer_direction(frame_time);
    EXPECT_EQ(st->has_steer != 0, r.has_steer);
    EXPECT_VEC_NEAR(st->steer_direction, r.expected, 1e-3f);
  }
}

// ---- steering ----

// Velocity 10 along +z, the steer direction `angle` degrees off it about
// up; the web from (0, 5, 0) to (8, 11, 0), `slack` longer than the way.
TEST_F(SwingSteering, steering_turns_the_velocity_at_a_limited_rate_while_the_web_is_taut) {
  struct row {
    const char* name;
    float angle, magnitude, slack, dt;
    bool line_active;
    float turned;  // degrees
  };
  const row rows[] = {
      {"within 15 degrees: unchanged", 14.0f, 1.0f, 0.0f, 1.0f, true, 0.0f},
      {"20 degrees off: 10 degrees in a second", 20.0f, 1.0f, 0.0f, 1.0f, true, 10.0f},
      {"the other side, half a second", -60.0f, 1.0f, 0.0f, 0.5f, true, -5.0f},
      {"no further than the steer direction", 16.0f, 1.0f, 0.0f, 2.0f, true, 16.0f},
      {"a stick at rest does not steer", 60.0f, 0.0f, 0.0f, 1.0f, true, 0.0f},
      {"slack by 2.5: still steers", 60.0f, 1.0f, 2.5f, 1.0f, true, 10.0f},
      {"slack by 3.5: nothing", 60.0f, 1.0f, 3.5f, 1.0f, true, 0.0f},
      {"the current line not swinging: nothing", 60.0f, 1.0f, 0.0f, 1.0f, false, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    plr_loco_swing_state* s = swinging(vector3d(8.0f, 11.0f, 0.0f));
    ASSERT_NE(s, nullptr);
    anchor_at(vector3d(8.0f, 11.0f, 0.0f), r.slack);
    pi()->get_web(0)->set_swing_active(r.line_active);
    rig->hero->physical->set_velocity(vector3d(0.0f, 0.0f, 10.0f));
    rig->stick(r.magnitude, heading(r.angle));
    s->steer_direction = heading(r.angle);
    s->has_steer = 1;
    s->steer_and_boost(r.dt, vector3d(0.0f, 0.0f, 1.0f), up);
    const vector3d v = velocity_of(*rig);
    EXPECT_VEC_NEAR(v, vector3d_scale(heading(r.turned), 10.0f), 2e-3f);
    EXPECT_NEAR(std::sqrt(v.length_squared()), 10.0f, 1e-3f) << "the speed is kept";
  }
}

// ---- the boost ----

// A press: the sound and the event once, the impulse along the hero's
// facing (from the level before the press charges it) and the level charged
// at 12 a second; every frame the button is down (the press's too) a push
// of 10 a second along the steer direction and a charge at 1 a second.
TEST_F(SwingSteering, a_boost_press_gives_the_impulse_once_and_holding_pushes_along_the_steer_direction) {
  plr_loco_swing_state* s = swinging(vector3d(8.0f, 11.0f, 0.0f));
  ASSERT_NE(s, nullptr);
  rig->hero->entity->add_callback(compute_string_hash("TD_SWING_BOOST"), count_boost, 0, false);
  swing_param_block& b = *pi()->swing_params;
  b.boost_impulse_base = 12.0f;
  b.boost_impulse_rate = 0.5f;
  b.boost_cooldown_time = 2.0f;
  const float dt = 0.1f;
  // The level a run of charges gives from a start, on the hero itself.
  auto charged = [&](float from, std::vector<float> rates) {
    const float kept = b.swing_level;
    b.swing_level = from;
    for (float rate : rates) pi()->update_swing_speed(rate, dt);
    const float out = b.swing_level;
    b.swing_level = kept;
    return out;
  };
  rig->hero->physical->set_velocity(vector3d(0.0f, 0.0f, 10.0f));
  s->steer_direction = vector3d(1.0f, 0.0f, 0.0f);
  s->has_steer = 1;
  const uint32_t stretch = mash_name_hash("ch_quellan_web_stretch");

  const float level = b.swing_level;
  rig->press(player_command_swing_boost);
  s->steer_and_boost(dt, vector3d(0.0f, 0.0f, 1.0f), up);
  EXPECT_VEC_NEAR(pushed(), vector3d(1.0f, 0.0f, 12.0f + level * 0.5f), 1e-4f);
  EXPECT_FLOAT_EQ(b.swing_level, charged(level, {12.0f, 1.0f}));
  EXPECT_GT(b.swing_level, level);
  EXPECT_EQ(given.sounds, std::vector<uint32_t>{stretch});
  EXPECT_EQ(boost_events, 1);
  EXPECT_FLOAT_EQ(s->boost_timer.remaining, 2.0f);

  // Held: no impulse, no sound; the push along the steer direction.
  for (int frame = 0; frame < 2; ++frame) {
    clear_push();
    s->boost_timer.remaining = 0.5f;
    const float before = b.swing_level;
    rig->hold(player_command_swing_boost);
    s->steer_and_boost(dt, vector3d(0.0f, 0.0f, 1.0f), up);
    EXPECT_VEC_NEAR(pushed(), vector3d(1.0f, 0.0f, 0.0f), 1e-5f);
    EXPECT_FLOAT_EQ(b.swing_level, charged(before, {1.0f}));
    EXPECT_FLOAT_EQ(s->boost_timer.remaining, 2.0f);
  }
  // Without a steer direction the push follows the velocity.
  clear_push();
  s->has_steer = 0;
  s->steer_and_boost(dt, vector3d(0.0f, 0.0f, 1.0f), up);
  EXPECT_VEC_NEAR(pushed(), vector3d(0.0f, 0.0f, 1.0f), 1e-5f);
  // Let go: nothing.
  clear_push();
  const float before = b.swing_level;
  s->boost_timer.remaining = 0.5f;
  rig->release(player_command_swing_boost);
  s->steer_and_boost(dt, vector3d(0.0f, 0.0f, 1.0f), up);
  EXPECT_VEC_NEAR(pushed(), vector3d(0.0f, 0.0f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(b.swing_level, before);
  EXPECT_FLOAT_EQ(s->boost_timer.remaining, 0.5f);
  EXPECT_EQ(given.sounds.size(), 1u);
  EXPECT_EQ(boost_events, 1);
}

// A switched-off button does nothing; a suppressed one still takes the
// press, but is not down; a slack web takes neither.
TEST_F(SwingSteering, the_boost_reads_the_button_as_a_switched_off_or_suppressed_control_and_needs_a_taut_web) {
  struct row {
    const char* name;
    uint16_t flags;
    float slack;
    bool press, hold;
  };
  const uint16_t pressed = game_control::flag_down | game_control::flag_pressed;
  const row rows[] = {
      {"pressed", pressed, 0.0f, true, true},
      {"switched off", static_cast<uint16_t>(pressed | game_control::flag_disabled), 0.0f, false, false},
      {"switched off (second bit)", static_cast<uint16_t>(pressed | game_control::flag_disabled_2), 0.0f, false,
       false},
      {"suppressed", static_cast<uint16_t>(pressed | game_control::flag_suppressed), 0.0f, true, false},
      {"pressed, web slack by 3.5", pressed, 3.5f, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    plr_loco_swing_state* s = swinging(vector3d(8.0f, 11.0f, 0.0f));
    ASSERT_NE(s, nullptr);
    given.sounds.clear();
    anchor_at(vector3d(8.0f, 11.0f, 0.0f), r.slack);
    pi()->swing_params->boost_impulse_base = 12.0f;
    pi()->swing_params->boost_impulse_rate = 0.0f;
    rig->hero->physical->set_velocity(vector3d(0.0f, 0.0f, 10.0f));
    s->steer_direction = vector3d(1.0f, 0.0f, 0.0f);
    s->has_steer = 1;
    rig->command(player_command_swing_boost).flags = r.flags;
    s->steer_and_boost(0.1f, vector3d(0.0f, 0.0f, 1.0f), up);
    EXPECT_VEC_NEAR(pushed(), vector3d(r.hold ? 1.0f : 0.0f, 0.0f, r.press ? 12.0f : 0.0f), 1e-4f);
    EXPECT_EQ(given.sounds.size(), r.press ? 1u : 0u);
  }
}

// The frame steers from the stick it reads at its start and boosts; the
// boost timer it shows is the cooldown the press set.
TEST_F(SwingSteering, the_swing_frame_steers_and_boosts) {
  plr_loco_swing_state* s = swinging(vector3d(0.0f, 15.0f, 3.0f));
  ASSERT_NE(s, nullptr);
  pi()->swing_params->boost_cooldown_time = 2.0f;
  rig->hero->physical->set_velocity(vector3d(0.0f, 0.0f, 10.0f));
  rig->stick(1.0f, heading(90.0f));
  rig->press(player_command_swing_boost);
  ASSERT_EQ(rig->frame(frame_time), NO_EXIT);
  EXPECT_EQ(s->has_steer, 1);
  EXPECT_VEC_NEAR(s->steer_direction, heading(90.0f), 1e-5f);
  const vector3d v = velocity_of(*rig);
  EXPECT_GT(v.x, 0.0f) << "turned toward the stick";
  EXPECT_LE(std::atan2(v.x, v.z), 10.0f * degree * frame_time + 1e-4f);
  EXPECT_FLOAT_EQ(s->boost_timer.remaining, 2.0f);
  EXPECT_EQ(given.sounds.size(), 1u);
}

}  // namespace
