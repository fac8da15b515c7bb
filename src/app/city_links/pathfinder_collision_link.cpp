/*
 * Decides which entities the pathfinder may treat as walkable and lends that test to the collision
 * filters through their hook table until it is reset.
 */
#include "app/city_links/pathfinder_collision_link.h"

#include "ai/pathfinding/pathfinder_walkable.h"
#include "entity/model/entity_base.h"
#include "physics/collision/entities/filters/collision_filters.h"

bool pathfinder_accepts_walkable_entity(const entity_base* entity) {
  if (entity == nullptr) return true;
  // A vehicle fails even if its type is listed.
  if (entity->is_vehicle() || (entity->flags & entity_base::flag_mesh_collider) == 0) return false;
  return pathfinder_is_walkable_type(entity->type_hash);
}

void install_pathfinder_collision_services() {
  collision_filter_hooks.install({&pathfinder_accepts_walkable_entity});
}

void remove_pathfinder_collision_services() { collision_filter_hooks.reset(); }
