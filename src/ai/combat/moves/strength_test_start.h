#pragma once
// The strength test a combat move may carry (move flag 2.4): a controller
// challenge between the hero and an enemy whose progress decides the move.
// combat_state::update_strength_test sets it up once at the move start: it
// settles who takes part (the hero, alone among the targets), reads the 19
// settings from the move, lets the move script ("strength_test_values") and
// the fighter's combat brain change them, makes the challenge object and
// starts it. The challenge object and its tables of kinds and buttons belong
// to the hero's input challenges; the AI reaches them through the services
// below, which the app installs.

#include <cstdint>

#include "ai/framework/combat/combat_hero_services.h"
#include "core/base/service_table.h"

class combo_move_data;
class player_interface;

// The settings, by their index in the array the script and the brain see.
namespace strength_test_setting {
enum index : uint32_t {
  kind,
  left_button,
  right_button,
  delay,
  max_amount,
  no_press_time_out,
  decrease_modifier,
  increase_delta,
  decrease_delta,
  use_left_stick,
  left_stick_clockwise,
  right_stick_clockwise,
  precision,
  finisher_min,
  finisher_max,
  finisher_button,
  allow_succeed,
  random_button_mode,
  random_button_time,
  count
};
}  // namespace strength_test_setting
static_assert(strength_test_setting::count == 19);

// The challenge kinds 0..6 and the pad buttons 1..24 as the tables number
// them, with the answers for a name not in a table.
inline constexpr int32_t strength_test_kind_count = 7;
inline constexpr int32_t strength_test_kind_not_found = 7;
inline constexpr int32_t strength_test_kind_button_masher = 4;
inline constexpr int32_t strength_test_button_first = 1;
inline constexpr int32_t strength_test_button_last = 24;
inline constexpr int32_t strength_test_button_not_found = 25;

// What the challenge setup takes besides the owner.
struct strength_test_setup_args {
  int32_t kind;
  float max_amount;
  float no_press_time_out;
  float decrease_modifier;
  float increase_delta;
  float decrease_delta;
  int32_t use_left_stick;
  int32_t left_stick_clockwise;
  int32_t right_stick_clockwise;
  int32_t precision;
  int32_t left_button;
  int32_t right_button;
  bool allow_succeed;
  bool allow_failure;
};

// The challenge object and its tables are the hero's: part of combat_hero.

// The 19 settings of the move (each move parameter, or its default), with
// the kind and buttons already looked up in the tables: a kind not found
// becomes the button masher and a button not found the slot's default
// (left 1, right 3, finisher 2). A null move gives the defaults.
void read_strength_test_settings(const combo_move_data* move, float settings[strength_test_setting::count]);
