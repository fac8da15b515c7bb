/*
 * Fills the table through which locating and path requests reach a path's own operations. Each
 * entry is a plain function that forwards to the ai_path method of the same name, so the path must
 * be non-null and all state stays in it.
 */
#include "ai/pathfinding/requests/path_following_links.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/path/ai_path.h"
#include "ai/pathfinding/requests/path_request.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_world_services.h"

namespace {

// Callers hold only a handle; it is turned into an actor here, at the time of the call.
void bind_owner(ai_path* path, uint32_t owner_handle) { path->bind_owner(actor_from_handle(owner_handle)); }
void reset_steering(ai_path* path) { path->reset_steering(); }
void set_target_point(ai_path* path, const vector3d& point, const vector3d& from, bool direct) {
  path->set_target_point(point, from, direct);
}
void set_goal_cell(ai_path* path, navmesh_cell* cell, float allowance, bool stamp) {
  path->set_goal_cell(cell, allowance, stamp);
}
info_node* followed_path_location(const ai_path* path) { return path->get_followed_path_location(); }

// The walker's next point: the crossing into the next cell, or the end of
// the stretch, stage by stage.
void get_next_point(ai_path* path, const vector3d& position) {
  // The point is dropped on return: table callers get only what the call changes in the path.
  vector3d out;
  path->get_next_point(out, position);
}

void prime_current_cell(ai_path* path, const vector3d& position) { path->prime_current_cell(position); }
void update_steering(ai_path* path, const vector3d& position, bool first_call) {
  path->update_steering(position, first_call);
}

constexpr path_following_links defaults = [] {
  // Starts with null pointers, so an operation added to the struct stays null until it is assigned
  // here.
  path_following_links s{};
  s.bind_owner = bind_owner;
  s.reset_steering = reset_steering;
  s.set_target_point = set_target_point;
  s.set_goal_cell = set_goal_cell;
  s.followed_path_location = followed_path_location;
  s.get_next_point = get_next_point;
  s.prime_current_cell = prime_current_cell;
  s.update_steering = update_steering;
  return s;
}();

}  // namespace

// constinit demands a compile-time initial value, so static initialisers in other files can
// already use the table.
constinit service_table<path_following_links> path_following{defaults};
