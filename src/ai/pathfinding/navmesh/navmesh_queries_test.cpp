#include "ai/pathfinding/navmesh/navmesh_queries.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "fixtures/support/debug_capture.h"

namespace {

// Appends one mesh's vertices and cells to another (indices moved along).
void append(qp_navmesh& to, const qp_navmesh& from) {
  const uint16_t vbase = static_cast<uint16_t>(to.vertices.size());
  const uint32_t cbase = static_cast<uint32_t>(to.cells.size());
  to.vertices.insert(to.vertices.end(), from.vertices.begin(), from.vertices.end());
  for (qp_cell c : from.cells) {
    for (uint16_t& v : c.vertex) v = static_cast<uint16_t>(v + vbase);
    for (uint32_t& n : c.neighbor)
      if (n != 0xFFFFFFFFu) n += cbase;
    to.cells.push_back(c);
  }
}

using world = region_kit_world;

TEST(NavmeshQueries, HowFarFromItsFaceAPointStillStandsOnACell) {
  world w({qp_grid_floor(1, 1, 3.0f)});
  ASSERT_NE(w.graph, nullptr);
  const navmesh_cell* c = w.cell(0);  // (0,0,0) (3,0,0) (3,0,3)
  const struct {
    float y;
    bool over;
  } cases[] = {{0.0f, true}, {5.0f, true}, {599.0f, true}, {700.0f, false},
               {-0.5f, true}, {-1.0f, true}, {-1.5f, false}, {-700.0f, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.y);
    float distance = 0.0f;
    EXPECT_EQ(cell_contains_point(c, vector3d(2.0f, k.y, 1.0f), &distance, world_up, 0), k.over);
    EXPECT_FLOAT_EQ(distance, k.y);  // written whatever the answer
    bool over = !k.over;
    const float d = cell_distance_to_point(c, vector3d(2.0f, k.y, 1.0f), &over);
    EXPECT_EQ(over, k.over);
    if (k.over) {
      EXPECT_FLOAT_EQ(d, k.y);
    }
  }
  // Beside the triangle: not over it, whatever the height.
  EXPECT_FALSE(cell_contains_point(c, vector3d(1.0f, 0.5f, 2.0f), nullptr, world_up, 0));
  bool over = true;
  // Off the cell: the way to its nearest edge point, (3, 0, 1), plus the height.
  EXPECT_NEAR(cell_distance_to_point(c, vector3d(4.0f, 2.0f, 1.0f), &over), std::sqrt(5.0f) + 2.0f, 1e-5f);
  EXPECT_FALSE(over);
}

TEST(NavmeshQueries, ModeOneAsksTheAxisNormalToAgreeWithTheDirection) {
  // A wall facing +x in the plane x = 0.
  qp_navmesh m;
  m.vertices = {{0, 0, 0}, {0, 0, 2}, {0, 2, 0}};
  qp_cell c;
  c.vertex[0] = 0, c.vertex[1] = 1, c.vertex[2] = 2;
  c.orientation = cell_orient_pos_x;
  m.cells = {c};
  world w({m});
  ASSERT_NE(w.graph, nullptr);
  const vector3d in_front(0.5f, 0.5f, 0.5f);
  float distance = -99.0f;
  EXPECT_FALSE(cell_contains_point(w.cell(0), in_front, &distance, world_up, 1));
  EXPECT_EQ(distance, -99.0f);  // failed before the plane was measured
  EXPECT_TRUE(cell_contains_point(w.cell(0), in_front, &distance, vector3d(1, 0, 0), 1));
  EXPECT_FLOAT_EQ(distance, 0.5f);
  // Mode 0 asks nothing of the direction.
  EXPECT_TRUE(cell_contains_point(w.cell(0), in_front, nullptr, world_up, 0));
  EXPECT_EQ(cell_transition_side_vector(w.cell(0), 3).x, 1.0f);
  EXPECT_EQ(cell_transition_side_vector(w.cell(0), 13).x, -1.0f);
  EXPECT_EQ(cell_transition_side_vector(w.cell(0), 10).x, 0.0f);
}

TEST(NavmeshQueries, ADegenerateCellHoldsNothingAndLiesFarAway) {
  qp_navmesh m = qp_grid_floor(1, 1);
  m.vertices.push_back({5, 0, 5});
  m.vertices.push_back({6, 0, 6});
  m.vertices.push_back({7, 0, 7});  // three in a line
  qp_cell flat;
  flat.vertex[0] = 4, flat.vertex[1] = 5, flat.vertex[2] = 6;
  m.cells.push_back(flat);
  debug_capture capture;
  world w({m});
  ASSERT_NE(w.graph, nullptr);
  const navmesh_cell* c = w.cell(2);
  float distance = 0.0f;
  EXPECT_FALSE(cell_contains_point(c, vector3d(6, 0, 6), &distance, world_up, 0));
  EXPECT_EQ(distance, FLT_MAX);
  bool over = true;
  EXPECT_EQ(cell_distance_to_point(c, vector3d(6, 1, 6), &over), FLT_MAX);
  EXPECT_FALSE(over);
  navmesh_cell* found = nullptr;
  EXPECT_FALSE(navmesh_find_cell(w.mesh(), vector3d(6, 0, 6), &found, world_up, 0, nullptr, nullptr, nullptr, nullptr,
                                 false, 0));
}

TEST(NavmeshQueries, ClosestPointOfACell) {
  world w({qp_grid_floor(1, 1, 2.0f)});
  ASSERT_NE(w.graph, nullptr);
  const navmesh_cell* c = w.cell(0);  // (0,0,0) (2,0,0) (2,0,2)
  const struct {
    vector3d point;
    bool accept_inside;
    vector3d expected;
  } cases[] = {
      {{1.5f, 3.0f, 0.5f}, true, {1.5f, 3.0f, 0.5f}},     // over the cell: itself
      {{1.5f, 3.0f, 0.5f}, false, {1.5f, 0.0f, 0.0f}},    // its nearest edge point, edge 0 first on a tie
      {{3.0f, 0.0f, 1.0f}, true, {2.0f, 0.0f, 1.0f}},     // beside edge 1
      {{-1.0f, 0.0f, -1.0f}, true, {0.0f, 0.0f, 0.0f}},   // beyond a corner: the vertex
      {{4.0f, 0.0f, 5.0f}, true, {2.0f, 0.0f, 2.0f}},
  };
  for (const auto& k : cases) {
    const vector3d got = cell_closest_point(c, k.point, k.accept_inside);
    EXPECT_NEAR(got.x, k.expected.x, 1e-6f);
    EXPECT_NEAR(got.y, k.expected.y, 1e-6f);
    EXPECT_NEAR(got.z, k.expected.z, 1e-6f);
  }
}

TEST(NavmeshQueries, ClippingASegmentToACell) {
  world w({qp_grid_floor(1, 1, 2.0f)});
  ASSERT_NE(w.graph, nullptr);
  const navmesh_cell* c = w.cell(0);  // (0,0,0) (2,0,0) (2,0,2)
  vector3d entry, exit;
  // Both ends over the cell.
  EXPECT_TRUE(cell_clip_segment(c, vector3d(1.5f, 0, 0.5f), vector3d(1.8f, 0, 1.0f), &entry, &exit));
  EXPECT_FLOAT_EQ(entry.x, 1.5f);
  EXPECT_FLOAT_EQ(exit.x, 1.8f);
  // Across the cell along z = 0.5: in at x = 0.5 (the diagonal), out at x = 2.
  EXPECT_TRUE(cell_clip_segment(c, vector3d(-1, 0, 0.5f), vector3d(3, 0, 0.5f), &entry, &exit));
  EXPECT_NEAR(entry.x + exit.x, 2.5f, 1e-5f);
  EXPECT_NEAR(entry.z, 0.5f, 1e-5f);
  EXPECT_NEAR(exit.z, 0.5f, 1e-5f);
  // From over the cell out through edge 1.
  EXPECT_TRUE(cell_clip_segment(c, vector3d(1.5f, 0, 0.5f), vector3d(3, 0, 0.5f), &entry, &exit));
  EXPECT_FLOAT_EQ(entry.x, 1.5f);
  EXPECT_NEAR(exit.x, 2.0f, 1e-5f);
  // Wide of the cell.
  EXPECT_FALSE(cell_clip_segment(c, vector3d(-1, 0, 3), vector3d(3, 0, 3), &entry, &exit));
}

TEST(NavmeshQueries, OneSurfaceAsFarAsTheSlopeBetweenCentroids) {
  // A unit quad: cells 0 and 1 share the diagonal; vertex 2 (0, 0, 1) is
  // cell 1's alone. Raised by h it tilts the line between the centroids
  // by atan((h / 3) / (sqrt 2 / 3)); the limit lies near 8.6 degrees.
  const struct {
    float h;
    bool same;
  } cases[] = {{0.0f, true}, {0.1f, true}, {0.2f, true}, {0.23f, false}, {0.4f, false}, {-0.3f, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.h);
    qp_navmesh m = qp_grid_floor(1, 1);
    m.vertices[2].y = k.h;
    world w({m});
    ASSERT_NE(w.graph, nullptr);
    EXPECT_EQ(cells_on_same_surface(w.cell(0), w.cell(1)), k.same);
    const float degrees = std::atan((k.h / 3.0f) / (std::sqrt(2.0f) / 3.0f)) * 57.29578f;
    EXPECT_EQ(std::fabs(degrees) < 8.6f, k.same);
  }
  // Cells of two navmeshes never; a cell of an unloaded region not even
  // with itself.
  world two({qp_grid_floor(1, 1), qp_grid_floor(1, 1, 1.0f, {1, 0, 0})});
  ASSERT_NE(two.graph, nullptr);
  EXPECT_TRUE(cells_on_same_surface(two.cell(0), two.cell(0)));
  EXPECT_FALSE(cells_on_same_surface(two.cell(0), two.cell(0, 1)));
  region_kit::set_loaded(two.r, false);
  EXPECT_FALSE(cells_on_same_surface(two.cell(0), two.cell(0)));
  EXPECT_FALSE(cells_on_same_surface(nullptr, two.cell(0)));
}

TEST(NavmeshQueries, TheCellUnderAPoint) {
  // Two floors of one navmesh: at y = 0 and at y = 0.7.
  qp_navmesh m = qp_grid_floor(2, 2);
  append(m, qp_grid_floor(2, 2, 1.0f, {0, 0.7f, 0}));
  world w({m});
  ASSERT_NE(w.graph, nullptr);
  navmesh_cell* cell = nullptr;
  float best = 0, distance = 0;
  // At y = 0.2 the upper face lies 0.5 above (-0.5) and wins over the
  // lower one 0.2 below (+0.2).
  EXPECT_TRUE(navmesh_find_cell(w.mesh(), vector3d(0.7f, 0.2f, 0.2f), &cell, world_up, 0, nullptr, nullptr, &best,
                                &distance, false, 0));
  EXPECT_GE(w.mesh()->index_of(cell), 8);
  EXPECT_FLOAT_EQ(best, -0.5f);
  EXPECT_FLOAT_EQ(distance, -0.5f);
  // A kind mask that only the lower floor's cell 0 answers.
  w.cell(0)->kind = 0x100;
  EXPECT_TRUE(navmesh_find_cell(w.mesh(), vector3d(0.7f, 0.2f, 0.2f), &cell, world_up, 0, nullptr, nullptr, &best,
                                &distance, true, 0x100));
  EXPECT_EQ(cell, w.cell(0));
  EXPECT_FLOAT_EQ(distance, 0.2f);
  // Off the floors: false, and the horizontally nearest cell when asked.
  const navmesh* nearest_mesh = nullptr;
  navmesh_cell* nearest = nullptr;
  EXPECT_FALSE(navmesh_find_cell(w.mesh(), vector3d(3.0f, 0.0f, 0.5f), &cell, world_up, 0, &nearest_mesh, &nearest,
                                 &best, &distance, false, 0));
  EXPECT_EQ(cell, nullptr);
  EXPECT_EQ(nearest_mesh, w.mesh());
  ASSERT_NE(nearest, nullptr);
  EXPECT_NEAR(best, 1.0f, 1e-5f);  // 1 beyond the floors' edge at x = 2
  EXPECT_EQ(distance, FLT_MAX);
  EXPECT_FALSE(navmesh_find_cell(w.mesh(), vector3d(3.0f, 0.0f, 0.5f), &cell, world_up, 0, nullptr, nullptr, &best,
                                 nullptr, false, 0));
  EXPECT_EQ(best, FLT_MAX);

  // Over a region's navmeshes: the nearer face wins, the first of equals.
  world region_data({qp_grid_floor(2, 2), qp_grid_floor(2, 2, 1.0f, {0, 0.4f, 0}), qp_grid_floor(2, 2)});
  ASSERT_NE(region_data.graph, nullptr);
  EXPECT_EQ(region_data_find_cell(region_data.graph, vector3d(0.7f, 0.1f, 0.2f), &cell, world_up, 0, &distance, false,
                                  0),
            region_data.mesh(1));
  EXPECT_FLOAT_EQ(distance, -0.3f);
  EXPECT_EQ(region_data_find_cell(region_data.graph, vector3d(0.7f, 0.5f, 0.2f), &cell, world_up, 0, &distance, false,
                                  0),
            region_data.mesh(1));
  // 0.8 below the lowest two (1.2 below the middle one, too far): the first.
  EXPECT_EQ(region_data_find_cell(region_data.graph, vector3d(0.7f, -0.8f, 0.2f), &cell, world_up, 0, &distance,
                                  false, 0),
            region_data.mesh(0));
  EXPECT_FLOAT_EQ(distance, -0.8f);
  EXPECT_EQ(region_data_find_cell(region_data.graph, vector3d(9, 0, 9), &cell, world_up, 0, &distance, false, 0),
            nullptr);
  EXPECT_EQ(cell, nullptr);
  EXPECT_EQ(distance, 0.0f);
}

TEST(NavmeshQueries, TheRegionAPointLiesDeepestIn) {
  region_kit kit;
  const uint32_t pf = pf_region_flag_active | pf_region_flag_has_pathfinding;
  region* west = kit.add("west", pf, true, {0, -10, 0}, {10, 10, 10});
  region* east = kit.add("east", pf, true, {8, -10, 0}, {30, 10, 10});
  region* bare = kit.add("bare", pf_region_flag_active, true, {0, -10, 0}, {100, 10, 100});
  (void)bare;
  EXPECT_EQ(find_pathfinding_region(vector3d(9.5f, 0, 5)), east);  // 1.5 into east, 0.5 into west
  EXPECT_EQ(find_pathfinding_region(vector3d(8.2f, 0, 5)), west);
  EXPECT_EQ(find_pathfinding_region(vector3d(20, 0, 5)), east);
  EXPECT_EQ(find_pathfinding_region(vector3d(50, 0, 50)), nullptr);  // only a region without pathfinding data
  // A point in one region alone takes it when it has pathfinding data.
  region_kit lone_kit;
  region* lone = lone_kit.add("lone", pf, true, {0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(find_pathfinding_region(vector3d(0.5f, 0.5f, 0.0f)), lone);
}

TEST(NavmeshQueries, StraightWalksOverCells) {
  // A strip of 60 quads along x (120 cells), in a region with its box.
  qp_navmesh strip = qp_grid_floor(60, 1);
  world w({strip});
  ASSERT_NE(w.graph, nullptr);
  region_kit::at(w.r).box_min = {-1, -5, -1};
  region_kit::at(w.r).box_max = {61, 5, 2};
  const navmesh_cell* end = nullptr;
  // Found under the start, and walked to the target's cell.
  EXPECT_TRUE(walk_cells_toward_point(vector3d(0.6f, 0, 0.3f), vector3d(20.6f, 0, 0.3f), nullptr, world_up, 0, &end));
  ASSERT_NE(end, nullptr);
  EXPECT_TRUE(cell_contains_point(end, vector3d(20.6f, 0, 0.3f), nullptr, world_up, 0));
  EXPECT_TRUE(walk_cells_toward_point(vector3d(0.6f, 0, 0.3f), vector3d(0.7f, 0, 0.2f), w.cell(0), world_up, 0, &end));
  EXPECT_EQ(end, w.cell(0));
  // Two steps a quad: 50 quads on are 100 steps, the most a walk may take;
  // more fail even on one flat surface.
  EXPECT_TRUE(walk_cells_toward_point(vector3d(0.6f, 0, 0.3f), vector3d(50.6f, 0, 0.3f), w.cell(0), world_up, 0, &end));
  EXPECT_EQ(end, w.cell(100));
  EXPECT_FALSE(walk_cells_toward_point(vector3d(0.6f, 0, 0.3f), vector3d(51.6f, 0, 0.3f), w.cell(0), world_up, 0, &end));
  EXPECT_FALSE(walk_cells_toward_point(vector3d(0.6f, 0, 0.3f), vector3d(59.6f, 0, 0.3f), nullptr, world_up, 0, &end));
  // Off the mesh: no way there.
  EXPECT_FALSE(walk_cells_toward_point(vector3d(0.6f, 0, 0.3f), vector3d(20.6f, 0, 5.0f), nullptr, world_up, 0, &end));

  // A wall across the way: the walk stops at its edge.
  qp_navmesh walled = qp_grid_floor(10, 1);
  walled.cells[8].orientation = cell_orient_pos_x;
  walled.cells[9].orientation = cell_orient_pos_x;
  world ww({walled});
  ASSERT_NE(ww.graph, nullptr);
  EXPECT_FALSE(walk_cells_toward_point(vector3d(0.6f, 0, 0.3f), vector3d(8.6f, 0, 0.3f), ww.cell(0), world_up, 0, &end));
  EXPECT_TRUE(walk_cells_toward_point(vector3d(0.6f, 0, 0.3f), vector3d(3.6f, 0, 0.3f), ww.cell(0), world_up, 0, &end));
  // A start point in no region with pathfinding data.
  region_kit::set_loaded(ww.r, false);
  EXPECT_FALSE(walk_cells_toward_point(vector3d(0.6f, 0, 0.3f), vector3d(3.6f, 0, 0.3f), nullptr, world_up, 0, &end));
}

// Off the cells the nearest edge point of any cell; over a cell, or with
// no loaded region round it, the point itself.
TEST(NavmeshQueries, TheClosestPointOnTheNavigation) {
  qp_navmesh strip = qp_grid_floor(4, 1);
  world w({strip});
  ASSERT_NE(w.graph, nullptr);
  region_kit::at(w.r).box_min = {-1, -5, -3};
  region_kit::at(w.r).box_max = {6, 5, 4};
  const vector3d over(2.5f, 0.0f, 0.5f);
  const vector3d got_over = closest_point_on_navigation(over, world_up);
  EXPECT_EQ(got_over.x, over.x);
  EXPECT_EQ(got_over.z, over.z);
  const vector3d beside = closest_point_on_navigation(vector3d(2.5f, 0.0f, 3.0f), world_up);
  EXPECT_NEAR(beside.x, 2.5f, 1e-4f);
  EXPECT_NEAR(beside.z, 1.0f, 1e-4f) << "the strip's far edge";
  const vector3d past_end = closest_point_on_navigation(vector3d(5.5f, 0.0f, 0.5f), world_up);
  EXPECT_NEAR(past_end.x, 4.0f, 1e-4f);
  region_kit::set_loaded(w.r, false);
  const vector3d unloaded = closest_point_on_navigation(vector3d(2.5f, 0.0f, 3.0f), world_up);
  EXPECT_EQ(unloaded.z, 3.0f);
}

}  // namespace
