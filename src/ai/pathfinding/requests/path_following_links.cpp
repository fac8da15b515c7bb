#include "ai/pathfinding/requests/path_following_links.h"

#include <cmath>

#include "ai/core/ai_core.h"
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

void bind_owner(ai_path* path, uint32_t owner_handle) { path->bind_owner(actor_from_handle(owner_handle)); }
void reset_steering(ai_path* path) { path->reset_steering(); }
void set_target_point(ai_path* path, const vector3d& point, const vector3d& from, bool direct) {
  path->set_target_point(point, from, direct);
}
void set_goal_cell(ai_path* path, navmesh_cell* cell, float allowance, bool stamp) {
  path->set_goal_cell(cell, allowance, stamp);
}
info_node* followed_path_location(const ai_path* path) { return path->get_followed_path_location(); }

// The cell across the connector of `left` that leads where the next stage
// goes: the next navmesh of the route, else the next region.
navmesh_cell* cross_toward_next_stage(const ai_path* path, navmesh_cell* left) {
  const navmesh* mesh = left->owner;
  uint32_t hash = 0, id = 0;
  bool match_id = false;
  if (!path->navmesh_route.empty()) {
    hash = path->navmesh_route.back()->region_hash;
    id = path->navmesh_route.back()->navmesh_id;
    match_id = true;
  } else if (!path->region_route.empty() && path->region_route.back() != nullptr) {
    hash = pf_regions().name_hash(path->region_route.back());
  } else {
    return nullptr;
  }
  const int32_t index = mesh->index_of(left);
  for (uint32_t i = 0; i < mesh->connector_count(); ++i) {
    const navmesh_connector* c = mesh->connectors[i];
    if (c == nullptr || c->cell_index != index || c->target_region_hash != hash) continue;
    if (match_id && c->target_navmesh_id != id) continue;
    if (navmesh_cell* across = navmesh_connector_target_cell(mesh, left, c->edge_index)) return across;
  }
  return nullptr;
}

// Route-level stepping: the walker is taken to reach each cell in turn;
// the last cell is left once, heading for the segment goal, he stands at it. Leaving the
// last cell of a stage crosses its connector when it has one.
void get_next_point_default(ai_path* path, const vector3d& position) {
  const bool beyond = !path->navmesh_route.empty() || !path->region_route.empty();
  if (path->cell_route.size() > 1 || (path->cell_route.size() == 1 && beyond)) {
    navmesh_cell* left = path->cell_route.back();
    path->cell_route.pop_back();
    if (path->cell_route.empty() && left->owner != nullptr) {
      navmesh_cell* across = cross_toward_next_stage(path, left);
      path->current_cell = across != nullptr ? across : left;
      if (across != nullptr) cell_centroid(across, &path->next_point);
    }
  } else if (path->cell_route.size() == 1 && path->next_point.x == path->segment_goal.x &&
             path->next_point.y == path->segment_goal.y && path->next_point.z == path->segment_goal.z) {
    // Already heading for the goal: arrived when standing at it.
    const vector3d d(position.x - path->segment_goal.x, position.y - path->segment_goal.y,
                     position.z - path->segment_goal.z);
    if (vector3d_length_squared(d) <= path->tolerance * path->tolerance) path->cell_route.pop_back();
  }
  if (path->cell_route.empty() && beyond) ai_path_advance_cell_stage(path);
  if (path->cell_route.empty()) {
    path->next_point = path->segment_goal;
    return;
  }
  path->current_cell = path->cell_route.back();
  if (path->cell_route.size() == 1 && path->navmesh_route.empty() && path->region_route.empty()) {
    path->next_point = path->segment_goal;
  } else {
    cell_centroid(path->cell_route.back(), &path->next_point);
  }
}

void nothing(ai_path*) {}
void nothing_at(ai_path*, const vector3d&, bool) {}

constexpr path_following_links defaults = [] {
  path_following_links s{};
  s.bind_owner = bind_owner;
  s.reset_steering = reset_steering;
  s.set_target_point = set_target_point;
  s.set_goal_cell = set_goal_cell;
  s.followed_path_location = followed_path_location;
  s.get_next_point = get_next_point_default;
  s.prime_current_cell = nothing;
  s.update_steering = nothing_at;
  return s;
}();

}  // namespace

constinit service_table<path_following_links> path_following{defaults};
