#pragma once
// The fields of the game and its world the cameras read and write, as
// hero_world's camera members hand them (hero/interface/hero_world.h, which
// the app installs in one install, the camera link filling in its part).

#include <cstdint>

#include "core/math/vector3d.h"
#include "hero/interface/hero_world.h"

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
  entity** current_camera;  // the record's camera, a camera whenever set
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
// The view's current camera as the camera it is (the record holds it as an
// entity; only cameras are ever made current).
camera* view_current_camera(const camera_game_view& v);

