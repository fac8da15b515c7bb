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

// The owner's path location; nothing of the layers yet.
void bind_owner_default(ai_path* path, uint32_t owner_handle) {
  actor* a = actor_from_handle(owner_handle);
  ai_core* core = a != nullptr ? a->get_ai_core() : nullptr;
  if (core == nullptr) return;
  path->path_location = core->path_location;
  path_location_set_owner_path(core->path_location, path);
  path->traversal_flags = 0;
}

void reset_steering_default(ai_path* path) {
  path->current_cell = path->steering_cell = path->first_transition_cell = nullptr;
  if (path->steering_flags[4] == 0) path->second_transition_cell = nullptr;
  if (path_location_inode* m = as_path_location(path->path_location)) {
    m->current_slot = 0;
    for (uint32_t s = 0; s < path_location_inode::slot_count; ++s) m->empty_slot(s);
  }
  path->target_location = {nullptr, ai_path_location_none};
  path->cell_test_up = vector3d(0.0f, 1.0f, 0.0f);
  path->cell_test_mode = 0;
}

void set_target_point_default(ai_path* path, const vector3d& point, const vector3d& from, bool direct) {
  path->target_point = point;
  path->steering_flags[3] = direct ? 1 : 0;
  vector3d d(point.x - from.x, point.y - from.y, point.z - from.z);
  const vector3d& up = path->cell_test_up;
  const float along = d.x * up.x + d.y * up.y + d.z * up.z;
  d = vector3d(d.x - up.x * along, d.y - up.y * along, d.z - up.z * along);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  path->heading = length > 0.0f ? vector3d(d.x / length, d.y / length, d.z / length) : vector3d(0.0f, 0.0f, 0.0f);
}

void set_goal_cell_default(ai_path* path, navmesh_cell* cell, float allowance, bool stamp) {
  if (cell == nullptr) {
    path->goal_location = {nullptr, ai_path_location_none};
    path->goal_time = 0;
    return;
  }
  path->goal_location = {cell, ai_path_location_cell};
  path->goal_cell_allowance = allowance;
  if (stamp) path->goal_time = entity_world().frame_number();
}

info_node* followed_default(const ai_path*) { return nullptr; }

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
  s.bind_owner = bind_owner_default;
  s.reset_steering = reset_steering_default;
  s.set_target_point = set_target_point_default;
  s.set_goal_cell = set_goal_cell_default;
  s.followed_path_location = followed_default;
  s.get_next_point = get_next_point_default;
  s.prime_current_cell = nothing;
  s.update_steering = nothing_at;
  return s;
}();

}  // namespace

constinit service_table<path_following_links> path_following{defaults};
