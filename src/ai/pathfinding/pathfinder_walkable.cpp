#include "ai/pathfinding/pathfinder_walkable.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "entity/model/entity_base.h"
#include "physics/collision/collision_filters.h"

namespace {

constexpr uint32_t flag_walkable_surface = 0x80;

// Read by query threads, written when the pathfinding world loads.
std::shared_mutex walkable_types_lock;
std::vector<uint32_t>& walkable_types() {
  static std::vector<uint32_t>* types = new std::vector<uint32_t>();
  return *types;
}

}  // namespace

bool pathfinder_accepts_walkable_entity(const entity_base* entity) {
  if (entity == nullptr) return true;
  if (entity->is_vehicle() || (entity->flags & flag_walkable_surface) == 0) return false;
  std::shared_lock guard(walkable_types_lock);
  const std::vector<uint32_t>& types = walkable_types();
  return std::find(types.begin(), types.end(), entity->type_hash) != types.end();
}

void pathfinder_set_walkable_types(const uint32_t* type_hashes, uint32_t count) {
  std::unique_lock guard(walkable_types_lock);
  walkable_types().assign(type_hashes, type_hashes + count);
}

void install_pathfinder_collision_services() {
  collision_filter_hooks.install({&pathfinder_accepts_walkable_entity});
}

void remove_pathfinder_collision_services() { collision_filter_hooks.reset(); }
