/*
 * Presents world regions as nodes to the shared A* search. begin empties the route, measures start
 * and goal, then hands route and pool to the base record. next_neighbor filters the world's
 * connections through region_search_may_step, which reads the connectors of the region left and
 * the flags of the region entered, so a step may be open one way only.
 */
#include "ai/pathfinding/search/region_astar_search.h"

#include <cfloat>
#include <cmath>

#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/search/astar_search_run.h"

namespace {

vector3d box_centre(const region* r) {
  // The mean of the eight corners, whatever order the world lists them in.
  vector3d c[8];
  ai_world().pf_box_corners(r, c);
  vector3d sum(0, 0, 0);
  for (const vector3d& k : c) sum = vector3d(sum.x + k.x, sum.y + k.y, sum.z + k.z);
  return vector3d(sum.x * 0.125f, sum.y * 0.125f, sum.z * 0.125f);
}

}  // namespace

bool region_search_may_step(const region* from, const region* to) {
  if (from == nullptr || to == nullptr) return false;
  const auto* graph = static_cast<const ai_pf_region_graph*>(ai_world().pf_get_pathfinding_data(from));
  if (graph == nullptr) return false;
  const uint32_t into = ai_world().pf_name_hash(to);
  bool open = false;
  for (uint32_t m = 0; m < graph->navmesh_count(); ++m) {
    const navmesh* mesh = graph->get_navmesh(m);
    if (mesh == nullptr) continue;
    for (uint32_t i = 0; i < mesh->connector_count(); ++i) {
      const navmesh_connector* c = mesh->connectors[i];
      if (c == nullptr || c->target_region_hash != into) continue;
      // One forbidding connector refuses the step even after an open one was seen, so an open one
      // is only noted and the scan goes on.
      if ((c->flags & connector_no_region_search) != 0) return false;
      if ((c->flags & connector_closed) == 0) open = true;
    }
  }
  if (!open) return false;
  const uint32_t flags = ai_world().pf_flags(to);
  return (flags & pf_region_flag_locked) == 0 || (flags & pf_region_flag_forced) != 0;
}

region_astar_search_record::region_astar_search_record() : own_pool(astar_node_pool::standard_capacity) {}

region_astar_search_record::~region_astar_search_record() {
  clear();
  // own_pool is destroyed before the base destructor runs, so the base must not be left pointing
  // at it.
  pool = nullptr;
}

void* region_astar_search_record::next_neighbor(void* node, uint32_t* cursor) {
  const auto* r = static_cast<const region*>(node);
  if (cursor == nullptr) return nullptr;
  const uint32_t count = ai_world().pf_connection_count(r);
  while (*cursor < count) {
    // The cursor moves on before the test, so the next call resumes after the region returned:
    // from 0, with connection 0 refused and 1 accepted, it ends at 2.
    region* c = ai_world().pf_connected_region(r, (*cursor)++);
    if (region_search_may_step(r, c)) return c;
  }
  return nullptr;
}

float region_astar_search_record::edge_cost(void*, void*) { return 1.0f; }

// Any other region is at least one step of 1.0 away, so the estimate never exceeds the true cost.
float region_astar_search_record::heuristic(void* node, void* goal_node) { return node == goal_node ? 0.0f : 1.0f; }

bool region_astar_search_record::run(uint32_t budget) { return run_as(*this, budget); }

void region_astar_search_record::begin(region* start, region* goal_region) {
  result.clear();
  start_point = start != nullptr ? box_centre(start) : vector3d(0, 0, 0);
  straight_distance = FLT_MAX;
  if (start != nullptr && goal_region != nullptr) {
    const vector3d g = box_centre(goal_region);
    const vector3d d(g.x - start_point.x, g.y - start_point.y, g.z - start_point.z);
    straight_distance = std::sqrt(vector3d_length_squared(d));
  }
  astar_search_record::begin(start, goal_region, &result, &own_pool, false);
}
