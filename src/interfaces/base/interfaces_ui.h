#pragma once
// What the interfaces (and the hero's challenges and the AI's carry prompts
// through them) ask of the user interface, which lies above them: one table,
// answered by the UI (ui/interfaces_ui_link.h). The defaults answer as a game
// without a user interface: no face-button system, no health ring, no HUD
// texts, and the UI root's handler recorded and 0.

#include <cstdint>

#include "core/base/service_table.h"

class entity_base;
class IGO3DText;

struct interfaces_ui_services {
  // ---- the HUD's face-button system ----
  // On-screen button glyphs made by glyph type, each with an id, a place on
  // the 640 by 480 virtual screen, a scale and an animation of its type (23
  // per type) with a speed and a play position. The detectors and the
  // challenge records keep the ids, the animation indices and the timing;
  // the system only draws. Without it the system is missing, and every
  // prompt operation leaves the glyph state as it is.
  // Whether the face-button system exists; without it no glyph is shown.
  bool (*face_buttons_exist)();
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
  // The manipulable objects' pick-up glyph asks these two besides the
  // removal, the shown test, the position and the scale above: a glyph of
  // the type shown for so long (-1 without the system), and its alpha.
  int32_t (*show_timed_glyph)(uint32_t type, float time);
  void (*set_game_button_alpha)(int32_t id, float alpha);
  // The AI's carry prompt asks these two besides the glyph operations
  // above: whether the entity has an entity tracker (the UI's tracker
  // table), and whether the input manager's current device (the active one,
  // else the default) exists and is not the keyboard-and-joystick device.
  bool (*tracker_allows_prompt)(entity_base* e);
  bool (*glyph_device)();

  // ---- the health ring ----
  // The ring a damaged entity shows around itself: the damage interface's
  // frame hands the owner, its current hit points and their lower and upper
  // bounds. The frame runs as a job, so the answer may run on a worker
  // thread: it touches only the owner's own ring. Default: no ring.
  void (*health_ring_update)(entity_base* owner, int32_t current, int32_t low, int32_t high);

  // ---- the HUD's text widget ----
  // What the player interface's trick displays need of it. The default
  // records the call and gives none, and a display without its widgets
  // draws nothing.
  IGO3DText* (*text_create)(int32_t kind, float scale);
  void (*text_destroy)(IGO3DText* text);
  void (*text_set)(IGO3DText* text, const char* value);
  void (*text_set_position)(IGO3DText* text, float x, float y);
  void (*text_set_scale)(IGO3DText* text, float scale);
  // Packed as the display's colour bytes read as one little-endian word.
  void (*text_set_colour)(IGO3DText* text, uint32_t colour);
  void (*text_show)(IGO3DText* text);
  void (*text_hide)(IGO3DText* text);

  // ---- the UI root ----
  // The process-wide user-interface object's handler, which the player
  // interface forwards to. TODO(ui): the user interface installs it; until
  // then the call is recorded and answers 0.
  uint32_t (*global_handler)();
};
extern service_table<interfaces_ui_services> interfaces_ui;
