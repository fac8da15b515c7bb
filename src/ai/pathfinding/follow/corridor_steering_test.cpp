#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/pathfinding/follow/follow_test_support.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/ai_path.h"

namespace {

using follow_test::column;
using follow_test::give_route;
using follow_test::quad_walk;
using follow_test::world;

float distance(const vector3d& a, const vector3d& b) { return vector3d_sub(a, b).length(); }

// The centre of quad (qx, qz) of a grid of the spacing.
vector3d quad_centre(uint32_t qx, uint32_t qz, float spacing, float y = 0.0f) {
  return vector3d((static_cast<float>(qx) + 0.5f) * spacing, y, (static_cast<float>(qz) + 0.5f) * spacing);
}

// The walker on the first cell of the walk, steering into the second.
void stand_on_first(ai_path& path, const world& w, const std::vector<int32_t>& walk) {
  give_route(path, w, walk);
  path.cell_route.pop_back();
  path.steering_cell = path.cell_route.back();
}

// Up column 0 to row 2, then right to (2, 2): a corridor with one corner,
// its inner corner at (1, 2) x spacing.
std::vector<std::pair<uint32_t, uint32_t>> corner_walk() { return {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}; }

TEST(CorridorSteering, AStraightCorridorWithSightOfTheGoalSteersAtTheGoal) {
  world w({qp_grid_floor(1, 6, 2.0f)});
  const std::vector<int32_t> walk = quad_walk(1, column(6));
  // Points of cell 0, the walker's: x above z in the first quad. From the
  // one by the right wall a diagonal portal further on narrows neither side
  // of the window; the corridor must go on past it to see the goal.
  const vector3d starts[] = {vector3d(1.5f, 0, 0.5f), vector3d(1.9f, 0, 0.2f), vector3d(1.2f, 0, 1.0f)};
  for (const vector3d& start : starts) {
    SCOPED_TRACE(start.x);
    ai_path path;
    stand_on_first(path, w, walk);
    path.segment_goal = path.goal = vector3d(0.8f, 0, 11.2f);
    path.clearance = 0.2f;
    vector3d l, r;
    path.steer_through_corridor(start, &l, &r);
    EXPECT_EQ(path.target_point.x, 0.8f);
    EXPECT_EQ(path.target_point.z, 11.2f);
    EXPECT_EQ(path.steering_flags[3], 1);  // direct
    EXPECT_EQ(path.steering_flags[2], 0);  // the goal is not on the walker's cell
    EXPECT_TRUE(path.is_heading_toward_target(start));
    EXPECT_EQ(path.portal[0].x, l.x);
    EXPECT_EQ(path.portal[1].z, r.z);
  }
}

TEST(CorridorSteering, AroundACornerTheTargetKeepsTheClearanceFromTheCorner) {
  struct corner_case {
    const char* what;
    float clearance;
    std::vector<float> kept;  // the distances from the corner the target may keep
  };
  const float third_edge = 4.0f / 3.0f, third_diagonal = std::sqrt(32.0f) / 3.0f;
  const corner_case cases[] = {
      {"a set clearance", 0.5f, {0.5f}},
      {"unset: five times the second tolerance", -1.0f, {0.75f}},
      {"wider than a third of the portals", 5.0f, {third_edge, third_diagonal}},
  };
  world w({qp_grid_floor(3, 3, 4.0f)});
  const vector3d corner(4.0f, 0.0f, 8.0f);
  for (const corner_case& c : cases) {
    SCOPED_TRACE(c.what);
    ai_path path;
    stand_on_first(path, w, quad_walk(3, corner_walk()));
    path.segment_goal = quad_centre(2, 2, 4.0f);
    path.clearance = c.clearance;
    vector3d l, r;
    const vector3d start(2.1f, 0.0f, 1.9f);  // on cell 0, by the middle of its diagonal
    path.steer_through_corridor(start, &l, &r);
    EXPECT_EQ(path.steering_flags[3], 0);  // not direct: the goal is out of sight
    EXPECT_EQ(path.steering_flags[1], 0);
    float nearest = 1e9f;
    for (float k : c.kept) nearest = std::fmin(nearest, std::fabs(distance(path.target_point, corner) - k));
    EXPECT_LT(nearest, 1e-4f) << path.target_point.x << " " << path.target_point.z;
    // The corner is on the inside: the target lies up the column, short of
    // the row's far side, and the walker heads for it.
    EXPECT_LT(path.target_point.x, 4.0f + 1e-4f);
    EXPECT_GT(path.heading.z, 0.0f);
  }
}

TEST(CorridorSteering, TheSegmentGoalOnTheWalkersCellIsSteeredAtStraight) {
  world w({qp_grid_floor(1, 3, 2.0f)});
  ai_path path;
  stand_on_first(path, w, quad_walk(1, column(3)));
  path.segment_goal = vector3d(1.5f, 0, 0.4f);  // on cell 0, the walker's
  path.target_point = vector3d(9, 9, 9);
  const vector3d untouched(-7, -7, -7);
  vector3d l = untouched, r = untouched;
  path.steer_through_corridor(vector3d(1.0f, 0, 0.1f), &l, &r);
  EXPECT_EQ(path.target_point.x, 1.5f);
  EXPECT_EQ(path.steering_flags[2], 1);
  EXPECT_EQ(path.steering_flags[3], 1);
  EXPECT_EQ(l.x, untouched.x);  // no window without a surface change
  EXPECT_EQ(r.x, untouched.x);

  // A flier about to change surface gets the portal onto the next cell,
  // shrunk by its clearance.
  path.second_transition_cell = w.cell(1);
  path.layer_kind = ai_path_layer_flight;
  path.crawl_layer = reinterpret_cast<info_node*>(&path);  // only tested for presence
  path.clearance = 0.25f;
  path.steer_through_corridor(vector3d(1.0f, 0, 0.1f), &l, &r);
  // Cell 0 and cell 1 share the diagonal (0, 0)-(2, 2).
  EXPECT_NEAR(std::fabs(l.x - l.z), 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(r.x - r.z), 0.0f, 1e-5f);
  const float kept = 0.25f / std::sqrt(2.0f);
  EXPECT_NEAR(std::fmin(l.x, r.x), kept, 1e-5f);
  EXPECT_NEAR(std::fmax(l.x, r.x), 2.0f - kept, 1e-5f);
}

TEST(CorridorSteering, AFinishedStretchMovesOnToTheGoal) {
  world w({qp_grid_floor(1, 3, 2.0f)});
  ai_path path;
  stand_on_first(path, w, quad_walk(1, column(3)));
  // The walker reached the target at the end of its stretch; the goal lies
  // up the corridor.
  path.segment_goal = path.target_point = vector3d(1.5f, 0, 0.4f);
  path.goal = vector3d(1.0f, 0, 5.0f);
  path.steering_flags[0] = 0;
  vector3d l, r;
  path.steer_through_corridor(vector3d(1.0f, 0, 0.1f), &l, &r);
  EXPECT_EQ(path.segment_goal.z, 5.0f);
  EXPECT_EQ(path.steering_flags[0], 1);
  EXPECT_EQ(path.target_point.z, 5.0f);  // in sight up the corridor
}

TEST(CorridorSteering, ACorridorFromTheFloorOntoAWallStopsNarrowingAtTheWall) {
  // A goal on the ledge's wall lies far below the floor's plane, so only
  // the corridor leads there.
  world w({follow_test::ledge_mesh()});
  const navmesh* mesh = w.mesh();
  // A floor cell beside the wall, that wall cell and the wall cell below it.
  navmesh_cell *floor = nullptr, *wall = nullptr, *higher = nullptr;
  for (uint32_t i = 0; i < mesh->cell_count() && higher == nullptr; ++i) {
    navmesh_cell* f = get_cell(mesh, static_cast<int32_t>(i));
    if (!f->is_floor()) continue;
    for (navmesh_cell* n : f->neighbor) {
      if (n == nullptr || n->is_floor()) continue;
      for (navmesh_cell* m : n->neighbor)
        if (m != nullptr && m != f && m->masked_orientation() == n->masked_orientation()) {
          floor = f, wall = n, higher = m;
          break;
      }
      if (higher != nullptr) break;
    }
  }
  ASSERT_NE(higher, nullptr);
  vector3d centre, goal;
  cell_centroid(floor, &centre);
  cell_centroid(higher, &goal);

  ai_path path;
  path.current_cell = floor;
  path.cell_route = {higher, wall};
  path.steering_cell = wall;
  path.segment_goal = goal;
  path.second_tolerance = 0.15f;
  path.clearance = 0.2f;
  path.cell_test_mode = 0;
  vector3d l, r;
  path.steer_through_corridor(centre, &l, &r);
  // The window is the floor's edge onto the wall, shrunk by the
  // clearance; the wall's own portal never narrows it.
  for (const vector3d& end : path.portal) {
    EXPECT_NEAR(end.x, 4.0f, 1e-5f);
    EXPECT_NEAR(end.y, 0.0f, 1e-5f);
  }
  EXPECT_NEAR(std::fmin(path.portal[0].z, path.portal[1].z), 0.2f, 1e-5f);
  EXPECT_NEAR(std::fmax(path.portal[0].z, path.portal[1].z), 3.8f, 1e-5f);
  EXPECT_EQ(path.steering_flags[3], 0);
}

TEST(CorridorSteering, IntoAnotherNavmeshTheWindowIsTheirSharedBorder) {
  // Two navmeshes meeting along z = 4; the walker on the first's last cell.
  world w({qp_grid_floor(1, 2, 2.0f, {0, 0, 0}), qp_grid_floor(1, 2, 2.0f, {0, 0, 4})});
  ai_path path;
  path.current_cell = w.cell(3, 0);  // the +z triangle of the first's top quad
  path.steering_cell = w.cell(0, 1);
  path.cell_route = {w.cell(1, 1), w.cell(0, 1)};
  path.segment_goal = vector3d(3.5f, 0, 7.5f);  // off to the side: not in sight
  path.second_tolerance = 0.15f;
  path.cell_test_mode = 0;
  vector3d l, r;
  path.steer_through_corridor(vector3d(0.3f, 0, 3.0f), &l, &r);
  for (const vector3d* end : {&l, &r}) EXPECT_NEAR(end->z, 4.0f, 1e-6f);
  EXPECT_NEAR(std::fmin(l.x, r.x), 0.0f, 1e-6f);  // the border's ends, not shrunk
  EXPECT_NEAR(std::fmax(l.x, r.x), 2.0f, 1e-6f);
  EXPECT_NEAR(path.target_point.z, 4.0f, 1e-5f);
  EXPECT_EQ(path.steering_flags[3], 0);

  // The walk's steering takes the same way while the path has its cells.
  ai_path same;
  same.current_cell = path.current_cell;
  same.steering_cell = path.steering_cell;
  same.cell_route = path.cell_route;
  same.segment_goal = path.segment_goal;
  same.second_tolerance = 0.15f;
  same.cell_test_mode = 0;
  same.update_steering(vector3d(0.3f, 0, 3.0f), true);
  EXPECT_EQ(same.target_point.x, path.target_point.x);
  EXPECT_EQ(same.target_point.z, path.target_point.z);
}

TEST(CorridorSteering, WithoutAPortalTheWalkerHeadsForTheGoalNotTheOrigin) {
  // The steering cell lies two quads up: no portal joins it to the
  // walker's cell.
  world w({qp_grid_floor(1, 3, 2.0f, {10, 0, 10})});
  ai_path path;
  path.current_cell = w.cell(0);
  path.steering_cell = w.cell(5);
  path.cell_route = {w.cell(5)};
  path.segment_goal = vector3d(11.0f, 0, 15.5f);
  path.second_tolerance = 0.15f;
  path.cell_test_mode = 0;
  vector3d l, r;
  path.steer_through_corridor(vector3d(11.5f, 0, 10.3f), &l, &r);
  EXPECT_EQ(path.target_point.x, 11.0f);
  EXPECT_EQ(path.target_point.z, 15.5f);
  EXPECT_EQ(path.steering_flags[3], 0);
}

}  // namespace
