#pragma once
// The player tunables by name (player_interface::get_num / set_num /
// get_vector): what of them needs the hero area's classes — the jump
// descriptions, the reflexes component, the axes and the control set-up —
// is reached through the hero's player interface answers, installed at
// start-up.
//
// Names are tested in a fixed order and the first match wins: the control
// configuration, the 168 jump names (42 kinds by four patterns), the command
// switches, the axis-control switches, the button switches (and their
// read-only "ENABLEGAMEPAD_" aliases), the game-axis switches (and aliases),
// then the combat values.

#include <cstdint>

// The four values of one jump description that tunables name.
enum player_jump_value : int32_t {
  player_jump_height = 0,
  player_jump_distance = 1,
  player_jump_charged_height = 2,
  player_jump_charged_distance = 3,
};

// What of them needs the hero area's classes is asked through
// player_interface_setup (interfaces/player/player_interface.h). Without the
// hero area the calls are recorded or answer nothing: no jump names, no
// values, level 0, no configuration applied, no enabled bytes.

// The command word of logical control 0..88 ("JUMP" .. "PAUSE_GAME") and the
// button or half-axis word of base control 1..24 ("X" .. "D_AXIS_R"); null
// outside those.
const char* player_command_word(int32_t index);
const char* player_button_word(int32_t index);
