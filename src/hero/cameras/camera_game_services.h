#pragma once
// What the cameras ask of the game object and its world, which sit in the
// app on top of this area, and of the renderer and the collision system
// beside them. The app installs the real answers, in one install
// (camera_game_link.cpp); until then (and in tests that install none) there
// is no game to look at, so the camera switch finds no running world and
// advances nothing. The line check, the safety test, the renderer's view and
// the control slots are answered from here by the areas that own them.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class camera;
class entity;
class game;
class input_mgr;
class quellan_camera;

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

  // ---- the camera modes ----
  // The line from..to with the camera filters (the camera line filter and
  // the static line-segment filter): true when blocked, with the hit point
  // and surface normal written.
  bool (*camera_line_blocked)(const vector3d& from, const vector3d& to, vector3d* hit, vector3d* normal);
  // The hero camera's safety test on a candidate position: true when it had
  // to move the point (the point is written).
  bool (*safety_test_moves)(quellan_camera* camera, vector3d* point);
  // The renderer's unprojection of a point of the 640 by 480 virtual screen
  // into view space at a depth along the view axis.
  void (*render_unproject)(float x, float y, float depth, vector3d* out);
  // The renderer's current view matrix (world to view).
  void (*render_view_matrix)(matrix4x4* out);
  // The game object's world-active byte: the hero camera's frame does
  // nothing more than count its timers while the world is not running.
  // Default: no game, so no world runs.
  bool (*world_running)();
  // floor_map_height_below on the world's floor map: the highest floor under
  // the point within the radius, -999999 for none. Default: what a disabled
  // floor map answers, 0.
  float (*floor_height_below)(const vector3d& point, float radius);
  // The game's global time dilation (1 normal speed; the web-cast modes slow
  // the whole game for a moment). Default: no game, so nothing to slow.
  void (*set_time_dilation)(float scale);
  // The input configuration's two camera-invert settings (the camera
  // stick's x and y). Default: neither inverted.
  void (*camera_invert)(bool* x, bool* y);

  // ---- the views handed to the renderer ----
  // The renderer's main view and the scene analyser's second view.
  void (*set_main_view)(const vector3d& eye, const vector3d& look, const vector3d& up);
  void (*set_second_view)(const vector3d& eye, const vector3d& look, const vector3d& up);
  // The renderer's aspect ratio (height / width); 0.75 before it has one.
  float (*aspect)();
  // The game's animated-camera inhibit flag (script inhibit_animated_cam);
  // without a game animated cameras are not inhibited.
  bool (*animated_cameras_inhibited)();
};

extern service_table<camera_game_services> camera_game;
