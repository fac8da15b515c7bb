#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "ai/pathfinding/follow/follow_test_support.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/ai_path.h"
#include "core/strings/string_hash.h"

namespace {

using follow_test::column;
using follow_test::give_route;
using follow_test::quad_walk;
using follow_test::world;

float distance_to_segment(const vector3d& p, const vector3d& a, const vector3d& b) {
  const vector3d ab = vector3d_sub(b, a);
  float t = vector3d_dot(vector3d_sub(p, a), ab) / vector3d_length_squared(ab);
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return vector3d_sub(p, vector3d_add_scaled(a, ab, t)).length();
}

// Whether the point lies on the edge that two cells share.
bool on_shared_edge(const vector3d& p, const navmesh_cell* a, const navmesh_cell* b) {
  const int32_t e = cell_edge_to_neighbor(a, b, vector3d(0, 0, 0), 0.0f);
  if (e < 0) return false;
  vector3d u, v;
  cell_edge_points(a, e, &u, &v, nullptr);
  return distance_to_segment(p, u, v) < 1e-4f;
}

// A walker on cell 0 of a column of quads, its goal on the last cell. The
// look-ahead's crossings are up to half a unit off (the rounding of the
// line-intersection routine), so its corridors have cells of 20.
struct column_walk {
  column_walk(uint32_t quads, uint8_t simple, float spacing = 2.0f)
      : w({qp_grid_floor(1, quads, spacing)}), walk(quad_walk(1, column(quads))) {
    start = vector3d(0.75f * spacing, 0.0f, 0.15f * spacing);
    give_route(path, w, walk);
    path.simple_stepping = simple;
    path.next_point = path.current_point = start;
    path.segment_goal = path.goal = vector3d(0.25f * spacing, 0.0f, spacing * (static_cast<float>(quads) - 0.25f));
    path.prime_current_cell(start);
  }
  world w;
  std::vector<int32_t> walk;
  ai_path path;
  vector3d start;
};

TEST(PathFollowing, SimpleSteppingHandsOutEachPortalAndThenTheGoal) {
  column_walk c(3, 1);
  ASSERT_EQ(c.path.steering_cell, c.w.cell(c.walk[1]));
  std::vector<vector3d> points;
  vector3d p;
  for (int guard = 0; guard < 20 && c.path.has_more_points(); ++guard) points.push_back(c.path.get_next_point(p, c.start));
  ASSERT_EQ(points.size(), c.walk.size() - 1);
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(on_shared_edge(points[k], c.w.cell(c.walk[k + 1]), c.w.cell(c.walk[k + 2])));
  }
  // The route ends on the last navmesh: its end is the segment goal.
  EXPECT_EQ(points.back().x, c.path.segment_goal.x);
  EXPECT_EQ(points.back().z, c.path.segment_goal.z);
  // Nothing left to step: the last point again, the current point moved on.
  c.path.get_next_point(p, c.start);
  EXPECT_EQ(p.z, c.path.segment_goal.z);
  EXPECT_EQ(c.path.current_point.z, points[points.size() - 2].z);
}

TEST(PathFollowing, LookAheadSkipsUpToSevenCellsOfAStraightCorridor) {
  column_walk c(10, 0, 20.0f);
  const size_t before = c.path.cell_route.size();
  vector3d p;
  c.path.get_next_point(p, c.start);
  EXPECT_EQ(before - c.path.cell_route.size(), 7u);
  // The seventh cell taken (walk[7]) hands out its portal into the next.
  EXPECT_TRUE(on_shared_edge(p, c.w.cell(c.walk[7]), c.w.cell(c.walk[8])));
  EXPECT_EQ(c.path.current_point.x, c.start.x);  // the point before
}

TEST(PathFollowing, LookAheadStopsShortOfACorner) {
  // Up a column of three quads, then right along the top row.
  world w({qp_grid_floor(3, 3, 20.0f)});
  const std::vector<int32_t> walk = quad_walk(3, {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}});
  ai_path path;
  give_route(path, w, walk);
  path.simple_stepping = 0;
  const vector3d start(15.0f, 0.0f, 3.0f);
  path.next_point = start;
  path.segment_goal = path.goal = vector3d(55.0f, 0.0f, 50.0f);
  path.prime_current_cell(start);
  vector3d p;
  path.get_next_point(p, start);
  const size_t taken = walk.size() - 1 - path.cell_route.size();
  ASSERT_GE(taken, 1u);
  ASSERT_LT(taken, 7u);
  const navmesh_cell* answered = w.cell(walk[taken]);
  EXPECT_TRUE(on_shared_edge(p, answered, path.cell_route.back()));
  // The line toward the cells round the corner no longer passes cell to
  // cell: the point handed out lies up the column, short of the row.
  EXPECT_EQ(taken, 3u);
  EXPECT_LE(p.x, 20.0f + 1e-4f);
  EXPECT_LE(p.z, 40.0f + 1e-4f);
}

TEST(PathFollowing, PrimingDropsTheCellTheWalkerStandsOn) {
  world w({qp_grid_floor(1, 2, 2.0f)});
  const std::vector<int32_t> walk = quad_walk(1, column(2));
  ai_path path;
  give_route(path, w, walk);
  path.prime_current_cell(vector3d(1.5f, 0, 0.3f));
  EXPECT_EQ(path.cell_route.size(), walk.size() - 1);
  EXPECT_EQ(path.steering_cell, w.cell(walk[1]));

  // Standing on no cell of the route: nothing dropped.
  give_route(path, w, walk);
  path.current_cell = nullptr;
  path.prime_current_cell(vector3d(1.5f, 0, 0.3f));
  EXPECT_EQ(path.cell_route.size(), walk.size());
  EXPECT_EQ(path.steering_cell, w.cell(walk[0]));

  // An empty route: no steering cell.
  path.cell_route.clear();
  path.prime_current_cell(vector3d(1.5f, 0, 0.3f));
  EXPECT_EQ(path.steering_cell, nullptr);
}

TEST(PathFollowing, SkippingToACellDropsTheCellsBeforeIt) {
  world w({qp_grid_floor(1, 3, 2.0f)});
  const std::vector<int32_t> walk = quad_walk(1, column(3));
  ai_path path;
  give_route(path, w, walk);
  EXPECT_TRUE(path.skip_to_cell(w.cell(walk[3])));
  EXPECT_EQ(path.cell_route.back(), w.cell(walk[3]));
  EXPECT_EQ(path.cell_route.size(), walk.size() - 3);

  // A cell the route does not hold: the points run out.
  qp_navmesh other = qp_grid_floor(1, 1, 2.0f, {10, 0, 0});
  world elsewhere({other});
  EXPECT_FALSE(path.skip_to_cell(elsewhere.cell(0)));
  EXPECT_TRUE(path.cell_route.empty());
}

TEST(PathFollowing, AStageThatGivesNothingEndsTheSkipInsteadOfLooping) {
  world w({qp_grid_floor(1, 1, 2.0f)});
  ai_path path;
  path.navmesh_route = {w.mesh()};  // points remain that no stage can reach:
  path.start_point = vector3d(50, 0, 50);  // the next stage starts on no cell
  EXPECT_FALSE(path.skip_to_cell(w.cell(0)));
  EXPECT_EQ(path.skip_to_surface_end(w.cell(0)), nullptr);
  vector3d p;
  path.next_point = vector3d(3, 0, 3);
  path.get_next_point(p, vector3d(0, 0, 0));
  EXPECT_EQ(p.x, 3.0f);  // unchanged: nothing was stepped

  // Nor a path that has failed: its stages give nothing however many
  // navmeshes remain.
  ai_path failed;
  failed.navmesh_route = {w.mesh()};
  failed.set_status(ai_path_status_failed, "failed before the skip");
  EXPECT_FALSE(failed.skip_to_cell(w.cell(0)));
  EXPECT_EQ(failed.skip_to_surface_end(w.cell(0)), nullptr);
  EXPECT_EQ(failed.navmesh_route.size(), 1u);
}

TEST(PathFollowing, SkippingToTheSurfaceEndKeepsTheLastCellOfTheFloor) {
  world w({follow_test::ledge_mesh()});
  ASSERT_TRUE(w.cell(1)->is_floor());
  ASSERT_FALSE(w.cell(3)->is_floor());
  ai_path path;
  give_route(path, w, {1, 0, 3, 2});
  EXPECT_EQ(path.skip_to_surface_end(w.cell(1)), w.cell(0));
  ASSERT_EQ(path.cell_route.size(), 3u);
  EXPECT_EQ(path.cell_route.back(), w.cell(0));  // put back on the route
  EXPECT_EQ(path.cell_route[1], w.cell(3));
}

TEST(PathFollowing, TheExitEdgeTargetLiesOneUnitBeyondTheShortenedEdge) {
  struct exit_case {
    const char* what;
    float clearance;
    vector3d position, goal;
    bool on_a_cell;  // the current cell is set (else the walker is located)
    vector3d edge_point;
  };
  const float third = 1.0f / 3.0f;
  const exit_case cases[] = {
      {"crossing the middle", 0.5f, {0.5f, 0, 0.5f}, {0.5f, 0, -10}, true, {0.5f, 0, 0}},
      {"short edge: clamped to its middle third", 0.5f, {0.9f, 0, 0.5f}, {0.9f, 0, -10}, true, {2 * third, 0, 0}},
      {"short edge, the other end", 0.5f, {0.05f, 0, 0.5f}, {0.05f, 0, -10}, true, {third, 0, 0}},
      {"unset clearance: 0.25 kept", -1.0f, {0.05f, 0, 0.5f}, {0.05f, 0, -10}, true, {0.25f, 0, 0}},
      {"parallel to the edge: its middle", 0.5f, {0.2f, 0, 0.0f}, {5, 0, 0}, true, {0.5f, 0, 0}},
      {"located when no current cell", 0.5f, {0.5f, 0, 0.5f}, {0.5f, 0, -10}, false, {0.5f, 0, 0}},
  };
  world w({qp_grid_floor(1, 1, 1.0f)});  // cell 0: edge 0 from (0, 0, 0) to (1, 0, 0)
  for (const exit_case& c : cases) {
    SCOPED_TRACE(c.what);
    ai_path path;
    path.second_tolerance = 0.05f;
    path.clearance = c.clearance;
    path.current_cell = c.on_a_cell ? w.cell(0) : nullptr;
    path.cell_test_mode = 0;
    path.goal = c.goal;
    path.corridor_index[1] = 0;
    ASSERT_TRUE(path.aim_at_exit_edge(c.position));
    const vector3d beyond = vector3d_add(c.edge_point, vector3d_unit(vector3d_sub(c.goal, c.edge_point)));
    EXPECT_NEAR(path.target_point.x, beyond.x, 1e-5f);
    EXPECT_NEAR(path.target_point.y, beyond.y, 1e-5f);
    EXPECT_NEAR(path.target_point.z, beyond.z, 1e-5f);
    EXPECT_EQ(path.steering_flags[3], 0);
    EXPECT_EQ(path.steering_flags[1], 0);
  }

  // Not in the exit cell: nothing aimed, and update_steering then goes
  // straight for the segment goal.
  ai_path path;
  path.corridor_index[1] = -1;
  path.segment_goal = vector3d(0, 0, 7);
  EXPECT_FALSE(path.aim_at_exit_edge(vector3d(0, 0, 0)));
  path.update_steering(vector3d(0, 0, 0), true);
  EXPECT_EQ(path.target_point.z, 7.0f);
  EXPECT_EQ(path.steering_flags[3], 1);
}

// Three navmeshes of one region in a row up +z, each a column of two quads
// of 2, joined to the next by connectors both ways across their shared
// edge; the request's stages make each navmesh's cell route in turn.
// Without the join out of the middle one, its stage finds no exit cell.
struct three_navmesh_walk {
  explicit three_navmesh_walk(bool middle_joined_to_last = true)
      : w(joined(middle_joined_to_last)), walk(quad_walk(1, column(2))) {
    give_route(path, w, walk, 0);
    path.navmesh_route = {w.mesh(2), w.mesh(1)};
    path.next_point = start;
    path.segment_goal = path.goal = vector3d(0.5f, 0.0f, 11.5f);
  }

  // The top quad's +z triangle (cell 3) meets, by its edge 1, the next
  // navmesh's bottom quad's +x triangle (cell 0) by its edge 0.
  static std::vector<qp_navmesh> joined(bool middle_joined_to_last) {
    std::vector<qp_navmesh> meshes;
    for (uint32_t m = 0; m < 3; ++m) meshes.push_back(qp_grid_floor(1, 2, 2.0f, {0, 0, 4.0f * static_cast<float>(m)}));
    const uint32_t region_hash = compute_string_hash("walk");
    auto join = [&](uint32_t from, uint16_t cell, uint8_t edge, uint32_t to, uint16_t target_cell) {
      qp_connector c;
      c.target_region_hash = region_hash;
      c.target_navmesh_id = to;
      c.cell_index = cell;
      c.target_cell_index = target_cell;
      c.edge_index = edge;
      meshes[from].connectors.push_back(c);
    };
    for (uint32_t m = 0; m + 1 < 3; ++m) {
      if (m == 1 && !middle_joined_to_last) continue;
      join(m, 3, 1, m + 1, 0);
      join(m + 1, 0, 0, m, 3);
    }
    return meshes;
  }

  world w;
  std::vector<int32_t> walk;
  ai_path path;
  vector3d start{1.5f, 0.0f, 0.3f};
};

TEST(PathFollowing, EachNavmeshsCellsEndAtTheCrossingIntoTheNextNeverAtTheOrigin) {
  for (uint8_t simple : {1, 0}) {
    SCOPED_TRACE(simple);
    three_navmesh_walk t;
    t.path.simple_stepping = simple;
    t.path.prime_current_cell(t.start);
    std::vector<vector3d> points;
    vector3d p;
    for (int guard = 0; guard < 40 && t.path.has_more_points(); ++guard) points.push_back(t.path.get_next_point(p, t.start));
    ASSERT_FALSE(points.empty());
    bool crossed_first = false, crossed_second = false;
    for (size_t k = 0; k < points.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_GT(points[k].z, 0.0f);  // never the world origin
      if (k > 0) {
        EXPECT_GE(points[k].z, points[k - 1].z);
      }
      crossed_first = crossed_first || std::fabs(points[k].z - 4.0f) < 1e-5f;
      crossed_second = crossed_second || std::fabs(points[k].z - 8.0f) < 1e-5f;
    }
    EXPECT_TRUE(crossed_first);
    EXPECT_TRUE(crossed_second);
    EXPECT_EQ(points.back().z, 11.5f);  // the segment goal on the last navmesh
  }
}

TEST(PathFollowing, AFailedStageStopsThePointsWhereTheyWere) {
  three_navmesh_walk t(false);
  t.path.prime_current_cell(t.start);
  vector3d p, last(0, 0, 0);
  for (int guard = 0; guard < 40 && t.path.has_more_points(); ++guard) last = t.path.get_next_point(p, t.start);
  EXPECT_EQ(t.path.status, ai_path_status_failed);
  EXPECT_NEAR(last.z, 4.0f, 1e-5f);  // the crossing out of the first navmesh
  t.path.get_next_point(p, t.start);
  EXPECT_EQ(p.z, last.z);
}

TEST(PathFollowing, AWalkOutOfTheRegionEndsAtItsExitEdge) {
  world w({qp_grid_floor(1, 1, 2.0f)});
  region* beyond = w.kit.add("beyond");
  ai_path path;
  path.region_route = {beyond, w.r};
  path.corridor_index[0] = 1;  // cell 0's edge from (2, 0, 0) to (2, 0, 2)
  path.second_tolerance = 0.15f;
  path.segment_goal = vector3d(9, 0, 1);
  path.current_point = vector3d(1.5f, 0, 0.5f);
  const vector3d end = path.end_of_cell_route(w.cell(0), vector3d(1.5f, 0, 0.5f));
  EXPECT_NEAR(end.x, 2.0f, 1e-5f);
  EXPECT_GT(end.z, 0.0f);
  EXPECT_LT(end.z, 2.0f);
}

}  // namespace
