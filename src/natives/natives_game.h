#pragma once
// What the natives ask of the game: its clock, its cameras and presentation
// switches, the hero's AI core, the interface's flags the scripts read and
// the player's option settings. The game object answers all of it, so the
// game installs the whole table at its construction and resets it at its
// destruction. Without a game every member answers as a process with no
// world would: no game, no cameras, no hero, a dilation and a rate of 1,
// setting the dilation changes nothing, no zoom map, no option settings.

#include <cstdint>

#include "core/base/service_table.h"

struct ai_core;
class camera;
class entity_base;
class game;

// The player's option settings that scripts read.
struct natives_option_settings {
  bool vibration;
  bool camera_ud_inverted;
  bool camera_lr_inverted;
};

struct natives_game_services {
  // The world clock. The rate of the game's dilated clock: the product of
  // the clock's factors, never below 0.01.
  float (*dilated_rate)();
  // The global dilation that scripts set.
  float (*global_dilation)();
  // Sets the global dilation as the game does: a value at or below 0.001
  // pauses the game for dilation, a larger one resumes such a pause.
  void (*set_global_time_dilation)(float value);

  // The hero's AI core; null without a hero or without AI.
  ai_core* (*hero_core)();
  // Whether the loading screen reports that it is showing (the game asks
  // the UI root).
  bool (*loading_screen_showing)();

  // The script controller's gate: the user interface's full-screen zoom
  // map exists and shows; its bring-up request is set (a script brought it
  // up).
  bool (*zoom_map_up)();
  bool (*zoom_map_brought_up)();

  // The game object, or null.
  game* (*the_game)();
  // The world's free debug camera and animated camera, or null.
  camera* (*debug_camera)();
  camera* (*animated_camera)();
  // game::set_animated_camera_enabled switching the animated camera on (no
  // driving entity, no member, no blend, out of walls).
  void (*enable_animated_camera)();
  // The camera controller's animated-camera inhibit byte, or null.
  bool* (*animated_camera_inhibit)();
  // game::set_hero_frozen; without a game the hero is never frozen.
  void (*set_hero_frozen)(bool freeze);
  // The application's presentation values, or null without an app: the
  // blur amount the post-process reads and the interface- and
  // pause-disabled bytes the HUD and the pause gate read.
  float* (*blur_amount)();
  uint8_t* (*interface_disabled)();
  uint8_t* (*pause_disabled)();

  // The user interface's quellsense flag: while set, scripts see the hero's
  // quellsense as on (default: clear).
  bool (*quellsense_flag)();

  // The game's camera entity (game::get_camera), or null.
  entity_base* (*game_camera)();
  bool (*tavik_camera_enabled)();
  bool (*animated_camera_enabled)();
  // The time increment of the current frame, in seconds.
  float (*time_increment)();
  // Set while the global dilation holds the game clock at its minimum.
  bool (*clock_held)();
  // Seconds of play, the raw frame steps added since play was set up.
  float (*play_timer)();
  // The option settings; false (out untouched) when there are none.
  bool (*option_settings)(natives_option_settings* out);
  // Ends every vibration of the controller at once; nothing without one.
  void (*stop_vibration)();

  // The world objects scripts make from nothing (natives/missions/
  // world_object_natives.h): a new beam, polytube or web wall (null when
  // nothing was made), and the hero made anew from the named character, in
  // place or at the start.
  entity_base* (*create_beam)();
  entity_base* (*create_polytube)();
  entity_base* (*create_web_wall)();
  void (*swap_hero_costume)(const char* character, bool keep_place);
};
extern service_table<natives_game_services> natives_game;
