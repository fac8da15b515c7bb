#include "ai/pathfinding/probes/surface_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/ai_job_types.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/ai_path.h"
#include "crt/crt.h"
#include "entity/model/entity_test_support.h"

namespace {

using world = region_kit_world;

// A room 10 x 5 x 10 from the origin: floor, ceiling and four walls.
qp_navmesh room() {
  qp_navmesh m;
  qp_extruded_box(m, {0, 0, 0}, {10, 5, 10});
  return m;
}

// A floor of 2 x 1 quads of 3 (cells 0 to 3) with one wall cell along its
// x = 0 edge, first or last.
qp_navmesh floor_and_wall(bool wall_first) {
  qp_navmesh m;
  if (wall_first) qp_add_triangle(m, {0, 0, 0}, {0, 3, 0}, {0, 0, 3}, 1);
  const qp_navmesh f = qp_grid_floor(2, 1, 3.0f);
  for (const qp_vec3& v : f.vertices) qp_vertex(m, v);
  for (qp_cell c : f.cells) {
    for (uint16_t& v : c.vertex) v = qp_vertex(m, f.vertices[v]);
    for (uint32_t& n : c.neighbor) n = 0xFFFFFFFFu;
    m.cells.push_back(c);
  }
  if (!wall_first) qp_add_triangle(m, {0, 0, 0}, {0, 3, 0}, {0, 0, 3}, 1);
  qp_link_neighbours(m);
  return m;
}

TEST(SurfaceQueries, SameSurfaceOnOneFloorNotUpTheWallNorInAnUnloadedRegion) {
  world w({room()});
  ASSERT_NE(w.graph, nullptr);
  EXPECT_TRUE(dvx_is_same_surface(vector3d(2, 0.5f, 2), vector3d(7, 0.5f, 8)));
  EXPECT_FALSE(dvx_is_same_surface(vector3d(2, 0.5f, 2), vector3d(0.3f, 3, 5)));  // on the wall above
  EXPECT_FALSE(dvx_is_same_surface(vector3d(2, 0.5f, 2), vector3d(40, 0.5f, 40)));  // over no cell
  EXPECT_TRUE(point_on_same_surface_as_cell(target_on_surface(vector3d(1, 0.2f, 1), world_up, 0, nullptr),
                                            vector3d(9, 0.2f, 9)));
  region_kit::set_loaded(w.r, false);
  EXPECT_FALSE(dvx_is_same_surface(vector3d(2, 0.5f, 2), vector3d(7, 0.5f, 8)));
  EXPECT_EQ(target_on_surface(vector3d(2, 0.5f, 2), world_up, 0, nullptr), nullptr);
}

class HeroSurface : public entity_test::world_fixture {};

TEST_F(HeroSurface, TheHerosSurfaceNeedsItsPathLocationToHoldACell) {
  world w({room()});
  ai_test::ai_actor hero("hero");
  hero.core->owner = &hero;
  static ai_core* hero_core = nullptr;
  hero_core = hero.core;
  ai_set_hero_core_lookup([] { return hero_core; });
  // No path location module, then one that holds no cell yet (as right
  // after the hero's region reloads).
  EXPECT_FALSE(dvx_is_same_surface_as_hero(vector3d(2, 0.5f, 2)));
  info_node located;
  hero.core->path_location = &located;
  EXPECT_FALSE(dvx_is_same_surface_as_hero(vector3d(2, 0.5f, 2)));
  // A path location module whose current slot holds the floor's cell: the
  // floor is the hero's surface, the wall is not; a slot out of range and
  // an unloaded region hold nothing.
  path_location_inode locator;
  hero.core->path_location = &locator;
  EXPECT_FALSE(dvx_is_same_surface_as_hero(vector3d(2, 0.5f, 2))) << "every slot empty";
  locator.cells[1] = target_on_surface(vector3d(1, 0.2f, 1), world_up, 0, nullptr);
  ASSERT_NE(locator.cells[1], nullptr);
  locator.current_slot = 1;
  EXPECT_EQ(hero_located_cell(), locator.cells[1]);
  EXPECT_TRUE(dvx_is_same_surface_as_hero(vector3d(7, 0.5f, 8)));
  EXPECT_FALSE(dvx_is_same_surface_as_hero(vector3d(0.3f, 3, 5)));
  locator.current_slot = 0xFFFFFFFFu;
  EXPECT_EQ(hero_located_cell(), nullptr);
  EXPECT_FALSE(dvx_is_same_surface_as_hero(vector3d(7, 0.5f, 8)));
  locator.current_slot = 1;
  region_kit::set_loaded(w.r, false);
  EXPECT_FALSE(dvx_is_same_surface_as_hero(vector3d(7, 0.5f, 8)));
  region_kit::set_loaded(w.r, true);
  locator.cells[1] = nullptr;
  hero.core->path_location = nullptr;
  ai_set_hero_core_lookup(nullptr);
}

TEST(SurfaceQueries, TargetOnSurfaceNamesTheCellAndItsNavmesh) {
  world w({room()});
  navmesh* mesh = nullptr;
  navmesh_cell* cell = target_on_surface(vector3d(2, 0.5f, 1), world_up, 0, &mesh);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(mesh, w.mesh());
  EXPECT_TRUE(cell_contains_point(cell, vector3d(2, 0.5f, 1), nullptr, world_up, 0));
  mesh = w.mesh();
  EXPECT_EQ(target_on_surface(vector3d(50, 0.5f, 50), world_up, 0, &mesh), nullptr);
  EXPECT_EQ(mesh, nullptr);
}

TEST(SurfaceQueries, SnappingKeepsAPointOverItsCellAndFailsBesideTheNavmesh) {
  world w({qp_grid_floor(2, 2, 3.0f)});
  struct row {
    vector3d point;
    bool found;
  };
  const row rows[] = {
      {{1.0f, 0.5f, 2.0f}, true},    // over a floor cell: the point itself
      {{-2.0f, 0.5f, 2.0f}, false},  // beside the edge, in the same region
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.point.x);
    vector3d out(9, 9, 9);
    navmesh* mesh = w.mesh();
    navmesh_cell* cell = nullptr;
    EXPECT_EQ(snap_point_to_navmesh(r.point, &out, &mesh, &cell, world_up, 0, false, 0), r.found);
    EXPECT_EQ(out.x, r.point.x);  // written in both cases
    EXPECT_EQ(out.y, r.point.y);
    EXPECT_EQ(mesh, r.found ? w.mesh() : nullptr);
    if (r.found) {
      EXPECT_NE(cell, nullptr);
    }
  }
  // The region is not loaded: nothing found, the point handed back.
  region_kit::set_loaded(w.r, false);
  vector3d out;
  EXPECT_FALSE(snap_point_to_navmesh(vector3d(1, 0.5f, 2), &out, nullptr, nullptr, world_up, 0, false, 0));
  EXPECT_EQ(out.x, 1.0f);
}

TEST(SurfaceQueries, TheFarPointIsTheFirstFloorCentroidBeyondTheDistance) {
  world w({qp_grid_floor(4, 1, 3.0f)});  // centroids from x = 1 to x = 11
  float distance = 0.0f;
  const vector3d farthest = far_point_from_target(vector3d(0, 0, 1), 0.0f, &distance);
  EXPECT_GT(farthest.x, 10.0f);
  EXPECT_NEAR(distance, std::sqrt((farthest.x * farthest.x) + (farthest.z - 1) * (farthest.z - 1)), 1e-4f);
  const vector3d beyond = far_point_from_target(vector3d(0, 0, 1), 3.0f, &distance);
  EXPECT_GT(distance, 3.0f);
  EXPECT_LT(beyond.x, farthest.x);
  // The region is not loaded.
  region_kit::set_loaded(w.r, false);
  const vector3d failed = far_point_from_target(vector3d(0, 0, 1), 3.0f, &distance);
  EXPECT_EQ(failed.x, 0.0f);
  EXPECT_EQ(failed.z, 0.0f);
  EXPECT_EQ(distance, -1.0f);
}

class HeroNavmeshPoint : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    hero = std::make_unique<ai_test::ai_actor>("hero");
    hero->core->owner = hero.get();
    hero->set_abs_position(vector3d(4, 0.2f, 1));
    current() = hero->core;
    ai_set_hero_core_lookup([] { return current(); });
  }
  void TearDown() override {
    ai_set_hero_core_lookup(nullptr);
    hero.reset();
    entity_test::world_fixture::TearDown();
  }
  static ai_core*& current() {
    static ai_core* core = nullptr;
    return core;
  }
  std::unique_ptr<ai_test::ai_actor> hero;
};

// Only the first k cells (k below the cell count) are candidates: a wall
// stored last is never chosen, one stored first is whenever k > 0.
TEST_F(HeroNavmeshPoint, OnlyTheFirstKCellsAreCandidates) {
  for (const bool wall_first : {false, true}) {
    SCOPED_TRACE(wall_first);
    world w({floor_and_wall(wall_first)});
    ASSERT_NE(w.graph, nullptr);
    int found = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      srand(seed);
      vector3d p(9, 9, 9);
      if (!get_point_on_same_navmesh_as_hero(&p)) continue;
      ++found;
      EXPECT_NEAR(p.x, 0.0f, 1e-5f);  // the wall's centroid
      EXPECT_NEAR(p.y, 1.0f, 1e-4f);
    }
    if (wall_first)
      EXPECT_GT(found, 20);
    else
      EXPECT_EQ(found, 0);
  }
}

TEST_F(HeroNavmeshPoint, ANavmeshOfOneCellNeverAnswers) {
  qp_navmesh one;
  qp_add_triangle(one, {0, 0, 0}, {9, 0, 0}, {9, 0, 9}, 4);
  world w({one});
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    srand(seed);
    vector3d p;
    EXPECT_FALSE(get_point_on_same_navmesh_as_hero(&p));
  }
  // Without a hero there is nothing to ask.
  current() = nullptr;
  vector3d p;
  EXPECT_FALSE(get_point_on_same_navmesh_as_hero(&p));
}

class PathSurfaceQueries : public ::testing::Test {
 protected:
  PathSurfaceQueries() : w({qp_grid_floor(2, 2, 3.0f)}) {}
  world w;
  ai_path path;
};

TEST_F(PathSurfaceQueries, WithOnlyRegionsLeftTheGoalIsMeasuredStraight) {
  path.segment_goal = vector3d(0, 0, 0);
  path.region_route.push_back(w.r);
  path.cell_route.push_back(w.cell(0));
  // (3, 0, 4) lies 5 away, however the cells lie.
  EXPECT_TRUE(ai_path_goal_within(path, vector3d(3, 0, 4), 5.0f));
  EXPECT_FALSE(ai_path_goal_within(path, vector3d(3, 0, 4), 4.9f));
  path.region_route.clear();
  path.cell_route.clear();  // no cells: straight too
  EXPECT_TRUE(ai_path_goal_within(path, vector3d(3, 0, 4), 5.0f));
}

TEST_F(PathSurfaceQueries, AgainstTheCorridorsFarCellTheGoalIsJudgedByTheCell) {
  // Cell 0: (0,0,0) (3,0,0) (3,0,3); the goal stands over it.
  path.cell_route.push_back(w.cell(0));
  struct row {
    const char* what;
    vector3d goal, point;
    bool within;
  };
  const row rows[] = {
      {"goal over, point off the cell", {2, 0, 1}, {2, 0, 2.5f}, false},
      {"point over, low", {2, 0, 1}, {2.5f, 2.9f, 0.5f}, true},
      {"point over, high, heights differ by 3", {2, 0, 1}, {2.5f, 5, 0.5f}, false},
      {"point over, high, heights within 3", {2, 2.5f, 1}, {2.5f, 5, 0.5f}, true},
      {"goal off, point over", {2, 0, 2.5f}, {2.5f, 50, 0.5f}, true},
      {"both off, point within 2 more", {5, 0, 1}, {6.5f, 0, 1}, true},   // 2 off against 3.5
      {"both off, point beyond 2 more", {3.5f, 0, 1}, {6.5f, 0, 1}, false},  // 0.5 against 3.5
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    path.segment_goal = r.goal;
    EXPECT_EQ(ai_path_goal_within(path, r.point, 0.0f), r.within);
  }
}

TEST_F(PathSurfaceQueries, AWalkStartsAtThePathsOwnCellUnderTheStart) {
  const navmesh_cell* end = nullptr;
  path.cell_route = {w.cell(3), w.cell(0)};  // the walker stands on cell 0
  EXPECT_TRUE(ai_path_walk_from_point(path, vector3d(2, 0.2f, 1), vector3d(4, 0.2f, 5), &end));
  ASSERT_NE(end, nullptr);
  EXPECT_TRUE(cell_contains_point(end, vector3d(4, 0.2f, 5), nullptr, world_up, 0));
  // A target off the navmesh is never reached.
  EXPECT_FALSE(ai_path_walk_from_point(path, vector3d(2, 0.2f, 1), vector3d(40, 0.2f, 5), &end));
}

TEST_F(PathSurfaceQueries, TheGoalLiesOnTheGoalCellsPlaneWhileSteeringToIt) {
  path.target_point = vector3d(1, 2, 0.5f);
  path.goal_location = ai_path_location{w.cell(0), ai_path_location_cell};
  path.steering_flags[1] = 1;
  const vector3d on = ai_path_get_goal(path);
  EXPECT_NEAR(on.y, 0.0f, 1e-5f);
  EXPECT_EQ(on.x, 1.0f);
  path.steering_flags[1] = 0;
  EXPECT_EQ(ai_path_get_goal(path).y, 2.0f);
  path.steering_flags[1] = 1;
  path.goal_location = ai_path_location{w.mesh(), ai_path_location_navmesh};
  EXPECT_EQ(ai_path_get_goal(path).y, 2.0f);
}

}  // namespace
