#pragma once
// What the camera modes ask of the world, the renderer and the game, which
// sit beside or above the cameras. The line check is the collision system's
// own; the others answer as a process without their owner would until the
// owner installs them.

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class quellan_camera;

struct camera_mode_services {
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
};

extern service_table<camera_mode_services> camera_mode_world;

// The hero camera's own line and sphere queries: its filters pass static
// pieces flagged as not colliding with cameras, and of the entities take
// only those whose geometry collides with cameras and is not a capsule
// (characters never stop the camera). The line is camera_line_blocked's
// default; hit and normal may be null.
bool hero_camera_line_check(const vector3d& from, const vector3d& to, vector3d* hit, vector3d* normal);
bool hero_camera_sphere_check(const vector3d& centre, float radius, vector3d* contact, vector3d* normal);
