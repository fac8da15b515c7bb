#pragma once
// What the renderer needs of the game above it: the clocks its lights,
// materials and texture transforms run by, the world's bounds for the light
// grids, the act, and the app's screen blur. The app answers every member
// and installs them at start-up.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct nglTexture;

struct render_game_services {
  // The mission manager's game time in seconds. Default: 0.
  float (*game_time)();
  // The bounds of the world's regions into min and max; false when the game
  // has no region table (the outputs are then untouched). Default: false.
  bool (*world_bounds_get)(vector3d& min_out, vector3d& max_out);
  // The world clock's scaled time in seconds: the light animation's clock
  // nodes and the steering nodes' realtime clock. Default: 0.
  float (*world_time)();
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
};
extern service_table<render_game_services> render_game;
