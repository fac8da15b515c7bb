#pragma once
// Small surfaces for the crawling and flying path tests: a crawl layer with
// parameters, cells found by where they lie, and cell routes found over the
// neighbour links.

#include <deque>
#include <map>
#include <vector>

#include "ai/locomotion/crawl/crawl_layer_test_support.h"
#include "ai/pathfinding/follow/follow_test_support.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"

namespace crawl_test {

// The cell of the orientation whose face holds the point (within 0.01 of its
// plane).
inline navmesh_cell* cell_at(const navmesh* mesh, const vector3d& p, uint8_t orientation) {
  for (uint32_t i = 0; i < mesh->cell_count(); ++i) {
    navmesh_cell* c = get_cell(mesh, static_cast<int32_t>(i));
    float d = 0.0f;
    if (c->masked_orientation() == orientation && cell_contains_point(c, p, &d, world_up, 0) && d > -0.01f &&
        d < 0.01f)
      return c;
  }
  return nullptr;
}

// The fewest-cells walk from one cell to another over the neighbour links,
// from first to last.
inline std::vector<navmesh_cell*> walk_between(navmesh_cell* from, navmesh_cell* to) {
  std::map<navmesh_cell*, navmesh_cell*> came;
  std::deque<navmesh_cell*> open{from};
  came[from] = nullptr;
  while (!open.empty()) {
    navmesh_cell* c = open.front();
    open.pop_front();
    if (c == to) break;
    for (navmesh_cell* n : c->neighbor)
      if (n != nullptr && came.emplace(n, c).second) open.push_back(n);
  }
  std::vector<navmesh_cell*> walk;
  if (came.count(to) == 0) return walk;
  for (navmesh_cell* c = to; c != nullptr; c = came[c]) walk.insert(walk.begin(), c);
  return walk;
}

// The path stands on the first cell of the walk and steers into the second;
// the cell route holds the rest, goal first.
inline void stand_on(ai_path& path, const std::vector<navmesh_cell*>& walk) {
  path.cell_route.assign(walk.rbegin(), walk.rend());
  path.current_cell = walk.front();
  path.cell_route.pop_back();
  path.steering_cell = path.cell_route.empty() ? nullptr : path.cell_route.back();
  path.second_tolerance = 0.15f;
  path.tolerance = 2.0f;
}

inline void crawl_with(ai_path& path, layer& l) {
  path.layer_kind = ai_path_layer_surface;
  path.crawl_layer = &l;
}

// Two walls at a vertical corner on x = 0, z = 0, 4 high and 4 wide: facing
// out of the corner (away from x > 0, z > 0) it is convex, facing in it is
// concave. Wall A lies in x = 0, wall B in z = 0.
inline qp_navmesh corner_walls(bool convex) {
  qp_navmesh m;
  qp_add_quad(m, {0, 0, 0}, {0, 0, 4}, {0, 4, 4}, {0, 4, 0}, convex ? 0x02 : 0x01);
  qp_add_quad(m, {0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, convex ? 0x20 : 0x10);
  qp_link_neighbours(m);
  return m;
}

}  // namespace crawl_test
