#include "world/peds/placement/ped_spawn_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ai/civilian/wander/wander_module.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/road_network_test_support.h"
#include "core/math/scalar/fast_math.h"
#include "world/peds/crowd/ped_city_test_support.h"
#include "world/peds/crowd/ped_settings.h"

namespace {

float xz_length(const vector3d& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
float xz_distance(const vector3d& a, const vector3d& b) { return xz_length(vector3d_sub(a, b)); }

void expect_near(const vector3d& got, const vector3d& want, float tolerance = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// Records the pieces that reach accept, without a road network.
class piece_recorder : public segment_visitor {
 public:
  using segment_visitor::segment_visitor;
  bool accept(const vector3d& p0, const vector3d& p1, const road_segment*, uint32_t) override {
    pieces.emplace_back(p0, p1);
    return false;
  }
  std::vector<std::pair<vector3d, vector3d>> pieces;
};

const vector3d origin(0, 0, 0);
const vector3d ahead(0, 0, 1);

TEST(SpawnSearchRegion, TheOuterCircleClipsAndEqualAnglesSearchTheWholeRing) {
  piece_recorder v(origin, ahead, 0.0f, 10.0f, 1.0f, 1.0f + two_pi);
  v.visit(vector3d(-30, 0, 6), vector3d(30, 0, 6), nullptr, 0);
  ASSERT_EQ(v.pieces.size(), 1u);
  expect_near(v.pieces[0].first, vector3d(-8, 0, 6));
  expect_near(v.pieces[0].second, vector3d(8, 0, 6));
  // An edge whose nearest point lies on the circle is outside.
  v.visit(vector3d(-30, 0, 10), vector3d(30, 0, 10), nullptr, 0);
  EXPECT_EQ(v.pieces.size(), 1u);
  // An edge whose nearest point is its own end still ends on the circle.
  v.pieces.clear();
  v.visit(vector3d(5, 0, 6), vector3d(30, 0, 6), nullptr, 0);
  ASSERT_EQ(v.pieces.size(), 1u);
  expect_near(v.pieces[0].first, vector3d(5, 0, 6));
  expect_near(v.pieces[0].second, vector3d(8, 0, 6));
}

TEST(SpawnSearchRegion, TheInnerCircleSplitsAnEdgeIntoTwoPiecesRunningInward) {
  piece_recorder v(origin, ahead, 5.0f, 10.0f, 0.0f, 0.0f);
  v.visit(vector3d(-8, 0, 3), vector3d(8, 0, 3), nullptr, 0);
  ASSERT_EQ(v.pieces.size(), 2u);
  expect_near(v.pieces[0].first, vector3d(-8, 0, 3));
  expect_near(v.pieces[0].second, vector3d(-4, 0, 3));
  expect_near(v.pieces[1].first, vector3d(8, 0, 3));
  expect_near(v.pieces[1].second, vector3d(4, 0, 3));  // the second piece runs against the edge
  v.pieces.clear();
  v.visit(vector3d(-2, 0, 1), vector3d(2, 0, 1), nullptr, 0);
  EXPECT_TRUE(v.pieces.empty()) << "both ends inside the inner circle";
  // An edge from inside the inner circle outward: its nearest point is its
  // own end, and its piece still starts on the inner circle.
  v.visit(vector3d(1, 0, 3), vector3d(8, 0, 3), nullptr, 0);
  ASSERT_EQ(v.pieces.size(), 1u);
  expect_near(v.pieces[0].first, vector3d(8, 0, 3));
  expect_near(v.pieces[0].second, vector3d(4, 0, 3));
}

TEST(SpawnSearchRegion, AWedgeAcrossZeroRejectsBothBounds) {
  const segment_visitor v(origin, ahead, 0.0f, 100.0f, 5.0f, 1.0f);
  const struct {
    float angle;
    bool inside;
  } rows[] = {{0.5f, true}, {5.5f, true}, {1.0f, false}, {5.0f, false}, {3.0f, false}, {0.0f, true}};
  for (const auto& r : rows) EXPECT_EQ(v.angle_inside(r.angle), r.inside) << r.angle;
}

// A script may hand the search any angle: one many turns out lands within a
// turn, as one a turn or two out always did, and an infinite one comes back
// as no number instead of never coming back.
TEST(SpawnSearchRegion, AnglesFarOutsideATurnAreBroughtWithinOne) {
  const struct {
    float a, b;
  } rows[] = {{1e30f, -1e30f}, {3.0e7f, -3.0e7f}, {1000.0f, -1000.0f}, {7.0f, -1.0f}};
  for (const auto& r : rows) {
    const segment_visitor v(origin, ahead, 0.0f, 100.0f, r.a, r.b);
    for (float angle : {v.angle_a, v.angle_b}) {
      EXPECT_GE(angle, 0.0f) << r.a;
      EXPECT_LE(angle, two_pi) << r.a;
    }
  }
  const segment_visitor near(origin, ahead, 0.0f, 100.0f, 7.0f, -1.0f);
  EXPECT_NEAR(near.angle_a, 7.0f - two_pi, 1e-5f);
  EXPECT_NEAR(near.angle_b, two_pi - 1.0f, 1e-5f);
  const segment_visitor endless(origin, ahead, 0.0f, 100.0f, INFINITY, NAN);
  EXPECT_TRUE(std::isnan(endless.angle_a));
  EXPECT_TRUE(std::isnan(endless.angle_b));
}

TEST(SpawnSearchRegion, AnglesRunFromTheDirectionTowardPlusX) {
  const segment_visitor v(origin, ahead, 0.0f, 100.0f, 0.0f, 1.0f);
  EXPECT_NEAR(v.angle_of(vector3d(10, 0, 0)), half_pi, 1e-3f);
  EXPECT_NEAR(v.angle_of(vector3d(-10, 0, 0)), 3.0f * half_pi, 1e-3f);
  EXPECT_NEAR(v.angle_of(vector3d(0, 0, -10)), pi, 1e-3f);
  // A direction a hair longer than a unit puts the dot product past 1.
  const segment_visitor long_direction(origin, vector3d(0, 0, 1.0001f), 0.0f, 100.0f, 0.0f, 1.0f);
  const float straight = long_direction.angle_of(vector3d(0, 0, 10));
  EXPECT_FALSE(std::isnan(straight));
  EXPECT_NEAR(straight, 0.0f, 1e-3f);
  expect_near(v.ray_direction_b, vector3d(std::sin(1.0f), 0, std::cos(1.0f)), 1e-5f);
}

TEST(SpawnSearchRegion, AWedgeKeepsThePartBetweenItsRays) {
  // Rays at 0 (+z) and pi / 2 (+x): the edge from (-10, 0, 5) to (10, 0, 5)
  // keeps its part with x >= 0 (the crossing rounded half a unit).
  piece_recorder v(origin, ahead, 0.0f, 50.0f, 0.0f, half_pi);
  v.visit(vector3d(-10, 0, 5), vector3d(10, 0, 5), nullptr, 0);
  ASSERT_EQ(v.pieces.size(), 1u);
  EXPECT_NEAR(v.pieces[0].first.x, 0.0f, 0.51f);
  EXPECT_NEAR(v.pieces[0].second.x, 10.0f, 1e-4f);
  // A full turn of wedge still cuts at its two (equal) rays.
  piece_recorder full(origin, ahead, 0.0f, 50.0f, 0.0f, two_pi);
  full.visit(vector3d(-10, 0, 5), vector3d(10, 0, 5), nullptr, 0);
  ASSERT_EQ(full.pieces.size(), 2u);
  EXPECT_NEAR(full.pieces[0].second.x, 0.0f, 0.51f);
  EXPECT_NEAR(full.pieces[1].second.x, 10.0f, 1e-4f);
}

TEST(SpawnSearchCrossing, TheIntegerFormRoundsByHalfTheDenominator) {
  vector3d at;
  ASSERT_TRUE(segments_intersect_xz(vector3d(0, 7, 0), vector3d(10, 7, 0), vector3d(3.3f, 0, -5),
                                    vector3d(3.3f, 0, 5), at));
  EXPECT_NEAR(at.x, 3.8f, 1e-4f) << "half a unit past the exact crossing at 3.3";
  EXPECT_NEAR(at.z, 0.5f, 1e-4f) << "each axis carries its half-unit term, even one the segment does not move along";
  EXPECT_EQ(at.y, 7.0f) << "y is the first segment's";
  EXPECT_FALSE(segments_intersect_xz(vector3d(0, 0, 0), vector3d(10, 0, 0), vector3d(0, 0, 1),
                                     vector3d(10, 0, 1), at))
      << "parallel";
  EXPECT_FALSE(segments_intersect_xz(vector3d(0, 0, 0), vector3d(10, 0, 0), vector3d(12, 0, -5),
                                     vector3d(12, 0, 5), at))
      << "beyond the end";
  EXPECT_FALSE(segments_intersect_xz(vector3d(0, 0, 0), vector3d(10, 0, 10), vector3d(0, 0, 10),
                                     vector3d(4, 0, 6), at))
      << "boxes overlap, lines miss";
}

// The 2 x 2 grid: its four inner streets carry sidewalks on both sides.
class SpawnSearchCity : public road_test::road_network_test {
 protected:
  bool load_grid() { return load(road_grid(desc)); }
  const road_segment* street(bool horizontal, uint32_t i, uint32_t j) const {
    return road_network_segment(road_grid_street(desc, horizontal, i, j));
  }
  static vector3d node(uint16_t n) { return road_node_get_state(n)->position; }

  road_grid_desc desc;
};

struct offered {
  const road_segment* segment;
  uint32_t side;
};
class edge_recorder : public sidewalk_visitor {
 public:
  bool visit(const vector3d&, const vector3d&, const road_segment* segment, uint32_t side) override {
    edges.push_back({segment, side});
    return false;
  }
  std::vector<offered> edges;
};

TEST_F(SpawnSearchCity, OnlySegmentsWithUsableSidewalksAreOffered) {
  desc.profiles = {road_profile_two_way(), road_profile_two_way(0.0f)};
  desc.profile_of = [](bool horizontal, uint32_t i, uint32_t j) -> uint16_t {
    return !horizontal && i == 1 && j == 1 ? 1 : 0;  // no road width
  };
  desc.side_flags_of = [](bool horizontal, uint32_t i, uint32_t j, uint32_t side) -> uint8_t {
    if (horizontal && j == 1 && i == 0) return side == 0 ? road_segment::side_closed : 0;
    if (!horizontal && i == 1 && j == 0) return road_segment::side_closed;
    return 0;
  };
  ASSERT_TRUE(load_grid());
  edge_recorder r;
  EXPECT_FALSE(sidewalk_visit_all(r));
  std::vector<std::pair<const road_segment*, uint32_t>> got;
  for (const offered& o : r.edges) got.emplace_back(o.segment, o.side);
  const std::vector<std::pair<const road_segment*, uint32_t>> want = {
      {street(true, 0, 1), 1}, {street(true, 1, 1), 0}, {street(true, 1, 1), 1}};
  // The open street's two sides come in a coin flip's order.
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(got[0], want[0]) << "only the side that is not closed";
  EXPECT_EQ(got[1].first, want[1].first);
  EXPECT_NE(got[1].second, got[2].second);
}

TEST_F(SpawnSearchCity, TheLateralOffsetChangesSignWithTheSide) {
  ASSERT_TRUE(load_grid());
  const road_segment* s = street(true, 0, 1);
  const vector3d o0 = sidewalk_lateral_offset(s, 0), o1 = sidewalk_lateral_offset(s, 1);
  EXPECT_NEAR(o0.length(), 0.5f * (3.0f + 0.2f - 1.4f), 1e-5f);
  expect_near(o1, vector3d_scale(o0, -1.0f), 1e-6f);
  const vector3d along = vector3d_sub(node(s->node[1][0]), node(s->node[0][0]));
  EXPECT_NEAR(vector3d_dot(o0, along), 0.0f, 1e-4f) << "across the edge";
  EXPECT_EQ(o0.y, 0.0f);
}

TEST_F(SpawnSearchCity, TheAnyFinderTakesThePieceMovedIntoTheBandAndFacesAnEnd) {
  ASSERT_TRUE(load_grid());
  const road_segment* s = street(true, 0, 1);
  vector3d position, direction, target;
  spawn_finder_any f(position, direction, target, origin, ahead, 0.0f, 1000.0f, 0.0f, 0.0f);
  const vector3d p0(10, 0, 100), p1(40, 0, 100);
  const vector3d o = sidewalk_lateral_offset(s, 1);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(f.accept(p0, p1, s, 1));
    const vector3d on_line = vector3d_sub(position, o);
    EXPECT_NEAR(on_line.z, 100.0f, 1e-4f);
    EXPECT_TRUE(on_line.x >= 10.0f - 1e-4f && on_line.x <= 40.0f + 1e-4f);
    const bool faces_end = vector3d_sub(target, vector3d_add(p0, o)).length() < 1e-4f ||
                           vector3d_sub(target, vector3d_add(p1, o)).length() < 1e-4f;
    EXPECT_TRUE(faces_end);
    expect_near(direction, vector3d_sub(target, position), 1e-4f);
  }
}

TEST_F(SpawnSearchCity, TheClosestFinderAddsNoOffsetToThePositionAndTwiceItToTheTarget) {
  ASSERT_TRUE(load_grid());
  const road_segment* s = street(true, 0, 1);
  const vector3d o = sidewalk_lateral_offset(s, 0);
  vector3d position, direction, target;
  spawn_finder_closest f(position, direction, target, origin, ahead, 0.0f, 1000.0f, 0.0f, 0.0f);
  const vector3d p(20, 0, 30);
  EXPECT_FALSE(f.accept(p, p, s, 0)) << "the walk goes on";
  ASSERT_EQ(f.found, 1);
  expect_near(position, p, 1e-5f);
  expect_near(target, vector3d_add(p, vector3d_scale(o, 2.0f)), 1e-5f);
  expect_near(direction, vector3d_scale(o, 2.0f), 1e-5f);
  // As near as the kept one: the earlier stays; nearer: it wins. The kept
  // position is p up to the rounding of its random blend, so the tie is its
  // mirror image across the centre's axis, exactly as far.
  const vector3d kept = position;
  const vector3d tie(-kept.x, kept.y, kept.z), nearer(0, 0, 5);
  f.accept(tie, tie, s, 0);
  EXPECT_EQ(position.x, kept.x) << "a tie keeps the earlier";
  f.accept(nearer, nearer, s, 0);
  expect_near(position, nearer, 1e-5f);
}

TEST_F(SpawnSearchCity, TheAnySearchPlacesInsideTheRingAndWedge) {
  ASSERT_TRUE(load_grid());
  const vector3d centre(100, 0, 100);
  // The band offset moves a point at most 0.9 off its piece.
  for (int i = 0; i < 30; ++i) {
    vector3d position, direction, target;
    ASSERT_TRUE(find_any_spawn_point(position, direction, target, centre, ahead, 20.0f, 60.0f, 0.0f, half_pi));
    const float d = xz_distance(position, centre);
    EXPECT_GT(d, 20.0f - 1.0f);
    EXPECT_LT(d, 60.0f + 1.0f);
    EXPECT_GT(position.x - centre.x, -1.5f) << "the wedge from +z to +x";
    EXPECT_GT(position.z - centre.z, -1.5f);
  }
  vector3d position, direction, target;
  EXPECT_FALSE(find_closest_spawn_point(position, direction, target, vector3d(5000, 0, 5000), ahead, 0.0f, 50.0f,
                                        0.0f, 0.0f));
}

TEST_F(SpawnSearchCity, WithoutSidewalksOrMarkedCellsTheFallbackFindsNothing) {
  vector3d position(5, 5, 5), direction(0, 0, 0), target(0, 0, 0);
  EXPECT_FALSE(peds_find_spawn_point_with_fallback(false, position, direction, target, origin, ahead, 0.0f, 50.0f,
                                                   0.0f, 0.0f));
  expect_near(position, origin, 0.0f);
}

// Marked navmesh cells: a 4 x 1 floor of 10-unit quads (8 cells) at x 0..40.
class SpawnSearchNavmesh : public ::testing::Test {
 protected:
  void SetUp() override {
    graph = kit.load_and_bind(marked_cell_floor(4, 1), kit.add("cells"));
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(world_marked_cells().size(), 8u);
  }
  navmesh_cell* cell(int i) { return graph->get_navmesh(0)->cells.data[i]; }
  region_kit kit;
  ai_pf_region_graph* graph = nullptr;
};

TEST_F(SpawnSearchNavmesh, TheFirstCellInTheRingGivesItsCentroidAndAWalkTarget) {
  vector3d position, direction, target;
  navmesh_cell* next = nullptr;
  uint8_t restart = 1;
  vector3d c6;
  cell_centroid(cell(6), &c6);
  navmesh_cell* found = navmesh_spawn_point_search(restart, position, direction, target, c6, &next, 0.0f, 1.0f);
  EXPECT_EQ(restart, 0);
  EXPECT_EQ(found, cell(6));
  expect_near(position, c6, 1e-4f);
  expect_near(direction, vector3d_sub(target, position), 1e-5f);
  EXPECT_NE(next, nullptr);
  // Nothing in the ring: the first cell is used all the same.
  restart = 1;
  found = navmesh_spawn_point_search(restart, position, direction, target, vector3d(500, 0, 500), &next, 0.0f, 1.0f);
  EXPECT_EQ(found, cell(0));
  // A cell without the spawn mark gives nothing.
  cell(0)->kind = 0;
  restart = 1;
  found = navmesh_spawn_point_search(restart, position, direction, target, vector3d(500, 0, 500), &next, 0.0f, 1.0f);
  EXPECT_EQ(found, nullptr);
  expect_near(position, origin, 0.0f);
  cell(0)->kind = 0x10;
}

TEST_F(SpawnSearchNavmesh, ARandomPointLiesOnAnInnerPartOfAnEdgeTowardANewNeighbour) {
  for (int i = 0; i < 30; ++i) {
    navmesh_cell* next = nullptr;
    vector3d p;
    navmesh_cell_random_point(p, cell(2), cell(3), &next);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, cell(2)) << "never back where it came from";
    if (next != cell(3)) {
      bool neighbour = false;
      for (navmesh_cell* n : cell(3)->neighbor) neighbour = neighbour || n == next;
      EXPECT_TRUE(neighbour);
    }
    // Inside the quad of cells 2 and 3 (x 10..20), never at a corner.
    EXPECT_GT(p.x, 10.0f);
    EXPECT_LT(p.x, 20.0f);
  }
  vector3d none;
  expect_near(navmesh_cell_random_point(none, nullptr, nullptr, nullptr), origin, 0.0f);
}

// From a floor cell only a cell facing neither up nor the same way counts:
// on an all-floor navmesh the position stays; with one cell turned into a
// wall, any answer is that cell's centroid.
TEST_F(SpawnSearchNavmesh, ARandomCellPointIsACellFacingAnotherWay) {
  vector3d c1;
  cell_centroid(cell(1), &c1);
  for (int i = 0; i < 20; ++i) {
    vector3d p = c1;
    EXPECT_FALSE(navmesh_find_random_cell_point(p, true));
    expect_near(p, c1, 0.0f);
  }
  const uint8_t kept = cell(5)->orientation;
  cell(5)->orientation = cell_orient_pos_x;
  vector3d c5;
  cell_centroid(cell(5), &c5);
  int found = 0;
  for (int i = 0; i < 60; ++i) {
    vector3d p = c1;
    if (navmesh_find_random_cell_point(p, true)) {
      ++found;
      expect_near(p, c5, 0.0f);
    } else {
      expect_near(p, c1, 0.0f);
    }
  }
  EXPECT_GT(found, 0);
  cell(5)->orientation = kept;
  vector3d away(500, 0, 500);
  EXPECT_FALSE(navmesh_find_random_cell_point(away, true));
}

// The navmesh cell a walker stands on, for its first step: within two
// units above or below the floor, and nothing farther off.
TEST_F(SpawnSearchNavmesh, ASpawnPointAtAPositionIsOnTheCellWithinTwoUnits) {
  vector3d c3;
  cell_centroid(cell(3), &c3);
  for (float above : {0.0f, 1.5f}) {
    vector3d point(-1, -1, -1);
    navmesh* mesh = nullptr;
    navmesh_cell* found = navmesh_spawn_point_at(vector3d(c3.x, c3.y + above, c3.z), point, &mesh);
    ASSERT_NE(found, nullptr) << above;
    EXPECT_EQ(mesh, graph->get_navmesh(0));
    EXPECT_GT(point.x, 9.99f) << "a point of that cell's quad";
    EXPECT_LT(point.x, 20.01f);
  }
  for (const vector3d& away : {vector3d(c3.x, c3.y + 5.0f, c3.z), vector3d(500, 0, 500)}) {
    vector3d point(-1, -1, -1);
    navmesh* mesh = nullptr;
    EXPECT_EQ(navmesh_spawn_point_at(away, point, &mesh), nullptr) << away.x << " " << away.y;
    EXPECT_EQ(point.x, -1.0f) << "untouched";
    EXPECT_EQ(mesh, nullptr);
  }

  // The wandering peds' services answer through the same routines.
  ai_world_services walking = ai_world();
  ped_navmesh_answers(walking);
  scoped_install<ai_world_services> navmesh_walking(ai_world, walking);
  vector3d out(-1, -1, -1);
  navmesh* mesh = nullptr;
  EXPECT_EQ(ai_world().wander_nearest_cell(c3, &out, &mesh), cell(3));
  EXPECT_TRUE(ai_world().wander_region_loaded(mesh));
  navmesh_cell* next = nullptr;
  ai_world().wander_next_edge_point(&out, cell(3), cell(2), &next, &mesh);
  EXPECT_NE(next, cell(2));
}

}  // namespace
