#pragma once
// The entity filters the AI composes from the collision system's filter
// templates for its probes. Built on the stack for one query; the query
// keeps none of them.

#include "physics/collision/entities/filters/collision_filters.h"

namespace ai_filters {

using colliding_non_capsule =
    local_collision::entfilter_AND<local_collision::entfilter_ENTITY, local_collision::entfilter_NO_CAPSULES>;

// Colliding non-capsule entities other than the actor.
using probe_filter = local_collision::exclude_entfilter_t<colliding_non_capsule>;

// Listed walkable obstacles other than the actor.
using walkable_filter = local_collision::exclude_entfilter_t<local_collision::entfilter_AND<
    local_collision::entfilter_AND<local_collision::entfilter_ENTITY, local_collision::entfilter_STRICT_WALKABLE>,
    local_collision::entfilter_NO_CAPSULES>>;

// Listed walkable obstacles other than the actor that are neither vehicles
// nor damageable.
using solid_obstacle_filter = local_collision::exclude_entfilter_t<local_collision::entfilter_AND<
    local_collision::entfilter_AND<
        local_collision::entfilter_AND<local_collision::entfilter_ENTITY, local_collision::entfilter_STRICT_WALKABLE>,
        local_collision::entfilter_AND<local_collision::entfilter_NO_CAPSULES,
                                       local_collision::entfilter_IGNORE_VEHICLES>>,
    local_collision::entfilter_NON_DAMAGEABLE>>;

// Colliding non-capsule entities, the actor included: one shared instance.
const local_collision::entfilter_base* shared_probe_filter();

}  // namespace ai_filters

// The animation rules' recovery variables answered by the AI's probes
// (the app's logic answers install it as als_ai_source.recovery_test):
// 0 super recover, 1 recover to a wall, 2 recover to a rooftop; false for
// any other test or without a core.
struct ai_core;
bool ai_recovery_test(ai_core* ai, uint32_t which);
