#include "hero/states/swing/plr_loco_swing_launch_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector_test_support.h"
#include "entity/model/entity_test_support.h"
#include "hero/interface/axis_filter.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"

namespace {

using hero_ground_test::ground_rig;

constexpr float frame_time = 1.0f / 30.0f;

struct answers {
  bool dodge = false;
};
answers* the_answers = nullptr;

class SwingLaunch : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    the_answers = &given;
    hero_world_services g = hero_world();
    using pi_t = quellan_dvx_player_interface;
    g.is_dodge_requested = [](pi_t&, float) { return the_answers->dodge; };
    ground = std::make_unique<scoped_install<hero_world_services>>(hero_world, g);
  }
  void TearDown() override {
    ground.reset();
    the_answers = nullptr;
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The hero somewhere over the street, his previous state `before`.
  plr_loco_swing_launch_state* launch(ground_rig& rig, int32_t before) {
    rig.hero->player->state_id = before;
    return rig.enter<plr_loco_swing_launch_state>("swing_launch");
  }

  answers given;
  // The swing launch's description the tests write may be the shared default's.
  hero_ground_test::kept_jump_default kept_default;
  std::unique_ptr<scoped_install<hero_world_services>> ground;
};

const std::vector<std::string> launch_nodes = {"swing_launch", "swing", "jump_launch", "falling", "standing"};

vector3d velocity_of(ground_rig& rig) {
  vector3d v;
  rig.hero->physical->get_velocity(v);
  return v;
}
// The velocity with the change the physics takes at its next step.
vector3d velocity_to_come(ground_rig& rig) {
  return vector3d_add(velocity_of(rig), rig.hero->physical->pending_velocity_change);
}

// The two animation blends: the swing angle blends at its weight except
// when it wraps (a jump straight to the new angle), the side angle counts
// below 90 as one more turn and is held within [180, 360].
TEST_F(SwingLaunch, the_blends_follow_the_swing_angles_and_jump_on_a_wrap) {
  ground_rig rig(launch_nodes);
  ASSERT_TRUE(rig.ok());
  plr_loco_swing_launch_state* s = launch(rig, hero_state_falling);
  ASSERT_NE(s, nullptr);
  swing_param_block* block = rig.hero->player->swing_params;
  ASSERT_NE(block, nullptr);
  struct row {
    const char* name;
    float blend_before, angle, blend_after;
    float side_before, side_angle, side_after;
  };
  const row rows[] = {
      {"a small step blends half way", 0.5f, 190.0f, 0.5f * 190.0f / 360.0f + 0.25f, 0.0f, 270.0f, 0.25f},
      {"359 to 1 jumps", 359.0f / 360.0f, 1.0f, 1.0f / 360.0f, 0.0f, 180.0f, 0.0f},
      {"1 to 359 jumps", 1.0f / 360.0f, 359.0f, 359.0f / 360.0f, 0.0f, 360.0f, 0.5f},
      {"a side angle of 45 counts 405, held at 360", 0.5f, 180.0f, 0.5f, 0.0f, 45.0f, 0.5f},
      {"a side angle of 100 is held at 180", 0.5f, 180.0f, 0.5f, 1.0f, 100.0f, 0.5f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    s->swing_blend = r.blend_before;
    s->swing_blend_weight = 0.5f;
    s->side_blend = r.side_before;
    block->swing_angle = r.angle;
    block->swing_side_angle = r.side_angle;
    s->plr_loco_swing_base_state::frame_advance(frame_time);
    EXPECT_NEAR(s->swing_blend, r.blend_after, 1e-6f);
    EXPECT_NEAR(s->side_blend, r.side_after, 1e-6f);
  }
}

// The web pulls up toward the anchor (the midpoint of both while both lines
// swing), and straight up when the hero is on it.
TEST_F(SwingLaunch, the_desired_up_points_at_the_anchor_or_straight_up_on_it) {
  ground_rig rig(launch_nodes);
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 5.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  plr_loco_swing_launch_state* s = launch(rig, hero_state_falling);
  ASSERT_NE(s, nullptr);
  quellan_dvx_player_interface* pi = rig.hero->player;
  ASSERT_NE(pi->hand_records, nullptr);
  pi->swing_hand = 0;
  pi->hand_records[0].hook_point = vector3d(3.0f, 9.0f, 0.0f);
  pi->hand_records[1].hook_point = vector3d(-3.0f, 9.0f, 0.0f);
  EXPECT_VEC_NEAR(s->desired_up(), vector3d_unit(vector3d(3.0f, 4.0f, 0.0f)), 1e-5f);
  pi->get_web(0)->set_swing_active(true);
  pi->get_web(1)->set_swing_active(true);
  EXPECT_VEC_NEAR(s->desired_up(), vector3d(0.0f, 1.0f, 0.0f), 1e-5f);  // the midpoint (0, 9, 0)
  pi->get_web(1)->set_swing_active(false);
  pi->hand_records[0].hook_point = vector3d(0.05f, 5.05f, 0.05f);  // |d|^2 = 0.0075
  EXPECT_VEC_NEAR(s->desired_up(), vector3d(0.0f, 1.0f, 0.0f), 1e-6f);
  pi->hand_records[0].hook_point = vector3d(0.0f, 4.8f, 0.0f);  // |d|^2 = 0.04: a direction
  EXPECT_VEC_NEAR(s->desired_up(), vector3d(0.0f, -1.0f, 0.0f), 1e-6f);
}

// A target further than 120 degrees from the filtered axis is replaced by a
// direction square to it, so the axis turns aside instead of passing through
// zero; one within 120 degrees is taken as it is.
TEST_F(SwingLaunch, a_reversed_target_turns_the_filtered_axis_aside) {
  ground_rig rig(launch_nodes);
  ASSERT_TRUE(rig.ok());
  axis_filter& f = *rig.hero->player->get_up_filter();
  const vector3d up(0.0f, 1.0f, 0.0f);
  // What the filter answers when it is fed `sample` itself from the axis up.
  auto fed = [&](const vector3d& sample) {
    f.reset(up);
    f.add_sample(frame_time, vector3d_unit(sample));
    return vector3d_unit(f.average(0.3f));
  };
  auto step = [&](const vector3d& target, const vector3d& limit) {
    f.reset(up);
    return plr_loco_swing_base_state::filter_swing_axis(frame_time, target, limit, f);
  };
  const float a = 110.0f * 3.14159265f / 180.0f;
  const vector3d at_110(std::sin(a), std::cos(a), 0.0f);
  struct row {
    const char* name;
    vector3d target, limit, fed_with;
  };
  const row rows[] = {
      {"180 degrees off: the square direction", vector3d(0.0f, -1.0f, 0.0f), vector3d(1.0f, 0.0f, 0.0f),
       vector3d(1.0f, 0.0f, 0.0f)},
      {"110 degrees off: the target itself", at_110, at_110, at_110},
      {"within reach of the axis, 107 degrees off the limit: the limit", vector3d(-1.0f, 0.3f, 0.0f),
       vector3d(1.0f, 0.0f, 0.0f), vector3d(1.0f, 0.0f, 0.0f)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const vector3d expected = fed(r.fed_with);
    const vector3d got = step(r.target, r.limit);
    EXPECT_VEC_NEAR(got, expected, 1e-6f);
    EXPECT_GT(got.y, 0.0f) << "one step never reverses the axis";
  }
}

// From a crawl or a wall sprint the hero keeps his orientation; from any
// other state he is stood upright. The launch's hand follows the side of
// the web angle.
TEST_F(SwingLaunch, only_a_crawl_or_a_wall_sprint_keeps_the_orientation) {
  struct row {
    int32_t before;
    bool kept;
  };
  const row rows[] = {{hero_state_crawl, true},
                      {hero_state_wall_sprint, true},
                      {hero_state_falling, false},
                      {hero_state_jump, false}};
  const vector3d tilted_up = vector3d_unit(vector3d(1.0f, 1.0f, 0.0f));
  for (const row& r : rows) {
    SCOPED_TRACE(r.before);
    ground_rig rig(launch_nodes);
    ASSERT_TRUE(rig.ok());
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), tilted_up, vector3d(0.0f, 5.0f, 0.0f));
    rig.hero->entity->set_abs_po(m);
    plr_loco_swing_launch_state* s = launch(rig, r.before);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rig.hero->player->state_id, hero_state_swing);
    EXPECT_EQ(rig.hero->player->previous_state_id, r.before);
    EXPECT_VEC_NEAR(hero_state::row(rig.hero->entity, 1), r.kept ? tilted_up : vector3d(0.0f, 1.0f, 0.0f), 1e-4f);
  }
}

TEST_F(SwingLaunch, the_web_angle_picks_the_hand_and_the_animation_may_change_it) {
  struct row {
    const char* name;
    float web_angle;
    int32_t hand_before;
    int animation_hand;  // -1: the clip names none
    int32_t hand_after;
  };
  const row rows[] = {
      {"above 180: hand 1", 200.0f, 0, -1, 1},
      {"180 or less: hand 0", 180.0f, 1, -1, 0},
      {"the clip's hand wins", 200.0f, 0, 0, 0},
      {"the clip naming the same hand changes nothing", 10.0f, 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ground_rig rig(launch_nodes, {},
                   r.animation_hand < 0 ? hero_als_states() : hero_als_states_swinging_with(r.animation_hand));
    ASSERT_TRUE(rig.ok());
    rig.hero->player->swing_hand = r.hand_before;
    rig.hero->player->swing_params->start_web_angle = r.web_angle;
    ASSERT_NE(launch(rig, hero_state_falling), nullptr);
    EXPECT_EQ(rig.hero->player->get_swing_hand(), r.hand_after);
  }
}

// The launch ends on the web shot's event; only an upward velocity is
// halved then.
TEST_F(SwingLaunch, success_on_the_web_shot_halves_only_an_upward_velocity) {
  struct row {
    vector3d before, after;
  };
  const row rows[] = {{vector3d(1.0f, 8.0f, 2.0f), vector3d(1.0f, 4.0f, 2.0f)},
                      {vector3d(1.0f, -8.0f, 2.0f), vector3d(1.0f, -8.0f, 2.0f)}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.before.y);
    ground_rig rig(launch_nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_launch_state* s = launch(rig, hero_state_falling);
    ASSERT_NE(s, nullptr);
    uint32_t code = NO_EXIT;
    int frames = 0;
    for (; frames < 30 && code == NO_EXIT; ++frames) {
      rig.hero->physical->set_velocity(r.before);
      code = rig.frame(frame_time);
    }
    EXPECT_EQ(code, static_cast<uint32_t>(EXIT_WITH_SUCCESS));
    EXPECT_LE(frames, 4) << "\"WEB_SHOOT\" comes 0.1 s into \"Swing_Launch\"";
    EXPECT_GT(s->web_shoot_events.count, 0u);
    EXPECT_VEC_NEAR(velocity_of(rig), r.after, 1e-5f);
  }
}

// Off the ground the launch jumps with the swing launch's description and
// leaves its height and distance as the hold jump's.
TEST_F(SwingLaunch, from_standing_the_launch_jumps_first) {
  ground_rig rig(launch_nodes);
  ASSERT_TRUE(rig.ok());
  player_jump_info* info = rig.hero->player->get_jump_info(jump_kind_swing_launch);
  ASSERT_NE(info, nullptr);
  info->set_height(3.0f, 3.0f);
  info->set_distance(4.0f, 4.0f);
  rig.hero->physical->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
  // A push reaches only a hero in the world's regions.
  test_district place;
  entity_test::add_entity(&place, rig.hero->entity);
  ASSERT_NE(launch(rig, hero_state_standing), nullptr);
  EXPECT_GT(velocity_to_come(rig).y, 0.0f);
  entity_test::remove_entity(&place, rig.hero->entity);
  EXPECT_FLOAT_EQ(rig.hero->player->get_hold_jump_height(), 3.0f);
  EXPECT_FLOAT_EQ(rig.hero->player->get_hold_jump_distance(), 4.0f);
  // From the air nothing is added.
  ground_rig air(launch_nodes);
  ASSERT_TRUE(air.ok());
  air.hero->physical->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
  ASSERT_NE(launch(air, hero_state_falling), nullptr);
  EXPECT_VEC_NEAR(velocity_to_come(air), vector3d(0.0f, 0.0f, 0.0f), 0.0f);
}

// A release of ZIP while the web shot is suppressed: a zip when one
// starts (its request by the hero's situation), else a fall that lets both
// webs go and gives back the double jump the hero had at the launch.
TEST_F(SwingLaunch, a_zip_release_turns_the_launch_into_a_zip_or_a_fall) {
  struct row {
    const char* name;
    bool zip, reattach_delay, stick;
    uint32_t code;
    int32_t request;
  };
  const row rows[] = {
      {"no zip target: a fall", false, false, false, EXIT_WITH_FALL, jump_kind_none},
      {"reattach delay: a wall zip", true, true, true, EXIT_WITH_ZIP, jump_kind_wall_zip},
      {"still stick, no target: straight up", true, false, false, EXIT_WITH_ZIP, jump_kind_air_zip_up},
      {"stick pushed: a zip", true, false, true, EXIT_WITH_ZIP, jump_kind_zip},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ground_rig rig(launch_nodes, {}, hero_als_states(), hero_flight_test::arena_with_the_shelf());
    ASSERT_TRUE(rig.ok());
    quellan_dvx_player_interface* pi = rig.hero->player;
    pi->set_double_jump_available(true);
    plr_loco_swing_launch_state* s = launch(rig, hero_state_falling);
    ASSERT_NE(s, nullptr);
    pi->set_double_jump_available(false);
    pi->get_web(0)->set_swing_active(true);
    pi->get_web(1)->set_swing_active(true);
    pi->ability_mask |= 1;
    if (r.reattach_delay) pi->start_cooldown_1(1.0f, true);
    rig.stick(r.stick ? 1.0f : 0.0f, vector3d(0.0f, 0.0f, 1.0f));
    rig.command(player_command_zip).flags = game_control::flag_released;
    if (r.zip && r.reattach_delay) {
      // In the wall-zip window the zip runs into the block's face.
      hero_flight_test::tap_zip(rig);
      hero_flight_test::aim_the_surface_zip_at_the_wall(rig);
    } else if (r.zip && !r.stick) {
      // Nothing to zip to but the shelf's underside straight above.
      rig.place(vector3d(hero_arena_layout::under_ceiling.x, hero_arena_layout::ceiling_height - 2.5f,
                         hero_arena_layout::under_ceiling.z),
                vector3d(0.0f, 0.0f, 1.0f));
      moved_entity_list_process();
      hero_flight_test::tap_zip(rig);
    } else if (r.zip) {
      // The tap with a live anchor (the pool) to zip to.
      hero_flight_test::tap_zip(rig);
      pi->zip_override_anchor = rig.arena->water->handle;
    }
    EXPECT_EQ(rig.frame(frame_time), r.code);
    EXPECT_TRUE(pi->is_cooldown_7()) << "surface attach locked";
    if (r.code == EXIT_WITH_FALL) {
      EXPECT_FALSE(pi->get_web(0)->swing_active());
      EXPECT_FALSE(pi->get_web(1)->swing_active());
      EXPECT_TRUE(pi->is_double_jump_available());
    } else {
      EXPECT_EQ(pi->loco_request_id_copy, r.request);
    }
  }
  // Without the suppression a release does nothing.
  ground_rig rig(launch_nodes);
  ASSERT_TRUE(rig.ok());
  ASSERT_NE(launch(rig, hero_state_falling), nullptr);
  rig.hero->player->ability_mask &= ~1u;
  rig.command(player_command_zip).flags = game_control::flag_released;
  EXPECT_EQ(rig.frame(frame_time), static_cast<uint32_t>(NO_EXIT));
}

TEST_F(SwingLaunch, a_dodge_exit_only_where_the_node_routes_it) {
  for (bool routed : {true, false}) {
    SCOPED_TRACE(routed);
    std::vector<std::string> nodes = launch_nodes;
    if (routed) nodes.push_back("air_evade");
    ground_rig rig(nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_launch_state* s = launch(rig, hero_state_falling);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->can_dodge != 0, routed);
    given.dodge = true;
    EXPECT_EQ(rig.frame(frame_time), routed ? static_cast<uint32_t>(EXIT_WITH_DODGE) : static_cast<uint32_t>(NO_EXIT));
    given.dodge = false;
  }
}

// The late frame's web shot is asked for in the frame that reaches the
// state's "WEB_SHOOT" moment (here a value of the clip's state within one
// frame) and not before; the web-attack request holds while the launch runs
// and goes with it.
TEST_F(SwingLaunch, the_web_shot_is_asked_for_at_its_moment) {
  struct row {
    const char* name;
    bool shot_value;
    bool asked;
  };
  const row rows[] = {{"the shot moment within the frame", true, true}, {"no moment near", false, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<hero_als_state> states = hero_als_states();
    if (r.shot_value) {
      ASSERT_TRUE(hero_als_set_value(states, "Swing_Launch", {"WEB_SHOOT", 0.02f, false}));
    }
    ground_rig rig(launch_nodes, {}, states);
    ASSERT_TRUE(rig.ok());
    ASSERT_NE(launch(rig, hero_state_falling), nullptr);
    quellan_dvx_player_interface* pi = rig.hero->player;
    pi->set_frame_action_bits(3, false);
    ASSERT_EQ(rig.frame(frame_time), static_cast<uint32_t>(NO_EXIT));
    EXPECT_EQ(pi->test_frame_action_bits(1), r.asked);
    EXPECT_TRUE(pi->test_frame_action_bits(2));
    rig.leave();
    EXPECT_FALSE(pi->test_frame_action_bits(2));
  }
}

}  // namespace
