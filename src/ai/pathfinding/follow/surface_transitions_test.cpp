#include <gtest/gtest.h>

#include "ai/pathfinding/follow/crawl_test_support.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/ai_path.h"

namespace {

using crawl_test::cell_at;
using crawl_test::layer;
using crawl_test::walk_between;
using follow_test::world;

float distance(const vector3d& a, const vector3d& b) { return vector3d_sub(a, b).length(); }

// A small triangle about c in the plane of the orientation.
void small_cell(qp_navmesh& m, qp_vec3 c, uint8_t o) {
  const uint8_t plain = o & 0x3F;
  if (plain == 0x04 || plain == 0x08)
    qp_add_triangle(m, {c.x - 1, c.y, c.z - 1}, {c.x + 1, c.y, c.z - 1}, {c.x, c.y, c.z + 1}, o);
  else if (plain == 0x01 || plain == 0x02)
    qp_add_triangle(m, {c.x, c.y - 1, c.z - 1}, {c.x, c.y - 1, c.z + 1}, {c.x, c.y + 1, c.z}, o);
  else
    qp_add_triangle(m, {c.x - 1, c.y - 1, c.z}, {c.x + 1, c.y - 1, c.z}, {c.x, c.y + 1, c.z}, o);
}

struct classify_row {
  const char* what;
  uint8_t from;
  qp_vec3 from_at;
  uint8_t to;
  qp_vec3 to_at;
  uint32_t code;
};

TEST(SurfaceTransitions, EachPairOfSurfacesGetsItsCode) {
  const classify_row rows[] = {
      {"floor up a wall", 0x04, {0, 0, 0}, 0x01, {5, 3, 0}, 1},
      {"floor down a wall", 0x04, {0, 5, 0}, 0x01, {5, 3, 0}, 4},
      {"floor straight into a ceiling", 0x04, {0, 0, 0}, 0x08, {0, 5, 0}, 0},
      {"ceiling straight onto a floor", 0x08, {0, 5, 0}, 0x04, {0, 0, 0}, 0},
      {"floor onto a sloped floor", 0x04, {0, 0, 0}, 0x44, {5, 0, 0}, 0},
      {"wall down onto a floor", 0x01, {0, 3, 0}, 0x04, {5, 0, 0}, 2},
      {"wall over the top onto a floor", 0x01, {0, 3, 0}, 0x04, {5, 6, 0}, 3},
      {"wall up onto a ceiling", 0x01, {0, 3, 0}, 0x08, {5, 6, 0}, 7},
      {"wall down onto a ceiling", 0x01, {0, 3, 0}, 0x08, {5, 1, 0}, 12},
      {"ceiling down a wall", 0x08, {0, 6, 0}, 0x10, {5, 3, 0}, 8},
      {"ceiling up a wall", 0x08, {0, 1, 0}, 0x10, {5, 3, 0}, 9},
      {"wall facing the next wall", 0x01, {0, 3, 0}, 0x10, {3, 3, -3}, 5},
      {"wall facing away from the next wall", 0x02, {0, 3, 0}, 0x10, {3, 3, -3}, 6},
      {"wall onto a wall of the same side", 0x01, {0, 3, 0}, 0x01, {0, 3, 5}, 0},
  };
  for (const classify_row& row : rows) {
    SCOPED_TRACE(row.what);
    qp_navmesh m;
    small_cell(m, row.from_at, row.from);
    small_cell(m, row.to_at, row.to);
    world w({m});
    ai_path path;
    uint32_t code = 99;
    path.transition_code = 77;
    path.classify_transition(w.cell(0), w.cell(1), &code);
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(path.transition_code, 77u);  // asked for the code: the path's stays
  }
}

TEST(SurfaceTransitions, ThePathsOwnCellsGiveItsCodeSurfaceUpAndSide) {
  qp_navmesh m;
  small_cell(m, {0, 0, 0}, 0x04);
  small_cell(m, {5, 3, 0}, 0x01);
  world w({m});
  ai_path path;
  path.current_cell = w.cell(0);
  path.second_transition_cell = w.cell(1);
  const vector3d side = path.classify_transition(nullptr, nullptr, nullptr);
  EXPECT_EQ(path.transition_code, 1u);
  // Up the wall: the side is minus the wall's normal, the surface up the
  // wall's normal.
  EXPECT_EQ(side.x, -1.0f);
  EXPECT_EQ(side.y, 0.0f);
  EXPECT_EQ(path.surface_up.x, 1.0f);
  EXPECT_EQ(path.surface_up.y, 0.0f);

  path.second_transition_cell = nullptr;
  const vector3d none = path.classify_transition(nullptr, nullptr, nullptr);
  EXPECT_EQ(path.transition_code, 0u);
  EXPECT_EQ(none.length(), 0.0f);
  EXPECT_EQ(path.surface_up.y, 1.0f);  // world up without a next cell
}

TEST(SurfaceTransitions, WithoutACrawlLayerThePointIsOneUnitInsideWhereTheLineToTheGoalMeetsTheEdge) {
  world w({follow_test::ledge_mesh()});
  layer flier;
  ai_path path;
  path.layer_kind = ai_path_layer_flight;  // a layer, but no crawl layer
  path.crawl_layer = &flier;
  path.goal = vector3d(4, -3, 2);
  const vector3d e1(4, 0, 0.5f), e2(4, 0, 3.5f), inner(0, 0, 0);
  const vector3d t = path.find_transition_point(vector3d(1, 0, 2), w.cell(0), w.cell(3), e1, e2, inner);
  const vector3d crossing(4, 0, 2);
  vector3d centre;
  cell_centroid(w.cell(0), &centre);
  EXPECT_NEAR(distance(t, crossing), 1.0f, 1e-5f);
  EXPECT_NEAR(distance(t, crossing) + distance(t, centre), distance(crossing, centre), 1e-4f);  // toward the centre
  EXPECT_EQ(path.transition_code, 4u);
  EXPECT_EQ(flier.get_int("horizontal_trans_direction"), -99);  // never reported

  // Within one unit of the centre the centre itself.
  const vector3d near_centre = path.find_transition_point(vector3d(0, 0, 1), w.cell(0), w.cell(3), vector3d(3, 0, 1),
                                                          vector3d(3, 0, 2), inner);
  EXPECT_LT(distance(near_centre, centre), 1e-5f);
}

// Two walls facing into the corner at x = 0, z = 0: the walker on wall A
// (x = 0) turns onto wall B (z = 0).
struct inner_corner {
  inner_corner() : w({crawl_test::corner_walls(false)}) {
    crawl_test::crawl_with(path, crawler);
    path.clearance = 0.5f;
    path.goal = vector3d(3, 2, 0);
    a_inner = cell_at(w.mesh(), vector3d(0, 2, 3.5f), 0x01);
    a_edge = cell_at(w.mesh(), vector3d(0, 2, 1.0f), 0x01);
    b = cell_at(w.mesh(), vector3d(1, 2, 0), 0x10);
  }
  void walk_from(navmesh_cell* from) { crawl_test::stand_on(path, walk_between(from, b)); }
  world w;
  layer crawler;
  ai_path path;
  navmesh_cell* a_inner;
  navmesh_cell* a_edge;
  navmesh_cell* b;
};

TEST(SurfaceTransitions, ACrawlerWithinTheLookAheadOfTheEdgeStartsWhereItIs) {
  inner_corner f;
  f.walk_from(f.a_edge);
  const vector3d at(0, 2, 1.0f);  // 1.0 from the corner; the look-ahead is 2.0 - 0.5
  const vector3d t =
      f.path.find_transition_point(at, f.a_edge, f.b, vector3d(0, 0.5f, 0), vector3d(0, 3.5f, 0), vector3d(0, 4, 4));
  EXPECT_EQ(f.path.transition_code, 5u);
  EXPECT_EQ(t.x, at.x);
  EXPECT_EQ(t.y, at.y);
  EXPECT_EQ(t.z, at.z);
}

TEST(SurfaceTransitions, AFartherCrawlerStartsTheLookAheadShortOfTheEdge) {
  inner_corner f;
  f.walk_from(f.a_inner);
  const vector3d t = f.path.find_transition_point(vector3d(0, 2, 3.5f), f.a_edge, f.b, vector3d(0, 0.5f, 0),
                                                  vector3d(0, 3.5f, 0), vector3d(0, 4, 4));
  EXPECT_EQ(f.path.transition_code, 5u);
  EXPECT_NEAR(t.x, 0.0f, 1e-5f);
  EXPECT_NEAR(t.y, 2.0f, 1e-4f);
  EXPECT_NEAR(t.z, 1.5f, 1e-4f);
  EXPECT_EQ(f.crawler.get_int("horizontal_trans_direction"), 2);
}

TEST(SurfaceTransitions, TheTurnDirectionIsMirroredRoundTheOtherCorner) {
  // Wall A in x = 0 again, wall B now at z = 4 facing -z: the corner is
  // turned the other way round.
  qp_navmesh m;
  qp_add_quad(m, {0, 0, 0}, {0, 0, 4}, {0, 4, 4}, {0, 4, 0}, 0x01);
  qp_add_quad(m, {0, 0, 4}, {4, 0, 4}, {4, 4, 4}, {0, 4, 4}, 0x20);
  qp_link_neighbours(m);
  world w({m});
  layer crawler;
  ai_path path;
  crawl_test::crawl_with(path, crawler);
  path.goal = vector3d(3, 2, 4);
  navmesh_cell* a = cell_at(w.mesh(), vector3d(0, 1, 3), 0x01);
  navmesh_cell* b = cell_at(w.mesh(), vector3d(1, 2, 4), 0x20);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  path.find_transition_point(vector3d(0, 2, 0.5f), a, b, vector3d(0, 0.5f, 4), vector3d(0, 3.5f, 4),
                             vector3d(0, 0, 0));
  EXPECT_EQ(path.transition_code, 5u);
  EXPECT_EQ(crawler.get_int("horizontal_trans_direction"), 1);
}

}  // namespace

namespace {

TEST(SurfaceTransitions, APointOffTheCorridorFallsBackToTheCorridorsPieceOfTheMovedEdgeThenTheCentre) {
  inner_corner f;
  const vector3d position(0, 2, 3.5f), e1(0, 0.5f, 0), e2(0, 3.5f, 0), inner(0, 4, 4);
  // Only the far cell of wall A is corridor: the look-ahead point lies on
  // the other, so the answer comes from the corridor's piece of the moved
  // edge, kept a clearance (at most a third) from its ends.
  f.path.current_cell = f.a_inner;
  f.path.cell_route = {f.b};
  const vector3d t = f.path.find_transition_point(position, f.a_edge, f.b, e1, e2, inner);
  EXPECT_NEAR(t.z, 1.5f, 1e-4f);
  EXPECT_GT(t.y, 0.8f);
  EXPECT_LT(t.y, 1.2f);
  EXPECT_TRUE(cell_contains_point(f.a_inner, t, nullptr, world_up, 0));

  // No corridor at all: the from-cell's centre.
  f.path.current_cell = nullptr;
  f.path.cell_route.clear();
  const vector3d c = f.path.find_transition_point(position, f.a_edge, f.b, e1, e2, inner);
  vector3d centre;
  cell_centroid(f.a_edge, &centre);
  EXPECT_EQ(c.y, centre.y);
  EXPECT_EQ(c.z, centre.z);
}

}  // namespace
