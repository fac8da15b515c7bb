// Provisional definitions of the operations in phys_game_calls.h whose own
// code is not in yet. Whoever defines one in its home deletes it here.

#include "physics/engine/phys_world.h"
#include "physics/game/phys_game_calls.h"
#include "physics/game/physics_world.h"
#include "entity/model/entity_base.h"

// TODO(physics): the physical interfaces' eviction (through
// g_phys_interface_services) belongs to the physics frame; until it is in,
// nothing can be evicted.
bool prop_physics_evict_oldest() { return false; }
