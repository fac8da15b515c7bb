#include "ai/pathfinding/navmesh/far_away_point.h"

#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"

bool find_far_away_point(vector3d& out, const vector3d& position, float distance, float* found_distance) {
  const region* r = find_pathfinding_region(position);
  const auto* graph =
      r != nullptr ? static_cast<const ai_pf_region_graph*>(pf_regions().get_pathfinding_data(r)) : nullptr;
  if (graph == nullptr) return false;
  bool found = false;
  float best = 0.0f;
  vector3d best_point;
  for (uint32_t m = 0; m < graph->navmesh_count(); ++m) {
    const navmesh* mesh = graph->get_navmesh(m);
    if (mesh == nullptr) continue;
    // TODO(pathfinding): meshes whose first cell carries one of the four
    // kind flags that keep them out of this search are skipped, once the
    // loaded data names those flags.
    for (uint32_t c = 0; c < mesh->cell_count(); ++c) {
      const navmesh_cell* cell = get_cell(mesh, static_cast<int32_t>(c));
      if (cell == nullptr || !cell->usable()) continue;
      vector3d centre;
      cell_centroid(cell, &centre);
      const float d = vector3d_distance(centre, position);
      if (distance > 0.0f && d > distance) {
        out = centre;
        if (found_distance != nullptr) *found_distance = d;
        return true;
      }
      if (!found || d > best) {
        found = true;
        best = d;
        best_point = centre;
      }
    }
  }
  if (!found) return false;
  out = best_point;
  if (found_distance != nullptr) *found_distance = best;
  return true;
}
