#pragma once
// The scripts' reading and writing of an entity's placement: world and
// local transforms, facings, parent and velocity. Setters that move, turn
// or re-parent the free debug camera do nothing for a thread that does not
// hold it; degenerate directions leave the entity as it is.

#include <span>

#include "script/library/script_core_natives.h"

class entity_base;

std::span<const script_core_native> entity_transform_natives();

// After a setter has turned an entity: an actor whose AI has an animation
// logic module is told the new world facing (its layer-0 vector 143).
void entity_refresh_actor_facing(entity_base* e);

// Whether the entity's placement is its biped physics' to make: it has a
// physical interface whose biped physics runs.
bool entity_runs_biped_physics(const entity_base* e);
