#pragma once
// The entity filter of the hero's surface probes: one entity (the hero
// himself) excluded, and of the rest only entities with collision geometry
// that is not a capsule and that are not vehicles.

#include "physics/collision/entities/filters/collision_filters.h"

namespace local_collision {

using exclude_entity_no_capsules_no_vehicles_t =
    exclude_entfilter_t<entfilter_AND<entfilter_AND<entfilter_ENTITY, entfilter_NO_CAPSULES>, entfilter_IGNORE_VEHICLES>>;

}  // namespace local_collision
