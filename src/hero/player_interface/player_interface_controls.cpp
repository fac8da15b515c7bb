#include "hero/player_interface/player_interface_controls.h"

void player_interface_control_set_enabled(game_control* base_controls, uint32_t index, bool enabled) {
  if (index >= player_base_control_count) return;
  uint16_t& flags = base_controls[index].flags;
  flags = static_cast<uint16_t>(enabled ? flags & ~game_control::flag_disabled : flags | game_control::flag_disabled);
}

void player_interface_controls_reset(game_control* base_controls, game_control* command_controls) {
  for (uint32_t i = 1; i < player_base_control_count; ++i) base_controls[i].clear_sample_state();
  for (uint32_t i = 1; i < player_command_control_count; ++i) command_controls[i].clear_sample_state();
}
