#include "hero/states/air/plr_trick_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/states/state_factory.h"
#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "fixtures/hero_kit/anims/hero_als.h"
#include "fixtures/game_data/param_list_writer.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/tricks/trick_moves.h"
#include "hero/progression/combo_move_test_support.h"
#include "hero/progression/combo_move_tracker.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;
using pi_t = quellan_dvx_player_interface;

constexpr float frame_time = 0.1f;
constexpr float default_gravity = 4.0f;
constexpr float default_drag = 0.002f;

// The trick node and every node its exits lead to.
const std::vector<std::string> trick_graph = {"trick",         "falling",     "crawl", "jump_launch",
                                              "pole_swinging", "wall_sprint", "yoyo"};

// A move record made at run time with the named float values.
std::unique_ptr<combo_move_data> move_with(std::initializer_list<std::pair<const char*, float>> values) {
  auto m = std::make_unique<combo_move_data>();
  for (const auto& [name, value] : values) m->params().set_float(compute_string_hash(name), value);
  return m;
}

class TrickState : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    bind_combo_move_data_class();
    hero_global_values().default_drag_coefficient = default_drag;
    ragdoll_gravity_floor() = default_gravity;
  }
  void TearDown() override {
    combo_move_tracker_end();
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The hero in the air, his four trick buttons made, `current` the trick
  // the interface has selected, then the trick state entered on its node.
  plr_trick_state* enter(ground_rig& rig, int32_t current = player_no_trick_id) {
    rig.place(vector3d(0.0f, 20.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    rig.standing_on_floor(false);
    pi_t& pi = *rig.hero->player;
    if (pi.tricks[0] == nullptr) player_interface_create_hero_tricks(pi);
    pi.current_trick_id = current;
    return rig.enter<plr_trick_state>("trick");
  }
};

// A wall sprint record no check wrote: a hit far up in the open.
void mark_wall_sprint_record(pi_t& pi) {
  line_info& record = *pi.get_wall_sprint_record();
  record = line_info(vector3d(0.0f, 100.0f, 0.0f), vector3d(0.0f, 101.0f, 0.0f));
  record.hit_position = vector3d(0.0f, 100.5f, 0.0f);
  record.collided = 1;
}
bool still_marked(pi_t& pi) {
  const line_info& record = *pi.get_wall_sprint_record();
  return record.collided != 0 && record.hit_position.y == 100.5f;
}
// The record holds the block's west face, as the wall sprint's check finds
// it from the hero by the wall.
bool holds_the_wall(pi_t& pi) {
  const line_info& record = *pi.get_wall_sprint_record();
  return record.collided != 0 && std::fabs(record.hit_position.x - hero_arena_layout::block_min.x) < 1e-3f &&
         std::fabs(record.hit_normal.x + 1.0f) < 1e-3f;
}

TEST_F(TrickState, EnteringQueuesTheSelectedTrickStartsTheComboAndFloats) {
  ground_rig rig(trick_graph);
  ASSERT_TRUE(rig.ok());
  pi_t& pi = *rig.hero->player;
  physical_interface& ph = *rig.hero->physical;
  // What a previous state left behind.
  player_interface_set_trick_combo(pi, 37);
  ph.drag_coefficient = 0.5f;
  ph.drag_min_speed = 3.0f;
  ph.drag_horz_scale = ph.drag_up_scale = ph.drag_down_scale = 0.25f;
  ph.gravity_direction = vector3d(0.0f, 0.0f, 1.0f);
  ph.gravity_multiplier = 9.0f;

  plr_trick_state* s = enter(rig, 1002);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->get_size(), sizeof(plr_trick_state));
  EXPECT_EQ(s->trick_kind, 1002);
  EXPECT_EQ(s->get_initial_move_request(nullptr), 1002);
  EXPECT_EQ(s->trick_control, nullptr);
  EXPECT_EQ(s->wall_sprint_control, &rig.command(player_command_wall_sprint_attach));
  EXPECT_EQ(s->yoyo_control, &rig.command(player_command_yoyo));
  EXPECT_EQ(s->double_jump_control, &rig.command(player_command_double_jump));
  EXPECT_EQ(s->trick_d_control, &rig.command(player_command_trick_d));
  EXPECT_EQ(pi.state_id, hero_state_trick);

  const trick_combo_record& combo = player_interface_trick_combo(pi);
  EXPECT_EQ(combo.counter, 0);
  EXPECT_EQ(combo.limit_a, 500);
  EXPECT_EQ(combo.limit_b, 100);

  EXPECT_FLOAT_EQ(ph.drag_coefficient, default_drag);
  EXPECT_EQ(ph.drag_min_speed, 0.0f);
  EXPECT_EQ(ph.drag_horz_scale, 1.0f);
  EXPECT_EQ(ph.drag_up_scale, 1.0f);
  EXPECT_EQ(ph.drag_down_scale, 1.0f);
  EXPECT_EQ(ph.gravity_direction.y, -1.0f);
  EXPECT_EQ(ph.gravity_direction.z, 0.0f);
  EXPECT_FLOAT_EQ(ph.gravity_multiplier, 0.75f * default_gravity);
}

// A kind queued at activation is taken once; after that every move takes
// the interface's current trick. Taking resets the buttons (the current
// trick becomes none), and the held flag follows the taken trick's button.
TEST_F(TrickState, AQueuedKindIsTakenOnceThenTheCurrentTrick) {
  ground_rig rig(trick_graph);
  ASSERT_TRUE(rig.ok());
  pi_t& pi = *rig.hero->player;
  plr_trick_state* s = enter(rig, 1002);
  ASSERT_NE(s, nullptr);

  rig.hold(player_command_trick_b);
  pi.current_trick_id = 1004;  // a newer press after the state began
  s->on_move_started();
  EXPECT_EQ(s->trick_control, &rig.command(player_command_trick_b)) << "the queued kind, not the current one";
  EXPECT_EQ(s->trick_button_held, 1);
  EXPECT_EQ(s->trick_kind, player_no_trick_id);
  EXPECT_EQ(s->get_initial_move_request(nullptr), 0);
  EXPECT_EQ(pi.current_trick_id, player_no_trick_id);
  EXPECT_EQ(s->choose_move_request(0.0f, nullptr), player_no_trick_id);

  pi.current_trick_id = 1003;
  EXPECT_EQ(s->choose_move_request(0.0f, nullptr), 1003) << "read live";
  s->on_move_started();
  EXPECT_EQ(s->trick_control, &rig.command(player_command_trick_c));
  EXPECT_EQ(s->trick_button_held, 0) << "TRICK_C is up";

  // No trick selected: no control, nothing held.
  s->on_move_started();
  EXPECT_EQ(s->trick_control, nullptr);
  EXPECT_EQ(s->trick_button_held, 0);
}

TEST_F(TrickState, WithNothingQueuedTheFirstMoveTakesTheCurrentTrick) {
  ground_rig rig(trick_graph);
  ASSERT_TRUE(rig.ok());
  plr_trick_state* s = enter(rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->get_initial_move_request(nullptr), 0);
  rig.hero->player->current_trick_id = 1001;
  rig.hold(player_command_trick_a);
  s->on_move_started();
  EXPECT_EQ(s->trick_control, &rig.command(player_command_trick_a));
  EXPECT_EQ(s->trick_button_held, 1);
}

// Each move adds its combo value (truncated toward zero) and opens the
// trick window, which only grows.
TEST_F(TrickState, EachMoveAddsItsComboValueAndOpensTheWindow) {
  ground_rig rig(trick_graph);
  ASSERT_TRUE(rig.ok());
  pi_t& pi = *rig.hero->player;
  plr_trick_state* s = enter(rig);
  ASSERT_NE(s, nullptr);
  player_interface_set_trick_window(pi, 0.0f, true);

  struct row {
    const char* what;
    std::unique_ptr<combo_move_data> move;
    int32_t counter;  // after the move
    float window;
  };
  row rows[] = {
      {"2.7 adds 2, 0.5 s", move_with({{"combo_counter_value", 2.7f}, {"combo_counter_delay", 0.5f}}), 2, 0.5f},
      {"no value adds 1; a shorter delay keeps the window", move_with({{"combo_counter_delay", 0.2f}}), 3, 0.5f},
      {"-1.9 takes 1 away; a negative delay counts as 1 s",
       move_with({{"combo_counter_value", -1.9f}, {"combo_counter_delay", -3.0f}}), 2, 1.0f},
      {"no move record adds 1", nullptr, 3, 1.0f},
      {"NaN adds nothing", move_with({{"combo_counter_value", std::nanf("")}}), 3, 1.0f},
      {"a value beyond the integers saturates", move_with({{"combo_counter_value", 1e20f}}), INT32_MAX, 1.0f},
      {"and stays there", move_with({{"combo_counter_value", 5.0f}}), INT32_MAX, 1.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    s->update_move_params(r.move.get(), true);
    EXPECT_EQ(player_interface_trick_combo(pi).counter, r.counter);
    EXPECT_FLOAT_EQ(player_interface_trick_window(pi), r.window);
  }
  player_interface_set_trick_window(pi, 0.25f, true);
  EXPECT_FLOAT_EQ(player_interface_trick_window(pi), 0.25f) << "forced";
}

// A jump the base frame asks for leaves as a fall, and any exit of the base
// skips the trick's own exits; without one the trick's exits run.
TEST_F(TrickState, AJumpExitOfTheBaseFrameBecomesAFall) {
  ground_rig rig(trick_graph);
  ASSERT_TRUE(rig.ok());
  plr_trick_state* s = enter(rig);
  ASSERT_NE(s, nullptr);
  // By the block's wall, moving at it with WALL_SPRINT_ATTACH held: the
  // wall sprint's own check says yes wherever it is asked.
  hero_flight_test::place_by_the_wall(rig);
  hero_flight_test::face_the_wall_to_sprint(rig);
  struct row {
    uint32_t base, code;
    bool wall_found;  // the wall sprint's check ran and kept the wall
  };
  const row rows[] = {
      {EXIT_WITH_JUMP, EXIT_WITH_FALL, false},
      {EXIT_WITH_FAILURE, EXIT_WITH_FAILURE, false},
      {NO_EXIT, EXIT_WITH_WALL_SPRINT, true},
  };
  for (const row& r : rows) {
    mark_wall_sprint_record(*rig.hero->player);
    EXPECT_EQ(s->after_base_frame(frame_time, r.base), r.code) << r.base;
    EXPECT_EQ(holds_the_wall(*rig.hero->player), r.wall_found) << r.base;
    EXPECT_EQ(still_marked(*rig.hero->player), !r.wall_found) << r.base;
  }
  EXPECT_EQ(rig.frame(frame_time), EXIT_WITH_WALL_SPRINT) << "the whole frame";
}

// The exits in order, each asked only when the graph routes it. By the
// block's wall, under its shelf and with a pole ahead, every check can say
// yes: its control decides.
TEST_F(TrickState, TheExitsComeInOrderAndOnlyWhereTheGraphRoutesThem) {
  {
    ground_rig rig(trick_graph, {}, hero_als_states(), hero_flight_test::arena_with_the_shelf());
    ASSERT_TRUE(rig.ok());
    pi_t& pi = *rig.hero->player;
    plr_trick_state* s = enter(rig);
    ASSERT_NE(s, nullptr);
    hero_flight_test::place_by_the_wall(rig);
    hero_flight_test::pole_ahead pole(rig);
    pi.set_double_jump_available(true);

    struct row {
      std::set<std::string> yes;
      uint32_t code;
    };
    const row rows[] = {
        {{"wall_sprint", "crawl", "pole_swing", "yoyo"}, EXIT_WITH_WALL_SPRINT},
        {{"crawl", "pole_swing", "yoyo"}, EXIT_WITH_CRAWL},
        {{"pole_swing", "yoyo"}, EXIT_WITH_POLE_SWING},
        {{"yoyo"}, EXIT_WITH_YOYO},
        {{}, EXIT_WITH_JUMP},
    };
    for (const row& r : rows) {
      SCOPED_TRACE(r.code);
      hero_flight_test::answer(rig, r.yes);
      rig.press(player_command_double_jump);
      EXPECT_EQ(s->frame_advance(frame_time), r.code);
      if (r.code == EXIT_WITH_WALL_SPRINT) {
        EXPECT_TRUE(holds_the_wall(pi)) << "the sprint takes the block's face";
      }
    }
    EXPECT_EQ(pi.loco_request_id_copy, 13) << "the double jump asks the launch for kind 13";
  }

  // A node with no follow-ups asks nothing and never leaves, though every
  // check would say yes.
  ground_rig alone({"trick"}, {}, hero_als_states(), hero_flight_test::arena_with_the_shelf());
  ASSERT_TRUE(alone.ok());
  plr_trick_state* lone = enter(alone);
  ASSERT_NE(lone, nullptr);
  hero_flight_test::place_by_the_wall(alone);
  hero_flight_test::pole_ahead pole(alone);
  alone.hero->player->set_double_jump_available(true);
  hero_flight_test::answer(alone, {"wall_sprint", "crawl", "pole_swing", "yoyo"});
  alone.press(player_command_double_jump);
  mark_wall_sprint_record(*alone.hero->player);
  EXPECT_EQ(lone->frame_advance(frame_time), NO_EXIT);
  EXPECT_TRUE(still_marked(*alone.hero->player)) << "no wall sprint looked for a wall";
}

// The yoyo needs a real press of an enabled button; the double jump needs
// the interface's leave, an enabled press and no TRICK_D press with it.
TEST_F(TrickState, TheYoyoAndTheDoubleJumpNeedTheirOwnPress) {
  ground_rig rig(trick_graph, {}, hero_als_states(), hero_flight_test::arena_with_the_shelf());
  ASSERT_TRUE(rig.ok());
  pi_t& pi = *rig.hero->player;
  plr_trick_state* s = enter(rig);
  ASSERT_NE(s, nullptr);
  const uint16_t pressed = game_control::flag_down | game_control::flag_pressed;
  struct row {
    const char* what;
    uint16_t yoyo, double_jump, trick_d;
    bool available;
    uint32_t code;
  };
  const row rows[] = {
      {"yoyo pressed", pressed, 0, 0, true, EXIT_WITH_YOYO},
      {"yoyo held only", game_control::flag_down, 0, 0, true, NO_EXIT},
      {"yoyo's second-press pulse", game_control::flag_let_go_early, 0, 0, true, NO_EXIT},
      {"yoyo pressed but disabled", pressed | game_control::flag_disabled, 0, 0, true, NO_EXIT},
      {"double jump", 0, pressed, 0, true, EXIT_WITH_JUMP},
      {"double jump with TRICK_D", 0, pressed, pressed, true, NO_EXIT},
      {"double jump with TRICK_D held only", 0, pressed, game_control::flag_down, true, EXIT_WITH_JUMP},
      {"double jump with a disabled TRICK_D", 0, pressed, pressed | game_control::flag_disabled_2, true,
       EXIT_WITH_JUMP},
      {"double jump used up", 0, pressed, 0, false, NO_EXIT},
      {"double jump disabled", 0, pressed | game_control::flag_disabled_2, 0, true, NO_EXIT},
  };
  // Under the block's shelf the yoyo has a ceiling to hang from; every other
  // check's control is up.
  hero_flight_test::place_by_the_wall(rig);
  hero_flight_test::answer(rig, {});
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    rig.command(player_command_yoyo).flags = r.yoyo;
    rig.command(player_command_double_jump).flags = r.double_jump;
    rig.command(player_command_trick_d).flags = r.trick_d;
    pi.set_double_jump_available(r.available);
    pi.set_loco_request_id(42);
    EXPECT_EQ(s->frame_advance(frame_time), r.code);
    EXPECT_EQ(pi.loco_request_id_copy, r.code == EXIT_WITH_JUMP ? 13 : 42);
  }
}

// The float: gravity grows back by 0.3 a second up to the hero's default,
// a lowered horizontal drag scale by 0.2 a second up to 1; values at or
// above their ceilings are left alone.
TEST_F(TrickState, TheFloatRecoversTowardTheHerosOwnGravityAndDrag) {
  ground_rig rig(trick_graph);
  ASSERT_TRUE(rig.ok());
  physical_interface& ph = *rig.hero->physical;
  plr_trick_state* s = enter(rig);
  ASSERT_NE(s, nullptr);
  struct row {
    float gravity, horz;
    float gravity_after, horz_after;
  };
  const float g = default_gravity;
  const row rows[] = {
      {0.75f * g, 0.5f, 0.75f * g + 0.03f, 0.52f},
      {g - 0.01f, 0.99f, g, 1.0f},
      {-1.0f, -5.0f, 0.0f, 0.0f},  // below the floor: clamped into range
      {g + 1.0f, 1.5f, g + 1.0f, 1.5f},
  };
  for (const row& r : rows) {
    ph.gravity_multiplier = r.gravity;
    ph.drag_horz_scale = r.horz;
    s->frame_advance(frame_time);
    EXPECT_FLOAT_EQ(ph.gravity_multiplier, r.gravity_after) << r.gravity;
    EXPECT_FLOAT_EQ(ph.drag_horz_scale, r.horz_after) << r.horz;
  }
  EXPECT_FLOAT_EQ(s->trick_time, 4 * frame_time);
}

TEST_F(TrickState, LeavingRestoresFullGravityAndClearsTheDrag) {
  ground_rig rig(trick_graph);
  ASSERT_TRUE(rig.ok());
  physical_interface& ph = *rig.hero->physical;
  ASSERT_NE(enter(rig), nullptr);
  ph.drag_min_speed = 2.0f;
  ph.drag_horz_scale = ph.drag_up_scale = ph.drag_down_scale = 0.5f;
  rig.leave();
  EXPECT_EQ(ph.drag_coefficient, 0.0f);
  EXPECT_EQ(ph.drag_min_speed, 0.0f);
  EXPECT_EQ(ph.drag_horz_scale, 1.0f);
  EXPECT_EQ(ph.drag_up_scale, 1.0f);
  EXPECT_EQ(ph.drag_down_scale, 1.0f);
  EXPECT_FLOAT_EQ(ph.gravity_multiplier, default_gravity);
}

// The held flag drops once the button is let go and does not come back
// with a new press; the animation and the move scripts see it.
TEST_F(TrickState, TheHeldTrickButtonFeedsTheAnimationAndTheMoveArguments) {
  ground_rig rig(trick_graph);
  ASSERT_TRUE(rig.ok());
  plr_trick_state* s = enter(rig, 1003);
  ASSERT_NE(s, nullptr);
  als_recorder rec(rig.hero->als);
  rig.hold(player_command_trick_c);
  s->on_move_started();
  float held = -1.0f;
  s->set_move_animation(rig.hero->als, 0);
  ASSERT_TRUE(rec.last_float(als_param_id::COMBAT_BUTTON_HELD, &held));
  EXPECT_EQ(held, 1.0f);

  // The presses: TRICK_D, A, B, C in 41-44, and C again in 45.
  s->set_move_value(47, 7.0f);
  rig.press(player_command_trick_c);
  rig.command(player_command_trick_a).flags = game_control::flag_let_go_early;  // the pulse counts here
  rig.command(player_command_trick_b).flags = game_control::flag_pressed | game_control::flag_disabled;
  rig.release(player_command_trick_d);
  s->update_move_values(nullptr, rig.hero->als, 0.0f);
  const float want[] = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(s->move_value(41 + i), want[i]) << "entry " << 41 + i;
  EXPECT_EQ(s->move_value(47), -1.0f) << "not the trick's: the base's value";

  rig.release(player_command_trick_c);
  s->frame_advance(frame_time);
  EXPECT_EQ(s->trick_button_held, 0);
  rig.hold(player_command_trick_c);
  s->frame_advance(frame_time);
  EXPECT_EQ(s->trick_button_held, 0) << "only a new trick takes the button again";
  s->set_move_animation(rig.hero->als, 0);
  ASSERT_TRUE(rec.last_float(als_param_id::COMBAT_BUTTON_HELD, &held));
  EXPECT_EQ(held, 0.0f);
  s->update_move_values(nullptr, rig.hero->als, 0.0f);
  EXPECT_EQ(s->move_value(46), 0.0f);
}

// The running move is reported to the combo-move tracker as active, by its
// type id; a move without one is not reported.
TEST_F(TrickState, TheRunningMoveIsReportedToTheComboTracker) {
  // The fall's animation state carries a move of type 9.
  std::vector<hero_als_state> states = hero_als_states();
  combo_move_data_desc flip;
  flip.params.values.push_back(param_desc::of_int(compute_string_hash("combo_move_type_id"), 9));
  ASSERT_TRUE(hero_als_set_combo_move(states, "Falling", flip));
  ground_rig rig(trick_graph, {}, states);
  ASSERT_TRUE(rig.ok());
  bind_combo_move_mash_classes();
  combo_moves_writer w;
  w.moves = {combo_moves_writer::combat_move(9, "flip", 2.0f, 0.0f)};
  combo_test::loaded_table table(w);
  ASSERT_NE(table.table, nullptr);
  combo_move_tracker_start();
  combo_move_tracker* tracker = combo_move_tracker_get();
  ASSERT_NE(tracker, nullptr);
  tracker->move_types = table.table;
  tracker->set_owner(rig.hero->entity);

  plr_trick_state* s = enter(rig);
  ASSERT_NE(s, nullptr);
  // No move plays on the layer: nothing is reported.
  s->frame_advance(frame_time);
  EXPECT_EQ(tracker->chain_count, 0u);

  rig.hero->als->request_state(string_hash("Falling"), 0, 0, false, true, 0);
  rig.als->force_update();
  ASSERT_NE(s->current_move_data(), nullptr);
  s->frame_advance(frame_time);
  EXPECT_EQ(tracker->chain_head(), table.table->find_move(9));
  rig.leave();
}

}  // namespace
