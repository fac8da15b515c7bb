#include "hero/player_interface/player_interface_controls.h"

void game_control_clear_sample_state(game_control& c) {
  c.previous_value = 0.0f;
  c.value = 0.0f;
  c.held_time = 0.0f;
  c.last_held_time = 0.0f;
  c.tap_count = 0;
  c.tap_timer = 0.0f;
  c.tap_window = 0.4f;
  c.press_delay_timer = c.press_delay;
  c.flags = static_cast<uint16_t>(c.flags & ~game_control_direction_bits);
}

void player_interface_control_set_enabled(game_control* base_controls, uint32_t index, bool enabled) {
  if (index >= player_base_control_count) return;
  uint16_t& flags = base_controls[index].flags;
  flags = static_cast<uint16_t>(enabled ? flags & ~game_control_disabled : flags | game_control_disabled);
}

void player_interface_controls_reset(game_control* base_controls, game_control* command_controls) {
  for (uint32_t i = 1; i < player_base_control_count; ++i) game_control_clear_sample_state(base_controls[i]);
  for (uint32_t i = 1; i < player_command_control_count; ++i) game_control_clear_sample_state(command_controls[i]);
}
