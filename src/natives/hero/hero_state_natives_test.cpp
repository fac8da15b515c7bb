#include "natives/hero/hero_state_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/swing/plr_loco_pole_swinging_state.h"
#include "interfaces/combo_interface.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "natives/hero/hero_native_test_support.h"
#include "natives/native_call_test_support.h"
#include "natives/player/hero_natives.h"
#include "natives/native_case_table_test_support.h"

namespace {

// The hero's own interface with the stick's speed input set by the test.
class speed_hero_interface : public quellan_dvx_player_interface {
 public:
  float speed = 0.0f;
  float get_movement_speed_input() const override { return speed; }
};


class HeroStateNatives : public hero_native_fixture<speed_hero_interface> {
 protected:
  std::vector<uint32_t> call(const char* name) { return hero_native_fixture::call(hero_state_natives(), name); }
  float num(const char* name) { return hero_native_fixture::num(hero_state_natives(), name); }
  vector3d vec(const char* name) { return hero_native_fixture::vec(call(name)); }
  // The hero upright (y up) or upside down.
  void set_up_axis_y(float y) {
    matrix4x4 m;
    matrix4x4_from_vectors(m, vector3d(1, 0, 0), vector3d(0, y, 0), vector3d(0, 0, y), vector3d(0, 0, 0));
    hero->set_rel_po(m);
  }
};

// One table over the player interface's state ids answers every state
// query: crawling 2, swinging 3, falling 4, jumping 5, wall sprinting 7,
// and wall mode for 2, 7 and 17 (9 only while the hero holds on to a wall
// after a zip).
TEST_F(HeroStateNatives, StateQueriesReadTheStateId) {
  const struct {
    const char* name;
    std::vector<int32_t> ids;
  } rows[] = {
      {"slf__quellan_is_crawling__t", {2}},
      {"slf__quellan_is_swinging__t", {3}},
      {"slf__quellan_is_falling__t", {4}},
      {"slf__quellan_is_jumping__t", {5}},
      {"slf__quellan_is_wallsprinting__t", {7}},
      {"slf__quellan_is_in_wallmode__t", {2, 7, 17}},
      {"slf__quellan_is_on_wall__t", {}},
  };
  for (int32_t id = 0; id <= 20; ++id) {
    pi->state_id = id;
    EXPECT_EQ(num("slf__quellan_get_mode__t"), static_cast<float>(id));
    for (const auto& row : rows) {
      bool want = false;
      for (int32_t i : row.ids) want = want || i == id;
      EXPECT_EQ(num(row.name), want ? 1.0f : 0.0f) << row.name << " in state " << id;
    }
  }
  // Combat on a wall after a zip counts as wall mode only once the zip's
  // timer has run out.
  pi->state_id = hero_state_combat;
  pi->set_timed_flag_a(true, 0.5f);
  EXPECT_EQ(num("slf__quellan_is_in_wallmode__t"), 0.0f);
  pi->set_timed_flag_a(true, 0.0f);
  EXPECT_EQ(num("slf__quellan_is_in_wallmode__t"), 1.0f);
  // The swinging byte holds a swing outside state 3 too.
  pi->state_id = hero_state_falling;
  pi->swing_hold() = 1;
  EXPECT_EQ(num("slf__quellan_is_swinging__t"), 1.0f);
}

// Running and sprinting count only on foot (state 1), sprint crawling only
// in the crawl; the speed input's bounds 0.5 and 1.0 are running.
TEST_F(HeroStateNatives, RunningAndSprintingNeedTheirStates) {
  const struct {
    int32_t state;
    float speed;
    float running, sprinting, sprint_crawling;
  } rows[] = {
      {1, 0.49f, 0, 0, 0}, {1, 0.5f, 1, 0, 0}, {1, 1.0f, 1, 0, 0}, {1, 1.01f, 0, 1, 0},
      {2, 1.5f, 0, 0, 1},  {2, 0.7f, 0, 0, 0}, {5, 0.7f, 0, 0, 0}, {5, 1.5f, 0, 0, 0},
  };
  for (const auto& row : rows) {
    pi->state_id = row.state;
    pi->speed = row.speed;
    SCOPED_TRACE(std::to_string(row.state) + " at " + std::to_string(row.speed));
    EXPECT_EQ(num("slf__quellan_is_running__t"), row.running);
    EXPECT_EQ(num("slf__quellan_is_sprinting__t"), row.sprinting);
    EXPECT_EQ(num("slf__quellan_is_sprint_crawling__t"), row.sprint_crawling);
  }
}

// Upright is ground, upside down ceiling; truly on the ground also needs the
// standing interface's floor bit and no wall sprint.
TEST_F(HeroStateNatives, TrulyOnTheGroundNeedsTheFloorBit) {
  const char* truly = "slf__quellan_is_truly_on_the_ground__t";
  set_up_axis_y(1.0f);
  EXPECT_EQ(num("slf__quellan_is_on_ground__t"), 1.0f);
  EXPECT_EQ(num("slf__quellan_is_on_ceiling__t"), 0.0f);
  EXPECT_EQ(num(truly), 0.0f) << "no standing interface";
  standing_interface* standing = create_standing_interface_on_demand(hero.get());
  ASSERT_NE(standing, nullptr);
  standing->flags &= ~standing_interface::flag_standing;
  EXPECT_EQ(num(truly), 0.0f) << "off the floor";
  standing->flags |= standing_interface::flag_standing;
  EXPECT_EQ(num(truly), 1.0f);
  pi->state_id = hero_state_wall_sprint;
  EXPECT_EQ(num(truly), 0.0f) << "wall sprinting";
  pi->state_id = hero_state_standing;
  set_up_axis_y(-1.0f);
  EXPECT_EQ(num("slf__quellan_is_on_ceiling__t"), 1.0f);
  EXPECT_EQ(num("slf__quellan_is_on_ground__t"), 0.0f);
  EXPECT_EQ(num(truly), 0.0f);
}

// The pole swing's speed is where the spin rate lies in the state's range,
// not held to it: at the maximum 1, above it more; the boost levels compare
// level 2 first, each level's own speed counting as reached. Off the pole
// both read 0.
TEST_F(HeroStateNatives, PoleSwingSpeedAndBoostLevels) {
  pole_swing_params* params = pole_swing_params_of(pi);
  ASSERT_NE(params, nullptr);
  params->medium_threshold = 2.0f;
  params->fast_threshold = 3.0f;
  const float lo = plr_loco_pole_swinging_state::min_spin_rate, hi = plr_loco_pole_swinging_state::max_spin_rate;
  const struct {
    float rate, speed, level;
  } rows[] = {
      {lo, 0.0f, 0.0f},   {1.99f, (1.99f - lo) / (hi - lo), 0.0f}, {2.0f, (2.0f - lo) / (hi - lo), 1.0f},
      {3.0f, (3.0f - lo) / (hi - lo), 2.0f}, {hi, 1.0f, 2.0f},     {hi + 3.0f, 2.0f, 2.0f},
  };
  pi->state_id = hero_state_pole_swinging;
  for (const auto& row : rows) {
    params->current_spin_rate = row.rate;
    EXPECT_FLOAT_EQ(num("slf__quellan_get_pole_swing_speed__t"), row.speed) << row.rate;
    EXPECT_EQ(num("slf__quellan_get_pole_swing_boost_level__t"), row.level) << row.rate;
  }
  pi->state_id = hero_state_swing;
  EXPECT_EQ(num("slf__quellan_get_pole_swing_speed__t"), 0.0f);
  EXPECT_EQ(num("slf__quellan_get_pole_swing_boost_level__t"), 0.0f);
}

// The lock-on target comes back even when its entity is gone; the target
// query skips a gone one, preferring a live attack target.
TEST_F(HeroStateNatives, TheTargetQuerySkipsAStaleLockOn) {
  auto enemy = std::make_unique<entity>(string_hash("enemy"), 0u);
  auto other = std::make_unique<entity>(string_hash("other"), 0u);
  const entity_handle enemy_handle = enemy->handle;
  pi->current_target = enemy_handle;
  EXPECT_EQ(call("slf__get_quellan_target__t"), (std::vector<uint32_t>{enemy_handle}));
  pi->focus_target = other->handle;
  EXPECT_EQ(call("slf__get_quellan_target__t"), (std::vector<uint32_t>{other->handle}));
  other.reset();
  EXPECT_EQ(call("slf__get_quellan_target__t"), (std::vector<uint32_t>{enemy_handle}));
  enemy.reset();
  EXPECT_EQ(call("slf__get_quellan_target__t"), (std::vector<uint32_t>{0u}));
  EXPECT_EQ(call_listed_native(hero_natives(), "slf__get_quellan_zlock_entity__t", {}),
            (std::vector<uint32_t>{enemy_handle}));
}

// The swing anchor's position only while swinging; the origin otherwise.
TEST_F(HeroStateNatives, TheSwingAnchorPositionNeedsASwing) {
  hero_hand_record hands[2] = {};
  hands[1].anchor_point = vector3d{4.0f, 9.0f, -2.0f};
  pi->hand_records = hands;
  pi->swing_hand = 1;
  pi->state_id = hero_state_swing;
  const vector3d at = vec("slf__quellan_get_swing_anchor_pos__t");
  EXPECT_EQ(at.x, 4.0f);
  EXPECT_EQ(at.y, 9.0f);
  EXPECT_EQ(at.z, -2.0f);
  pi->state_id = hero_state_jump;
  const vector3d none = vec("slf__quellan_get_swing_anchor_pos__t");
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_EQ(none.y, 0.0f);
  EXPECT_EQ(none.z, 0.0f);
  pi->hand_records = nullptr;
}

// The small flags, the webcast approach and the combo counts.
TEST_F(HeroStateNatives, FlagsApproachAndCombos) {
  EXPECT_EQ(num("slf__quellan_is_mode_locked__t"), 0.0f);
  pi->set_mode_locked(true);
  EXPECT_EQ(num("slf__quellan_is_mode_locked__t"), 1.0f);
  pi->set_sloppy_dodge(true);
  EXPECT_EQ(num("slf__is_in_DvX_sloppy_manual_dodge__t"), 1.0f);
  EXPECT_EQ(num("slf__is_in_DvX_tight_manual_dodge__t"), 0.0f);
  EXPECT_EQ(num("slf__is_in_focus_mode__t"), 0.0f);
  pi->mode_bits = 1;
  EXPECT_EQ(num("slf__is_in_focus_mode__t"), 1.0f);
  pi->webcast_approach = 0;
  EXPECT_EQ(num("slf__quellan_is_in_webcast_approach__t"), 0.0f);
  pi->webcast_approach = 1;
  EXPECT_EQ(num("slf__quellan_is_in_webcast_approach__t"), 1.0f);
  pi->approach_counter = 2;
  EXPECT_EQ(num("slf__quellan_is_in_approach_counter__t"), 1.0f);
  pi->approach_norm_to_crit_percent = 0.25f;
  EXPECT_EQ(num("slf__quellan_approach_norm_to_crit_percent__t"), 0.25f);
  pi->webcast_result = 3;
  pi->webcast_range = 0;
  EXPECT_EQ(num("slf__quellan_is_webcast_crit_no_range_protection__t"), 1.0f);
  EXPECT_EQ(num("slf__quellan_get_block_strength__t"), 1.0f);

  EXPECT_EQ(num("slf__quellan_get_combo_counter__t"), 0.0f) << "no combo interface";
  auto* combo = static_cast<combo_interface*>(interface_table_get_or_create(
      hero.get(), interface_type_combo, []() -> generic_interface* { return new combo_interface(); }));
  ASSERT_NE(combo, nullptr);
  combo->hit_count = 7;
  combo->last_hit_count = 12;
  EXPECT_EQ(num("slf__quellan_get_combo_counter__t"), 7.0f);
  EXPECT_EQ(num("slf__quellan_get_last_combo_hit_count__t"), 12.0f);
}

// Without a game hero every query answers its neutral value and the acts do
// nothing; the frame's stack use matches each native's result.
constexpr const char* no_hero_rows = R"(
quellan_stick_dir_in_world_coords | | empty | vec 0 0 0 | - | 1
quellan_is_crawling | | empty | num 0 | - | 1
quellan_is_on_wall | | empty | num 0 | - | 1
quellan_is_on_ceiling | | empty | num 0 | - | 1
quellan_is_on_ground | | empty | num 0 | - | 1
quellan_is_truly_on_the_ground | | empty | num 0 | - | 1
quellan_is_swinging | | empty | num 0 | - | 1
quellan_is_running | | empty | num 0 | - | 1
quellan_is_sprinting | | empty | num 0 | - | 1
quellan_is_sprint_crawling | | empty | num 0 | - | 1
quellan_is_falling | | empty | num 0 | - | 1
quellan_is_jumping | | empty | num 0 | - | 1
quellan_is_wallsprinting | | empty | num 0 | - | 1
quellan_is_in_wallmode | | empty | num 0 | - | 1
quellan_get_mode | | empty | num 0 | - | 1
quellan_is_mode_locked | | empty | num 0 | - | 1
quellan_hide_web_dangles | | empty | none | - | 1
quellan_break_web | | empty | none | - | 1
quellan_is_in_webcast_approach | | empty | num 0 | - | 1
quellan_is_in_approach_counter | | empty | num 0 | - | 1
quellan_approach_norm_to_crit_percent | | empty | num 0 | - | 1
quellan_is_webcast_crit_no_range_protection | | empty | num 0 | - | 1
quellan_get_swing_anchor_pos | | empty | vec 0 0 0 | - | 1
quellan_get_swing_angle | | empty | num 0 | - | 1
quellan_get_swing_side_angle | | empty | num 0 | - | 1
quellan_get_swing_to_anchor_angle | | empty | num 0 | - | 1
quellan_get_pole_swing_speed | | empty | num 0 | - | 1
quellan_get_pole_swing_boost_level | | empty | num 0 | - | 1
is_in_DvX_sloppy_manual_dodge | | empty | num 0 | - | 1
is_in_DvX_tight_manual_dodge | | empty | num 0 | - | 1
is_in_focus_mode | | empty | num 0 | - | 1
get_quellan_target | | empty | null | - | 1
get_num_quellan_engagers | | empty | num 0 | - | 1
get_num_quellan_reservists | | empty | num 0 | - | 1
quellan_get_block_strength | | empty | num 0 | - | 1
quellan_get_combo_counter | | empty | num 0 | - | 1
quellan_get_last_combo_hit_count | | empty | num 0 | - | 1
quellan_get_prop_to_throw | | empty | null | - | 1
quellan_get_prop_to_throw_attach_point | | empty | vec 0 0 0 | - | 1
get_alignment_points | | empty | num 0 | - | 1
get_alignment_percent | | empty | num 0 | - | 1
quellan_camera_get_z_facing | | empty | vec 0 0 0 | - | 1
)";

TEST(HeroStateNativeRows, WithoutAHeroEachNativeAnswersItsNeutralValue) {
  native_case_run_table(no_hero_rows, hero_state_natives());
}

}  // namespace
