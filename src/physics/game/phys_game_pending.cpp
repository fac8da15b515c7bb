// Provisional definitions of the operations in phys_game_calls.h whose own
// code is not in yet. Whoever defines one in its home deletes it here.

#include "physics/engine/phys_world.h"
#include "physics/game/phys_game_calls.h"
#include "entity/model/entity_base.h"

void physics_substep_collide() {}                // TODO(physics)
