#include "hero/player_interface/player_interface_queries.h"

#include <gtest/gtest.h>

#include "hero/player_interface/controls/game_control_test_support.h"

#include <cmath>

#include "core/containers/ring_queue32.h"
#include "entity/model/entity.h"
#include "hero/cameras/game_axis.h"
#include "hero/challenges/detectors/controller_button_pattern_detector_service.h"
#include "hero/challenges/detectors/pull_back_pattern_detector.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "interfaces/switch_obj_interface.h"
#include "hero/player_interface/player_interface_steps.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

// A stick held away from rest, with its taps and hold time counting.
void make_busy(game_axis& axis) {
  axis.magnitude = axis.previous_magnitude = 0.8f;
  axis.stick[0] = axis.previous_stick[0] = 0.6f;
  axis.stick[1] = axis.previous_stick[1] = -0.5f;
  axis.angle = axis.previous_angle = 2.0f;
  axis.hold_time = 1.5f;
  axis.tap_timer = 0.1f;
  axis.tap_count = 2;
  axis.last_tap_angle = 1.0f;
}

TEST(PlayerInterfaceIdleFrame, TheWorldsIdleStepClearsEveryControlsSamples) {
  game_control base[player_base_controls];
  game_control logical[player_logical_controls];
  for (auto& c : base) make_busy(c);
  for (auto& c : logical) make_busy(c);
  // A stick axis with its own two controls, and the movement axis control
  // that reads them.
  game_axis stick_axis;
  stick_axis.bind_controls(25, 26);
  make_busy(*stick_axis.x_control);
  make_busy(stick_axis);
  player_axis_control movement;
  movement.bind_to_axis(&stick_axis);
  make_busy(movement);
  player_interface pi;
  pi.base_controls = base;
  pi.logical_controls = logical;
  pi.game_axes[0] = &stick_axis;
  pi.axis_controls[0] = &movement;
  // A challenge detector that sampled a pull.
  challenge_detectors_create();
  auto* pull = static_cast<pull_back_pattern_detector*>(challenge_detector(challenge_detector_pull_back));
  ASSERT_NE(pull, nullptr);
  pull->pull_control.value = 0.7f;
  ASSERT_GT(pull->pull_level(), 0.0f);
  // The step the world frame runs for an interface it does not drive.
  player_interface_idle_frame_update(&pi, 0.016f);
  for (const game_control* c : {&base[0], &base[24], &logical[0], &logical[6], &logical[88]}) {
    EXPECT_EQ(c->value, 0.0f);
    EXPECT_EQ(c->previous_value, 0.0f);
    EXPECT_EQ(c->held_time, 0.0f);
    EXPECT_EQ(c->last_held_time, 0.0f);
    EXPECT_EQ(c->tap_count, 0);
    EXPECT_EQ(c->tap_timer, 0.0f);
    EXPECT_FLOAT_EQ(c->tap_window, 0.4f);
    EXPECT_EQ(c->press_delay_timer, 0.25f);
    // Down, edge, enable and the other bits stay; only the direction bits go.
    EXPECT_EQ(c->flags, 0xF9FF);
    EXPECT_EQ(c->analog, 1.0f);
  }
  // Both axes read a centred stick with nothing counting; the axis's own
  // control lost its sample too, the borrowed ones of the axis control stay
  // the axis's.
  for (const game_axis* axis : {static_cast<const game_axis*>(&stick_axis), static_cast<const game_axis*>(&movement)}) {
    EXPECT_EQ(axis->magnitude, 0.0f);
    EXPECT_EQ(axis->previous_magnitude, 0.0f);
    EXPECT_EQ(axis->stick[0], 0.0f);
    EXPECT_EQ(axis->stick[1], 0.0f);
    EXPECT_EQ(axis->previous_stick[0], 0.0f);
    EXPECT_EQ(axis->angle, 0.0f);
    EXPECT_EQ(axis->hold_time, 0.0f);
    EXPECT_EQ(axis->tap_count, 0);
    EXPECT_EQ(axis->last_tap_angle, -1.0f);
  }
  EXPECT_EQ(stick_axis.x_control->value, 0.0f);
  EXPECT_EQ(stick_axis.x_control->held_time, 0.0f);
  EXPECT_EQ(movement.x_control, stick_axis.x_control);
  EXPECT_EQ(pi.get_movement_speed_input(), 0.0f);
  // The challenges' pattern detectors forget their input too.
  EXPECT_EQ(pull->pull_level(), 0.0f);
  challenge_detectors_destroy();

  pi.base_controls = pi.logical_controls = nullptr;
  pi.game_axes[0] = nullptr;
  pi.axis_controls[0] = nullptr;
  // Without control arrays, axes and an owner nothing is touched.
  player_interface_idle_frame(pi);
  for (auto& c : base) c.release_children();
  for (auto& c : logical) c.release_children();
}

// A level moved by a delta flashes and fades as a level set directly: a
// rise to 1 or more and a drop to -1 or less start the flash, 0 and an
// unchanged level start nothing.
TEST(AddTrickLevel, MovesTheLevelThroughTheDisplay) {
  struct row {
    int32_t start, delta, level;
    bool flashes;
  };
  for (const row& r : {row{0, 2, 2, true}, row{2, 1, 3, true}, row{2, 0, 2, false}, row{2, -3, -1, true},
                       row{2, -2, 0, false}}) {
    player_interface pi;
    pi.trick_disp = new trick_display();  // the interface deletes it
    pi.trick_disp->level = r.start;
    pi.add_trick_level(r.delta);
    EXPECT_EQ(pi.get_trick_level(), r.level) << r.start << " " << r.delta;
    EXPECT_EQ(pi.trick_disp->flash_duration, r.flashes ? 0.75f : 0.0f) << r.start << " " << r.delta;
  }
  // Without a display the level stays 0.
  player_interface bare;
  bare.add_trick_level(4);
  EXPECT_EQ(bare.get_trick_level(), 0);
}

TEST(AngleWithSinCos, KeepsTheCosineAndSine) {
  for (float a : {0.0f, 1.0f, -2.5f, 3.1415927f}) {
    angle_with_sin_cos r{};
    r.set(a);
    EXPECT_EQ(r.angle, a);
    EXPECT_EQ(r.cosine, static_cast<float>(std::cos(static_cast<double>(a))));
    EXPECT_EQ(r.sine, static_cast<float>(std::sin(static_cast<double>(a))));
  }
}

TEST(SwitchReachFilter, PassesSwitchesThatReachTheTestedDistance) {
  entity with_switch;
  create_switch_obj_interface_on_demand(&with_switch)->radius_mod = 2.5f;
  struct row {
    float threshold;
    bool passes;
  };
  for (const row& r : {row{2.0f, true}, row{2.5f, true}, row{2.6f, false}})
    EXPECT_EQ(switch_reach_filter(nullptr, &with_switch, 0, 0, r.threshold), r.passes) << r.threshold;
  entity without;
  EXPECT_FALSE(switch_reach_filter(nullptr, &without, 0, 0, 0.0f));
  EXPECT_FALSE(switch_reach_filter(nullptr, nullptr, 0, 0, 0.0f));
}

// The ground probe over the test city (no ground slabs: the street is
// empty space): a roof within the depth, else the region's ground height
// from the world, else 0.
class ground_probe : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    // Regions stand in by address; the world answers for one of them.
    hero_world_services s = hero_world();
    s.region_ground_height = [](const region* r) { return r == with_ground() ? 7.5f : 0.0f; };
    hero_world.install(s);
  }
  void TearDown() override {
    hero_world.reset();
    query_fixture::TearDown();
  }
  static const region* with_ground() { return reinterpret_cast<const region*>(&ground_word); }
  static const region* without_ground() { return reinterpret_cast<const region*>(&ground_word + 1); }
  static inline uint32_t ground_word[2] = {};
};

TEST_F(ground_probe, TheRoofBelowElseTheRegionsGroundElseZero) {
  const city_building& b = city->building(city->centre_region(), 0);
  const float roof = 2 * b.centre[1];
  const vector3d over_roof(b.centre[0], 60, b.centre[2]);
  // The centre district's middle is a street crossing.
  const city_region_layout& centre = city->layout.regions[city->centre_region()];
  const vector3d over_street(centre.centre[0], 60, centre.centre[2]);
  for (const city_building& other : centre.buildings)
    ASSERT_FALSE(std::fabs(over_street.x - other.centre[0]) <= other.half_extents[0] &&
                 std::fabs(over_street.z - other.centre[2]) <= other.half_extents[2]);
  struct row {
    const char* what;
    vector3d at;
    float depth;
    const region* r;
    float height;
  };
  const row rows[] = {
      {"roof within the depth", over_roof, 70, with_ground(), roof},
      {"roof beyond the depth", over_roof, 60 - roof - 1, with_ground(), 7.5f},
      {"street, region with ground", over_street, 70, with_ground(), 7.5f},
      {"street, region without ground", over_street, 70, without_ground(), 0},
      {"street, no region", over_street, 70, nullptr, 0},
  };
  for (const row& r : rows) {
    EXPECT_NEAR(probe_ground_height(r.at, r.depth, r.r), r.height, 1e-4f) << r.what;
    EXPECT_TRUE(line_check_queue_ring().empty()) << r.what;
  }
  // Without the world's answer a region has no ground.
  hero_world.reset();
  EXPECT_EQ(probe_ground_height(over_street, 70, with_ground()), 0.0f);
}

}  // namespace
