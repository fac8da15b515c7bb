#pragma once
// What the renderer needs of the game above it: the clocks its lights,
// materials and texture transforms run by, the world's bounds for the light
// grids, the act, the app's screen blur, the current camera's view for its
// render data (the cameras are the hero area's, the region table the world's,
// the zoom map the user interface's), the shader programs, and the interface
// managers the world frame's interface step updates. The app answers every
// member and installs them at start-up.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class camera;
class entity_base;
struct matrix4x4;
struct nglTexture;
struct region;

struct camera_render_view {
  entity_base* entity;  // the camera as an entity
  const matrix4x4* world;
  float fov;   // the camera's field-of-view query
  float lens;  // its second lens value
};

struct render_game_services {
  // The mission manager's game time in seconds. Default: 0.
  float (*game_time)();
  // The bounds of the world's regions into min and max; false when the game
  // has no region table (the outputs are then untouched). Default: false.
  bool (*world_bounds_get)(vector3d& min_out, vector3d& max_out);
  // The mission manager's current act (0 to 2). Default: 0.
  int32_t (*current_act)();
  // The texture the current act's mission data names once its pack is
  // loaded; null while an act change loads. Default: null. TODO(world): the
  // act change and the act pack name no texture, so the mission manager has
  // none to lend yet.
  nglTexture* (*act_texture)();
  // The game object's running time in seconds: the clock of the material
  // kinds' scrolling and flip-book texture transforms. Default: 0.
  float (*game_running_time)();
  // The full-screen blur amount scripts set on the app, 0 (none) without an
  // app. Default: 0.
  float (*blur_amount)();

  // The camera's render data. Without these a camera has no view and
  // nothing is updated.
  // False when the camera has no view to give.
  bool (*view)(camera* c, camera_render_view* out);
  // Refreshes the camera's region membership against the world's region
  // table.
  void (*refresh_regions)(camera* c);
  // The district of the world's region table that holds the point, or null.
  region* (*find_district)(const vector3d& point);
  // The user interface's zoom map exists and is active or open: the camera
  // looks for its district from above, and entity drawing leaves out what
  // the map hides.
  bool (*zoom_map_open)();

  // The code of a shader program by name (null when unknown). Default: the
  // embedded program set's.
  const uint32_t* (*program_code)(const char* program);

  // The interface managers the world frame's interface step updates (see
  // render/city/world_render_update.h); a manager not installed is not
  // updated.
  // Runs up to `most` queued requests of the collision request ring.
  void (*run_collision_requests)(uint32_t most);
  // The weapon interfaces follow their holders before the guns aim.
  void (*weapons)(float dt);
  // Ages the guns' tracers before the guns fire again.
  void (*beam_pools)(float dt);
  void (*guns)(float dt);
  void (*grenades)(float dt);
  // TODO(world): the entity effect manager's and the vehicle interface
  // manager's frame work is not given (only where they run); neither is
  // installed.
  void (*entity_effects)(float dt);
  // Declared at their defaults: thrown weapons fly as grenades, and the
  // world frame advances the beam list in its render-data step.
  void (*thrown_weapons)(float dt);
  void (*vehicle_interfaces)(float dt);
  void (*beams)(float dt);
  // Ages the shown entries of the weapons' effect caches.
  void (*fx_caches)(float dt);
};
extern service_table<render_game_services> render_game;
