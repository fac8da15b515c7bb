#include "hero/player_interface/controls/player_interface_controls.h"

#include <cstddef>

#include "interfaces/player/player_interface.h"

// The player interface switches its controls on and off by these bytes
// without seeing the control's type: keep the two readings one.
static_assert(offsetof(game_control, flags) == player_control_flags_offset);
static_assert(game_control::flag_disabled == player_control_disabled_bit);

void player_interface_controls_reset(game_control* base_controls, game_control* command_controls) {
  for (uint32_t i = 1; i < player_base_control_count; ++i) base_controls[i].clear_sample_state();
  for (uint32_t i = 1; i < player_command_control_count; ++i) command_controls[i].clear_sample_state();
}
