#pragma once
// What the light code needs of the world above the renderer: the game
// clock's and the world clock's times for the light records, and the world's bounds for the light
// grids. The world installs them at start-up.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct nglTexture;

struct light_world_services {
  // The mission manager's game time in seconds. Default: 0.
  float (*game_time)();
  // The bounds of the world's regions into min and max; false when the game
  // has no region table (the outputs are then untouched). Default: false.
  bool (*world_bounds_get)(vector3d& min_out, vector3d& max_out);
  // The world clock's scaled time in seconds (the light animation's clock
  // nodes). Default: 0.
  float (*world_time)();
  // The mission manager's current act (0 to 2). Default: 0.
  int32_t (*current_act)();
  // The texture the current act's mission data names once its pack is
  // loaded; null while an act change loads. Default: null. TODO(world): the
  // act change and the act pack name no texture, so the mission manager has
  // none to lend yet.
  nglTexture* (*act_texture)();
};
extern service_table<light_world_services> light_world;
