/*
 * Turns positions into navmesh cells and answers surface and path questions from those cells. A
 * point query first finds the region and its loaded graph, then the cell under the point, and
 * stops with its failure answer when a step yields nothing. Hero queries start from the cell the
 * hero's path location holds or from the hero's world position. The path queries skip the region
 * lookup and test the cells the path already carries. Nothing is cached here between calls, though
 * the random pick advances the shared std::rand sequence.
 */
#include "ai/pathfinding/probes/surface_queries.h"

#include <cmath>
#include <cstdlib>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_job_types.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/ai_path.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"

namespace {

// The loaded check comes before the data is fetched, so callers treat an absent region, an
// unloaded one and one without data alike, as null.
const ai_pf_region_graph* graph_at(const vector3d& point) {
  const region* r = find_pathfinding_region(point);
  if (r == nullptr || !ai_world().pf_is_loaded(r)) return nullptr;
  return static_cast<const ai_pf_region_graph*>(ai_world().pf_get_pathfinding_data(r));
}

navmesh_cell* cell_under(const vector3d& point, const vector3d& direction, int32_t mode, navmesh** out_navmesh) {
  navmesh_cell* cell = nullptr;
  navmesh* mesh = nullptr;
  if (const ai_pf_region_graph* graph = graph_at(point))
    mesh = region_data_find_cell(graph, point, &cell, direction, mode, nullptr, false, 0);
  // Cell and navmesh are handed out as a pair: without a navmesh the cell is dropped, and without
  // a cell the navmesh output is null.
  if (mesh == nullptr) cell = nullptr;
  if (out_navmesh != nullptr) *out_navmesh = cell != nullptr ? mesh : nullptr;
  return cell;
}

float horizontal_length_squared(const vector3d& v) { return v.x * v.x + v.z * v.z; }

}  // namespace

bool point_on_same_surface_as_cell(const navmesh_cell* cell, const vector3d& point) {
  const navmesh_cell* there = cell_under(point, world_up, 0, nullptr);
  return there != nullptr && cells_on_same_surface(cell, there);
}

bool dvx_is_same_surface(const vector3d& a, const vector3d& b) {
  const navmesh_cell* here = cell_under(a, world_up, 0, nullptr);
  return here != nullptr && point_on_same_surface_as_cell(here, b);
}

const navmesh_cell* hero_located_cell() {
  const ai_core* hero = ai_hero_core();
  const path_location_inode* located = hero != nullptr ? as_path_location(hero->path_location) : nullptr;
  // A slot number out of range (a negative one) names no cell.
  if (located == nullptr || located->current_slot >= path_location_inode::slot_count) return nullptr;
  return located->cells[located->current_slot];
}

// Two regions have to be loaded: the one owning the hero's cell, tested here, and the one around
// the point, tested by the lookup in graph_at. They need not be the same.
bool dvx_is_same_surface_as_hero(const vector3d& point) {
  const ai_core* hero = ai_hero_core();
  if (hero == nullptr || hero->path_location == nullptr) return false;
  const navmesh_cell* cell = hero_located_cell();
  if (cell == nullptr || cell->owner == nullptr) return false;
  const region* r = cell->owner->owner_region;
  if (r == nullptr || !ai_world().pf_is_loaded(r)) return false;
  return point_on_same_surface_as_cell(cell, point);
}

navmesh_cell* target_on_surface(const vector3d& point, const vector3d& direction, int32_t mode,
                                navmesh** out_navmesh) {
  return cell_under(point, direction, mode, out_navmesh);
}

bool snap_point_to_navmesh(const vector3d& point, vector3d* out_point, navmesh** out_navmesh,
                           navmesh_cell** out_cell, const vector3d& direction, int32_t mode, bool use_mask,
                           uint32_t mask) {
  *out_point = point;
  // Cleared before the first early return, so a stale navmesh never survives a failure. out_cell
  // gets no such reset and keeps the caller's value when nothing is found.
  if (out_navmesh != nullptr) *out_navmesh = nullptr;
  const ai_pf_region_graph* graph = graph_at(point);
  if (graph == nullptr) return false;
  navmesh_cell* cell = nullptr;
  navmesh* mesh = region_data_find_cell(graph, point, &cell, direction, mode, nullptr, use_mask, mask);
  if (mesh == nullptr || cell == nullptr) return false;
  if (out_navmesh != nullptr) *out_navmesh = mesh;
  if (out_cell != nullptr) *out_cell = cell;
  // The cell found need not contain the point under this direction and mode; only then is the copy
  // in out_point replaced by a point on the cell's edge.
  if (!cell_contains_point(cell, point, nullptr, direction, mode)) cell_closest_edge_point(cell, out_point, point);
  return true;
}

vector3d far_point_from_target(const vector3d& target, float wanted_distance, float* out_distance) {
  const ai_pf_region_graph* graph = graph_at(target);
  if (graph == nullptr) {
    // The zero vector could also be a real position, so the negative distance is what tells a
    // caller that no graph was there.
    if (out_distance != nullptr) *out_distance = -1.0f;
    return vector3d(0.0f, 0.0f, 0.0f);
  }
  vector3d far(0.0f, 0.0f, 0.0f);
  region_graph_far_floor_centroid(graph, &far, target, wanted_distance, out_distance);
  return far;
}

bool get_point_on_same_navmesh_as_hero(vector3d* out_point) {
  const ai_core* core = ai_hero_core();
  const actor* hero = core != nullptr ? core->get_actor() : nullptr;
  if (hero == nullptr || hero->world_po == nullptr) return false;
  const matrix4x4& po = *hero->world_po;
  const navmesh_cell* own = cell_under(vector3d(po.m[3][0], po.m[3][1], po.m[3][2]), world_up, 0, nullptr);
  if (own == nullptr || own->owner == nullptr) return false;
  vector3d own_normal;
  cell_surface_normal(own, &own_normal, false);
  const navmesh* mesh = own->owner;
  const uint32_t n = mesh->cell_count();
  if (n == 0) return false;
  // The draws come in this order whatever follows: k, then the start.
  const uint32_t k = static_cast<uint32_t>(std::rand()) % n;
  // Drawn only for k above 0, since a remainder by zero is undefined; k of 0 therefore uses up one
  // random number and other values two.
  const uint32_t s = k > 0 ? static_cast<uint32_t>(std::rand()) % k : 0;
  if (k == 0) return false;
  // Visits each index below k once, starting at s and wrapping to 0. With n = 5, k = 3 and s = 2
  // the order is 2, 0, 1, and cells 3 and 4 are not considered.
  for (uint32_t step = 0, i = s; step < k; ++step, i = i + 1 < k ? i + 1 : 0) {
    if (i >= n) continue;
    const navmesh_cell* cell = mesh->cells.data[i];
    if (cell == nullptr || cell == own) continue;
    vector3d normal;
    cell_surface_normal(cell, &normal, false);
    // For unit normals 0.7 is the cosine of about 45 degrees, so the cell must tilt further than
    // that from both the hero's cell and the floor. A ceiling over a hero on the floor gives -1
    // twice and passes; if the hero is on a wall, the second test still rejects floors.
    if (vector3d_dot(normal, own_normal) < 0.7f && vector3d_dot(normal, world_up) < 0.7f) {
      cell_centroid(cell, out_point);
      return true;
    }
  }
  return false;
}

// The radius counts only in the straight measurement; once the corridor's far cell decides, fixed
// limits of 2 and 3 units apply instead.
bool ai_path_goal_within(const ai_path& path, const vector3d& point, float radius) {
  if (!path.region_route.empty() || !path.navmesh_route.empty() || path.cell_route.empty() ||
      path.cell_route.front() == nullptr) {
    const vector3d d(path.segment_goal.x - point.x, path.segment_goal.y - point.y, path.segment_goal.z - point.z);
    return std::sqrt(vector3d_dot(d, d)) <= radius;
  }
  // The route is stored goal first, so the front is the cell at the far end.
  const navmesh_cell* c = path.cell_route.front();
  const int32_t mode = static_cast<int32_t>(path.cell_test_mode);
  float goal_distance = -3.0f, point_distance = -3.0f;
  const bool goal_over = cell_contains_point(c, path.segment_goal, &goal_distance, path.cell_test_up, mode);
  const bool point_over = cell_contains_point(c, point, &point_distance, path.cell_test_up, mode);
  if (goal_over && !point_over) return false;
  if (!goal_over && !point_over) {
    vector3d goal_offset, point_offset;
    cell_boundary_offset(c, &goal_offset, path.segment_goal);
    cell_boundary_offset(c, &point_offset, point);
    // Heights are ignored here. A goal 2 off the cell accepts a point 3.5 off, as 3.5 <= 4; a goal
    // 0.5 off rejects it, as 3.5 > 2.5.
    return std::sqrt(horizontal_length_squared(point_offset)) <= std::sqrt(horizontal_length_squared(goal_offset)) + 2.0f;
  }
  // The point is over the cell from here on. Below 3 it counts as arrived whatever the goal's
  // height; higher up, a goal over the cell must be within 3 of it: 5 against 2.5 passes, 5
  // against 0 does not.
  if (point_distance < 3.0f || !goal_over) return true;
  return std::fabs(goal_distance - point_distance) <= 3.0f;
}

bool ai_path_walk_from_point(const ai_path& path, const vector3d& start, const vector3d& target,
                             const navmesh_cell** out_end_cell) {
  const int32_t mode = static_cast<int32_t>(path.cell_test_mode);
  const navmesh_cell* from = nullptr;
  if (path.current_cell != nullptr && cell_contains_point(path.current_cell, start, nullptr, path.cell_test_up, mode))
    from = path.current_cell;
  // Runs backwards because the walker's end is at the back, so the containing cell nearest the
  // walker wins. If none contains the start, the walk is given a null starting cell.
  for (auto it = path.cell_route.rbegin(); from == nullptr && it != path.cell_route.rend(); ++it)
    if (*it != nullptr && cell_contains_point(*it, start, nullptr, path.cell_test_up, mode)) from = *it;
  return walk_cells_toward_point(start, target, from, path.cell_test_up, mode, out_end_cell);
}

vector3d ai_path_get_goal(const ai_path& path) {
  const vector3d q = path.target_point;
  if (path.steering_flags[1] == 0 || path.goal_location.kind != ai_path_location_cell ||
      path.goal_location.where == nullptr)
    return q;
  const auto* cell = static_cast<const navmesh_cell*>(path.goal_location.where);
  float d = 0.0f;
  cell_contains_point(cell, q, &d, world_up, 0);
  vector3d n;
  cell_surface_normal(cell, &n, false);
  // Steps back along the normal by the distance to the plane: a target at (1, 2, 0.5) over a floor
  // at height 0 has d = 2 and becomes (1, 0, 0.5).
  return vector3d(q.x - d * n.x, q.y - d * n.y, q.z - d * n.z);
}
