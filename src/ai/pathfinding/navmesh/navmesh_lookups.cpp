/*
 * Linear scans over the cells and connectors of a region's graph, answering which cell, navmesh or
 * border crossing fits a point, a cell or a destination region. A connector names its far side by
 * region hash, navmesh id and cell index, so crossing a border means finding the region by hash,
 * then its graph, then the navmesh in that graph. The nearest, farthest and best searches compare
 * strictly, so the first of equals in array order wins. They skip unusable cells before measuring
 * them.
 */
#include "ai/pathfinding/navmesh/navmesh_lookups.h"

#include <cmath>

#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"

namespace {

float distance_squared(const vector3d& a, const vector3d& b) {
  return vector3d_length_squared(vector3d(a.x - b.x, a.y - b.y, a.z - b.z));
}

// A navmesh of floor cells (its first cell of kind 0) with cells at all.
bool floor_navmesh(const navmesh* mesh) {
  // The count is tested first because cell 0 is read next. That one cell's kind decides for the
  // whole navmesh.
  return mesh->cells.count != 0 && mesh->cells.data[0]->kind_code() == 0;
}

ai_pf_region_graph* graph_of(const region* r) {
  return r != nullptr ? static_cast<ai_pf_region_graph*>(ai_world().pf_get_pathfinding_data(r)) : nullptr;
}

}  // namespace

// A null region gives the hash 0.
void pathfind_node_get_name(const region* r, uint32_t* out) { *out = r != nullptr ? ai_world().pf_name_hash(r) : 0; }

void pathfind_node_get_name(const navmesh* mesh, uint32_t* out) { *out = mesh->region_hash; }

void navmesh_nearest_cell(const navmesh* mesh, vector3d* out_point, const vector3d& point, navmesh_cell** out_cell) {
  *out_point = vector3d(0, 0, 0);
  *out_cell = nullptr;
  float best = 0.0f;
  for (uint32_t i = 0; i < mesh->cells.count; ++i) {
    navmesh_cell* cell = mesh->cells.data[i];
    if (!cell->usable()) continue;
    vector3d c;
    cell_centroid(cell, &c);
    const float d = std::sqrt(distance_squared(c, point));
    // A null *out_cell marks that nothing is chosen yet, so the starting value of best is never
    // compared.
    if (*out_cell == nullptr || d < best) {
      best = d;
      *out_point = c;
      *out_cell = cell;
    }
  }
}

bool navmesh_find_connector_cell(const navmesh* mesh, const region* target_region, const navmesh* target_key,
                                 navmesh_cell** out_cell) {
  uint32_t region_hash = 0;
  pathfind_node_get_name(target_region, &region_hash);
  for (uint32_t i = 0; i < mesh->connectors.count; ++i) {
    const navmesh_connector* c = mesh->connectors.data[i];
    // Both parts must match: the navmesh id is looked at only together with its region's hash.
    if (c->target_region_hash == region_hash && c->target_navmesh_id == target_key->navmesh_id) {
      *out_cell = get_cell(mesh, c->cell_index);
      return true;
    }
  }
  *out_cell = nullptr;
  return false;
}

navmesh_cell* navmesh_connector_target_cell(const navmesh* mesh, const navmesh_cell* cell, int32_t edge) {
  if (edge < 0 || edge >= 3) return nullptr;
  for (uint32_t i = 0; i < mesh->connectors.count; ++i) {
    const navmesh_connector* c = mesh->connectors.data[i];
    // A cell may have several connectors, so the edge must match too; one without a target cell
    // leads nowhere and is passed over.
    if (get_cell(mesh, c->cell_index) != cell || c->target_cell_index == connector_no_target_cell ||
        c->edge_index != edge)
      continue;
    region* target = ai_world().pf_find_by_hash(c->target_region_hash);
    ai_pf_region_graph* graph = graph_of(target);
    // A target region without loaded data, or without the named navmesh, does not end the search:
    // a later connector on the same edge may still lead to a cell.
    if (graph == nullptr) continue;
    navmesh* target_mesh = find_navmesh(graph, c->target_region_hash, c->target_navmesh_id);
    if (target_mesh == nullptr) continue;
    return get_cell(target_mesh, c->target_cell_index);
  }
  return nullptr;
}

void navmesh_cross_connector(const navmesh* mesh, vector3d* out_point, const navmesh_cell* cell,
                             navmesh_cell** out_target_cell, navmesh** out_target_navmesh) {
  *out_point = vector3d(0, 0, 0);
  *out_target_cell = nullptr;
  *out_target_navmesh = nullptr;
  // The outputs are cleared above and filled only once the target navmesh is found, so each early
  // return leaves the zero point and two nulls.
  if (cell == nullptr) return;
  const navmesh_connector* c = nullptr;
  for (uint32_t i = 0; i < mesh->connectors.count && c == nullptr; ++i)
    if (get_cell(mesh, mesh->connectors.data[i]->cell_index) == cell) c = mesh->connectors.data[i];
  // A cell has three edges, 0 to 2; a larger index has no end points to compute.
  if (c == nullptr || c->edge_index > 2) return;
  vector3d a, b, centre;
  cell_edge_points(cell, c->edge_index, &a, &b, nullptr);
  cell_centroid(cell, &centre);
  vector3d crossing;
  // The cell's centroid serves as all three positions, so the crossing depends on this cell alone.
  // From a centroid at z 1/3, the portal x = 2, z 0..1 is crossed at (2, 0, 1/3).
  portal_crossing_point(crossing, a, b, centre, centre, centre, 0.0f);
  region* target = ai_world().pf_find_by_hash(c->target_region_hash);
  if (target == nullptr || !ai_world().pf_is_loaded(target)) return;
  ai_pf_region_graph* graph = graph_of(target);
  navmesh* target_mesh = graph != nullptr ? find_navmesh(graph, c->target_region_hash, c->target_navmesh_id) : nullptr;
  if (target_mesh == nullptr) return;
  *out_point = crossing;
  *out_target_navmesh = target_mesh;
  // The far cell is the start of the target navmesh's first connector back to this one, not the
  // cell at c->target_cell_index. Two border cells can therefore share one target. When no
  // connector leads back, the cell is null while the point and the navmesh stay set.
  navmesh_find_connector_cell(target_mesh, mesh->owner_region, mesh, out_target_cell);
}

navmesh_cell* navmesh_best_matching_cell(const navmesh* mesh, const navmesh_cell* cell, int32_t* i, int32_t* j) {
  navmesh_cell* best = nullptr;
  float best_sum = 0.0f;
  for (uint32_t k = 0; k < mesh->cells.count; ++k) {
    navmesh_cell* candidate = mesh->cells.data[k];
    if (!candidate->usable()) continue;
    int32_t ci = 0, cj = 0;
    const float sum = cell_vertex_match(cell, candidate, &ci, &cj);
    // A smaller sum is a better match. An earlier cell with an equal sum stays chosen, even ahead
    // of the very cell asked about. Without a usable candidate, i and j keep the caller's values.
    if (best == nullptr || sum < best_sum) {
      best = candidate;
      best_sum = sum;
      *i = ci;
      *j = cj;
    }
  }
  return best;
}

void region_graph_far_floor_centroid(const ai_pf_region_graph* graph, vector3d* out_point, const vector3d& point,
                                     float d, float* out_distance) {
  *out_point = vector3d(0, 0, 0);
  bool chosen = false;
  float chosen_d2 = 0.0f;
  // Distances are compared squared, so one root at the end is enough.
  const float limit = d * d;
  for (uint32_t m = 0; m < graph->navmeshes.count; ++m) {
    const navmesh* mesh = graph->navmeshes.data[m];
    if (!floor_navmesh(mesh)) continue;
    for (uint32_t i = 0; i < mesh->cells.count; ++i) {
      if (!mesh->cells.data[i]->usable()) continue;
      vector3d c;
      cell_centroid(mesh->cells.data[i], &c);
      const float d2 = distance_squared(c, point);
      if (!chosen || d2 > chosen_d2) {
        chosen = true;
        chosen_d2 = d2;
        *out_point = c;
      }
      // A positive d stops both loops at the first centroid beyond it. Nothing before it passed
      // the limit, so that centroid has just become the chosen one. With distances 13.7, 17.9, 4.7
      // and 9.4, d = 10 stops at 13.7 and d = 15 at 17.9; d = 100 or d = 0 runs to the end and
      // keeps 17.9.
      if (d > 0.0f && chosen_d2 > limit) goto done;
    }
  }
done:
  // Without any floor cell there is no distance to give.
  if (out_distance != nullptr) *out_distance = chosen ? std::sqrt(chosen_d2) : -1.0f;
}

navmesh* region_graph_nearest_exit_navmesh(const ai_pf_region_graph* graph, const navmesh_cell* cell,
                                           const region* target_region) {
  vector3d centre;
  cell_centroid(cell, &centre);
  uint32_t target_hash = 0;
  pathfind_node_get_name(target_region, &target_hash);
  navmesh* best = nullptr;
  float best_d = 0.0f;
  for (uint32_t m = 0; m < graph->navmeshes.count; ++m) {
    navmesh* mesh = graph->navmeshes.data[m];
    for (uint32_t i = 0; i < mesh->connectors.count; ++i) {
      const navmesh_connector* c = mesh->connectors.data[i];
      if (c->target_region_hash != target_hash || (c->flags & connector_closed) != 0) continue;
      const navmesh_cell* start = get_cell(mesh, c->cell_index);
      // Without a start cell or a valid edge there is no midpoint to measure.
      if (start == nullptr || c->edge_index > 2) continue;
      vector3d a, b;
      cell_edge_points(start, c->edge_index, &a, &b, nullptr);
      const vector3d mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
      // The middle of the connector's edge stands for the exit. Only the order of the distances
      // matters, so they stay squared.
      const float d = distance_squared(mid, centre);
      if (best == nullptr || d < best_d) {
        best = mesh;
        best_d = d;
      }
    }
  }
  return best;
}

navmesh_cell* graph_best_exit_cell(const ai_pf_region_graph* graph, const navmesh_cell* cell, const vector3d& point,
                                   int32_t* out_edge) {
  if (cell != nullptr) {
    int32_t edge = -1;
    // A negative result means the cell has no open edge. A given cell that has one wins at once,
    // however near the point another cell's open edge lies.
    if (cell_open_edge_distance(cell, point, &edge) >= 0.0f) {
      *out_edge = edge;
      return const_cast<navmesh_cell*>(cell);
    }
  }
  navmesh_cell* best = nullptr;
  float best_value = 0.0f;
  for (uint32_t m = 0; m < graph->navmeshes.count; ++m) {
    const navmesh* mesh = graph->navmeshes.data[m];
    // The given cell's own navmesh is searched whatever its kind; the others only when they are
    // floor.
    const bool own = cell != nullptr && cell->owner == mesh;
    if (!own && !floor_navmesh(mesh)) continue;
    for (uint32_t i = 0; i < mesh->cells.count; ++i) {
      navmesh_cell* candidate = mesh->cells.data[i];
      if (!candidate->usable()) continue;
      int32_t edge = -1;
      const float value = cell_open_edge_distance(candidate, point, &edge);
      if (value < 0.0f) continue;
      if (best == nullptr || value < best_value) {
        best = candidate;
        best_value = value;
        *out_edge = edge;
      }
    }
  }
  // Null when no searched cell has an open edge; out_edge is then left as the caller set it.
  return best;
}

exit_cell_cache_entry* exit_cache_find(ai_pf_region_graph* graph, uint32_t destination_region_hash) {
  // The null test stands under the lock together with the scan, and the guard releases the lock on
  // each return.
  recursive_lock_guard guard(&graph->lock);
  if (graph->exit_cache == nullptr) return nullptr;
  for (exit_cell_cache_entry* e : *graph->exit_cache)
    if (e->destination_region_hash == destination_region_hash) return e;
  return nullptr;
}
