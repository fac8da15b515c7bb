#include "ai/pathfinding/locate/locate_cell.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/ai_path.h"
#include "entity/model/services/game_state.h"
#include "resources/classes/mash_name_hash.h"

namespace {

vector3d centroid_of(const navmesh_cell* c) {
  vector3d s(0, 0, 0);
  for (uint32_t k = 0; k < 3; ++k) {
    const vector3d& v = c->owner->cell_vertex(c, k);
    s = vector3d(s.x + v.x / 3, s.y + v.y / 3, s.z + v.z / 3);
  }
  return s;
}

// A 4 x 4 floor of quads (spacing 2) in a region whose box can be made to
// miss the points the tests use, so that only hints and caches find them.
struct floor_world {
  explicit floor_world(bool box_holds_floor = true)
      : r(kit.add("plaza", pf_region_flag_active, true,
                  box_holds_floor ? vector3d(-1, -50, -1) : vector3d(100, -50, 100),
                  box_holds_floor ? vector3d(9, 50, 9) : vector3d(110, 50, 110))),
        graph(kit.load_and_bind(qp_graph{{qp_grid_floor(4, 4, 2.0f)}, {}}, r)) {}
  navmesh_cell* cell(uint32_t i) const { return graph->get_navmesh(0)->cells[i]; }
  vector3d above(uint32_t i, float h) const {
    vector3d c = centroid_of(cell(i));
    return vector3d(c.x, c.y + h, c.z);
  }
  region_kit kit;
  region* r;
  ai_pf_region_graph* graph;
};

TEST(LocateCell, TheHintAndItsNeighboursFindThePointWithoutARegionSearch) {
  floor_world w(false);  // the region search cannot see the floor
  ASSERT_NE(w.graph, nullptr);
  ai_path p;
  navmesh_cell* out = nullptr;
  // Cell 1 borders cell 0.
  EXPECT_EQ(ai_path_locate_cell(&p, locate_hint, w.above(1, 0.5f), w.cell(0), &out, world_up, 0, nullptr, false, 0),
            w.graph->get_navmesh(0));
  EXPECT_EQ(out, w.cell(1));
  // Two cells away: nothing.
  out = nullptr;
  EXPECT_EQ(ai_path_locate_cell(&p, locate_hint, w.above(4, 0.5f), w.cell(0), &out, world_up, 0, nullptr, false, 0),
            nullptr);
  EXPECT_EQ(out, nullptr);
  // The same found by the region search once the box holds it.
  floor_world seen;
  EXPECT_EQ(ai_path_locate_cell(&p, locate_hint, seen.above(4, 0.5f), nullptr, &out, world_up, 0, nullptr, false, 0),
            seen.graph->get_navmesh(0));
  EXPECT_EQ(out, seen.cell(4));
}

TEST(LocateCell, AStartCellFarAboveItsHintIsAcceptedByTheLimitOfItsSurface) {
  // A floor cell carries a walker up to 600 above it; a wall only 5, or its
  // allowance + 5 when the cell is the hint itself.
  region_kit kit;
  region* r = kit.add("yard", pf_region_flag_active, true, {100, 100, 100}, {110, 110, 110});
  qp_navmesh wall;
  qp_add_quad(wall, {0, 0, 0}, {0, 0, 8}, {0, 8, 8}, {0, 8, 0}, 0x01);
  qp_link_neighbours(wall);
  qp_compute_bounds(wall);
  qp_graph g{{qp_grid_floor(2, 2, 4.0f, {20, 0, 0}), wall}, {}};
  ai_pf_region_graph* graph = kit.load_and_bind(g, r);
  ASSERT_NE(graph, nullptr);
  navmesh_cell* floor_cell = graph->get_navmesh(0)->cells[0];
  navmesh_cell* wall_cell = graph->get_navmesh(1)->cells[1];
  const vector3d wall_mid = centroid_of(wall_cell);
  struct row {
    const char* what;
    navmesh_cell* cell;
    vector3d point;
    float allowance;
    bool found;
  };
  const vector3d floor_mid = centroid_of(floor_cell);
  const row rows[] = {
      {"floor, 500 above", floor_cell, {floor_mid.x, 500.0f, floor_mid.z}, 0.0f, true},
      {"wall, 3 in front", wall_cell, {3.0f, wall_mid.y, wall_mid.z}, 0.0f, true},
      {"wall, 7 in front", wall_cell, {7.0f, wall_mid.y, wall_mid.z}, 0.0f, false},
      {"wall, 7 in front, allowance 2", wall_cell, {7.0f, wall_mid.y, wall_mid.z}, 2.0f, true},
      {"wall, 7 in front, allowance 1.9", wall_cell, {7.0f, wall_mid.y, wall_mid.z}, 1.9f, false},
  };
  for (const row& k : rows) {
    SCOPED_TRACE(k.what);
    ai_path p;
    p.current_cell = k.cell;
    p.current_cell_allowance = k.allowance;
    navmesh_cell* out = nullptr;
    float d = -1.0f;
    navmesh* m = ai_path_locate_cell(&p, locate_start | locate_store, k.point, nullptr, &out, world_up, 0, &d, false, 0);
    EXPECT_EQ(m != nullptr, k.found);
    EXPECT_EQ(p.current_cell, k.found ? k.cell : nullptr);
  }
}

TEST(LocateCell, StartModeFeedsThePathLocationAndLaterFindsThroughIt) {
  floor_world w;
  ai_path p;
  path_location_inode m;
  p.path_location = &m;
  navmesh_cell* out = nullptr;
  ai_path_locate_cell(&p, locate_start | locate_store, w.above(5, 0.5f), nullptr, &out, world_up, 0, nullptr, false, 0);
  EXPECT_EQ(out, w.cell(5));
  EXPECT_EQ(p.current_cell, w.cell(5));
  EXPECT_EQ(m.current_cell(), w.cell(5));
  // The cache answers for a neighbour of its cell without a hint.
  ai_path q;
  q.path_location = &m;
  ai_path_locate_cell(&q, locate_start | locate_store, w.above(4, 0.5f), nullptr, &out, world_up, 0, nullptr, false,
                      0);
  EXPECT_EQ(out, w.cell(4));
  EXPECT_EQ(m.current_cell(), w.cell(4));
}

uint32_t test_frame = 0;

TEST(LocateCell, AGoalCachedInItsOwnFrameIsHandedBackAndANearerCachedGoalWins) {
  game_state_record state = g_game_state;
  state.frame_count = &test_frame;
  scoped_game_state frame_clock(state);
  test_frame = 7;
  floor_world w;
  ai_path p;
  // The goal cell was set this frame: handed back at once.
  p.goal_location = {w.cell(0), ai_path_location_cell};
  p.goal_time = 7;
  navmesh_cell* out = nullptr;
  const uint32_t misses = locate_goal_reuse_misses();
  ai_path_locate_cell(&p, locate_goal, w.above(0, 0.5f), nullptr, &out, world_up, 0, nullptr, false, 0);
  EXPECT_EQ(out, w.cell(0));
  EXPECT_EQ(locate_goal_reuse_misses(), misses);
  // A goal that moved on to another cell counts a miss.
  ai_path_locate_cell(&p, locate_goal, w.above(9, 0.5f), nullptr, &out, world_up, 0, nullptr, false, 0);
  EXPECT_EQ(out, w.cell(9));
  EXPECT_EQ(locate_goal_reuse_misses(), misses + 1);
  EXPECT_EQ(p.request_flags & path_request_goal_from_cache, 0u);
  // Off the floor, beside cell 0: the cached cell is nearer than anything
  // found, so it stays the goal and the request is told.
  p.goal_time = 0;
  navmesh_cell* goal = nullptr;
  const vector3d beside(-0.5f, 0.5f, 0.3f);
  ai_path_locate_cell(&p, locate_goal | locate_store, beside, nullptr, &goal, world_up, 0, nullptr, false, 0);
  EXPECT_EQ(goal, w.cell(0));
  EXPECT_NE(p.request_flags & path_request_goal_from_cache, 0u);
  EXPECT_EQ(p.goal_location.where, w.cell(0));
}

// A single wall triangle facing +x: (0,0,0), (0,0,4), (0,4,0), open on
// every edge, with no other cell.
struct wall_world {
  wall_world() {
    qp_navmesh wall;
    qp_add_triangle(wall, {0, 0, 0}, {0, 0, 4}, {0, 4, 0}, 0x01);
    qp_link_neighbours(wall);
    qp_compute_bounds(wall);
    graph = kit.load_and_bind(qp_graph{{wall}, {}}, r);
  }
  region_kit kit;
  region* r = kit.add("wall");
  ai_pf_region_graph* graph = nullptr;
};

TEST(LocateCell, APointOnAWallNearOneOpenEdgeIsMovedInsideAndNearTwoIsRefused) {
  wall_world w;
  ASSERT_NE(w.graph, nullptr);
  path_location_inode m;
  // 0.5 in front of the open edge z = 0: moved to one unit from the
  // crossing, inside the cell.
  const vector3d near_one(0.2f, 1.0f, 0.5f);
  vector3d out(0, 0, 0);
  EXPECT_TRUE(path_location_point_on_navmesh(&m, near_one, world_up, &out, 0));
  const vector3d crossing(0.0f, 1.0f, 0.0f);
  const vector3d off(out.x - crossing.x, out.y - crossing.y, out.z - crossing.z);
  EXPECT_NEAR(std::sqrt(vector3d_length_squared(off)), 1.0f, 1e-4f);
  EXPECT_GT(out.z, near_one.z);
  // Near the top corner both the edge z = 0 and the slanted edge lie within
  // one unit.
  EXPECT_FALSE(path_location_point_on_navmesh(&m, vector3d(0.2f, 3.5f, 0.25f), world_up, &out, 0));
  // In the middle: nothing near, the point stands as it is.
  EXPECT_TRUE(path_location_point_on_navmesh(&m, vector3d(0.2f, 1.0f, 1.5f), world_up, &out, 0));
  EXPECT_FLOAT_EQ(out.z, 1.5f);
  // Off the wall: refused, and the next check waits.
  m.relocate_countdown = 0.0f;
  EXPECT_FALSE(path_location_point_on_navmesh(&m, vector3d(0.2f, 9.0f, 9.0f), world_up, &out, 0));
  EXPECT_FLOAT_EQ(m.relocate_countdown, 0.5f);
}

TEST(LocateCell, RelocationSearchesTheRegionOnlyWhenItsTimerRunsOut) {
  floor_world w;
  ai_test::ai_actor a("walker");
  a.core->owner = &a;
  path_location_inode m;
  m.set_owner(a.core);
  const uint32_t type = mash_name_hash("cache_type");
  const uint32_t current = mash_name_hash("current_full_relocate_timer");
  // Relocation is off until the data switches it on.
  a.set_abs_position(w.above(5, 0.5f));
  path_location_relocate(&m, 0.1f);
  EXPECT_EQ(m.current_cell(), nullptr);
  m.params().set_int(type, 1);
  path_location_relocate(&m, 0.1f);
  EXPECT_EQ(m.current_cell(), w.cell(5));
  // The region search restarted the timer at "full_relocate_timer".
  EXPECT_FLOAT_EQ(m.params().get_float(current, 0.0f, nullptr), 2.0f);
  // A jump to a far cell: the cache misses, and the region is searched only
  // once the two seconds have run out.
  a.set_abs_position(w.above(30, 0.5f));
  for (int i = 0; i < 19; ++i) path_location_relocate(&m, 0.1f);
  EXPECT_EQ(m.current_cell(), w.cell(5));
  path_location_relocate(&m, 0.1f);
  path_location_relocate(&m, 0.1f);
  EXPECT_EQ(m.current_cell(), w.cell(30));
  a.core->path_location = nullptr;
}

}  // namespace

namespace {

// A box's floor and walls: a point just over the floor and nearer still to
// the wall x = 0.
TEST(LocateCell, ACrawlerMayRefineOntoTheNearerWallUnlessItsLayerSaysNo) {
  region_kit kit;
  region* r = kit.add("room");
  qp_navmesh room;
  qp_extruded_box(room, {0, 0, 0}, {8, 8, 8}, qp_box_floor | qp_box_walls);
  ai_pf_region_graph* graph = kit.load_and_bind(qp_graph{{room}, {}}, r);
  ASSERT_NE(graph, nullptr);
  const vector3d point(0.3f, 0.6f, 4.0f);
  navmesh* mesh = graph->get_navmesh(0);
  navmesh_cell* floor_cell = nullptr;
  for (uint32_t i = 0; i < mesh->cell_count(); ++i)
    if (mesh->cells[i]->is_floor() && cell_contains_point(mesh->cells[i], point, nullptr, world_up, 0))
      floor_cell = mesh->cells[i];
  ASSERT_NE(floor_cell, nullptr);
  info_node layer;
  ai_path p;
  p.crawl_layer = &layer;
  for (int32_t check : {1, 0}) {
    SCOPED_TRACE(check);
    layer.params().set_int(mash_name_hash("enable_check_neighbors"), check);
    navmesh_cell* out = nullptr;
    float d = 0.0f;
    ai_path_locate_cell(&p, locate_hint, point, floor_cell, &out, world_up, 0, &d, false, 0);
    ASSERT_NE(out, nullptr);
    if (check != 0) {
      EXPECT_EQ(out->masked_orientation(), cell_orient_pos_x);
      EXPECT_NEAR(d, 0.3f, 1e-4f);
    } else {
      EXPECT_EQ(out, floor_cell);
      EXPECT_NEAR(d, 0.6f, 1e-4f);
    }
  }
}

}  // namespace

namespace {

TEST(LocateCell, ADamagedCellIsNeverTakenNorRead) {
  // Cell 1 of the damaged image names vertex 1000: the loader marks it
  // unusable, and nothing here may read its vertices.
  region_kit kit;
  region* r = kit.add("damaged");
  ai_pf_region_graph* graph = kit.load(qp_damaged(qp_damage::vertex_index), region_kit::at(r).name_hash);
  ASSERT_NE(graph, nullptr);
  bind_region_graph(graph, r);
  navmesh_cell* bad = graph->get_navmesh(0)->cells[1];
  ASSERT_FALSE(bad->usable());
  float d = 0.0f;
  EXPECT_EQ(cell_locate_near(bad, {0.7f, 0.5f, 0.3f}, &d, world_up, 0, true), nullptr);
  EXPECT_EQ(cell_refine_across_surfaces(bad, 0.5f, {0.7f, 0.5f, 0.3f}, &d, world_up, 0), bad);
  EXPECT_EQ(cell_walk_to_point(bad, 10.0f, {0.7f, 0.5f, 0.3f}, &d, world_up, 0), nullptr);
  ai_path p;
  p.current_cell = bad;
  navmesh_cell* out = nullptr;
  ai_path_locate_cell(&p, locate_start | locate_store, {1.5f, 0.5f, 1.5f}, nullptr, &out, world_up, 0, nullptr, false,
                      0);
  EXPECT_NE(out, bad);
  path_location_inode m;
  m.record_cell({0.7f, 0.5f, 0.3f}, bad, 0.5f, false);
  EXPECT_EQ(path_location_find_cell(&m, {0.7f, 0.5f, 0.3f}, &d, true, world_up, 0, false, false), nullptr);
}

}  // namespace
