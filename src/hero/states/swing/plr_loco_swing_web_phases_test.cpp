#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/swing/hero_swing_test_support.h"
#include "hero/states/swing/plr_loco_swing_state.h"

namespace {

using hero_ground_test::ground_rig;
using namespace hero_swing_test;
using pi_t = quellan_dvx_player_interface;

constexpr uint16_t up = 0;
constexpr uint16_t held = game_control::flag_down;
constexpr uint16_t pressed = game_control::flag_down | game_control::flag_pressed;
// Pressed and let go inside one sample.
constexpr uint16_t tapped = game_control::flag_pressed;

int g_td_swing = 0;
void count_td_swing(event*, uint32_t, uint32_t) { ++g_td_swing; }
// The swing check's miss: it looked for an anchor and found none.
int g_swing_misses = 0;
void count_swing_miss(event*, uint32_t, uint32_t) { ++g_swing_misses; }

class SwingWebPhases : public swing_fixture {
 protected:
  void SetUp() override {
    swing_fixture::SetUp();
    g_td_swing = 0;
    g_swing_misses = 0;
  }
};

bool line_active(ground_rig& rig, int32_t line) { return rig.hero->player->get_web(line)->swing_active(); }

// The phase a swing starts in: 2 on hand 0, 1 on hand 1, 3 on both.
plr_loco_swing_state* swing_in_phase(ground_rig& rig, int32_t phase) {
  plr_loco_swing_state* s = swing(rig, phase == 1 ? 1 : 0, phase == 3);
  if (s == nullptr) return nullptr;
  EXPECT_EQ(s->web_phase, phase);
  return s;
}

// Every pair of phases: which lines are let go, which action is queued,
// and the old phase always noted (also for a change to the same phase).
TEST_F(SwingWebPhases, a_phase_change_releases_and_queues_by_the_pair) {
  struct row {
    int32_t from, to;
    int32_t action;          // queued; -1 for none
    bool line_0, line_1;     // still swinging after
  };
  const row rows[] = {
      {0, 0, -1, true, true}, {0, 1, 3, true, true},   {0, 2, 3, true, true},   {0, 3, 3, true, true},
      {0, 4, -1, true, true}, {1, 0, -1, true, true},  {1, 1, -1, true, true},  {1, 2, -1, true, false},
      {1, 3, 2, true, true},  {2, 0, -1, true, true},  {2, 1, 1, false, true},  {2, 2, -1, true, true},
      {2, 3, 1, true, true},  {3, 0, -1, true, true},  {3, 1, -1, false, true}, {3, 2, -1, true, false},
      {3, 3, -1, true, true}, {-1, 1, -1, true, true}, {5, 2, -1, true, true},
  };
  ground_rig rig(all_nodes);
  ASSERT_TRUE(rig.ok());
  plr_loco_swing_state* s = swing_in_phase(rig, 3);
  ASSERT_NE(s, nullptr);
  pi_t* pi = rig.hero->player;
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.from << " -> " << r.to);
    for (int32_t h = 0; h < 2; ++h) {
      if (!line_active(rig, h)) pi->attach_swing_web(pi->get_web(h), &pi->hand_records[h]);
    }
    ASSERT_TRUE(line_active(rig, 0) && line_active(rig, 1));
    s->web_phase = r.from;
    s->previous_web_phase = 9;
    s->previous_web_action = 8;
    s->web_action = 7;
    s->set_web_phase(r.to);
    EXPECT_EQ(s->previous_web_phase, r.from);
    EXPECT_EQ(s->web_phase, r.to);
    EXPECT_EQ(s->web_action, r.action < 0 ? 7 : r.action);
    EXPECT_EQ(s->previous_web_action, r.action < 0 ? 8 : 7);
    EXPECT_EQ(line_active(rig, 0), r.line_0);
    EXPECT_EQ(line_active(rig, 1), r.line_1);
  }
}

// The swing button read once a frame, phase by phase: what the phase
// becomes, the action it queues and the lines it lets go. "no call" rows
// leave the previous phase at the entry's 0.
TEST_F(SwingWebPhases, the_swing_button_moves_the_phase) {
  struct row {
    const char* name;
    int32_t phase, swing_hand;
    uint16_t button;
    bool release_all;  // the web shot's suppression bit
    int32_t to, previous, action;
    bool line_0, line_1;
  };
  const row rows[] = {
      // phase 1: only line 1
      {"1, let go on hand 0", 1, 0, up, false, 0, 1, 0, false, true},
      {"1, let go on hand 1", 1, 1, up, false, 1, 0, 0, false, true},
      {"1, held", 1, 0, held, false, 1, 0, 0, false, true},
      {"1, press", 1, 1, pressed, false, 3, 1, 2, false, true},
      {"1, tap on hand 0", 1, 0, tapped, false, 2, 1, 0, false, false},
      {"1, tap on hand 1", 1, 1, tapped, false, 3, 1, 2, false, true},
      // phase 2: only line 0
      {"2, let go on hand 1", 2, 1, up, false, 0, 2, 0, true, false},
      {"2, let go on hand 0", 2, 0, up, false, 2, 0, 0, true, false},
      {"2, press", 2, 0, pressed, false, 3, 2, 1, true, false},
      {"2, tap on hand 1", 2, 1, tapped, false, 1, 2, 1, false, false},
      // phase 3: both lines
      {"3, let go on hand 0", 3, 0, up, false, 2, 3, 0, true, false},
      {"3, let go on hand 1", 3, 1, up, false, 1, 3, 0, false, true},
      {"3, held", 3, 0, held, false, 3, 0, 0, true, true},
      {"3, press: the same phase again", 3, 0, pressed, false, 3, 3, 0, true, true},
      {"3, let go under the suppression", 3, 0, up, true, 0, 3, 0, true, true},
      {"3, held under the suppression", 3, 1, held, true, 3, 0, 0, true, true},
      {"1, let go on hand 1 under the suppression", 1, 1, up, true, 0, 1, 0, false, true},
      {"2, press under the suppression", 2, 0, pressed, true, 3, 2, 1, true, false},
      // the control's own state
      {"held though suppressed counts as held", 2, 1, held | game_control::flag_suppressed, false, 2, 0, 0, true,
       false},
      {"a suppressed press still presses", 2, 0, pressed | game_control::flag_suppressed, false, 3, 2, 1, true,
       false},
      {"a switched-off press does not", 2, 0, pressed | game_control::flag_disabled_2, false, 2, 0, 0, true, false},
      {"nor an unbound one", 2, 0, pressed | game_control::flag_disabled, false, 2, 0, 0, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swing_in_phase(rig, r.phase);
    ASSERT_NE(s, nullptr);
    pi_t* pi = rig.hero->player;
    pi->swing_hand = r.swing_hand;
    pi->ability_mask = r.release_all ? 1u : 0u;
    rig.command(player_command_swing).flags = r.button;
    s->web_action = 0;
    s->read_web_input(frame_time);
    EXPECT_EQ(s->web_phase, r.to);
    EXPECT_EQ(s->previous_web_phase, r.previous);
    EXPECT_EQ(s->web_action, r.action);
    EXPECT_EQ(line_active(rig, 0), r.line_0);
    EXPECT_EQ(line_active(rig, 1), r.line_1);
  }
}

// Without a web nothing the button does brings one back.
TEST_F(SwingWebPhases, phase_0_ignores_the_button) {
  for (uint16_t button : {up, held, pressed, tapped}) {
    SCOPED_TRACE(button);
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swing_in_phase(rig, 2);
    ASSERT_NE(s, nullptr);
    s->web_phase = 0;
    s->previous_web_phase = 2;
    s->web_action = 0;
    rig.command(player_command_swing).flags = button;
    s->read_web_input(frame_time);
    EXPECT_EQ(s->web_phase, 0);
    EXPECT_EQ(s->previous_web_phase, 2);
    EXPECT_EQ(s->web_action, 0);
  }
}

// Through the frame: a press with one web queues the other hand's attach,
// which fastens it (with "TD_SWING" and the web-fire wait) when an anchor
// is had, and otherwise takes the phase back; letting go of the last line
// ends the swing in the same frame.
TEST_F(SwingWebPhases, the_frame_attaches_or_takes_the_phase_back) {
  struct row {
    const char* name;
    int32_t phase, swing_hand;
    uint16_t button;
    bool anchor;
    bool release_all;  // the web shot's suppression bit
    uint32_t code;
    int32_t to, previous, action, previous_action;
    bool line_0, line_1;
    int td_swing;
  };
  const row rows[] = {
      {"press on line 1, anchor", 1, 1, pressed, true, false, NO_EXIT, 3, 1, 3, 2, true, true, 1},
      {"press on line 0, anchor", 2, 0, pressed, true, false, NO_EXIT, 3, 2, 3, 1, true, true, 1},
      {"press on line 1, no anchor", 1, 1, pressed, false, false, NO_EXIT, 1, 3, 0, 2, false, true, 0},
      {"press on line 0, no anchor", 2, 0, pressed, false, false, NO_EXIT, 2, 3, 0, 1, true, false, 0},
      // The hand-over tap lets line 0 go before its attach is asked; refused
      // (as the game's check refuses a button that is not down), the way
      // back to phase 2 lets line 1 go as well and the hero falls.
      {"hand-over tap refused", 2, 1, tapped, false, false, EXIT_WITH_FALL, 2, 1, 0, 1, false, false, 0},
      {"last line let go", 1, 0, up, false, false, EXIT_WITH_JUMP, 0, 1, 0, 0, false, true, 0},
      {"the other hand's let-go", 1, 1, up, false, false, NO_EXIT, 1, 0, 0, 0, false, true, 0},
      {"both let go under the suppression", 3, 1, up, false, true, EXIT_WITH_JUMP, 0, 3, 0, 0, true, true, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    given = answers();
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swing_in_phase(rig, r.phase);
    ASSERT_NE(s, nullptr);
    pi_t* pi = rig.hero->player;
    rig.hero->entity->add_callback(event_id::TD_SWING, count_td_swing, 0, false);
    rig.hero->entity->add_callback(compute_string_hash("TD_SWING_MISS"), count_swing_miss, 0, false);
    g_td_swing = 0;
    g_swing_misses = 0;
    // The game's swing check: a fresh press finds the anchor the hero is
    // pointed at (the pool) from his region, or, with none, nothing in the
    // arena.
    std::optional<hero_flight_test::region_member> member;
    if (r.anchor) member.emplace(rig);
    ASSERT_NE(rig.arena->water, nullptr);
    pi->swing_override_anchor = r.anchor ? rig.arena->water->handle : 0;
    pi->set_swing_released(true);
    pi->cooldowns.cooldown_3 = 0.0f;
    pi->swing_hand = r.swing_hand;
    pi->ability_mask = r.release_all ? 1u : 0u;
    s->web_action = 0;
    s->web_fire_timer.remaining = 0.0f;
    rig.command(player_command_swing).flags = r.button;
    EXPECT_EQ(rig.frame(frame_time), r.code);
    EXPECT_EQ(s->web_phase, r.to);
    EXPECT_EQ(s->previous_web_phase, r.previous);
    EXPECT_EQ(s->web_action, r.action);
    EXPECT_EQ(s->previous_web_action, r.previous_action);
    EXPECT_EQ(line_active(rig, 0), r.line_0);
    EXPECT_EQ(line_active(rig, 1), r.line_1);
    EXPECT_EQ(g_td_swing, r.td_swing);
    // The check runs for a queued attach: a miss when the button is down
    // and no anchor answers (a tap, up before the check, is refused unseen).
    const bool asked = r.previous_action == 1 || r.previous_action == 2;
    EXPECT_EQ(g_swing_misses, asked && !r.anchor && (r.button & game_control::flag_down) != 0 ? 1 : 0);
    if (r.action == 3) {
      EXPECT_FLOAT_EQ(s->web_fire_timer.remaining, 0.5f) << "the wait starts on the attach frame";
      // The new line hangs from the shooting hand's anchor.
      const int32_t shot = pi->get_swing_hand();
      EXPECT_VEC_NEAR(pi->get_web(shot)->target, pi->hand_records[shot].hook_point, 0.0f);
    }
  }
}

// The game's own swing check, with no anchor in the arena, refuses: the
// press falls back to the single web.
TEST_F(SwingWebPhases, without_an_anchor_in_the_world_the_press_falls_back) {
  ground_rig rig(all_nodes);
  ASSERT_TRUE(rig.ok());
  plr_loco_swing_state* s = swing_in_phase(rig, 2);
  ASSERT_NE(s, nullptr);
  s->web_action = 0;
  rig.command(player_command_swing).flags = pressed;
  EXPECT_EQ(rig.frame(frame_time), static_cast<uint32_t>(NO_EXIT));
  EXPECT_EQ(s->web_phase, 2);
  EXPECT_EQ(s->web_action, 0);
  EXPECT_TRUE(line_active(rig, 0));
  EXPECT_FALSE(line_active(rig, 1));
}

// The web-fire wait runs on frame time, stops at 0 and then clears the
// action; the entry's first line starts it.
TEST_F(SwingWebPhases, the_web_fire_wait_lasts_half_a_second) {
  ground_rig rig(all_nodes);
  ASSERT_TRUE(rig.ok());
  plr_loco_swing_state* s = swing_in_phase(rig, 2);
  ASSERT_NE(s, nullptr);
  rig.command(player_command_swing).flags = held;
  ASSERT_EQ(s->web_action, 3);
  const float dt = 0.125f;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(rig.frame(dt), static_cast<uint32_t>(NO_EXIT));
    EXPECT_EQ(s->web_action, 3) << "frame " << i;
    EXPECT_FLOAT_EQ(s->web_fire_timer.remaining, 0.5f - i * dt);
  }
  rig.frame(dt);
  EXPECT_EQ(s->web_action, 0);
  EXPECT_EQ(s->previous_web_action, 3);
  EXPECT_EQ(s->web_fire_timer.remaining, 0.0f);

  // A long frame clamps the wait at 0 rather than below it.
  s->set_web_action(3);
  s->web_fire_timer.remaining = 0.5f;
  s->update_web_action(2.0f);
  EXPECT_EQ(s->web_action, 0);
  EXPECT_EQ(s->web_fire_timer.remaining, 0.0f);
}

// A word no action uses is dropped to none, the old word noted.
TEST_F(SwingWebPhases, an_unknown_action_becomes_none) {
  ground_rig rig(all_nodes);
  ASSERT_TRUE(rig.ok());
  plr_loco_swing_state* s = swing_in_phase(rig, 2);
  ASSERT_NE(s, nullptr);
  for (int32_t word : {0, -1, 4, 1000}) {
    SCOPED_TRACE(word);
    s->web_action = word;
    s->previous_web_action = 99;
    s->update_web_action(frame_time);
    EXPECT_EQ(s->web_action, 0);
    EXPECT_EQ(s->previous_web_action, word);
    EXPECT_EQ(s->web_phase, 2);
  }
}

}  // namespace
