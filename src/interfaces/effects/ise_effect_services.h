// What the effect interface asks of the areas above it: the effect system's
// containers (interfaces_world, installed by the world), the actor's AI
// (interfaces_ai) and the hero (player_interface_setup). Until they are
// installed an entity has no container, spawns nothing (id 0), and no
// animation state stops or keeps a trail.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/base/interfaces_world.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/effects/ise_listener.h"

class actor;
class entity_base;
class keld_base;
class rumble_request_table;

// The effects runtime's containers are the ise_ members of interfaces_world
// (interfaces/base/interfaces_world.h).

// The effect interfaces' questions of the actor's AI (the animation state's
// trail check and parameters, the upgrade level) are interfaces_ai's; those
// of the hero (the camera's shakes, the suit, the pad's rumble requests) are
// player_interface_setup's (interfaces/player/player_interface.h).
