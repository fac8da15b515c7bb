/*
 * Fills both control arrays with values away from rest, resets them once, then checks that each
 * first element is untouched and the others sampled are cleared.
 */
#include "hero/player_interface/controls/player_interface_controls.h"

#include <gtest/gtest.h>

#include "hero/player_interface/controls/game_control_test_support.h"

namespace {

TEST(player_interface_controls, ResetClearsEveryControlButTheFirstOfEachArray) {
  game_control base[player_base_control_count], commands[player_command_control_count];
  for (auto& c : base) make_busy(c);
  for (auto& c : commands) make_busy(c);
  player_interface_controls_reset(base, commands);
  for (game_control* first : {&base[0], &commands[0]}) {
    EXPECT_EQ(first->value, 1.0f);
    EXPECT_EQ(first->flags, 0xFFFF);
  }
  // The two ends of each cleared range, so a loop bound off by one at either end fails.
  for (const game_control* c : {&base[1], &base[24], &commands[1], &commands[88]}) {
    EXPECT_EQ(c->value, 0.0f);
    EXPECT_EQ(c->previous_value, 0.0f);
    EXPECT_EQ(c->held_time, 0.0f);
    EXPECT_EQ(c->last_held_time, 0.0f);
    EXPECT_EQ(c->tap_count, 0);
    EXPECT_EQ(c->tap_timer, 0.0f);
    EXPECT_FLOAT_EQ(c->tap_window, 0.4f);
    // make_busy left the timer at 0 and press_delay at 0.25, so the reset must rewrite the timer,
    // not zero it.
    EXPECT_EQ(c->press_delay_timer, 0.25f);
    EXPECT_EQ(c->flags, 0xF9FF);  // bits 9 and 10 only
    EXPECT_EQ(c->analog, 1.0f);   // not part of the sample state
  }
}

}  // namespace
