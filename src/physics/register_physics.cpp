/*
 * Pairs each start function with the one that undoes it and packs the pairs into one list, where a
 * step must stand after those it depends on.
 */
#include "physics/register_physics.h"
#include "core/base/start_steps.h"

#include "physics/actor_collision_services.h"
#include "physics/collision_geometry.h"
#include "physics/game/physics_world.h"

namespace {
const start_step physics_steps[] = {
    step<collision_geometry_init, collision_geometry_term>("collision geometry"),
    step<physics_world_setup, physics_world_shutdown>("physics world"),
    step<install_actor_collision_services, remove_actor_collision_services>("actor collision services"),
};
}  // namespace

const start_list physics_start = make_start_list("physics", physics_steps);
