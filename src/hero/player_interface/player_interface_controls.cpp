/*
 * Wipes sample state across both control arrays from index 1 up; callers must pass full-length,
 * non-null arrays.
 */
#include "hero/player_interface/player_interface_controls.h"

void player_interface_controls_reset(game_control* base_controls, game_control* command_controls) {
  for (uint32_t i = 1; i < player_base_control_count; ++i) base_controls[i].clear_sample_state();
  for (uint32_t i = 1; i < player_command_control_count; ++i) command_controls[i].clear_sample_state();
}
