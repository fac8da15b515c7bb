#pragma once
// What the player interface does to its two control arrays (25 base
// controls and 89 command controls): every control but the first of each
// array cleared of its sample state. (The interface switches single controls
// on and off itself.)

#include <cstdint>

#include "hero/player_interface/controls/game_control.h"

inline constexpr uint32_t player_base_control_count = 25;
inline constexpr uint32_t player_command_control_count = 89;

// Controls 1-24 of the base array and 1-88 of the command array.
void player_interface_controls_reset(game_control* base_controls, game_control* command_controls);
