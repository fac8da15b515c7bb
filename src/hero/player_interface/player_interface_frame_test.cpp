#include "hero/player_interface/player_interface_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "hero/cameras/game_axis.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/controls/game_control_test_support.h"
#include "hero/player_interface/player_interface_setup.h"
#include "hero/player_interface/player_interface_steps.h"
#include "hwospc/input/pad_script.h"
#include "hwospc/input/scripted_pad_test_support.h"
#include "fixtures/scripts/pad_script_writer.h"
#include "interfaces/default_controls.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"

namespace {

constexpr float dt = 1.0f / 30.0f;

// The interface the hero carries, keeping what the frame asks of the
// operations the hero's subclass gives meaning.
class recording_interface : public player_interface {
 public:
  bool break_web(uint32_t, bool leave_dangle) override {
    breaks.push_back(leave_dangle);
    return true;
  }
  void release_jump_charge(bool keep) override { releases.push_back(keep); }
  void set_hand_1_busy(bool busy) override { hand_1.push_back(busy); }
  void set_leave_surface_requested(bool on) override {
    leave_requests.push_back(on);
    player_interface::set_leave_surface_requested(on);
  }
  void set_ability_flag_0_virtual(bool on) override {
    ++ability_calls;
    player_interface::set_ability_flag_0_virtual(on);
  }
  float get_movement_speed_input() const override { return speed_input; }

  std::vector<bool> breaks, releases, hand_1, leave_requests;
  int ability_calls = 0;
  float speed_input = 0.0f;
};

// An axis control that keeps the transforms and the hold flag it is given.
class recording_axis : public player_axis_control {
 public:
  void update_with_view(float, const matrix4x4& camera, const matrix4x4& owner, bool hold) override {
    seen_camera = camera;
    seen_owner = owner;
    seen_hold = hold;
    ++updates;
  }
  matrix4x4 seen_camera{};
  matrix4x4 seen_owner{};
  bool seen_hold = false;
  int updates = 0;
};

// The hero: an actor with a real AI core, which counts it alive.
class hero_actor : public actor {
 public:
  hero_actor() : actor(string_hash("hero"), 0) {
    core = new ai_core();
    core->owner = this;
    core->alive = 1;
    holder.core = core;
    ai_holder = &holder;
  }
  ~hero_actor() override {
    ai_holder = nullptr;
    delete core;
  }
  ::ai_holder holder{};
  ai_core* core = nullptr;
};

struct frame_world {
  matrix4x4 camera;
  bool has_camera = true;
  // The allowed volume: |x| and |z| below `half`, any height.
  float half = 1000.0f;
  float blur_level = -1.0f;
  int blur_writes = 0;
  int summons_ended = 0;
  int meter_steps = 0;
  float meter_dt = 0.0f;
  float clock_dt = 0.0f;
  std::vector<float> reflexes_dt, senses_dt;
};
frame_world& world_state() {
  static frame_world w;
  return w;
}

hero_world_services test_services() {
  hero_world_services s = hero_world();
  s.camera_transform = []() -> const matrix4x4* {
    return world_state().has_camera ? &world_state().camera : nullptr;
  };
  s.glass_house_test = [](const vector3d& p) {
    return std::fabs(p.x) < world_state().half && std::fabs(p.z) < world_state().half;
  };
  s.set_speed_blur_level = [](float level) {
    world_state().blur_level = level;
    ++world_state().blur_writes;
  };
  s.end_summon = [] { ++world_state().summons_ended; };
  s.clock_frame_time = [] { return world_state().clock_dt; };
  s.advance_reflexes = [](player_interface*, float t) { world_state().reflexes_dt.push_back(t); };
  s.advance_senses = [](player_interface*, float t) { world_state().senses_dt.push_back(t); };
  s.advance_meters = [](entity_base*, float t) {
    ++world_state().meter_steps;
    world_state().meter_dt = t;
  };
  return s;
}

actor_ai_services alive_from_core() {
  actor_ai_services s{};
  s.is_alive = [](const ai_core* core) { return core->alive != 0; };
  return s;
}

matrix4x4 rotation_about_x(float angle, const vector3d& position) {
  matrix4x4 m;
  m.set_identity();
  const float c = std::cos(angle), s = std::sin(angle);
  m.m[1][1] = c;
  m.m[1][2] = s;
  m.m[2][1] = -s;
  m.m[2][2] = c;
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  return m;
}

vector3d row_of(const matrix4x4& m, int r) { return vector3d{m.m[r][0], m.m[r][1], m.m[r][2]}; }

class PlayerInterfaceFrame : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    player_interface_frame_statics_reset();
    world_state() = frame_world{};
    world_state().camera.set_identity();
    services = std::make_unique<scoped_install<hero_world_services>>(hero_world, test_services());
    ai = std::make_unique<scoped_install<actor_ai_services>>(actor_ai, alive_from_core());
    hero = std::make_unique<hero_actor>();
    matrix4x4 po;
    po.set_identity();
    hero->set_rel_po(po);
    entity_test::add_entity(&place, hero.get());
    pi.init_runtime(false);
    pi.set_owner(hero.get());
    for (game_control& c : base) c.clear();
    for (game_control& c : logical) c.clear();
    for (uint32_t i = 1; i < player_base_controls; ++i) base[i].set_source(i);
    base[0].flags = game_control::flag_disabled;
    // A few commands as plain buttons: JUMP on X, the grabs on CIRCLE and
    // TRIANGLE; the rest read nothing.
    logical[0].set_source(1);
    logical[41].set_source(3);
    logical[65].set_source(4);
    pi.base_controls = base;
    pi.logical_controls = logical;
    for (uint32_t i = 0; i < watched_count; ++i)
      seen[i].add_unaddressed(compute_string_hash(watched[i]), event_count_callback, 0);
  }
  void TearDown() override {
    for (uint32_t i = 0; i < watched_count; ++i) seen[i].remove_unaddressed(compute_string_hash(watched[i]));
    pi.base_controls = pi.logical_controls = nullptr;
    for (auto& axis : pi.axis_controls) axis = nullptr;
    for (auto& axis : pi.game_axes) axis = nullptr;
    pi.release_owner_binding();
    entity_test::remove_entity(&place, hero.get());
    hero.reset();
    for (game_control& c : base) c.release_children();
    for (game_control& c : logical) c.release_children();
    ai.reset();
    services.reset();
    player_interface_frame_statics_reset();
    world_fixture::TearDown();
  }

  void place_hero(const vector3d& p) { hero->set_abs_position(p); }
  vector3d hero_position() const { return row_of(*hero->world_po, 3); }
  // One frame at the hero's present position.
  void frame(float step = dt) { player_interface_frame_advance(pi, step); }
  // The hero moved to p, then one frame.
  void frame_at(const vector3d& p, float step = dt) {
    place_hero(p);
    frame(step);
  }
  uint32_t events(uint32_t i) const { return seen[i].count; }

  physical_interface* give_physics() {
    physical_interface* p = create_physical_interface_on_demand(hero.get());
    p->mass = 1.0f;
    return p;
  }

  static constexpr const char* watched[] = {"FAILED_GLASS_HOUSE_CHECK"};
  static constexpr uint32_t watched_count = 1;
  event_callback_ref seen[watched_count];

  std::unique_ptr<scoped_install<hero_world_services>> services;
  std::unique_ptr<scoped_install<actor_ai_services>> ai;
  test_district place;
  std::unique_ptr<hero_actor> hero;
  recording_interface pi;
  game_control base[player_base_controls];
  game_control logical[player_logical_controls];
  scripted_input input;
};

// ---- input ----------------------------------------------------------------------------------------

TEST_F(PlayerInterfaceFrame, AButtonHeldWhenAnOutsideControllerTakesOverStaysDown) {
  input.set(1, 1.0f);
  frame();
  frame();
  ASSERT_TRUE(base[1].is_down(false));
  ASSERT_TRUE(logical[0].is_down(false));
  const float held = base[1].held_time;
  EXPECT_GT(held, 0.0f);

  // A script drives the hero: the pad is let go, but nothing samples it;
  // the samples go and the down states stay.
  hero->core->control_count = 1;
  input.set(1, 0.0f);
  for (int i = 0; i < 3; ++i) frame();
  for (const game_control* c : {&base[1], &logical[0]}) {
    EXPECT_TRUE(c->is_down(false));
    EXPECT_EQ(c->held_time, 0.0f);
    EXPECT_EQ(c->value, 0.0f);
  }

  // Given back, the pad is read again.
  hero->core->control_count = 0;
  frame();
  EXPECT_FALSE(base[1].is_down(false));
  EXPECT_TRUE((base[1].flags & game_control::flag_released) != 0);
}

TEST_F(PlayerInterfaceFrame, ClearingControlsDropsTheStatesOnlyWhenAsked) {
  for (bool clear_states : {false, true}) {
    for (game_control* c : {&base[0], &base[1], &base[24], &logical[0], &logical[88]}) make_busy(*c);
    player_interface_clear_controls(pi, clear_states);
    for (const game_control* c : {&base[0], &base[1], &base[24], &logical[0], &logical[88]}) {
      EXPECT_EQ(c->value, 0.0f);
      EXPECT_EQ(c->previous_value, 0.0f);
      EXPECT_EQ(c->held_time, 0.0f);
      EXPECT_EQ(c->last_held_time, 0.0f);
      EXPECT_EQ(c->tap_count, 0);
      EXPECT_FLOAT_EQ(c->tap_window, 0.4f);
      EXPECT_EQ(c->press_delay_timer, c->press_delay);
      EXPECT_EQ(c->flags & game_control::direction_bits, 0);
    }
    const uint16_t states = 0x100F;  // down, pressed, released, order latch, suppressed
    for (const game_control* c : {&base[1], &base[24], &logical[0], &logical[88]})
      EXPECT_EQ(c->flags & states, clear_states ? 0 : states) << clear_states;
    // Base control 0 is never sampled: its states are left alone.
    EXPECT_EQ(base[0].flags & states, states);
  }
}

// A swinging hero hangs tilted on its web; the sticks steer in upright
// copies of the camera and the hero, so the tilt does not reach the
// directions. Crawling asks the axis controls to hold.
TEST_F(PlayerInterfaceFrame, SwingingHandsTheAxisControlsUprightFrames) {
  recording_axis axes[player_axis_controls];
  for (uint32_t i = 0; i < player_axis_controls; ++i) pi.axis_controls[i] = &axes[i];
  world_state().camera = rotation_about_x(0.6f, vector3d{0, 5, -10});
  hero->set_rel_po(rotation_about_x(-0.4f, vector3d{2, 3, 4}));
  struct row {
    int32_t state;
    bool upright;
    bool hold;
  } rows[] = {{hero_state_swing, true, false}, {hero_state_standing, false, false}, {hero_state_crawl, false, true}};
  for (const row& r : rows) {
    pi.state_id = r.state;
    frame();
    for (const recording_axis& a : axes) {
      EXPECT_EQ(a.seen_hold, r.hold) << r.state;
      for (const matrix4x4* m : {&a.seen_camera, &a.seen_owner}) {
        const vector3d up = row_of(*m, 1);
        if (r.upright) {
          EXPECT_NEAR(up.y, 1.0f, 1e-6f) << r.state;
          EXPECT_NEAR(row_of(*m, 2).y, 0.0f, 1e-6f) << r.state;
        } else {
          EXPECT_LT(up.y, 0.99f) << r.state;
        }
      }
      // The copies keep their positions; the forward axis only loses its tilt.
      EXPECT_EQ(row_of(a.seen_camera, 3).z, -10.0f);
      EXPECT_EQ(row_of(a.seen_owner, 3).x, 2.0f);
    }
  }
  EXPECT_EQ(axes[2].updates, 3);
  // The transforms themselves are untouched.
  EXPECT_FLOAT_EQ(row_of(world_state().camera, 1).y, std::cos(0.6f));
  for (auto& axis : pi.axis_controls) axis = nullptr;
}

// ---- the movement record --------------------------------------------------------------------------

TEST_F(PlayerInterfaceFrame, TheAverageVelocityLeavesOutTeleportsAndTheFrameVelocityShowsThem) {
  struct row {
    const char* what;
    vector3d step;
    float frame_time;
    bool enters_average;
  } rows[] = {
      {"a walk", {0.2f, 0.0f, 0.1f}, dt, true},
      {"a 12-unit jump", {12.0f, 0.0f, 0.0f}, dt, false},
      {"just under 10 units, at 180 a second", {0.0f, 9.0f, 0.0f}, 0.05f, true},
      {"under 10 units, but at 247.5 a second", {0.0f, 0.0f, 9.9f}, 0.04f, false},
  };
  for (const row& r : rows) {
    place_hero(vector3d{0, 0, 0});
    frame();
    pi.average_velocity = vector3d{1.0f, 2.0f, 3.0f};
    frame_at(r.step, r.frame_time);
    const vector3d v{r.step.x / r.frame_time, r.step.y / r.frame_time, r.step.z / r.frame_time};
    const vector3d expected = r.enters_average
                                  ? vector3d{0.25f * v.x + 0.75f, 0.25f * v.y + 1.5f, 0.25f * v.z + 2.25f}
                                  : vector3d{1.0f, 2.0f, 3.0f};
    EXPECT_NEAR(pi.average_velocity.x, expected.x, 1e-3f) << r.what;
    EXPECT_NEAR(pi.average_velocity.y, expected.y, 1e-3f) << r.what;
    EXPECT_NEAR(pi.average_velocity.z, expected.z, 1e-3f) << r.what;
    EXPECT_NEAR(pi.frame_velocity.x, v.x, 1e-2f) << r.what;
    EXPECT_NEAR(pi.frame_velocity.y, v.y, 1e-2f) << r.what;
    EXPECT_NEAR(pi.frame_velocity.z, v.z, 1e-2f) << r.what;
    EXPECT_EQ(pi.last_position.x, r.step.x) << r.what;
  }
}

// A frame too short to measure (0.0001 s or less) leaves both velocities as
// they were, but the hero's position is still taken, so the next frame
// measures only its own step.
TEST_F(PlayerInterfaceFrame, AFrameTooShortToMeasureKeepsTheVelocitiesAndTakesThePosition) {
  frame_at(vector3d{0, 0, 0});
  frame_at(vector3d{0.1f, 0, 0});
  const vector3d average = pi.average_velocity;
  const vector3d velocity = pi.frame_velocity;
  ASSERT_NEAR(velocity.x, 3.0f, 1e-4f);
  for (float tiny : {0.0001f, 0.0f}) {
    frame_at(vector3d{5.0f, 0, 0}, tiny);
    EXPECT_EQ(pi.frame_velocity.x, velocity.x) << tiny;
    EXPECT_EQ(pi.average_velocity.x, average.x) << tiny;
    EXPECT_EQ(pi.last_position.x, 5.0f) << tiny;
    EXPECT_TRUE(std::isfinite(pi.frame_velocity.x));
  }
  frame_at(vector3d{5.1f, 0, 0});
  EXPECT_NEAR(pi.frame_velocity.x, 3.0f, 1e-3f);
}

// ---- leaving the allowed volume -----------------------------------------------------------------

// The first frame outside at each height: webs go, velocity is cancelled
// and one push back toward the last position inside, down from high up,
// level at mid height and up from low down; one event for the whole visit,
// and the push again on each further frame outside.
TEST_F(PlayerInterfaceFrame, LeavingTheAllowedVolumePushesTheHeroBackByHeight) {
  physical_interface* physical = give_physics();
  world_state().half = 50.0f;
  struct row {
    float height;
    vector3d impulse;
  } rows[] = {
      {80.0f, {-20.0f / std::sqrt(2.0f), -20.0f / std::sqrt(2.0f), 0.0f}},
      {60.0f, {-30.0f, 0.0f, 0.0f}},
      {10.0f, {-40.0f / std::sqrt(2.0f), 40.0f / std::sqrt(2.0f), 0.0f}},
  };
  uint32_t visits = 0;
  for (const row& r : rows) {
    frame_at(vector3d{40.0f, r.height, 0.0f});
    EXPECT_EQ(player_interface_out_of_bounds_count(), 0u);
    EXPECT_EQ(pi.last_safe_position.x, 40.0f);
    physical->set_velocity(vector3d{9.0f, 0.0f, 1.0f});
    pi.breaks.clear();

    frame_at(vector3d{52.0f, r.height, 0.0f});
    ++visits;
    EXPECT_EQ(events(0), visits) << r.height;
    EXPECT_EQ(player_interface_out_of_bounds_count(), 1u);
    const vector3d push = player_interface_out_of_bounds_push();
    EXPECT_FLOAT_EQ(push.x, 1.0f);
    EXPECT_EQ(push.y, 0.0f);
    vector3d v;
    physical->get_velocity(v);
    EXPECT_EQ(v.x, 0.0f) << r.height;
    const vector3d& dv = physical->pending_velocity_change;
    EXPECT_NEAR(dv.x, r.impulse.x, 1e-4f) << r.height;
    EXPECT_NEAR(dv.y, r.impulse.y, 1e-4f) << r.height;
    EXPECT_NEAR(dv.z, r.impulse.z, 1e-4f) << r.height;
    EXPECT_EQ(pi.breaks, std::vector<bool>{true});
    EXPECT_EQ(pi.last_safe_position.x, 40.0f);
    // A physical hero is pushed, not placed.
    EXPECT_EQ(hero_position().x, 52.0f);

    // Still outside: pushed again, no second event.
    physical->pending_velocity_change = vector3d{0, 0, 0};
    frame_at(vector3d{53.0f, r.height, 0.0f});
    EXPECT_EQ(events(0), visits);
    EXPECT_EQ(player_interface_out_of_bounds_count(), 2u);
    EXPECT_NEAR(physical->pending_velocity_change.x, r.impulse.x, 1e-4f);
  }
  EXPECT_EQ(world_state().summons_ended, 6);
  EXPECT_TRUE(pi.leave_requests.empty()) << "standing is not a surface state";
}

TEST_F(PlayerInterfaceFrame, LeavingTheVolumeFromASurfaceLetsGoOfIt) {
  give_physics();
  standing_interface* standing = create_standing_interface_on_demand(hero.get());
  world_state().half = 50.0f;
  for (int32_t state : {hero_state_crawl, hero_state_wall_sprint, hero_state_wall_evade, hero_state_swing}) {
    pi.state_id = state;
    pi.leave_requests.clear();
    frame_at(vector3d{0.0f, 30.0f, 0.0f});
    standing->flags |= standing_interface::flag_standing;
    frame_at(vector3d{0.0f, 30.0f, 60.0f});
    EXPECT_FALSE(standing->is_standing()) << state;
    EXPECT_EQ(pi.leave_requests, state == hero_state_swing ? std::vector<bool>{} : std::vector<bool>{true})
        << state;
  }
}

// Without a physical interface the hero is put back: 5 units from where it
// last was, toward the last position inside.
TEST_F(PlayerInterfaceFrame, AHeroWithoutPhysicsIsPlacedBackInside) {
  world_state().half = 50.0f;
  frame_at(vector3d{48.0f, 5.0f, 10.0f});
  frame_at(vector3d{51.0f, 5.0f, 10.0f});
  EXPECT_EQ(events(0), 1u);
  EXPECT_NEAR(hero_position().x, 48.0f - 5.0f, 1e-4f);
  EXPECT_NEAR(hero_position().y, 5.0f, 1e-4f);
  EXPECT_NEAR(hero_position().z, 10.0f, 1e-4f);
  // The frame record follows the placed hero.
  EXPECT_NEAR(pi.last_position.x, 43.0f, 1e-4f);
  // Back inside: the visit is over and a later one raises its own event.
  frame();
  EXPECT_EQ(player_interface_out_of_bounds_count(), 0u);
  frame_at(vector3d{60.0f, 5.0f, 10.0f});
  EXPECT_EQ(events(0), 2u);
}

// A hero that leaves the volume straight up or down from its last position
// inside has no way back across the ground: it is pushed against its own
// step instead.
TEST_F(PlayerInterfaceFrame, AVerticalExitIsPushedAgainstTheStep) {
  world_state().half = 50.0f;
  frame_at(vector3d{49.0f, 5.0f, 0.0f});
  world_state().half = 49.0f;  // the volume shrinks under the hero
  frame_at(vector3d{49.0f, 8.0f, 0.0f});
  const vector3d push = player_interface_out_of_bounds_push();
  EXPECT_NEAR(push.y, 3.0f, 1e-4f);
  EXPECT_EQ(push.x, 0.0f);
  EXPECT_NEAR(hero_position().y, 5.0f - 5.0f, 1e-4f);
}

// A hero outside every region is left alone: no push, no event, and the
// visit count starts over.
TEST_F(PlayerInterfaceFrame, AHeroOutsideEveryRegionIsNotRecovered) {
  world_state().half = 50.0f;
  frame_at(vector3d{0.0f, 0.0f, 0.0f});
  entity_test::remove_entity(&place, hero.get());
  frame_at(vector3d{70.0f, 0.0f, 0.0f});
  EXPECT_EQ(events(0), 0u);
  EXPECT_EQ(player_interface_out_of_bounds_count(), 0u);
  EXPECT_EQ(hero_position().x, 70.0f);
  // Exempt from regions, its AI still brings it back.
  hero->core->flags |= ai_core_flags::region_exempt;
  frame_at(vector3d{71.0f, 0.0f, 0.0f});
  EXPECT_EQ(events(0), 1u);
  entity_test::add_entity(&place, hero.get());
}

// ---- speed blur -----------------------------------------------------------------------------------

TEST_F(PlayerInterfaceFrame, ASpeedPeakBlursAtMostHalfAndFadesOverThirtyCalls) {
  pi.average_velocity = vector3d{0.0f, 0.0f, 200.0f};
  player_interface_update_speed_blur(pi, dt);
  const float peak = 0.5f;
  EXPECT_NEAR(world_state().blur_level, peak - peak / 30.0f, 1e-6f);
  pi.average_velocity = vector3d{0.0f, 0.0f, 0.0f};
  float last = world_state().blur_level;
  int calls = 1;
  while (world_state().blur_level > 0.0f && calls < 40) {
    // The fade counts calls: a long frame fades no faster.
    player_interface_update_speed_blur(pi, calls % 2 == 0 ? 0.5f : 0.001f);
    EXPECT_LT(world_state().blur_level, last);
    last = world_state().blur_level;
    ++calls;
  }
  EXPECT_EQ(calls, 30);
  EXPECT_EQ(world_state().blur_writes, 30);
}

TEST_F(PlayerInterfaceFrame, TheBlurFollowsTheSpeedInsideTheOwnersBand) {
  physical_interface* physical = give_physics();
  physical->set_blur_speeds(20.0f, 70.0f);
  struct row {
    float speed;
    float level;  // after the call: the new level less its thirtieth
  } rows[] = {{20.0f, 0.0f}, {30.0f, 0.2f * 29.0f / 30.0f}, {45.0f, 0.5f * 29.0f / 30.0f}, {500.0f, 0.5f * 29.0f / 30.0f}};
  for (const row& r : rows) {
    player_interface_frame_statics_reset();
    pi.average_velocity = vector3d{r.speed, 0.0f, 0.0f};
    player_interface_update_speed_blur(pi, dt);
    EXPECT_NEAR(player_interface_speed_blur_level(), r.level, 1e-6f) << r.speed;
  }
  // A lower speed than the running level does not restart the fade.
  player_interface_frame_statics_reset();
  pi.average_velocity = vector3d{45.0f, 0.0f, 0.0f};
  player_interface_update_speed_blur(pi, dt);
  const float decay = player_interface_speed_blur_decay();
  pi.average_velocity = vector3d{25.0f, 0.0f, 0.0f};
  player_interface_update_speed_blur(pi, dt);
  EXPECT_NEAR(player_interface_speed_blur_level(), 0.5f - 2.0f * decay, 1e-6f);
}

// A band of no width (or inverted) gives no level: the blur stays as it is
// for that call instead of jumping to its top.
TEST_F(PlayerInterfaceFrame, ABlurBandOfNoWidthLeavesTheLevelAsItIs) {
  physical_interface* physical = give_physics();
  pi.average_velocity = vector3d{60.0f, 0.0f, 0.0f};
  player_interface_update_speed_blur(pi, dt);
  const float level = player_interface_speed_blur_level();
  ASSERT_GT(level, 0.0f);
  for (float top : {40.0f, 30.0f}) {
    physical->set_blur_speeds(40.0f, top);
    pi.average_velocity = vector3d{200.0f, 0.0f, 0.0f};
    player_interface_update_speed_blur(pi, dt);
    EXPECT_EQ(player_interface_speed_blur_level(), level) << top;
    EXPECT_EQ(world_state().blur_level, level) << top;
  }
}

// ---- the smaller steps ----------------------------------------------------------------------------

TEST_F(PlayerInterfaceFrame, TheTrickLevelStaysThroughATrickAndDropsWhenItsTimerRunsOut) {
  ASSERT_NE(pi.get_trick_display(), nullptr);
  pi.set_trick_level(2);
  pi.raise_trick_level_timer(0.1f, true);
  pi.state_id = hero_state_trick;
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(pi.get_trick_level(), 2);
  EXPECT_EQ(pi.trick_level_timer, 0.0f) << "in the trick the timer is held at 0";
  pi.state_id = hero_state_falling;
  pi.raise_trick_level_timer(0.08f, true);
  frame();
  frame();
  EXPECT_EQ(pi.get_trick_level(), 2);
  EXPECT_NEAR(pi.trick_level_timer, 0.08f - 2.0f * dt, 1e-6f);
  frame();
  EXPECT_EQ(pi.get_trick_level(), 0);
  EXPECT_EQ(pi.trick_level_timer, 0.0f);
}

TEST_F(PlayerInterfaceFrame, TheFrameEndsWithTheCooldownDownAndThePerFrameTargetsCleared) {
  pi.action_cooldown_timer = 0.05f;
  pi.frame_action_bits = 0xFF;
  pi.actor_target = 7;
  pi.object_target = 9;
  pi.state_id = hero_state_combat;
  frame();
  EXPECT_NEAR(pi.action_cooldown_timer, 0.05f - dt, 1e-6f);
  EXPECT_EQ(pi.frame_action_bits, 0u);
  EXPECT_EQ(pi.actor_target, 0u);
  EXPECT_EQ(pi.object_target, 0u);
  frame();
  EXPECT_EQ(pi.action_cooldown_timer, 0.0f);
  EXPECT_EQ(pi.last_frame_state_id, hero_state_combat);
}

TEST_F(PlayerInterfaceFrame, TheNeighboursStepsRunWithTheirTimes) {
  world_state().clock_dt = 0.02f;
  frame(0.01f);
  EXPECT_EQ(world_state().reflexes_dt, std::vector<float>{0.02f});
  EXPECT_EQ(world_state().senses_dt, std::vector<float>{0.02f});
  // The meters run once, inside the frame, on the hero's step.
  EXPECT_EQ(world_state().meter_steps, 1);
  EXPECT_EQ(world_state().meter_dt, 0.01f);
  EXPECT_EQ(world_state().blur_writes, 1);
}

TEST_F(PlayerInterfaceFrame, TheFirstAbilityFlagFollowsTheStateOrTheFloor) {
  standing_interface* standing = create_standing_interface_on_demand(hero.get());
  struct row {
    int32_t state;
    uint32_t standing_flags;
    bool called;
  } rows[] = {
      {hero_state_standing, 0, true},
      {hero_state_swing, 0, true},
      {32, 0, true},
      {-1, 0, true},
      {hero_state_combat, 0, false},
      {hero_state_combat, standing_interface::flag_allow_manage, false},
      {hero_state_combat, standing_interface::flag_standing, false},
      {hero_state_combat, standing_interface::flag_allow_manage | standing_interface::flag_standing, true},
      {hero_state_falling, standing_interface::flag_allow_manage | standing_interface::flag_standing, true},
  };
  for (const row& r : rows) {
    pi.state_id = r.state;
    standing->flags = r.standing_flags;
    pi.ability_calls = 0;
    pi.ability_flags[0] = 0;
    frame();
    EXPECT_EQ(pi.ability_calls, r.called ? 1 : 0) << r.state << " " << r.standing_flags;
    EXPECT_EQ(pi.ability_flags[0], r.called ? 1 : 0) << r.state;
  }
}

TEST_F(PlayerInterfaceFrame, ADeadHeroDropsWhomItCarries) {
  auto* carry = new std_carry_inode();
  ASSERT_EQ(hero->core->add_inode(carry), carry);
  std_carry_inode carried;
  carry->link_actor(&carried);
  frame();
  EXPECT_EQ(pi.hand_1, std::vector<bool>{true});
  hero->core->alive = 0;
  frame();
  EXPECT_FALSE(carry->holds_actor());
  EXPECT_EQ(pi.hand_1, (std::vector<bool>{true, false}));
}

// The stick's two numbers (the attack selection writes numbers of its own).
std::vector<std::pair<uint32_t, float>> speed_writes(const als_stand_in::scripted_layer& layer) {
  std::vector<std::pair<uint32_t, float>> out;
  for (const auto& w : layer.float_writes)
    if (w.first <= 1) out.push_back(w);
  return out;
}

TEST_F(PlayerInterfaceFrame, TheAnimationLogicHearsTheStickOrTheOutsideController) {
  als_stand_in::scripted_system system(0);
  auto* als = new als_inode();
  ASSERT_EQ(hero->core->add_inode(als), als);
  als->system = &system.system;
  hero->set_rel_po(rotation_about_x(0.5f, vector3d{0, 0, 0}));
  pi.speed_input = 0.75f;
  frame();
  als_stand_in::scripted_layer& layer = system.base;
  ASSERT_EQ(layer.vector_writes.size(), 2u);
  EXPECT_EQ(layer.vector_writes[0].first, 144u);
  EXPECT_EQ(layer.vector_writes[1].first, 143u);
  EXPECT_EQ(speed_writes(layer), (std::vector<std::pair<uint32_t, float>>{{0u, 0.75f}, {1u, 0.75f}}));
  EXPECT_TRUE(pi.releases.empty());

  layer.vector_writes.clear();
  layer.float_writes.clear();
  hero->core->control_count = 1;
  frame();
  ASSERT_EQ(layer.vector_writes.size(), 1u);
  EXPECT_EQ(layer.vector_writes[0].first, 143u);
  EXPECT_NEAR(layer.vector_writes[0].second.y, row_of(*hero->world_po, 2).y, 1e-6f);
  EXPECT_EQ(speed_writes(layer), (std::vector<std::pair<uint32_t, float>>{{0u, 0.0f}}));
  EXPECT_EQ(pi.releases, std::vector<bool>{false});
  als->system = nullptr;
}

// ---- the grab searches ----------------------------------------------------------------------------

TEST(PlayerInterfaceGrabBoxes, SearchByState) {
  struct row {
    int32_t state;
    bool civilian;
    player_grab_box box;
    float object_reach;
  } rows[] = {
      {hero_state_standing, true, {2.5f, -3.0f, 3.0f, 0.0f}, 15.0f},
      {hero_state_crawl, true, {2.5f, -3.0f, 3.0f, 0.0f}, 15.0f},
      {hero_state_swing, true, {4.0f, -4.0f, 4.0f, -1.0f}, 15.0f},
      {hero_state_falling, true, {3.0f, -3.0f, 3.0f, -1.0f}, 10.0f},
      {hero_state_jump, true, {3.0f, -3.0f, 3.0f, -1.0f}, 10.0f},
      {hero_state_wall_grind, true, {3.0f, -3.0f, 3.0f, -1.0f}, 10.0f},
      {hero_state_wall_sprint, true, {3.0f, -3.0f, 3.0f, -1.0f}, 10.0f},
      {hero_state_running_grind, true, {3.0f, -3.0f, 3.0f, -1.0f}, 10.0f},
      {hero_state_none, false, {}, 0.0f},
      {hero_state_pole_swinging, false, {}, 0.0f},
      {hero_state_combat, false, {}, 0.0f},
      {hero_state_trick, false, {}, 0.0f},
      {hero_state_car_combat, false, {}, 0.0f},
  };
  for (const row& r : rows) {
    player_grab_box box{-9, -9, -9, -9};
    EXPECT_EQ(player_interface_civilian_grab_box(r.state, &box), r.civilian) << r.state;
    if (r.civilian) {
      EXPECT_EQ(box.max_distance, r.box.max_distance) << r.state;
      EXPECT_EQ(box.min_height, r.box.min_height) << r.state;
      EXPECT_EQ(box.max_height, r.box.max_height) << r.state;
      EXPECT_EQ(box.cone_cosine, r.box.cone_cosine) << r.state;
    }
    EXPECT_EQ(player_interface_object_grab_reach(r.state), r.object_reach) << r.state;
  }
}

// A civilian stands where the grab can reach it; only the states with a
// grab box search, only a press searches, and only a living actor is taken.
// Every other frame ends with no actor target.
TEST_F(PlayerInterfaceFrame, GrabbingACivilianSearchesByState) {
  hero_actor civilian;
  matrix4x4 po;
  po.set_identity();
  civilian.set_rel_po(po);
  entity_test::add_entity(&place, &civilian);
  struct row {
    int32_t state;
    vector3d at;
    bool press;
    bool alive;
    bool taken;
  } rows[] = {
      {hero_state_standing, {0.0f, 0.0f, 1.5f}, true, true, true},
      {hero_state_standing, {0.0f, 0.0f, 1.5f}, false, true, false},
      {hero_state_standing, {0.0f, 0.0f, 1.5f}, true, false, false},
      {hero_state_combat, {0.0f, 0.0f, 1.5f}, true, true, false},
      {hero_state_trick, {0.0f, 0.0f, 1.5f}, true, true, false},
      // Behind the hero at 3: out of reach standing (2.5 ahead), in reach
      // swinging (4 all round) and falling (3 all round).
      {hero_state_standing, {0.0f, 0.0f, -3.0f}, true, true, false},
      {hero_state_swing, {0.0f, 0.0f, -3.0f}, true, true, true},
      {hero_state_falling, {0.0f, 0.0f, -2.9f}, true, true, true},
      {hero_state_falling, {0.0f, 0.0f, -3.5f}, true, true, false},
  };
  for (const row& r : rows) {
    pi.state_id = r.state;
    civilian.set_abs_position(r.at);
    civilian.core->alive = r.alive ? 1 : 0;
    input.set(3, 0.0f);
    frame();
    input.set(3, r.press ? 1.0f : 0.0f);
    frame();
    EXPECT_EQ(pi.actor_target, r.taken ? civilian.handle : 0u) << r.state << " " << r.at.z;
    input.set(3, 0.0f);
    frame();
    EXPECT_EQ(pi.actor_target, 0u) << "the target lasts one frame";
  }
  entity_test::remove_entity(&place, &civilian);
}

// ---- a scripted run ----------------------------------------------------------------------------

// The hero's controller for 120 frames as the game sets it up (the hero's
// binding table), fed by a pad script through the pad stand-in and the input
// manager with the default bindings, while the hero walks, is teleported 12
// units, and strays out of the allowed volume high up for three frames: what
// the commands read, the movement record and the events, frame by frame.
class PlayerInterfaceScriptedRun : public PlayerInterfaceFrame {
 protected:
  void SetUp() override {
    PlayerInterfaceFrame::SetUp();
    // The control records are the image's; the set-up binds them afresh.
    for (game_control& c : base) c.clear();
    for (game_control& c : logical) c.clear();
    pad = std::make_unique<scripted_pad>();
    set_default_control_bindings();
    set_default_control_analog();
    // A base-class interface with the hero's binding table as its
    // configuration entry.
    player_interface_setup_services answers = player_interface_setup_answers();
    answers.set_control_config = hero_apply_control_bindings;
    setup = std::make_unique<scoped_install<player_interface_setup_services>>(player_interface_setup, answers);
    pi.init_runtime(false);
    player_interface_prepare_controls(pi);
  }
  void TearDown() override {
    player_interface_setup().release_runtime_objects(pi);
    setup.reset();
    pad.reset();
    PlayerInterfaceFrame::TearDown();
  }

  bool pressed(int32_t command) const {
    const game_control* c = pi.get_logical_control(command);
    return c != nullptr && c->is_active() && (c->flags & game_control::flag_pressed) != 0;
  }
  bool down(int32_t command) const {
    const game_control* c = pi.get_logical_control(command);
    return c != nullptr && c->is_down(false);
  }

  std::unique_ptr<scripted_pad> pad;
  std::unique_ptr<scoped_install<player_interface_setup_services>> setup;
};

TEST_F(PlayerInterfaceScriptedRun, AHundredAndTwentyFramesOfPadAndMovement) {
  constexpr int32_t jump = 0, double_jump = 1, evade = 13, light_melee = 28, boost_air_attack = 46;
  pad_script_state stick_up;
  stick_up.left_y = 32767;
  pad_script_writer script;
  script.rest(10).press(3, "X").rest(16);                    // 11-13
  script.press(5, "L1").press(3, "L1+X").press(3, "L1").rest(9);  // 30-40, X at 35-37
  script.press(3, "R1+X").rest(7);                           // 50-52
  script.press(3, "SQUARE").rest(7);                         // 60-62
  script.hold(31, stick_up).rest(20);                        // 70-100
  // The script goes the way the headless runner takes it: as its text.
  const std::string text = script.text();
  std::vector<pad_script_frame> frames;
  std::string error;
  ASSERT_TRUE(pad_script_parse(text.data(), text.size(), frames, error)) << error;
  ASSERT_EQ(frames.size(), 120u);

  physical_interface* physical = give_physics();
  world_state().half = 50.0f;
  struct record {
    bool jump, jump_down, double_jump, evade, light_melee, boost;
    vector3d average, velocity, direction;
    uint32_t out_of_bounds, events;
    vector3d impulse;
  };
  std::vector<record> run(121);
  vector3d position{0.0f, 0.0f, 0.0f};
  for (int32_t f = 1; f <= 120; ++f) {
    pad->show(frames[f - 1]);
    // The walk, the teleport and the stray out of the volume.
    if (f == 45)
      position.x += 12.0f;
    else
      position.z += 0.1f;
    vector3d at = position;
    if (f >= 80 && f <= 82) at = vector3d{60.0f + (f - 80), 80.0f, position.z};
    place_hero(at);
    physical->pending_velocity_change = vector3d{0, 0, 0};
    player_interface_frame_update(&pi, dt);
    record& r = run[f];
    r = record{pressed(jump),        down(jump),          pressed(double_jump),
               pressed(evade),       pressed(light_melee), pressed(boost_air_attack),
               pi.average_velocity, pi.frame_velocity, *pi.get_movement_direction(),
               player_interface_out_of_bounds_count(), events(0), physical->pending_velocity_change};
  }

  // The commands read pressed on the frames their buttons went down, and
  // only there. JUMP follows X whatever else is held (its last binding is
  // plain X); the double jump is X without L1.
  for (int32_t f = 1; f <= 120; ++f) {
    EXPECT_EQ(run[f].jump, f == 11 || f == 35 || f == 50) << f;
    EXPECT_EQ(run[f].double_jump, f == 11 || f == 50) << f;
    EXPECT_EQ(run[f].boost, f == 35) << f;
    EXPECT_EQ(run[f].evade, f == 50) << f;
    EXPECT_EQ(run[f].light_melee, f == 60) << f;
  }
  EXPECT_TRUE(run[12].jump_down && run[13].jump_down && !run[14].jump_down);

  // The walk enters the average; the teleport does not, but the frame
  // velocity shows it.
  EXPECT_NEAR(run[44].average.z, 3.0f, 0.05f);
  EXPECT_EQ(run[45].average.x, run[44].average.x);
  EXPECT_EQ(run[45].average.z, run[44].average.z);
  EXPECT_NEAR(run[45].velocity.x, 12.0f / dt, 1e-2f);
  EXPECT_NEAR(run[46].velocity.x, 0.0f, 1e-4f);

  // Out of the volume high up: one event on the first frame, a push down and
  // back in on each frame outside, the count back to 0 once inside.
  for (int32_t f = 79; f <= 83; ++f) {
    const bool outside = f >= 80 && f <= 82;
    EXPECT_EQ(run[f].events, f >= 80 ? 1u : 0u) << f;
    EXPECT_EQ(run[f].out_of_bounds, outside ? static_cast<uint32_t>(f - 79) : 0u) << f;
    EXPECT_EQ(run[f].impulse.y < 0.0f, outside) << f;
    if (outside) {
      EXPECT_LT(run[f].impulse.x, 0.0f) << f;
    }
  }
  EXPECT_EQ(run[120].events, 1u);

  // The stick pushed up steers the hero straight ahead of the camera.
  EXPECT_NEAR(run[90].direction.z, 1.0f, 1e-4f);
  EXPECT_NEAR(run[90].direction.x, 0.0f, 1e-4f);
  EXPECT_NEAR(run[105].direction.z, run[101].direction.z, 1e-6f);

  EXPECT_EQ(world_state().meter_steps, 120);
  EXPECT_EQ(world_state().blur_writes, 120);
}

}  // namespace
