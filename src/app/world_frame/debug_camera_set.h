#pragma once
// The session's two debug cameras: "ANIMATED_CAM", which shows an authored
// camera animation when a script switches it on, and "TAVIK_CAM", the free
// camera scripts and development tools place by hand. The cameras
// themselves are filed in the world's camera director, where the camera
// switch looks for them, with the animated camera's enabled byte; this set
// made them, owns them and holds the free camera's handle and its four
// rumble callbacks.

#include <cstdint>

#include "entity/events/event_registry.h"

class animated_camera;
class tavik_camera;
class world;
struct camera_director;

struct debug_camera_set {
  // All fields zero: no cameras until debug_cameras_create.
  debug_camera_set();
  // Detaches the rumble callbacks and destroys both cameras.
  ~debug_camera_set();
  debug_camera_set(const debug_camera_set&) = delete;
  debug_camera_set& operator=(const debug_camera_set&) = delete;

  // Removes the callbacks of "RUMBLE_STOP", "RUMBLE_LOW", "RUMBLE_MEDIUM"
  // and "RUMBLE_HIGH", in that order, from the free camera's handle.
  void detach_rumble_callbacks();

  // Stores the enable byte (the director's, which the camera switch
  // reads); enabling an existing animated camera gives it its blend time,
  // the entity it orbits and keeps a clear line to (none when the handle
  // names nothing), the entity whose animation drives it (for a
  // conglomerate, the member or bone of that name when one is given) and
  // whether it keeps out of walls.
  void set_animated_camera(camera_director& director, bool enable, float blend_time, uint32_t follow_handle,
                           uint32_t source_handle, uint32_t member_hash, bool collide);

  tavik_camera* tavik;
  uint32_t tavik_handle;
  uint32_t spare;
  animated_camera* animated;
  // "RUMBLE_LOW", "RUMBLE_MEDIUM", "RUMBLE_HIGH" and "RUMBLE_STOP".
  event_callback_ref rumble_callbacks[4];
};

// Creates both cameras, adds them to the world's entity list and its camera
// director, attaches the free camera's four rumble callbacks (they only
// count) and makes the free camera the world's camera until the hero's
// start gives it its own. A set that already holds cameras is left alone.
void debug_cameras_create(world* w);
