// The move's time scale (the ramp between the dilation events, applied to
// the world, the fighter or its targets), the vertical look toward the first
// target and the start of the move's own camera shot.

#include "ai/combat/moves/move_time_scale.h"

#include <cfloat>
#include <cmath>
#include <optional>
#include <vector>

#include "ai/combat/moves/move_camera.h"
#include "ai/combat/moves/move_camera_test_support.h"
#include "ai/combat/moves/move_test_support.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/time_interface.h"

namespace {

using namespace move_test;

TEST(MoveTimeScale, the_ramp_between_start_and_end_gives_the_scale_at_each_time) {
  // Start 0.2 s at 1.0, end 0.6 s at 0.25; the current scale was 0.8.
  const float ramp[5] = {0.2f, 1.0f, 0.6f, 0.25f, 0.8f};
  struct row {
    float t;
    float scale;
  };
  const row rows[] = {{0.0f, 0.8f}, {0.19f, 0.8f}, {0.2f, 1.0f}, {0.4f, 0.625f}, {0.6f, 0.25f}, {0.9f, 0.25f}};
  for (const row& r : rows) EXPECT_FLOAT_EQ(time_dilation_scale_at(ramp, r.t), r.scale) << "t " << r.t;

  // Equal times (a set, or the reset record) give the end scale at once.
  const float set[5] = {0.5f, 0.3f, 0.5f, 0.3f, 1.0f};
  EXPECT_EQ(time_dilation_scale_at(set, 0.0f), 0.3f);
  const float reset[5] = {FLT_MAX, 1.0f, FLT_MAX, 1.0f, 0.4f};
  EXPECT_EQ(time_dilation_scale_at(reset, 0.0f), 1.0f);
}

TEST(MoveTimeScale, the_vertical_look_runs_from_straight_up_to_straight_down) {
  const vector3d up(0.0f, 1.0f, 0.0f);
  const float s = std::sqrt(0.5f);
  struct row {
    vector3d d;
    bool on;
    float v;
  };
  const row rows[] = {
      {vector3d(0, 1, 0), true, 0.0f},  {vector3d(s, s, 0), true, 0.25f},  {vector3d(1, 0, 0), true, 0.5f},
      {vector3d(0, -s, s), true, 0.75f}, {vector3d(0, -1, 0), true, 1.0f}, {vector3d(0, 1, 0), false, 0.5f},
  };
  for (const row& r : rows)
    EXPECT_NEAR(vertical_look_value(up, r.d, r.on), r.v, 1e-3f) << r.d.x << " " << r.d.y << " " << r.d.z;
}

constexpr const char* look = "Look";        // meta_type_v_look on
constexpr const char* framed = "Framed";    // names its camera member and blend
constexpr float dt = 1.0f / 30.0f;

class MoveTimeScaleState : public fixture {
 protected:
  void SetUp() override {
    combat_kit_options o;
    o.states = scripted_states();
    hero_als_state l = scripted_move(look, nullptr, 1.0f, false);
    l.params.push_back(als_param_desc::of_int("meta_type_v_look", 1));
    o.states.push_back(l);
    hero_als_state f = scripted_move(framed, move_script_kit_cameraman, 1.0f, false);
    f.combo_move->with_hash("animated_camera_member", "BIP01 HEAD").with_float("camera_blend_time", 0.5f);
    f.combo_move->set({3, 2}, false);
    o.states.push_back(f);
    o.brains = true;
    o.fighters = 3;
    start(o);
    services.emplace(record);
    record.world_time = &world;
  }
  void TearDown() override {
    services.reset();
    fixture::TearDown();
  }
  time_interface* time_of(uint32_t i) {
    return static_cast<time_interface*>(entity_get_interface(fighter(i), interface_type_time));
  }
  void set_record(uint32_t i, float a, float b, float c, float d) {
    float* r = state(i).time_dilation;
    r[0] = a;
    r[1] = b;
    r[2] = c;
    r[3] = d;
  }
  void place(uint32_t i, const vector3d& at) {
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), at);
    fighter(i)->set_abs_po(m);
    fighter(i)->reset_motion();
  }
  float blend_amount(uint32_t i) { return als(i)->get_layer_machine(0)->number_variable(als_var::META_LINEAR_BLEND_AMOUNT_5); }

  game_record record;
  time_interface world;
  std::optional<recording_camera_services> services;
};

// The move's animation 0.4 s in, on the ramp of 1.0 at 0.2 s to 0.25 at
// 0.6 s: the fighter's time runs at 0.625.
TEST_F(MoveTimeScaleState, the_ramp_follows_the_move_s_animation_time) {
  play(0, moves::plain);
  for (int i = 0; i < 11; ++i) kit->frame(dt);  // 12 frames of the move
  const float t = als(0)->get_layer_anim_cycle_time(0);
  ASSERT_NEAR(t, 0.4f, 0.02f);
  set_record(0, 0.2f, 1.0f, 0.6f, 0.25f);
  state(0).time_dilation_mode = hit_dilation_scope::fighter;
  state(0).apply_time_dilation(als(0));
  ASSERT_NE(time_of(0), nullptr) << "made on demand";
  EXPECT_NEAR(time_of(0)->base_scale, 1.0f - 0.75f * (t - 0.2f) / 0.4f, 1e-4f);
  EXPECT_NEAR(state(0).time_dilation[4], 0.625f, 0.04f);
}

TEST_F(MoveTimeScaleState, the_scale_lands_where_the_mode_says_and_an_end_of_zero_is_a_floor) {
  state(0).add_target(fighter(1)->handle);
  set_record(0, FLT_MAX, 1.0f, FLT_MAX, 0.0f);

  state(0).time_dilation_mode = 3;  // none
  state(0).apply_time_dilation(als(0));
  EXPECT_EQ(time_of(0), nullptr);
  EXPECT_EQ(world.base_scale, 1.0f);

  state(0).time_dilation_mode = hit_dilation_scope::world;
  state(0).apply_time_dilation(als(0));
  EXPECT_EQ(world.base_scale, 0.0001f);
  EXPECT_EQ(time_of(0), nullptr);

  state(0).time_dilation_mode = hit_dilation_scope::targets;
  state(0).apply_time_dilation(als(0));
  ASSERT_NE(time_of(1), nullptr);
  EXPECT_EQ(time_of(1)->base_scale, 0.0001f);
  EXPECT_EQ(time_of(2), nullptr);

  // The reset record brings the fighter back to 1.
  state(0).time_dilation_mode = hit_dilation_scope::fighter;
  state(0).apply_time_dilation(als(0));
  EXPECT_EQ(time_of(0)->base_scale, 0.0001f);
  set_record(0, FLT_MAX, 1.0f, FLT_MAX, 1.0f);
  state(0).apply_time_dilation(als(0));
  EXPECT_EQ(time_of(0)->base_scale, 1.0f);
}

// The deactivation puts a slowed fighter's time back to 1.
TEST_F(MoveTimeScaleState, deactivation_restores_the_fighter_s_scale) {
  set_record(0, FLT_MAX, 1.0f, FLT_MAX, 0.3f);
  state(0).time_dilation_mode = hit_dilation_scope::fighter;
  state(0).apply_time_dilation(als(0));
  ASSERT_EQ(time_of(0)->base_scale, 0.3f);
  state(0).deactivate(nullptr);
  EXPECT_EQ(time_of(0)->base_scale, 1.0f);
  state(0).activate(machines[0].get(), pack->graph()->find_node(h("combat")), nullptr, 0);
}

TEST_F(MoveTimeScaleState, the_look_blend_springs_toward_the_first_target_s_height) {
  place(0, vector3d(0, 0, 0));
  place(1, vector3d(0, 10, 0.001f));  // straight above
  state(0).add_target(fighter(1)->handle);

  // Without the look the spring is driven toward level.
  play(0, moves::plain);
  state(0).spring.value = 0.0f;
  state(0).spring.velocity = 0.0f;
  state(0).spring.reset_pending = 0;
  state(0).update_vertical_look(dt);
  EXPECT_GT(blend_amount(0), 0.0f);
  EXPECT_EQ(blend_amount(0), state(0).spring.value);
  EXPECT_EQ(state(0).spring.target, 0.5f);
  EXPECT_EQ(state(0).spring.stiffness, 70.0f);
  EXPECT_EQ(state(0).spring.damping, 10.0f);
  EXPECT_EQ(state(0).spring.friction, 10.0f);

  play(0, look);
  state(0).update_vertical_look(dt);
  EXPECT_NEAR(state(0).spring.target, 0.0f, 1e-3f) << "straight up";
  place(1, vector3d(0, 0, 5));
  state(0).update_vertical_look(dt);
  EXPECT_NEAR(state(0).spring.target, 0.5f, 1e-3f) << "level";

  // No target: level again.
  state(0).release_targets();
  place(1, vector3d(0, 10, 0.001f));
  state(0).update_vertical_look(dt);
  EXPECT_EQ(state(0).spring.target, 0.5f);
}

TEST_F(MoveTimeScaleState, a_shot_without_a_move_takes_the_defaults_and_a_second_start_changes_nothing) {
  state(0).start_custom_camera(nullptr);
  ASSERT_EQ(record.animated.size(), 1u);
  EXPECT_TRUE(record.animated[0].on);
  EXPECT_EQ(record.animated[0].member, h("GAME_CAMERA"));
  EXPECT_EQ(record.animated[0].blend, 0.25f);
  EXPECT_TRUE(record.animated[0].collide);
  EXPECT_EQ(record.animated[0].source, 0u) << "the fighter has no member of that name";
  EXPECT_EQ(record.animated[0].focus, 0u);
  EXPECT_EQ(state(0).custom_camera_active, 1);
  EXPECT_TRUE(record.freezes.empty()) << "no camera callback: the game camera is not frozen";

  state(0).start_custom_camera(nullptr);
  EXPECT_EQ(record.animated.size(), 1u);
}

// The move names a member of the fighter's own skeleton: the fighter is the
// shot's source and focus.
TEST_F(MoveTimeScaleState, the_shot_s_source_is_the_fighter_when_it_has_the_member) {
  play(0, framed);
  state(0).bind_move_script(dt);
  state(0).start_custom_camera(state(0).current_move_data());
  ASSERT_EQ(record.animated.size(), 1u);
  EXPECT_EQ(record.animated[0].member, h("BIP01 HEAD"));
  EXPECT_EQ(record.animated[0].blend, 0.5f);
  EXPECT_FALSE(record.animated[0].collide);
  EXPECT_EQ(record.animated[0].source, fighter(0)->handle);
  EXPECT_EQ(record.animated[0].focus, fighter(0)->handle);
  ASSERT_EQ(record.freezes.size(), 1u);
  EXPECT_TRUE(record.freezes[0].second) << "the script drives the camera";

  // A move without parameters asks for "GAME_CAMERA", which no kit skeleton
  // has: no source, even with a sync partner of the same skeleton.
  state(0).custom_camera_active = 0;
  state(0).self_sync_active = 1;
  state(0).target_sync_active = 1;
  state(0).sync_target = fighter(1)->handle;
  combo_move_data m;
  for (uint32_t& w : m.flags) w = 0;
  state(0).start_custom_camera(&m);
  ASSERT_EQ(record.animated.size(), 2u);
  EXPECT_EQ(record.animated[1].member, h("GAME_CAMERA"));
  EXPECT_EQ(record.animated[1].source, 0u);
  EXPECT_FALSE(record.animated[1].collide) << "word 3 bit 2 clear";
  state(0).self_sync_active = 0;
  state(0).target_sync_active = 0;
  state(0).sync_target = 0;
}

}  // namespace
