#include "physics/register_physics.h"

#include "physics/actor_collision_services.h"
#include "physics/collision_geometry.h"
#include "physics/game/physics_world.h"

void register_physics() {
  collision_geometry_init();
  physics_world_setup();
  install_actor_collision_services();
}

void unregister_physics() {
  remove_actor_collision_services();
  collision_geometry_term();
  physics_world_shutdown();
}
