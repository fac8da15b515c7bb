#pragma once
// What the player interface does to its two control arrays (25 base
// controls and 89 command controls): one control switched on or off, and
// every control but the first of each array cleared of its sample state.

#include <cstdint>

#include "hero/player_interface/game_control.h"

inline constexpr uint32_t player_base_control_count = 25;
inline constexpr uint32_t player_command_control_count = 89;

// In the base array: clears (enabled) or sets (disabled) the disabled bit;
// an index outside the array changes nothing.
void player_interface_control_set_enabled(game_control* base_controls, uint32_t index, bool enabled);
// Controls 1-24 of the base array and 1-88 of the command array.
void player_interface_controls_reset(game_control* base_controls, game_control* command_controls);
