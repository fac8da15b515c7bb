#pragma once
// The player tunables by name (player_interface::get_num / set_num /
// get_vector): what of them needs the hero area's classes — the jump
// descriptions, the reflexes component, the axes and the control set-up —
// is reached through this table, which the hero area installs at start-up.
//
// Names are tested in a fixed order and the first match wins: the control
// configuration, the 168 jump names (42 kinds by four patterns), the command
// switches, the axis-control switches, the button switches (and their
// read-only "ENABLEGAMEPAD_" aliases), the game-axis switches (and aliases),
// then the combat values.

#include <cstdint>

#include "core/base/service_table.h"

class player_interface;
class game_axis;
class player_axis_control;

// The four values of one jump description that tunables name.
enum player_jump_value : int32_t {
  player_jump_height = 0,
  player_jump_distance = 1,
  player_jump_charged_height = 2,
  player_jump_charged_distance = 3,
};

struct player_tunable_services {
  // The word of jump kind 0..41 in tunable names ("IDLE" .. "NO_JUMP"); null
  // gives the kind no names. The words must not change while the table is
  // installed: the names' hashes are made once per installed function.
  const char* (*jump_kind_word)(int32_t kind);
  // One value of the kind's description (the shared default one for a kind
  // without its own). False when nothing is read or written: no description,
  // or a charged value of a plain jump.
  bool (*read_jump_value)(const player_interface& pi, int32_t kind, int32_t which, float* out);
  bool (*write_jump_value)(player_interface& pi, int32_t kind, int32_t which, float value);
  // The reflexes component's level (0 to 1) and its add (then clamped).
  float (*reflexes_level)(const player_interface& pi);
  void (*reflexes_add)(player_interface& pi, float amount);
  // Applies a control configuration as the interface's class does (the
  // hero's binding table for the hero); false when nothing was applied.
  bool (*set_control_config)(player_interface& pi, int32_t config, bool force);
  // The enabled byte of a game axis / an axis control (never null objects).
  uint8_t* (*game_axis_enabled)(game_axis* axis);
  uint8_t* (*axis_control_enabled)(player_axis_control* control);
};
// Without the hero area the calls are recorded and answer nothing: no jump
// names, no values, level 0, no configuration applied, no enabled bytes.
extern service_table<player_tunable_services> player_tunables;

// The command word of logical control 0..88 ("JUMP" .. "PAUSE_GAME") and the
// button or half-axis word of base control 1..24 ("X" .. "D_AXIS_R"); null
// outside those.
const char* player_command_word(int32_t index);
const char* player_button_word(int32_t index);
