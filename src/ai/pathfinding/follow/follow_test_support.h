#pragma once
// Small walks for the stepping and steering tests: a region whose graph
// holds the given navmeshes, loaded and bound, and corridors of cells over
// grid floors (quad (qx, qz) holds cell 2 (qx + qz w), the triangle toward
// +x, and the next one, toward +z).

#include <cstdint>
#include <utility>
#include <vector>

#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/ai_path.h"
#include "fixtures/physics_data/qp_writer.h"

namespace follow_test {

struct world {
  explicit world(std::vector<qp_navmesh> meshes) {
    r = kit.add("walk");
    qp_graph g;
    uint32_t id = 0;
    for (qp_navmesh& m : meshes) {
      m.region_hash = kit.at(r).name_hash;
      m.navmesh_id = id++;
      qp_compute_bounds(m);
    }
    g.navmeshes = std::move(meshes);
    graph = kit.load_and_bind(g, r);
  }
  navmesh* mesh(uint32_t m = 0) const { return graph->get_navmesh(m); }
  navmesh_cell* cell(int32_t i, uint32_t m = 0) const { return get_cell(mesh(m), i); }
  const vector3d& vertex(const navmesh_cell* c, uint32_t k) const { return c->owner->cell_vertex(c, k); }

  region_kit kit;
  region* r = nullptr;
  ai_pf_region_graph* graph = nullptr;
};

// The cell indices of the quads' triangles along a walk of quads that goes
// up (+z) or right (+x) from each quad to the next. A quad entered from
// below comes in through its +x triangle, one entered from the left
// through its +z triangle; a quad where the walk turns gives only the
// triangle that touches both sides.
inline std::vector<int32_t> quad_walk(uint32_t w, const std::vector<std::pair<uint32_t, uint32_t>>& quads) {
  std::vector<int32_t> cells;
  for (size_t k = 0; k < quads.size(); ++k) {
    const int32_t toward_x = static_cast<int32_t>(2 * (quads[k].first + quads[k].second * w));
    const int32_t toward_z = toward_x + 1;
    const bool from_left = k > 0 && quads[k - 1].second == quads[k].second;
    const bool to_right = k + 1 < quads.size() && quads[k + 1].second == quads[k].second;
    const bool to_up = k + 1 < quads.size() && !to_right;
    if (!from_left && to_right) {
      cells.push_back(toward_x);
    } else if (from_left && to_up) {
      cells.push_back(toward_z);
    } else if (from_left) {
      cells.push_back(toward_z);
      cells.push_back(toward_x);
    } else {
      cells.push_back(toward_x);
      cells.push_back(toward_z);
    }
  }
  return cells;
}

// Quads (0, 0) to (0, n - 1): a straight walk up +z.
inline std::vector<std::pair<uint32_t, uint32_t>> column(uint32_t n) {
  std::vector<std::pair<uint32_t, uint32_t>> q;
  for (uint32_t z = 0; z < n; ++z) q.push_back({0, z});
  return q;
}

// A floor (0..4 in x and z) whose +x side drops down a wall facing +x, to
// y = -4. Cells 0 and 1 are the floor (cell 0 on the wall's edge), 2 and 3
// the wall (3 on the floor's edge).
inline qp_navmesh ledge_mesh() {
  qp_navmesh ledge;
  qp_add_quad(ledge, {0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}, 0x04);
  qp_add_quad(ledge, {4, 0, 0}, {4, -4, 0}, {4, -4, 4}, {4, 0, 4}, 0x01);
  qp_link_neighbours(ledge);
  return ledge;
}

// A path walked with the given cells (in walking order) on navmesh m: the
// cell route holds them goal first, the walker stands on the first.
inline void give_route(ai_path& path, const world& w, const std::vector<int32_t>& walk, uint32_t m = 0) {
  path.cell_route.clear();
  for (auto it = walk.rbegin(); it != walk.rend(); ++it) path.cell_route.push_back(w.cell(*it, m));
  path.current_cell = w.cell(walk.front(), m);
  path.second_tolerance = 0.15f;
  path.tolerance = 2.0f;
  path.cell_test_mode = 0;
}

}  // namespace follow_test
