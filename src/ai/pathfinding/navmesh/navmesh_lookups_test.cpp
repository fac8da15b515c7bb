#include "ai/pathfinding/navmesh/navmesh_lookups.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"

namespace {

// Two regions side by side, each a floor of 2 x 2 quads of 1 unit (cells
// 0-7 as qp_grid_floor numbers them), joined along x = 2 both ways:
// west cells 2 and 6 (edge 1) to east cells 1 and 5 (edge 2).
class NavmeshLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    city = qp_city(2, 1, 2);
    for (qp_city_region& c : city) {
      region* r = kit.add(c.name);
      regions.push_back(r);
      graphs.push_back(kit.load_and_bind(c.graph, r));
      ASSERT_NE(graphs.back(), nullptr);
    }
  }
  navmesh* mesh(int region) { return graphs[region]->get_navmesh(0); }
  navmesh_cell* cell(int region, int i) { return mesh(region)->cells.data[i]; }

  region_kit kit;
  std::vector<qp_city_region> city;
  std::vector<region*> regions;
  std::vector<ai_pf_region_graph*> graphs;
};

void expect_vec(const vector3d& got, const vector3d& want, float tolerance = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST_F(NavmeshLookups, NodeNames) {
  uint32_t h = 0;
  pathfind_node_get_name(regions[1], &h);
  EXPECT_EQ(h, city[1].name_hash);
  pathfind_node_get_name(mesh(0), &h);
  EXPECT_EQ(h, city[0].name_hash);
}

TEST_F(NavmeshLookups, NearestCell) {
  struct row {
    vector3d point;
    int cell;
  } rows[] = {
      {{0.6f, 0, 0.3f}, 0},
      {{1.7f, 0, 0.4f}, 2},
      {{10, 0, 1.2f}, 6},
      {{0.3f, 5, 1.7f}, 5},
  };
  for (const row& c : rows) {
    vector3d at(-1, -1, -1);
    navmesh_cell* found = nullptr;
    navmesh_nearest_cell(mesh(0), &at, c.point, &found);
    EXPECT_EQ(found, cell(0, c.cell));
    vector3d centre;
    cell_centroid(cell(0, c.cell), &centre);
    expect_vec(at, centre, 0.0f);
  }
  navmesh empty{};
  vector3d at(-1, -1, -1);
  navmesh_cell* found = cell(0, 0);
  navmesh_nearest_cell(&empty, &at, {1, 1, 1}, &found);
  EXPECT_EQ(found, nullptr);
  expect_vec(at, {0, 0, 0}, 0.0f);
}

TEST_F(NavmeshLookups, ConnectorCells) {
  navmesh_cell* found = nullptr;
  EXPECT_TRUE(navmesh_find_connector_cell(mesh(1), regions[0], mesh(0), &found));
  EXPECT_EQ(found, cell(1, 1));  // the first connector toward the west region
  EXPECT_TRUE(navmesh_find_connector_cell(mesh(0), regions[1], mesh(1), &found));
  EXPECT_EQ(found, cell(0, 2));
  EXPECT_FALSE(navmesh_find_connector_cell(mesh(0), regions[0], mesh(0), &found));
  EXPECT_EQ(found, nullptr);

  struct row {
    int cell, edge;
    int target;  // -1: none
  } rows[] = {
      {2, 1, 1}, {6, 1, 5},
      {2, 0, -1},  // no connector on that edge
      {0, 1, -1},  // no connector from that cell
      {2, 3, -1},  // no such edge
      {2, -1, -1},
  };
  for (const row& c : rows) {
    navmesh_cell* target = navmesh_connector_target_cell(mesh(0), cell(0, c.cell), c.edge);
    EXPECT_EQ(target, c.target < 0 ? nullptr : cell(1, c.target)) << c.cell << " " << c.edge;
  }
  // An unloaded target region has no data: no cell.
  region_kit::set_loaded(regions[1], false);
  EXPECT_EQ(navmesh_connector_target_cell(mesh(0), cell(0, 2), 1), nullptr);
}

TEST_F(NavmeshLookups, CrossConnector) {
  struct row {
    int cell;
    bool crosses;
    vector3d point;
    int target;
  } rows[] = {
      // From cell 2's centroid straight onto the portal x = 2, z 0..1.
      {2, true, {2, 0, 1.0f / 3}, 1},
      {6, true, {2, 0, 4.0f / 3}, 1},  // the reverse connector's start: the first toward the west
      {0, false, {0, 0, 0}, -1},       // no connector
  };
  for (const row& c : rows) {
    vector3d point(-1, -1, -1);
    navmesh_cell* target = cell(0, 0);
    navmesh* target_mesh = nullptr;
    navmesh_cross_connector(mesh(0), &point, cell(0, c.cell), &target, &target_mesh);
    expect_vec(point, c.point);
    EXPECT_EQ(target, c.target < 0 ? nullptr : cell(1, c.target));
    EXPECT_EQ(target_mesh, c.crosses ? mesh(1) : nullptr);
  }
  vector3d point(-1, -1, -1);
  navmesh_cell* target = cell(0, 0);
  navmesh* target_mesh = nullptr;
  navmesh_cross_connector(mesh(0), &point, nullptr, &target, &target_mesh);
  EXPECT_EQ(target, nullptr);
  // Into an unloaded region: the zero point and no cell.
  region_kit::set_loaded(regions[1], false);
  navmesh_cross_connector(mesh(0), &point, cell(0, 2), &target, &target_mesh);
  expect_vec(point, {0, 0, 0}, 0.0f);
  EXPECT_EQ(target, nullptr);
}

TEST_F(NavmeshLookups, BestMatchingCell) {
  struct row {
    int from_region, from_cell;
    int match;
    int32_t i, j;
  } rows[] = {
      // The east region's cell 1 shares the border edge with cell 2.
      {1, 1, 2, 0, 2},
      // A cell of the mesh itself scores 0, but an earlier neighbour
      // sharing an edge scores 0 too and comes first.
      {0, 3, 0, 0, 2},
      {0, 0, 0, 0, 1},
  };
  for (const row& c : rows) {
    int32_t i = -1, j = -1;
    EXPECT_EQ(navmesh_best_matching_cell(mesh(0), cell(c.from_region, c.from_cell), &i, &j), cell(0, c.match));
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(j, c.j);
  }
}

TEST_F(NavmeshLookups, FarFloorCentroid) {
  vector3d c0, c6;
  cell_centroid(cell(0, 0), &c0);
  cell_centroid(cell(0, 6), &c6);
  struct row {
    float d;
    vector3d want;
  } rows[] = {
      {0.0f, c6},   // the farthest (cell 7 ties and comes later)
      {0.5f, c0},   // the first beyond 0.5
      {100.0f, c6}, // none beyond: the farthest
  };
  for (const row& c : rows) {
    vector3d out(-1, -1, -1);
    float distance = 0.0f;
    region_graph_far_floor_centroid(graphs[0], &out, {0, 0, 0}, c.d, &distance);
    expect_vec(out, c.want, 0.0f);
    EXPECT_FLOAT_EQ(distance, std::sqrt(c.want.x * c.want.x + c.want.z * c.want.z));
  }
  // Only special navmeshes, or none with cells: the zero point and -1.
  qp_graph g;
  g.navmeshes.push_back(qp_penalty_floor());  // first cell of kind 2
  g.navmeshes.push_back(qp_navmesh{});
  ai_pf_region_graph* special = kit.load_and_bind(g, kit.add("special"));
  ASSERT_NE(special, nullptr);
  vector3d out(-1, -1, -1);
  float distance = 0.0f;
  region_graph_far_floor_centroid(special, &out, {0, 0, 0}, 0.0f, &distance);
  expect_vec(out, {0, 0, 0}, 0.0f);
  EXPECT_EQ(distance, -1.0f);
  region_graph_far_floor_centroid(special, &out, {0, 0, 0}, 0.0f, nullptr);
}

TEST_F(NavmeshLookups, NearestExitNavmesh) {
  // Two navmeshes in one region, both with a connector toward "far": one
  // at x 0..2, one at x 10..12.
  qp_graph g;
  g.navmeshes.push_back(qp_grid_floor(2, 1, 1.0f, {0, 0, 0}, 1, 0));
  g.navmeshes.push_back(qp_grid_floor(2, 1, 1.0f, {10, 0, 0}, 1, 1));
  region* far = kit.add("far");
  qp_connector c;
  c.target_region_hash = region_kit::at(far).name_hash;
  c.cell_index = 0;
  c.edge_index = 0;
  g.navmeshes[0].connectors.push_back(c);
  g.navmeshes[1].connectors.push_back(c);
  region* here = kit.add("here");
  ai_pf_region_graph* graph = kit.load_and_bind(g, here);
  ASSERT_NE(graph, nullptr);
  navmesh* west = graph->get_navmesh(0);
  navmesh* east = graph->get_navmesh(1);
  struct row {
    navmesh* from;
    bool close_east;
    region* target;
    navmesh* want;
  } rows[] = {
      {east, false, far, east},
      {west, false, far, west},
      {east, true, far, west},  // a closed connector does not count
      {east, false, here, nullptr},
  };
  for (const row& r : rows) {
    east->connectors.data[0]->flags = r.close_east ? connector_closed : 0;
    EXPECT_EQ(region_graph_nearest_exit_navmesh(graph, r.from->cells.data[3], r.target), r.want);
  }
}

TEST_F(NavmeshLookups, BestExitCell) {
  struct row {
    int given;  // -1: none
    vector3d point;
    int want;
    int32_t edge;
  } rows[] = {
      {0, {5, 0, 5}, 0, 0},     // the given cell has an open edge: itself
      {4, {0.5f, 0, -1}, 0, 0}, // interior cell 4 (three neighbours): search on
      {-1, {2.5f, 0, 0.5f}, 2, 1},
      {-1, {-1, 0, 1.5f}, 5, 2},
  };
  for (const row& c : rows) {
    int32_t edge = -1;
    navmesh_cell* got = graph_best_exit_cell(graphs[0], c.given < 0 ? nullptr : cell(0, c.given), c.point, &edge);
    EXPECT_EQ(got, cell(0, c.want)) << c.given;
    EXPECT_EQ(edge, c.edge) << c.given;
  }
}

TEST_F(NavmeshLookups, ExitCacheFind) {
  EXPECT_EQ(exit_cache_find(graphs[0], 5), nullptr);  // no cache yet
  exit_cell_cache_create(graphs[0]);
  auto* first = new exit_cell_cache_entry{-1, 5, -1, 0};
  graphs[0]->exit_cache->push_back(new exit_cell_cache_entry{-1, 7, -1, 0});
  graphs[0]->exit_cache->push_back(first);
  graphs[0]->exit_cache->push_back(new exit_cell_cache_entry{-1, 5, -1, 1});
  EXPECT_EQ(exit_cache_find(graphs[0], 5), first);
  EXPECT_EQ(exit_cache_find(graphs[0], 9), nullptr);
  EXPECT_EQ(graphs[0]->lock.count, 0u);
}

}  // namespace
