// What the effect interface asks of the areas above it: the effect system's
// containers (interfaces_world, installed by the world) and the game's camera, hero,
// animation state and cut-scene answers (installed by the game). Until they
// are installed an entity has no container, spawns nothing (id 0), and no
// animation state or cut scene stops or keeps a trail.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "interfaces/base/interfaces_world.h"
#include "interfaces/effects/ise_listener.h"

class actor;
class entity_base;
class keld_base;
class rumble_request_table;

// The effects runtime's containers are the ise_ members of interfaces_world
// (interfaces/base/interfaces_world.h).

// The game installs these (app/entity_links/effects_link.h).
struct ise_game_services {
  // The game camera's effect records: add answers a handle or 0.
  uint32_t (*add_camera_shake)(keld_base* camera, const Ise::cam_shake_params& params);
  bool (*is_camera_shake_active)(keld_base* camera, uint32_t handle);
  void (*remove_camera_shake)(keld_base* camera, uint32_t handle);
  // The trail check is open for the actor: its animation logic system's
  // layer 0 entered a new state this frame, or the system's first flag
  // byte is set.
  bool (*trail_check_open)(actor* a);
  // The current state of the actor's layer 0 defines the float parameter.
  bool (*state_has_float_param)(actor* a, uint32_t name);
  // The owner's animation parameter "upgrade_level" (0 without an AI) and
  // whether its player interface says it wears the black suit.
  int32_t (*upgrade_level)(entity_base* owner);
  bool (*in_black_suit)(entity_base* owner);
  // The application's rumble requests, or null.
  rumble_request_table* (*rumble_table)();
};
extern service_table<ise_game_services> ise_game;
