#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/pathfinding/follow/crawl_jumps.h"
#include "ai/pathfinding/follow/crawl_test_support.h"
#include "ai/pathfinding/locate/locate_cell.h"
#include "ai/pathfinding/ai_path.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision/queries/box_world_fixture_test_support.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

using crawl_test::cell_at;
using crawl_test::layer;
using follow_test::world;

// A crawler on a floor about the origin (navmesh 0) and, 30 away along +x,
// a wall facing back at it (navmesh 1): quads 10 high, 10 wide (z -5..5),
// stacked up to the height, with the given special kind.
qp_navmesh floor_around_origin() { return qp_grid_floor(4, 4, 2.0f, {-4, 0, -4}); }

qp_navmesh wall_at_30(float height, uint8_t orientation = 0x02, uint16_t kind = 2) {
  qp_navmesh m;
  for (float y = 0; y < height; y += 10)
    qp_add_quad(m, {30, y, -5}, {30, y, 5}, {30, y + 10, 5}, {30, y + 10, -5}, orientation, kind);
  qp_link_neighbours(m);
  return m;
}

struct jump_fixture {
  explicit jump_fixture(float wall_height, uint8_t orientation = 0x02, uint16_t wall_kind = 2,
                        uint16_t floor_kind = 0)
      : orientation(orientation), w({floor_of_kind(floor_kind), wall_at_30(wall_height, orientation, wall_kind)}) {
    crawler.flags = swift_layer_may_leap;
    crawl_test::crawl_with(path, crawler);
    start_cell = cell_at(w.mesh(0), start, 0x04);
    path.current_cell = start_cell;
  }
  static qp_navmesh floor_of_kind(uint16_t kind) {
    qp_navmesh m = floor_around_origin();
    for (qp_cell& c : m.cells) c.kind = kind;
    return m;
  }
  navmesh_cell* wall_cell(const vector3d& p) const { return cell_at(w.mesh(1), p, orientation); }
  uint8_t orientation = 0x02;
  world w;
  layer crawler;
  ai_path path;
  vector3d start{0, 0, 0};
  navmesh_cell* start_cell;
};

TEST(CrawlJump, AWallFacingTheCrawlerGivesALandingOnItAndATakeOffOnTheFloor) {
  jump_fixture f(20);
  const vector3d target(30, 10, 0);
  navmesh_cell* candidate = f.wall_cell(vector3d(30, 8, 0.5f));
  ASSERT_NE(candidate, nullptr);
  vector3d take_off, landing;
  ASSERT_TRUE(f.path.find_jump_to_cell(f.start, f.start_cell, target, vector3d(1, 0, 0), &take_off, &landing,
                                       candidate));
  EXPECT_NEAR(landing.x, 30.0f, 1e-3f);  // the centroid is taken with 0.33333
  float d = 0.0f;
  EXPECT_TRUE(cell_contains_point(candidate, landing, &d, world_up, 0));
  // Take-off: the pre-jump distance from the start toward the landing, on
  // the floor.
  EXPECT_NEAR(vector3d_sub(take_off, f.start).length(), 2.5f, 1e-5f);
  EXPECT_EQ(take_off.y, 0.0f);
  EXPECT_GT(take_off.x, 2.4f);
}

TEST(CrawlJump, RefusedCandidatesWriteNothing) {
  struct row {
    const char* what;
    uint8_t orientation;
    qp_vec3 a, b, c;  // an extra candidate cell; unused when a.x is 0
    const char* param;
    float value;
  };
  const row rows[] = {
      {"a wall facing along the reference", 0x01, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, nullptr, 0},
      {"every point higher than the highest climb", 0x02, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
       "superleap_max_vert_distance", -1.0f},
      {"nearer than the shortest jump", 0x02, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "superleap_min_horiz_distance",
       100.0f},
      // The line (z = 0) crosses only the long edge at y = 0 within its
      // reach; it ends inside the cell.
      {"one crossing", 0x02, {30, 0, -10}, {30, 3000, -10}, {30, 0, 3000}, nullptr, 0},
      // Clear of the line altogether.
      {"no crossing", 0x02, {30, 0, 20}, {30, 10, 20}, {30, 0, 30}, nullptr, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    jump_fixture f(20, r.orientation);
    if (r.param != nullptr) f.crawler.set(r.param, r.value);
    navmesh_cell* candidate = f.wall_cell(vector3d(30, 8, 0.5f));
    qp_navmesh extra;
    std::unique_ptr<world> other;
    if (r.a.x != 0) {
      qp_add_triangle(extra, r.a, r.b, r.c, 0x02);
      other = std::make_unique<world>(std::vector<qp_navmesh>{extra});
      candidate = other->cell(0);
    }
    ASSERT_NE(candidate, nullptr);
    const vector3d untouched(-7, -7, -7);
    vector3d take_off = untouched, landing = untouched;
    EXPECT_FALSE(f.path.find_jump_to_cell(f.start, f.start_cell, vector3d(30, 8, 0), vector3d(1, 0, 0), &take_off,
                                          &landing, candidate));
    EXPECT_EQ(take_off.x, -7.0f);
    EXPECT_EQ(landing.x, -7.0f);
  }
}

TEST(CrawlJump, TooHighAtTheTopTheSearchStepsDownTheCell) {
  jump_fixture f(20);
  f.crawler.set("superleap_max_vert_distance", 6.0f);
  navmesh_cell* candidate = f.wall_cell(vector3d(30, 8, 0.5f));
  vector3d take_off, landing;
  ASSERT_TRUE(f.path.find_jump_to_cell(f.start, f.start_cell, vector3d(30, 8, 0), vector3d(1, 0, 0), &take_off,
                                       &landing, candidate));
  EXPECT_LE(landing.y, 6.0f);
  EXPECT_GT(landing.y, 0.0f);
}

TEST(CrawlJump, AStepTooShortToMoveTriesOnlyTheTwoCrossings) {
  // The upper crossing is too high; only the lower one can be taken.
  for (const float step : {0.0f, 0.01f, -3.0f}) {
    SCOPED_TRACE(step);
    jump_fixture f(20);
    f.crawler.set("superleap_min_step_distance", step).set("superleap_max_vert_distance", 6.0f);
    navmesh_cell* candidate = f.wall_cell(vector3d(30, 8, 0.5f));
    vector3d take_off, landing;
    ASSERT_TRUE(f.path.find_jump_to_cell(f.start, f.start_cell, vector3d(30, 8, 0), vector3d(1, 0, 0), &take_off,
                                         &landing, candidate));
    EXPECT_LT(landing.y, 6.0f);  // the lower crossing
    f.crawler.set("superleap_max_vert_distance", -1.0f);
    EXPECT_FALSE(f.path.find_jump_to_cell(f.start, f.start_cell, vector3d(30, 8, 0), vector3d(1, 0, 0), &take_off,
                                          &landing, candidate));
  }
}

TEST(CrawlShortcut, AGoalOnAWallOfAnotherNavmeshIsReachedWithASuperleap) {
  jump_fixture f(20);
  f.path.goal = vector3d(30, 8, 0.5f);
  ASSERT_TRUE(f.path.try_crawl_shortcut(f.start));
  EXPECT_EQ(f.path.transition_code, 10u);
  EXPECT_NEAR(f.path.landing_point.x, 30.0f, 1e-3f);
  EXPECT_NEAR(vector3d_sub(f.path.segment_goal, f.start).length(), 2.5f, 1e-5f);
  EXPECT_EQ(f.path.target_point.x, f.path.segment_goal.x);
  EXPECT_EQ(f.path.steering_flags[0], 0);
  EXPECT_EQ(f.path.steering_flags[1], 0);
  EXPECT_EQ(f.path.current_cell, f.start_cell);
  EXPECT_TRUE(f.path.cell_route.empty());
  EXPECT_EQ(f.crawler.get_int("superleap_dest_is_ground"), 0);  // a wall
  EXPECT_EQ(f.crawler.get_int("current_leap_is_superleap"), 1);
}

TEST(CrawlShortcut, AGoalAboveTheHighestClimbIsReachedLowerDownTheWall) {
  // The goal's own cell is too high; the walk down the slab finds a lower
  // cell of the wall.
  jump_fixture f(60);
  f.path.goal = vector3d(30, 45, 0.5f);
  ASSERT_TRUE(f.path.try_crawl_shortcut(f.start));
  EXPECT_LE(f.path.landing_point.y, 30.0f);
  EXPECT_NEAR(f.path.landing_point.x, 30.0f, 1e-3f);
}

TEST(CrawlShortcut, RefusedShortcutsLeaveThePathAlone) {
  struct row {
    const char* what;
    uint32_t state;
    uint16_t wall_kind, floor_kind;
    vector3d goal;
  };
  const row rows[] = {
      {"leaping held off", swift_layer_may_leap | swift_layer_leap_held, 2, 0, {30, 8, 0.5f}},
      {"the layer may not leap", 0, 2, 0, {30, 8, 0.5f}},
      {"both cells of kind 0", swift_layer_may_leap, 0, 0, {30, 8, 0.5f}},
      {"the goal in the start navmesh", swift_layer_may_leap, 2, 2, {2, 0, 1}},
      {"no cell under the goal", swift_layer_may_leap, 2, 0, {60, 10, 0.5f}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    jump_fixture f(20, 0x02, r.wall_kind, r.floor_kind);
    f.crawler.flags = r.state;
    f.path.goal = r.goal;
    EXPECT_FALSE(f.path.try_crawl_shortcut(f.start));
    EXPECT_EQ(f.path.transition_code, 0u);
    EXPECT_EQ(f.crawler.get_int("current_leap_is_superleap"), -99);
  }
}

// A crawler on a wall facing +x at x = 0 (navmesh 0); the goal wall at x = 30
// faces back at it (navmesh 1).
struct wall_crawler {
  wall_crawler() : w({start_wall(), wall_at_30(20)}) {
    crawler.flags = swift_layer_may_leap;
    crawl_test::crawl_with(path, crawler);
    path.cell_test_mode = 0;
  }
  static qp_navmesh start_wall() {
    qp_navmesh m;
    qp_add_quad(m, {0, 0, -5}, {0, 0, 5}, {0, 10, 5}, {0, 10, -5}, 0x01, 2);
    qp_link_neighbours(m);
    return m;
  }
  world w;
  layer crawler;
  ai_path path;
  vector3d start{0, 5, 0.5f};
};

TEST(CrawlShortcut, AWallCrawlerLeapsOnlyTowardTheSideItsWallFaces) {
  {
    wall_crawler f;
    f.path.goal = vector3d(30, 8, 0.5f);
    EXPECT_TRUE(f.path.try_crawl_shortcut(f.start));
    EXPECT_EQ(f.path.transition_code, 10u);
  }
  {
    wall_crawler f;
    f.crawler.set_int("locomotion_disallow_wall_leap", 1);
    f.path.goal = vector3d(30, 8, 0.5f);
    EXPECT_FALSE(f.path.try_crawl_shortcut(f.start));
  }
  {
    wall_crawler f;
    f.path.goal = vector3d(-30, 10, 0.5f);  // behind the wall
    EXPECT_FALSE(f.path.try_crawl_shortcut(f.start));
  }
}

TEST(CrawlShortcut, AFloorCrawlerStillLeapsWhenWallLeapsAreDisallowed) {
  jump_fixture f(20);
  f.crawler.set_int("locomotion_disallow_wall_leap", 1);
  f.path.goal = vector3d(30, 8, 0.5f);
  EXPECT_TRUE(f.path.try_crawl_shortcut(f.start));
}

}  // namespace

namespace {

class CrawlShortcutOverStatic : public static_world_test::box_world_fixture {
 protected:
  CrawlShortcutOverStatic() : box_world_fixture(20.0f) {}
};

TEST_F(CrawlShortcutOverStatic, AStaticBlockInTheFirstStepOfTheLeapIsNoShortcut) {
  // A low block just past the take-off, toward the wall at x = 30.
  load({static_world_test::box_leaf(vector3d(4, 0, -40), vector3d(6, 4, 40))});
  jump_fixture f(20);
  f.path.goal = vector3d(30, 8, 0.5f);
  EXPECT_FALSE(f.path.try_crawl_shortcut(f.start));
  EXPECT_EQ(f.path.transition_code, 0u);
  // The same block well beside the way leaves the leap free.
  load({static_world_test::box_leaf(vector3d(4, 0, 20), vector3d(6, 4, 40))});
  jump_fixture g(20);
  g.path.goal = vector3d(30, 8, 0.5f);
  EXPECT_TRUE(g.path.try_crawl_shortcut(g.start));
  EXPECT_EQ(g.path.transition_code, 10u);
}

TEST_F(CrawlShortcutOverStatic, ABlockOverTheFirstStepClearOfTheFloorIsNoShortcut) {
  // The step probed from the take-off climbs as it goes: a block hanging
  // a unit over the floor just past the take-off stops it as well.
  load({static_world_test::box_leaf(vector3d(3.5f, 1, -40), vector3d(6, 4, 40))});
  jump_fixture f(20);
  f.path.goal = vector3d(30, 8, 0.5f);
  EXPECT_FALSE(f.path.try_crawl_shortcut(f.start));
  EXPECT_EQ(f.path.transition_code, 0u);
}

}  // namespace

namespace {

TEST(CrawlShortcut, TheGoalIsLocatedInGoalModeThroughTheGoalCellItWasGiven) {
  // The goal point lies beyond the wall, over no cell; the goal cell the
  // request was given (the wall's) still holds the goal, the nearest cell.
  jump_fixture f(20);
  f.path.goal = vector3d(34, 8, 0.5f);
  EXPECT_FALSE(f.path.try_crawl_shortcut(f.start));
  jump_fixture g(20);
  g.path.goal = vector3d(34, 8, 0.5f);
  g.path.set_goal_cell(g.wall_cell(vector3d(30, 8, 0.5f)), 0.0f, true);
  ASSERT_TRUE(g.path.try_crawl_shortcut(g.start));
  EXPECT_EQ(g.path.transition_code, 10u);
  EXPECT_NEAR(g.path.landing_point.x, 30.0f, 1e-3f);
  EXPECT_NE(g.path.request_flags & path_request_goal_from_cache, 0u);
}

}  // namespace
