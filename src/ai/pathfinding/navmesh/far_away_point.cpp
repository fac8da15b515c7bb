/*
 * Finds the path region that holds a position, takes its loaded graph, and lets
 * region_graph_far_floor_centroid choose the point. The results reach the caller only once that
 * search has chosen a cell.
 */
#include "ai/pathfinding/navmesh/far_away_point.h"

#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"

bool find_far_away_point(vector3d& out, const vector3d& position, float distance, float* found_distance) {
  const region* r = find_pathfinding_region(position);
  const auto* graph =
      r != nullptr ? static_cast<const ai_pf_region_graph*>(ai_world().pf_get_pathfinding_data(r)) : nullptr;
  if (graph == nullptr) return false;
  vector3d far;
  float d = -1.0f;
  region_graph_far_floor_centroid(graph, &far, position, distance, &d);
  // The search reports -1 when it chose nothing; the negated test turns away a NaN distance as
  // well.
  if (!(d >= 0.0f)) return false;  // no usable floor cell
  out = far;
  if (found_distance != nullptr) *found_distance = d;
  return true;
}
