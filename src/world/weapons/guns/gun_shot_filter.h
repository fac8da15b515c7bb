#pragma once
// What a gun's pellet or bolt may hit in the entity test of its line
// checks: targets, and what blocks beams (characters only by their capsules).

#include "physics/collision/entities/filters/collision_filters.h"

using gun_shot_predicate = local_collision::entfilter_AND<
    local_collision::entfilter_AND<
        local_collision::entfilter_OR<local_collision::entfilter_ALLOWED_TARGET,
                                      local_collision::entfilter_AND<local_collision::entfilter_BLOCKS_BEAMS,
                                                                     local_collision::entfilter_NO_CAPSULES>>,
        local_collision::entfilter_OR<local_collision::entfilter_BLOCKS_BEAMS, local_collision::entfilter_CAPSULES_ONLY>>,
    local_collision::entfilter_LINESEG_TEST>;
