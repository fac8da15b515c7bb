#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "anim/als/als_variable_names.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_names.h"
#include "fixtures/ai_data/combat/combo_moves_writer.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "fixtures/hero_kit/anims/hero_als.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/progression/combo_move_test_support.h"
#include "hero/progression/combo_move_tracker.h"
#include "hero/states/swing/hero_swing_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/swing/plr_loco_swing_state.h"
#include "interfaces/physical/physical_interface.h"

namespace {

using hero_ground_test::ground_rig;
using namespace hero_swing_test;

int bounces = 0;
void count_bounce(event*, uint32_t, uint32_t) { ++bounces; }

class SwingWallHits : public swing_fixture {
 protected:
  void SetUp() override {
    swing_fixture::SetUp();
    bounces = 0;
  }

  // A hero swinging on the hand's web, facing +z with +x on his right.
  plr_loco_swing_state* swinging(ground_rig& rig, int32_t hand) {
    plr_loco_swing_state* s = swing(rig, hand);
    if (s == nullptr) return nullptr;
    const actor* a = rig.hero->entity;
    EXPECT_VEC_NEAR(hero_state::row(a, 2), vector3d(0.0f, 0.0f, 1.0f), 1e-6f);
    EXPECT_VEC_NEAR(hero_state::row(a, 0), vector3d(1.0f, 0.0f, 0.0f), 1e-6f);
    rig.hero->entity->add_callback(event_id::TD_SWING_BOUNCE, count_bounce, 0, false);
    bounces = 0;
    return s;
  }
};

constexpr float not_written = -999.0f;

float last(const als_recorder& rec, uint32_t id) {
  float v = not_written;
  rec.last_float(id, &v);
  return v;
}

// The impact's speed is the part of the velocity into the wall, or the
// whole horizontal speed when the hero grazes it; floors, ceilings and slow
// contacts are no impacts and write nothing. The damage interface decides
// (until it is built it hurts nobody).
TEST_F(SwingWallHits, the_impact_measures_the_hit_and_lets_the_damage_decide) {
  struct row {
    const char* name;
    vector3d n, v;
    bool counts;  // written and asked
    float speed, lateral, vertical;
  };
  const float slant_lateral = std::atan2(0.6f, 0.8f) * 57.2957795f;  // 36.87
  const row rows[] = {
      {"head-on", {0, 0, -1}, {0, 0, 9}, true, 9.0f, 0.0f, 0.0f},
      {"grazing the wall on the right", {-1, 0, 0}, {0, 0, 6}, true, 6.0f, 90.0f, 0.0f},
      {"0.005 into the wall still grazes", {-1, 0, 0}, {-0.005f, 0, 6}, true, 6.0f, 90.0f, 0.0f},
      {"0.5 across the wall is slow", {-1, 0, 0}, {-0.5f, 0, 6}, false, 0, 0, 0},
      {"a slanted wall takes the normal part", {-0.6f, 0, -0.8f}, {0, 0, 5}, true, 4.0f, slant_lateral, 0.0f},
      {"wall on the left", {1, 0, 0}, {-3, 0, 0}, true, 3.0f, -90.0f, 0.0f},
      {"slow across but falling", {0, 0, -1}, {0, -2, 0.5f}, true, 0.5f, 0.0f, 0.0f},
      {"1.0 across and 1.0 down is slow", {0, 0, -1}, {0, -1, 1}, false, 0, 0, 0},
      {"a wall leaning up by 0.7 is a wall", {0, 0.7f, -0.71414f}, {0, -3, 0}, true, 1.5f, 0.0f, -90.0f},
      {"a floor", {0, 1, 0}, {0, -20, 3}, false, 0, 0, 0},
      {"0.71 up is a floor", {0, 0.71f, -0.70420f}, {0, -20, 3}, false, 0, 0, 0},
      {"a ceiling", {0, -0.8f, -0.6f}, {0, 5, 5}, false, 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swinging(rig, 0);
    ASSERT_NE(s, nullptr);
    als_recorder rec(rig.hero->als);
    EXPECT_FALSE(s->test_wall_impact(r.n, r.v)) << "nothing hurts yet";
    if (!r.counts) {
      EXPECT_TRUE(rec.calls().empty()) << "nothing written";
      continue;
    }
    EXPECT_NEAR(last(rec, als_param_id::COLLISION_LATERAL_SPEED), r.speed, 1e-3f);
    EXPECT_FLOAT_EQ(last(rec, als_param_id::COLLISION_VERTICAL_SPEED), r.v.y);
    EXPECT_NEAR(last(rec, als_param_id::COLLISION_LATERAL_ANGLE), r.lateral, 0.05f);
    EXPECT_NEAR(last(rec, als_param_id::COLLISION_VERTICAL_ANGLE), r.vertical, 0.05f);
  }
}

// The contact step takes the impact from the velocity before the contact;
// an impact that does not hurt (every impact, until the damage interface
// decides) goes on as a contact even where the node routes a splat.
TEST_F(SwingWallHits, the_contact_step_measures_the_impact_before_the_contact) {
  {
    std::vector<std::string> nodes = all_nodes;
    nodes.push_back("wounded");
    ground_rig rig(nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swinging(rig, 0);
    ASSERT_NE(s, nullptr);
    physical_interface* ph = rig.hero->physical;
    ph->flags |= physical_interface::flag_attached_5;
    ph->set_held_contact_normal(vector3d(0.0f, 0.0f, -1.0f));
    ph->set_held_contact_point(vector3d_add(hero_state::position(rig.hero->entity), vector3d(0.0f, 0.0f, 1.0f)));
    ph->set_velocity(vector3d(0.0f, 0.0f, 1.0f));  // already stopped by the wall
    s->last_velocity = vector3d(0.0f, 0.0f, 12.0f);
    als_recorder rec(rig.hero->als);
    const uint32_t code = s->check_surface_contact(frame_time);
    EXPECT_NEAR(last(rec, als_param_id::COLLISION_LATERAL_SPEED), 12.0f, 1e-4f) << "the speed before the contact";
    EXPECT_EQ(code, static_cast<uint32_t>(NO_EXIT));
  }
}

// The bounce: the hand on the wall's side lets go of the swing (the hands
// swap when that hand's line swings), the animation gets the wall's angles
// and the roll, and a nearly head-on hit on a wall turns gravity along the
// hero's motion.
TEST_F(SwingWallHits, the_bounce_swaps_hands_rolls_and_turns_gravity) {
  struct row {
    const char* name;
    vector3d n;
    int32_t hand;
    int32_t hand_after;
    bool turns_gravity;
    float lateral, vertical, roll_blend;
  };
  auto toward = [](float degrees, float y = 0.0f) {  // a wall hit at that lateral angle
    const float r = degrees / 57.2957795f;
    return vector3d(-std::sin(r), y, -std::cos(r));
  };
  const row rows[] = {
      {"right wall, swinging on line 0", {-1, 0, 0}, 0, 1, false, 90.0f, 90.0f, 1.0f},
      {"right wall, swinging on line 1", {-1, 0, 0}, 1, 1, false, 90.0f, 90.0f, 1.0f},
      {"left wall, swinging on line 1", {1, 0, 0}, 1, 0, false, -90.0f, 90.0f, 0.0f},
      {"left wall, swinging on line 0", {1, 0, 0}, 0, 0, false, -90.0f, 90.0f, 0.0f},
      {"head-on counts as the right", {0, 0, -1}, 0, 1, true, 0.0f, 180.0f, 0.5f},
      {"head-on on line 1", {0, 0, -1}, 1, 1, true, 0.0f, 180.0f, 0.5f},
      {"44 degrees is head-on", toward(44.0f), 1, 1, true, 44.0f, 180.0f - 44.0f, 1.0f},
      {"-44 degrees is head-on", toward(-44.0f), 1, 0, true, -44.0f, 180.0f - 44.0f, 0.0f},
      {"46 degrees glances", toward(46.0f), 1, 1, false, 46.0f, 180.0f - 46.0f, 1.0f},
      {"head-on on a floor does not turn", {0, 0.75f, -0.66144f}, 1, 1, false, 0.0f, 90.0f + 41.41f,
       (0.0f - 55.0f) / -110.0f},
      {"a roll of -30 blends part way", {-0.5f, 0.86603f, 0}, 1, 1, false, 90.0f, 90.0f, (-30.0f - 55.0f) / -110.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swinging(rig, r.hand);
    ASSERT_NE(s, nullptr);
    quellan_dvx_player_interface* pi = rig.hero->player;
    physical_interface* ph = rig.hero->physical;
    ph->set_gravity_vector(vector3d(0.0f, -1.0f, 0.0f));
    ph->set_velocity(vector3d(0.0f, -3.0f, 4.0f));
    als_recorder rec(rig.hero->als);
    s->react_to_wall_hit(frame_time, r.n);
    EXPECT_EQ(pi->swing_hand, r.hand_after);
    EXPECT_TRUE(pi->get_web(pi->swing_hand)->swing_active()) << "the swinging line is the hand's";
    EXPECT_VEC_NEAR(ph->gravity_direction,
                    r.turns_gravity ? vector3d(0.0f, -0.6f, 0.8f) : vector3d(0.0f, -1.0f, 0.0f), 1e-5f);
    EXPECT_NEAR(last(rec, als_param_id::TO_WALL_ANGLE), r.lateral, 0.05f);
    EXPECT_NEAR(last(rec, als_param_id::COLLISION_LATERAL_ANGLE), r.lateral, 0.05f);
    EXPECT_NEAR(last(rec, als_param_id::COLLISION_VERTICAL_ANGLE), r.vertical, 0.05f);
    EXPECT_NEAR(last(rec, als_param_id::META_LINEAR_BLEND_AMOUNT_3), r.roll_blend, 1e-3f);
    EXPECT_FLOAT_EQ(last(rec, als_param_id::HAD_WALL_COLLISION), 1.0f);
    vector3d facing;
    ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &facing));
    EXPECT_VEC_NEAR(facing, vector3d(0.0f, -0.6f, 0.8f), 1e-5f);
    EXPECT_EQ(bounces, 1);
  }
}

// A hero with no speed keeps his gravity on a head-on hit: a unit of no
// motion would leave him with no gravity at all.
TEST_F(SwingWallHits, a_head_on_hit_without_motion_keeps_gravity) {
  ground_rig rig(all_nodes);
  ASSERT_TRUE(rig.ok());
  plr_loco_swing_state* s = swinging(rig, 0);
  ASSERT_NE(s, nullptr);
  physical_interface* ph = rig.hero->physical;
  ph->set_gravity_vector(vector3d(0.0f, -1.0f, 0.0f));
  ph->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
  s->react_to_wall_hit(frame_time, vector3d(0.0f, 0.0f, -1.0f));
  EXPECT_VEC_NEAR(ph->gravity_direction, vector3d(0.0f, -1.0f, 0.0f), 0.0f);
  EXPECT_EQ(bounces, 1);
}

// "Swing_Hit_Wall" is asked for once and shown at once; a second hit while
// it plays raises the bounce again without a new request. Once played out
// the swing's loop is back and the next hit asks again.
TEST_F(SwingWallHits, a_second_hit_during_the_hit_animation_only_bounces) {
  ground_rig rig(all_nodes);
  ASSERT_TRUE(rig.ok());
  plr_loco_swing_state* s = swinging(rig, 0);
  ASSERT_NE(s, nullptr);
  rig.hero->physical->set_velocity(vector3d(0.0f, 0.0f, 9.0f));
  als_recorder rec(rig.hero->als);
  const vector3d wall(-1.0f, 0.0f, 0.0f);
  const uint32_t hit_wall = compute_string_hash("Swing_Hit_Wall");

  s->react_to_wall_hit(frame_time, wall);
  ASSERT_EQ(rec.requests_of("Swing_Hit_Wall").size(), 1u);
  EXPECT_FALSE(rec.requests_of("Swing_Hit_Wall")[0].force);
  EXPECT_EQ(rec.calls_of(als_recorded_call::forced_update).size(), 1u);
  EXPECT_EQ(rig.als->state(), hit_wall) << "shown at once";

  rig.als->frame(frame_time);
  s->react_to_wall_hit(frame_time, wall);
  EXPECT_EQ(rec.requests_of("Swing_Hit_Wall").size(), 1u) << "no second request";
  EXPECT_EQ(bounces, 2);

  for (int i = 0; i < 30 && rig.als->state() == hit_wall; ++i) rig.als->frame(frame_time);
  EXPECT_EQ(rig.als->state(), compute_string_hash("Swing"));
  s->react_to_wall_hit(frame_time, wall);
  EXPECT_EQ(rec.requests_of("Swing_Hit_Wall").size(), 2u);
  EXPECT_EQ(bounces, 3);
}

// Through the contact step: a fast contact with a wall on the right, on
// one web, bounces the hero off it with his other hand.
TEST_F(SwingWallHits, the_contact_step_bounces_off_a_wall) {
  ground_rig rig(all_nodes);
  ASSERT_TRUE(rig.ok());
  plr_loco_swing_state* s = swinging(rig, 0);
  ASSERT_NE(s, nullptr);
  physical_interface* ph = rig.hero->physical;
  ph->flags |= physical_interface::flag_attached_5;
  ph->set_held_contact_normal(vector3d(-1.0f, 0.0f, 0.0f));
  ph->set_held_contact_point(vector3d_add(hero_state::position(rig.hero->entity), vector3d(1.0f, 0.0f, 0.0f)));
  ph->set_velocity(vector3d(0.0f, 0.0f, 9.0f));
  s->last_velocity = vector3d(0.0f, 0.0f, 9.0f);
  EXPECT_EQ(s->check_surface_contact(frame_time), static_cast<uint32_t>(NO_EXIT));
  EXPECT_EQ(bounces, 1);
  EXPECT_EQ(rig.hero->player->swing_hand, 1);
  EXPECT_EQ(rig.als->state(), compute_string_hash("Swing_Hit_Wall"));
}

// The bounce reports the combo move the hit animation's state names: the
// state is shown first, then its move record's "combo_move_type_id" goes to
// the combo tracker. A state without a record, or whose record names no id,
// reports nothing.
TEST_F(SwingWallHits, the_hit_animation_reports_the_combo_move_its_state_names) {
  using W = combo_moves_writer;
  combo_test::register_move_classes();
  W moves;
  moves.moves = {W::combat_move(7, "wall_bounce", 2.0f, 0.0f)};
  combo_test::loaded_table table(moves);
  ASSERT_NE(table.table, nullptr);
  combo_test::test_hero tracked;

  combo_move_data_desc named;
  named.params.values.push_back(param_desc::of_int(compute_string_hash("combo_move_type_id"), 7));
  combo_move_data_desc unnamed;
  unnamed.params.values.push_back(param_desc::of_int(compute_string_hash("max_targets"), 2));
  struct row {
    const char* name;
    const combo_move_data_desc* move;
    bool reports;
  };
  const row rows[] = {{"a record naming move 7", &named, true},
                      {"no record", nullptr, false},
                      {"a record naming no move", &unnamed, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<hero_als_state> states = hero_als_states();
    if (r.move != nullptr) {
      ASSERT_TRUE(hero_als_set_combo_move(states, "Swing_Hit_Wall", *r.move));
    }
    ground_rig rig(all_nodes, {}, states);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swinging(rig, 0);
    ASSERT_NE(s, nullptr);
    combo_move_tracker_start();
    combo_move_tracker* tracker = combo_move_tracker_get();
    ASSERT_NE(tracker, nullptr);
    tracker->move_types = table.table;
    tracker->set_owner(tracked.body);
    EXPECT_EQ(s->wall_hit_combo_move(), -1) << "the swing's own state names no move";

    rig.hero->physical->set_velocity(vector3d(0.0f, 0.0f, 9.0f));
    s->react_to_wall_hit(frame_time, vector3d(-1.0f, 0.0f, 0.0f));
    ASSERT_EQ(rig.als->state(), compute_string_hash("Swing_Hit_Wall"));
    EXPECT_EQ(s->wall_hit_combo_move(), r.reports ? 7 : -1);
    EXPECT_EQ(tracker->chain_head(), r.reports ? table.table->find_move(7) : nullptr);
    EXPECT_EQ(tracker->chain_count, r.reports ? 1u : 0u);
    combo_move_tracker_end();
  }
}

}  // namespace
