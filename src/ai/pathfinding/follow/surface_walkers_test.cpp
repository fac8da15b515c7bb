#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/pathfinding/follow/crawl_test_support.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/ai_path.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

using crawl_test::cell_at;
using crawl_test::layer;
using crawl_test::stand_on;
using crawl_test::walk_between;
using follow_test::world;

// A crawler on the ledge's floor (cell 1) heading for the wall below the
// floor's +x edge: floor cells 1, 0, then wall cells 3, 2.
struct ledge_crawl {
  ledge_crawl() : ledge_crawl(std::vector<qp_navmesh>{}) {}
  // Further navmeshes beside the ledge (navmesh 1 on).
  explicit ledge_crawl(std::vector<qp_navmesh> more) : w(with_ledge(std::move(more))) {
    crawl_test::crawl_with(path, crawler);
    stand_on(path, walk_between(w.cell(1), w.cell(2)));
    path.clearance = 0.5f;
    path.cell_test_mode = 0;
    path.goal = path.segment_goal = vector3d(4, -3, 2);
    path.steering_flags[0] = 1;
    path.steering_flags[1] = 1;
  }
  static std::vector<qp_navmesh> with_ledge(std::vector<qp_navmesh> more) {
    more.insert(more.begin(), follow_test::ledge_mesh());
    return more;
  }
  world w;
  layer crawler;
  ai_path path;
  vector3d position{1, 0, 3};
};

TEST(SurfaceChange, AFloorRouteTurningDownAWallIsSetUpForTheChange) {
  ledge_crawl f;
  ASSERT_EQ(f.path.cell_route.size(), 3u);
  ASSERT_TRUE(f.path.detect_surface_change(f.position));
  EXPECT_EQ(f.path.transition_code, 4u);
  EXPECT_EQ(f.path.second_transition_cell, f.w.cell(3));
  // The transition point on the shared edge shrunk by the clearance.
  EXPECT_FLOAT_EQ(f.path.transition_point.x, 4.0f);
  EXPECT_FLOAT_EQ(f.path.transition_point.y, 0.0f);
  EXPECT_GE(f.path.transition_point.z, 0.5f);
  EXPECT_LE(f.path.transition_point.z, 3.5f);
  // The segment goal on the floor, the probe on the wall below the edge.
  EXPECT_FLOAT_EQ(f.path.segment_goal.y, 0.0f);
  EXPECT_LT(f.path.segment_goal.x, 4.0f);
  EXPECT_FLOAT_EQ(f.path.crawl_probe_point.x, 4.0f);
  EXPECT_FLOAT_EQ(f.path.crawl_probe_point.y, -2.0f);  // the finish distance for a drop down a wall
  EXPECT_EQ(f.path.steering_flags[0], 0);
  EXPECT_EQ(f.path.steering_flags[1], 0);
  EXPECT_EQ(f.path.target_location.kind, ai_path_location_cell);
  EXPECT_EQ(f.path.target_location.where, f.w.cell(0));
}

TEST(SurfaceChange, UnderSteeringFlagOneTheSteeringUpdateLooksForTheChange) {
  ledge_crawl f;
  f.path.update_steering(f.position, true);
  EXPECT_EQ(f.path.transition_code, 4u);
  EXPECT_EQ(f.path.second_transition_cell, f.w.cell(3));

  ledge_crawl g;
  g.path.steering_flags[0] = 0;
  g.path.update_steering(g.position, true);
  EXPECT_EQ(g.path.second_transition_cell, nullptr);
}

TEST(SurfaceChange, SteeringFlagFiveKeepsTheSecondTransitionCell) {
  ledge_crawl f;
  f.path.steering_flags[4] = 1;
  ASSERT_TRUE(f.path.detect_surface_change(f.position));
  EXPECT_EQ(f.path.second_transition_cell, nullptr);
}

TEST(SurfaceChange, AFlatRouteHasNoChange) {
  world w({qp_grid_floor(1, 4, 2.0f)});
  layer crawler;
  ai_path path;
  crawl_test::crawl_with(path, crawler);
  stand_on(path, walk_between(w.cell(0), w.cell(7)));
  path.transition_code = 3;
  EXPECT_FALSE(path.detect_surface_change(vector3d(1.5f, 0, 0.5f)));
  EXPECT_EQ(path.transition_code, 0u);
  EXPECT_EQ(path.second_transition_cell, nullptr);
}

TEST(SurfaceChange, TheChangeAtTheNavmeshBorderCountsWhenWallsAreAllowed) {
  // The ledge split in two: the floor is navmesh 0, the wall navmesh 1. The
  // cell route ends at the floor's edge; the wall lies one step beyond.
  qp_navmesh floor, wall;
  qp_add_quad(floor, {0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}, 0x04);
  qp_link_neighbours(floor);
  qp_add_quad(wall, {4, 0, 0}, {4, -4, 0}, {4, -4, 4}, {4, 0, 4}, 0x01);
  qp_link_neighbours(wall);
  for (const uint32_t flags : {0u, 0x02u, 0x04u}) {
    SCOPED_TRACE(flags);
    world w({floor, wall});
    layer crawler;
    ai_path path;
    crawl_test::crawl_with(path, crawler);
    stand_on(path, {w.cell(1), w.cell(0)});
    path.navmesh_route = {w.mesh(1)};
    path.traversal_flags = flags;
    path.goal = vector3d(4, -3, 2);
    const bool found = path.detect_surface_change(vector3d(1, 0, 3));
    EXPECT_EQ(found, flags != 0);  // floors only: the wall is ignored
    if (found) {
      EXPECT_EQ(path.transition_code, 4u);
      ASSERT_NE(path.second_transition_cell, nullptr);
      EXPECT_EQ(path.second_transition_cell->owner, w.mesh(1));
      EXPECT_FLOAT_EQ(path.transition_point.x, 4.0f);
    }
  }
}

TEST(SurfaceChange, TheSimpleExternalTurnBelowTheWalkerBecomesCodeElevenPulledBack) {
  for (const int32_t simple : {0, 1}) {
    SCOPED_TRACE(simple);
    world w({crawl_test::corner_walls(true)});
    layer crawler;
    crawler.set_int("has_simple_wall_external_trans", simple);
    ai_path path;
    crawl_test::crawl_with(path, crawler);
    const vector3d position(0, 3, 2);
    navmesh_cell* a = cell_at(w.mesh(), position, 0x02);
    navmesh_cell* b = cell_at(w.mesh(), vector3d(1, 2, 0), 0x20);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    stand_on(path, walk_between(a, b));
    path.clearance = 0.5f;
    path.goal = vector3d(3, -20, 0);  // round the corner and well below
    ASSERT_TRUE(path.detect_surface_change(position));
    const vector3d e = path.transition_point;
    EXPECT_FLOAT_EQ(e.x, 0.0f);
    EXPECT_FLOAT_EQ(e.z, 0.0f);
    ASSERT_LT(e.y, position.y);
    if (simple == 0) {
      EXPECT_EQ(path.transition_code, 6u);
      EXPECT_NEAR(path.segment_goal.z, 1.5f, 1e-4f);  // the look-ahead inside wall A
    } else {
      EXPECT_EQ(path.transition_code, 11u);
      // Pulled back from the edge point toward the walker by the simple
      // turn's look-ahead (2.0 - 0.5).
      const vector3d back = vector3d_sub(path.segment_goal, e);
      EXPECT_NEAR(back.length(), 1.5f, 1e-4f);
      EXPECT_GT(vector3d_dot(back, vector3d_sub(position, e)), 0.0f);
    }
  }
}

TEST(SurfaceChange, AnEdgeShorterThanThreeMarginsIsShrunkToItsMiddleThird) {
  ledge_crawl f;
  f.path.clearance = 3.0f;  // the shared edge is 4 long
  ASSERT_TRUE(f.path.detect_surface_change(f.position));
  EXPECT_GE(f.path.transition_point.z, 4.0f / 3.0f - 1e-5f);
  EXPECT_LE(f.path.transition_point.z, 8.0f / 3.0f + 1e-5f);
}

TEST(SurfaceChange, ProbesOfClimbsOntoFloorsAreAcceptedAtAnyDistance) {
  // Code 3 (a wall over its top onto a floor) accepts the first cell that
  // locates the probe; code 1 only one within 2.5. The next surface is a
  // tall wall facing +x set back from the ledge's edge (navmesh 1), so the
  // probe off the edge lies that far in front of it.
  const vector3d n0(0, 1, 0), n1(1, 0, 0);
  const vector3d e(4, 0, 2), t(3, 0, 2);
  vector3d put;  // where code 1 puts the probe, kept from the near wall
  for (const float set_back : {1.0f, 3.0f}) {
    SCOPED_TRACE(set_back);
    const float x = 4.0f - set_back;
    qp_navmesh wall;
    qp_add_quad(wall, {x, 10, 0}, {x, -4, 0}, {x, -4, 4}, {x, 10, 4}, 0x01);
    qp_link_neighbours(wall);
    ledge_crawl f({wall});
    navmesh_cell* next = cell_at(f.w.mesh(1), vector3d(x, -2, 2), 0x01);
    ASSERT_NE(next, nullptr);
    f.path.place_crawl_probe(f.position, e, t, n0, n1, f.w.cell(0), next, 3);
    // Accepted: the probe stays where the finish distance put it, off the
    // edge along minus the floor's normal.
    EXPECT_FLOAT_EQ(f.path.crawl_probe_point.y, -2.0f);
    EXPECT_FLOAT_EQ(f.path.crawl_probe_point.x, 4.0f);
    f.path.place_crawl_probe(f.position, e, t, n0, n1, f.w.cell(0), next, 1);
    if (set_back < 2.5f) {
      put = f.path.crawl_probe_point;
      EXPECT_FLOAT_EQ(put.x, 4.0f);  // accepted where it was put
    } else {
      // Refused: the nearest point of the wall, one unit down.
      const vector3d on_wall = cell_closest_point(next, put, false);
      EXPECT_FLOAT_EQ(on_wall.x, x);
      EXPECT_FLOAT_EQ(f.path.crawl_probe_point.x, on_wall.x);
      EXPECT_FLOAT_EQ(f.path.crawl_probe_point.y, on_wall.y - 1.0f);
    }
  }
}

TEST(SurfaceWalker, ReturnCodes) {
  {
    ledge_crawl f;
    f.path.traversal_flags = 0x100000;
    EXPECT_EQ(f.path.update_surface_walker(f.position), 2);
  }
  {
    // At the region's exit edge: lost once, then the index is free again.
    ledge_crawl f;
    f.path.corridor_index[1] = 1;
    EXPECT_EQ(f.path.update_surface_walker(f.position), 1);
    EXPECT_EQ(f.path.corridor_index[1], -1);
    EXPECT_EQ(f.path.update_surface_walker(f.position), 0);
  }
  {
    ledge_crawl f;
    f.path.current_cell = nullptr;
    EXPECT_EQ(f.path.update_surface_walker(f.position), 2);
  }
  {
    // Off every cell: lost.
    ledge_crawl f;
    vector3d away(50, 0, 50);
    EXPECT_EQ(f.path.update_surface_walker(away), 1);
  }
}

TEST(SurfaceWalker, AWalkerThatMovedOnIsPutOnItsNewCellAndSteered) {
  ledge_crawl f;
  vector3d on_cell_0(3, 0, 1);
  EXPECT_EQ(f.path.update_surface_walker(on_cell_0), 0);
  EXPECT_EQ(f.path.current_cell, f.w.cell(0));
  EXPECT_EQ(f.path.transition_code, 4u);  // the change ahead was found
}

TEST(SurfaceWalker, AWalkerNearerTheWallThanTheFloorIsPutOnTheWall) {
  // Half a unit under the floor's edge and 0.05 off the wall: the floor
  // cell holds him from above, the wall cell across the edge lies nearer.
  const vector3d by_the_edge(3.95f, -0.5f, 2);
  {
    ledge_crawl f;
    vector3d p = by_the_edge;
    EXPECT_EQ(f.path.update_surface_walker(p), 0);
    EXPECT_EQ(f.path.current_cell, f.w.cell(3));
  }
  {
    // The crawler that checks no neighbours keeps the floor.
    ledge_crawl f;
    f.crawler.set_int("enable_check_neighbors", 0);
    vector3d p = by_the_edge;
    EXPECT_EQ(f.path.update_surface_walker(p), 0);
    EXPECT_EQ(f.path.current_cell, f.w.cell(0));
  }
}

// A swift surface layer changing onto the wall: the last point it reached
// lies on the wall (its surface normal +x).
struct wall_changer : swift_surface_layer_inode {
  explicit wall_changer(bool changing) {
    flags = changing ? swift_layer_changing_surface : 0u;
    point_surface_normal = vector3d(1, 0, 0);
  }
};

TEST(SurfaceWalker, AChangingWalkerNotYetOnTheNewSurfaceIsPutAtItsFarEnd) {
  ledge_crawl f;
  wall_changer wall(true);
  f.path.crawl_layer = &wall;
  f.path.second_transition_cell = f.w.cell(3);
  vector3d position(3, 0, 1);  // still on the floor, which faces away from the wall's up
  EXPECT_EQ(f.path.update_surface_walker(position), 0);
  vector3d far_end;
  cell_centroid(f.w.cell(2), &far_end);
  EXPECT_EQ(position.x, far_end.x);
  EXPECT_EQ(position.y, far_end.y);
  EXPECT_EQ(position.z, far_end.z);
  EXPECT_EQ(wall.transition_attach_point.y, far_end.y);
  EXPECT_EQ(f.path.current_cell, f.w.cell(2));
}

TEST(SurfaceWalker, ASteppingWalkerChangingSurfacePassesTheCellsTurnedAwayFromIt) {
  // The route is the one given here: no request stands behind it.
  const vector3d from(1, 0, 3);
  for (const bool changing : {false, true}) {
    SCOPED_TRACE(changing ? "changing onto the wall" : "not changing");
    ledge_crawl f;
    wall_changer wall(changing);
    f.path.crawl_layer = &wall;
    f.path.goal_location = {f.w.cell(2), ai_path_location_cell};
    EXPECT_EQ(f.path.advance_on_surface(from), 0);
    // The floor's next cell is taken unless the walker is changing onto
    // the wall: then the wall's first cell, and he attaches where he was.
    EXPECT_EQ(f.path.current_cell, changing ? f.w.cell(3) : f.w.cell(0));
    EXPECT_EQ(wall.transition_attach_point.z, changing ? from.z : 0.0f);
  }
  // Nothing on the route agrees: the route is used up.
  ledge_crawl f;
  wall_changer wall(true);
  f.path.crawl_layer = &wall;
  f.path.goal_location = {f.w.cell(2), ai_path_location_cell};
  f.path.cell_route = {f.w.cell(0)};
  EXPECT_EQ(f.path.advance_on_surface(from), 1);
}

TEST(FlyingWalker, TheGoalSnapTakesACellUnderTheTargetNearerThanTen) {
  struct row {
    float height;
    bool in_route;
    bool snapped;
    bool unreachable;
  };
  const row rows[] = {{5.0f, false, true, true}, {5.0f, true, true, false}, {10.0f, false, false, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.height);
    world w({qp_grid_floor(2, 2, 2.0f)});
    layer flier;
    ai_path path;
    path.set_goal_kind2(&flier);
    path.navmesh_route = {w.mesh()};
    // The goal lies off the navmesh: a stage the request makes when the
    // route is used up finds no cell route to it.
    path.goal = vector3d(50.0f, 0, 50.0f);
    navmesh_cell* under = cell_at(w.mesh(), vector3d(1.5f, 0, 0.5f), 0x04);
    if (r.in_route) path.cell_route = {w.cell(7), under};
    path.target_point = vector3d(1.5f, r.height, 0.5f);
    path.cell_test_mode = 0;
    path.snap_flight_goal();
    EXPECT_EQ(path.current_cell == under, r.snapped);
    EXPECT_EQ(path.cell_test_mode, r.snapped ? 1u : 0u);
    EXPECT_EQ((flier.flags & swift_layer_goal_unreachable) != 0, r.unreachable);
  }
}

TEST(FlyingWalker, ReturnCodes) {
  world w({qp_grid_floor(2, 2, 2.0f)});
  layer flier;
  ai_path path;
  path.set_goal_kind2(&flier);
  stand_on(path, walk_between(w.cell(0), w.cell(7)));
  path.cell_test_mode = 0;
  path.goal = path.segment_goal = vector3d(3, 0, 3.5f);
  EXPECT_EQ(path.update_flying_walker(vector3d(1.5f, 0, 0.5f)), 0);
  flier.flags = swift_layer_changing_surface;
  EXPECT_EQ(path.update_flying_walker(vector3d(30, 0, 30)), 1);  // changing, and off its cell
  path.traversal_flags |= 0x100000;
  EXPECT_EQ(path.update_flying_walker(vector3d(1.5f, 0, 0.5f)), 2);
  ai_path bare;
  EXPECT_EQ(bare.update_flying_walker(vector3d(0, 0, 0)), 0);  // no flight layer
}

TEST(SurfaceArrival, TheWalkerOnItsGoalCellHasArrivedDroppedOntoItsPlane) {
  world w({qp_grid_floor(2, 2, 2.0f)});
  ai_path path;
  navmesh_cell* goal = cell_at(w.mesh(), vector3d(1.5f, 0, 0.5f), 0x04);
  path.set_goal_cell(goal, 0.0f, false);
  vector3d out;
  EXPECT_EQ(path.has_reached_goal_on_surface(vector3d(1.5f, 0.3f, 0.5f), vector3d(1, 0, 0), &out), 2);
  EXPECT_NEAR(out.y, 0.0f, 1e-6f);
  EXPECT_EQ(out.x, 1.5f);
  EXPECT_EQ(path.has_reached_goal_on_surface(vector3d(3.5f, 0.3f, 3.5f), vector3d(1, 0, 0), &out), 0);
  EXPECT_EQ(out.x, 3.5f);  // the position when not arrived

  path.request_flags = 0x10;  // the path was invalidated
  EXPECT_EQ(path.has_reached_goal_on_surface(vector3d(1.5f, 0.3f, 0.5f), vector3d(1, 0, 0), nullptr), 0);
  path.request_flags = 0x1000 | 0x100;  // quiet flags keep the stages
  EXPECT_EQ(path.has_reached_goal_on_surface(vector3d(1.5f, 0.3f, 0.5f), vector3d(1, 0, 0), nullptr), 2);
  path.traversal_flags = 0x100000;
  EXPECT_EQ(path.has_reached_goal_on_surface(vector3d(50, 0, 50), vector3d(1, 0, 0), nullptr), 2);
}

TEST(SurfaceArrival, WhileRegionsRemainTheGoalRegionMustBeReached) {
  world w({qp_grid_floor(2, 2, 2.0f)});
  ai_path path;
  path.region_route = {w.r};
  path.set_goal_region(w.r);
  EXPECT_EQ(path.has_reached_goal_on_surface(vector3d(1, 0, 1), vector3d(0, 0, 0), nullptr), 2);
  path.set_goal_region(nullptr);
  EXPECT_EQ(path.has_reached_goal_on_surface(vector3d(1, 0, 1), vector3d(0, 0, 0), nullptr), 0);
}

TEST(SurfaceArrival, OnTheLastNavmeshTheLocatedCellMustLieInTheGoalsNavmesh) {
  qp_navmesh other = qp_grid_floor(2, 2, 2.0f, {10, 0, 0});
  world w({qp_grid_floor(2, 2, 2.0f), other});
  ai_path path;
  navmesh_cell* goal = cell_at(w.mesh(0), vector3d(1.5f, 0, 0.5f), 0x04);
  path.set_goal_cell(goal, 0.0f, false);
  path.navmesh_route = {w.mesh(0)};
  EXPECT_EQ(path.has_reached_goal_on_surface(vector3d(3.5f, 0.2f, 3.5f), vector3d(0, 0, 0), nullptr), 2);
  EXPECT_EQ(path.has_reached_goal_on_surface(vector3d(11, 0.2f, 1), vector3d(0, 0, 0), nullptr), 0);
}

}  // namespace

namespace {

TEST(FlightSteering, AwayFromTheSurfaceTheFlierAimsOneStepIntoTheNextOne) {
  // The ledge's drop (code 4, positive): the flier on the floor by the edge.
  world w({follow_test::ledge_mesh()});
  layer flier;
  ai_path path;
  path.set_goal_kind2(&flier);
  stand_on(path, {w.cell(0), w.cell(3), w.cell(2)});
  path.transition_code = 4;
  path.steering_flags[3] = 1;
  path.second_transition_cell = w.cell(3);
  path.transition_point = vector3d(4, 0, 2);
  path.target_point = vector3d(3, 0, 2);
  path.steer_flight_layer(vector3d(2, 1, 2), vector3d(0, 0, 0), vector3d(0, 0, 0));
  EXPECT_EQ(path.current_cell, w.cell(3));
  EXPECT_EQ(path.cell_test_mode, 1u);
  EXPECT_EQ(path.cell_test_up.x, 1.0f);
  // The target lifted off the floor toward the wall: + 5 along the wall's
  // normal and + 2 along the floor's.
  EXPECT_FLOAT_EQ(path.target_point.x, 8.0f);
  EXPECT_FLOAT_EQ(path.target_point.y, 2.0f);
  // One unit down the wall from the edge, two off it.
  EXPECT_NEAR(path.transition_point.x, 6.0f, 1e-5f);
  EXPECT_NEAR(path.transition_point.y, -1.0f, 1e-5f);
  EXPECT_NEAR(path.transition_point.z, 2.0f, 1e-5f);
}

TEST(FlightSteering, IntoTheSurfaceTheFlierHeadsForTheCorridorOnTheNextOne) {
  // A floor running up a wall (code 1, negative) that faces back over it.
  qp_navmesh m;
  qp_add_quad(m, {0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}, 0x04);
  qp_add_quad(m, {4, 0, 0}, {4, 0, 4}, {4, 4, 4}, {4, 4, 0}, 0x02);
  qp_link_neighbours(m);
  world w({m});
  navmesh_cell* floor_cell = cell_at(w.mesh(), vector3d(3, 0, 1), 0x04);
  navmesh_cell* wall_low = cell_at(w.mesh(), vector3d(4, 1, 3), 0x02);
  navmesh_cell* wall_high = cell_at(w.mesh(), vector3d(4, 3, 1), 0x02);
  ASSERT_NE(floor_cell, nullptr);
  ASSERT_NE(wall_low, nullptr);
  ASSERT_NE(wall_high, nullptr);
  layer flier;
  ai_path path;
  path.set_goal_kind2(&flier);
  path.clearance = 0.5f;
  stand_on(path, {floor_cell, wall_low, wall_high});
  path.transition_code = 1;
  path.steering_flags[3] = 1;
  path.second_transition_cell = wall_low;
  path.goal = vector3d(4, 3, 2);
  path.steer_flight_layer(vector3d(1, 1, 2), vector3d(4, 0, 1), vector3d(4, 0, 3));
  // The farthest wall cell the corridor's lines cross, and a target five in
  // front of the wall where the line toward the goal meets the corridor.
  ASSERT_NE(path.current_cell, nullptr);
  EXPECT_EQ(path.current_cell->masked_orientation(), 0x02);
  EXPECT_NEAR(path.target_point.x, -1.0f, 1e-4f);
  EXPECT_NEAR(path.target_point.z, 2.0f, 1e-4f);
  EXPECT_EQ(path.steering_flags[3], 1);
}

TEST(FlightSteering, WithoutAChangeAheadAFloorFlierKeepsToTheGoalsHeight) {
  world w({qp_grid_floor(2, 2, 2.0f)});
  layer flier;
  ai_path path;
  path.set_goal_kind2(&flier);
  stand_on(path, walk_between(w.cell(0), w.cell(7)));
  path.goal = vector3d(3, 0, 3.5f);
  path.target_point = vector3d(3, 10, 3.5f);
  path.steer_flight_layer(vector3d(0.5f, 0, 0.2f), vector3d(0, 0, 0), vector3d(0, 0, 0));
  EXPECT_LT(path.target_point.y, 10.0f);  // brought toward the goal's height
}

}  // namespace

namespace {

TEST(SurfaceArrival, AWallGoalAcceptsFiveUnitsOffItsFacePlusItsAllowance) {
  struct row {
    float allowance;
    float off;
    int32_t expected;
  };
  const row rows[] = {{0.0f, 4.5f, 2}, {0.0f, 7.0f, 0}, {3.0f, 7.0f, 2}, {3.0f, 8.5f, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.allowance << " " << r.off);
    world w({crawl_test::corner_walls(false)});
    navmesh_cell* goal = cell_at(w.mesh(), vector3d(0, 3, 1), 0x01);
    ASSERT_NE(goal, nullptr);
    ai_path path;
    path.set_goal_cell(goal, r.allowance, false);
    EXPECT_EQ(path.has_reached_goal_on_surface(vector3d(r.off, 3, 1), vector3d(0, 0, 0), nullptr), r.expected);
  }
}

}  // namespace

namespace {

// The rock behind the ledge's navmesh, its face 0.2 inside the wall cells:
// the probes find the static surface, not the navmesh.
class SurfaceChangeOverRock : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    the_entity_grid().clear();
    rock = std::make_unique<static_world_test::loaded_world>(
        std::vector<static_box_leaf_desc>{static_world_test::box_leaf(vector3d(-10, -10, -10), vector3d(3.8f, 0, 14))},
        20.0f);
    ASSERT_TRUE(rock->ok());
  }
  void TearDown() override {
    rock.reset();
    entity_test::world_fixture::TearDown();
  }
  std::unique_ptr<static_world_test::loaded_world> rock;
};

TEST_F(SurfaceChangeOverRock, TheCrawlProbeIsMovedOntoTheStaticSurfaceOfTheWall) {
  ledge_crawl f;
  ASSERT_TRUE(f.path.detect_surface_change(f.position));
  EXPECT_EQ(f.path.transition_code, 4u);
  EXPECT_NEAR(f.path.crawl_probe_point.x, 3.8f, 1e-4f);
  EXPECT_FLOAT_EQ(f.path.crawl_probe_point.y, -2.0f);
}

}  // namespace
