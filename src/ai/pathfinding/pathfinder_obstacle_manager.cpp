/*
 * Decides from one list of type hashes whether an entity blocks a path or can be held on to. Both
 * tests reject vehicles and unflagged entities first, then ask find_type whether the type is
 * present and read the answer in opposite senses. find_type gets the list through
 * get_default_list.
 */
#include "ai/pathfinding/pathfinder_obstacle_manager.h"

#include "ai/data/default_values.h"
#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"

pathfinder_obstacle_manager* g_pathfinder_obstacle_manager = nullptr;

pathfinder_obstacle_manager::pathfinder_obstacle_manager() : default_list(nullptr) {
  platform::call_log_record("engine", "pathfinder_obstacle_manager::pathfinder_obstacle_manager");
}
pathfinder_obstacle_manager::~pathfinder_obstacle_manager() {
  platform::call_log_record("engine", "pathfinder_obstacle_manager::~pathfinder_obstacle_manager");
}

default_values* pathfinder_obstacle_manager::get_default_list() {
  // A failed lookup leaves the pointer null, so the next call tries again.
  if (default_list == nullptr)
    default_list = find_default_values(compute_string_hash(pathfinder_default_obstacle_list_name));
  return default_list;
}

int32_t pathfinder_obstacle_manager::find_type(uint32_t type_hash, bool* found) {
  default_values* list = get_default_list();
  // Starts true so that a null list reads as not listed: a flagged non-vehicle is then an obstacle
  // and not a surface.
  bool missing = true;
  const int32_t value = list != nullptr ? list->get_int(type_hash, &missing) : 0;
  if (found != nullptr) *found = !missing;
  return missing ? 0 : value;
}

namespace {
// Neither a vehicle nor an entity without the obstacle flag counts, whether
// as an obstacle or as a surface to hold on to.
bool may_be_listed(const entity_base* e) {
  return !e->is_vehicle() && (e->flags & entity_base::flag_mesh_collider) != 0;
}
}  // namespace

bool pathfinder_obstacle_manager::is_obstacle(const entity_base* e) {
  if (e == nullptr) return true;
  if (!may_be_listed(e)) return false;
  // Listed types are the ones that do not count.
  bool listed = false;
  // The returned integer is ignored; a type stored with 0 still counts as listed.
  find_type(e->type_hash, &listed);
  return !listed;
}

bool pathfinder_obstacle_manager::accepts_surface_entity(const entity_base* e) {
  if (e == nullptr) return true;
  if (!may_be_listed(e)) return false;
  bool listed = false;
  find_type(e->type_hash, &listed);
  return listed;
}
