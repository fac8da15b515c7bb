#pragma once
// What the cameras ask of the game object and its world, which sit in the
// app on top of this area. The app installs the real answers; until then (and
// in tests that install none) there is no game to look at, so the camera
// switch finds no running world and advances nothing.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class camera;
class entity;
class game;
class input_mgr;

// The fields of the game, and of its live world, that the camera switch reads
// and writes, by address. World entries are null when there is no world.
struct camera_game_view {
  bool* world_running;
  bool* frame_step_mode;
  bool* frame_step_once;
  bool* animated_camera_suppressed;
  camera** current_camera;
  camera** chase_camera;
  entity** station_entity;
  vector3d* station_last_position;

  entity** hero;
  camera** world_camera;
  camera** tavik_camera;  // the world's camera director's
  bool* tavik_enabled;
  camera** animated_camera;
  bool* animated_enabled;
};

struct camera_game_services {
  // Points the view at the game's fields; false when there is no game.
  bool (*view)(game* the_game, camera_game_view* out);
  // game::teleport_hero of the game's world.
  void (*teleport_hero)(game* the_game, const vector3d& position, bool move_camera, bool keep_regions);
  // The game's debug message output. Default: the debug reporter.
  void (*show_message)(game* the_game, const char* text, float seconds, uint32_t colour);
  // The hero's physical interface cancels its velocity (zero direction,
  // forced), then its player interface resets after a teleport.
  void (*cancel_hero_velocity)(entity* hero);
  void (*reset_hero_after_teleport)(entity* hero);
  // The render data's view of the current camera is refreshed.
  void (*refresh_render_view)(camera* current);
  // The world's camera blend controller starts towards the tavik camera
  // enabled (or disabled) over the time: the blend request on the camera
  // director's record of the tavik camera.
  void (*start_tavik_blend)(game* the_game, bool enable, float time);
  // Control slots on every device (11), neither forced analog nor digital.
  // Default: the input manager's, 0 without one.
  float (*control_value)(input_mgr* input, int slot);
  // The slot's change as the debug camera switch sums it (get_control_change).
  float (*control_delta)(input_mgr* input, int slot);
  // game::set_animated_camera_enabled with the focus, the entity whose
  // animation drives the camera (0: none), its member and whether the camera
  // keeps out of walls. Default: nothing.
  void (*set_animated_camera)(game* the_game, bool on, uint32_t focus, float blend_time, uint32_t source,
                              uint32_t member, bool collide);
};

extern service_table<camera_game_services> camera_game;
