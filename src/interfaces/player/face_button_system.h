#pragma once
// What the hero's input challenges and the AI's carry prompts ask of the
// HUD's face-button system (here, below both): on-screen button glyphs made
// by glyph type, each with an id, a place on the 640 by 480 virtual screen,
// a scale and an animation of its type (23 per type) with a speed and a play
// position. The detectors and the challenge records keep the ids, the
// animation indices and the timing; the system only draws.
//
// The HUD's face-button system installs this table (ui/hud/prompts/face_buttons.h).
// The default answers as a game without one: it is missing, and every
// prompt operation leaves the glyph state as it is.

#include <cstdint>

#include "core/base/service_table.h"

struct face_button_system_services {
  // Whether the face-button system exists; without it no glyph is shown.
  bool (*exists)();
  // (glyph type, -1.0, 0.0) -> the new glyph's id.
  int32_t (*show_game_button)(int32_t glyph_type, float a, float b);
  void (*remove_game_button)(int32_t id);
  void (*remove_all_game_buttons)();
  bool (*is_game_button_shown)(int32_t id);
  void (*set_game_button_pos)(int32_t id, float x, float y);
  void (*set_game_button_scale)(int32_t id, float scale);
  void (*set_game_button_anim_speed)(int32_t id, float speed);
  void (*set_game_button_anim_fraction)(int32_t id, float fraction);
  // The play position of the glyph's animation; -1 for an id with no glyph.
  float (*get_game_button_anim_fraction)(int32_t id);
  void (*set_game_button_anim_time)(int32_t id, float time);
  // -1 for an id with no glyph.
  float (*get_game_button_anim_length)(int32_t id);
  bool (*is_game_button_anim_playing)(int32_t id);
  // (id, animation index 0-22, loop, 0).
  void (*play_game_button_anim)(int32_t id, int32_t anim, bool loop, int32_t zero);
};
extern service_table<face_button_system_services> face_button_system;

// Where the detectors' glyphs stand on the virtual screen.
inline constexpr float prompt_x = 320.0f;
inline constexpr float prompt_y = 368.0f;
inline constexpr float pull_prompt_x = 420.0f;
