#include "ai/pathfinding/path_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <string>
#include <thread>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/pathfinding/locate/locate_cell.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/ai_path.h"
#include "entity/handles/entity_handle.h"

namespace {

region* add_city_region(region_kit& kit, const qp_city_region& c) {
  region* r = kit.add(c.name, pf_region_flag_active, true, {c.box_min.x, c.box_min.y, c.box_min.z},
                      {c.box_max.x, c.box_max.y, c.box_max.z});
  kit.load_and_bind(c.graph, r);
  return r;
}

// Three regions in a row (8 x 8 each, cells of 2): the first and the last
// are joined only through the middle one.
struct city_row {
  city_row() {
    city = qp_city(3, 1, 4, 2.0f);
    for (const qp_city_region& c : city) regions.push_back(add_city_region(kit, c));
    region_kit::connect(regions[0], regions[1]);
    region_kit::connect(regions[1], regions[2]);
  }
  region_kit kit;
  std::vector<qp_city_region> city;
  std::vector<region*> regions;
};

// An owner whose locomotion walks on a surface layer: the request takes its
// layer kind and its traversal flags (the layer's state word) from it.
struct surface_owner {
  explicit surface_owner(uint32_t traversal = 0) : body("surface_walker") {
    layer = static_cast<swift_surface_layer_inode*>(body.core->add_inode(new swift_surface_layer_inode()));
    swift_layer_set_state_bits(layer, traversal);
  }
  uint32_t handle() const { return body.handle; }
  // The request finds its owner by handle.
  struct handle_table {
    handle_table() { entity_handle_table_init(); }
    ~handle_table() { entity_handle_table_free(); }
  } handles;
  ai_test::ai_actor body;
  swift_surface_layer_inode* layer = nullptr;
};

// Whether the point lies on the cell (inside or on its edges).
bool on_cell(const navmesh_cell* c, const vector3d& p) {
  const vector3d q = cell_closest_point(c, p, true);
  const float dx = q.x - p.x, dz = q.z - p.z;
  return dx * dx + dz * dz < 1e-6f;
}

void step(ai_path& p) {
  vector3d next;
  p.get_next_point(next, p.next_point);
}

// Steps the walker point by point until the path has no more points: the
// last point handed out, and the last cell the walker was on.
vector3d walk_to_end(ai_path& p, const navmesh_cell** last_cell) {
  for (int i = 0; i < 1000 && p.has_more_points(); ++i) {
    step(p);
    if (p.current_cell != nullptr) *last_cell = p.current_cell;
  }
  return p.next_point;
}

TEST(PathRequest, StartAndGoalInOneCellGiveOneRegionNavmeshAndCell) {
  city_row w;
  const vector3d start(1.5f, 0.5f, 0.5f), goal(1.7f, 0.5f, 0.3f);
  // The routes as the request makes them: one region, no navmesh or region
  // left to walk, and the one cell, which holds both ends.
  ai_path p;
  path_request_compute(p, 0, start, goal, 0, 0);
  EXPECT_EQ(p.status, 0u);
  EXPECT_STREQ(p.message.c_str(), "OK");
  EXPECT_EQ(p.needed_regions, std::vector<region*>{w.regions[0]});
  EXPECT_TRUE(p.region_route.empty() && p.navmesh_route.empty());
  ASSERT_NE(p.current_cell, nullptr);
  EXPECT_TRUE(on_cell(p.current_cell, start));
  EXPECT_TRUE(on_cell(p.current_cell, goal));
  std::vector<navmesh*> route;
  navmesh* n = p.current_cell->owner;
  EXPECT_TRUE(ai_path_find_navmesh_route(&p, n, n, &route));
  EXPECT_EQ(route, std::vector<navmesh*>{n});
  // The first point took the one cell and is the goal; the walk is over
  // and still "OK" (no stage is asked for once nothing is left).
  EXPECT_TRUE(p.cell_route.empty());
  EXPECT_FALSE(p.has_more_points());
  EXPECT_EQ(p.next_point.x, goal.x);
  EXPECT_EQ(p.next_point.z, goal.z);
}

TEST(PathRequest, ARouteAcrossTheCityIsWalkedStageByStage) {
  city_row w;
  ai_path p;
  path_request_compute(p, 0, {1.0f, 0.5f, 3.0f}, {23.0f, 0.5f, 5.0f}, 0, 0);
  ASSERT_EQ(p.status, 0u) << p.message.c_str();
  // Goal first: the middle and last regions wait behind the first.
  EXPECT_EQ(p.region_route, (std::vector<region*>{w.regions[2], w.regions[1]}));
  EXPECT_EQ(p.needed_regions, std::vector<region*>{w.regions[0]});
  ASSERT_FALSE(p.cell_route.empty());
  EXPECT_EQ(p.cell_route.front()->owner->owner_region, w.regions[0]);
  EXPECT_TRUE(can_path_between_points({1.0f, 0.5f, 3.0f}, {23.0f, 0.5f, 5.0f}));
}

TEST(PathRequest, EveryCellOfACityOfFourRegionsIsReachedFromACorner) {
  // Corner cells border two regions: each walk must cross into the region
  // its route names, whichever connector comes first on the cell.
  region_kit kit;
  std::vector<qp_city_region> city = qp_city(2, 2, 4, 2.0f);
  std::vector<region*> regions;
  std::vector<ai_pf_region_graph*> graphs;
  for (const qp_city_region& c : city) {
    regions.push_back(add_city_region(kit, c));
    graphs.push_back(static_cast<ai_pf_region_graph*>(region_kit::at(regions.back()).pathfinding));
  }
  region_kit::connect(regions[0], regions[1]);
  region_kit::connect(regions[0], regions[2]);
  region_kit::connect(regions[1], regions[3]);
  region_kit::connect(regions[2], regions[3]);
  const vector3d start(0.5f, 0.5f, 0.2f);
  for (ai_pf_region_graph* g : graphs) {
    const navmesh* mesh = g->get_navmesh(0);
    for (uint32_t i = 0; i < mesh->cell_count(); ++i) {
      vector3d c;
      cell_centroid(mesh->cells[i], &c);
      EXPECT_TRUE(can_path_between_points(start, {c.x, 0.5f, c.z})) << "cell " << i << " of " << mesh->region_hash;
    }
  }
}

// Walks a request from x 1 to x 23 over three stages of 8 x 8 along +x,
// point by point as the goto states do (advance past the point reached,
// then head for the current point), and checks every point: each lies on
// the cell the walker walks, the last of each stage on the border into
// the next, and the walk ends at the goal in `last_region`.
void walk_three_stages(const region* last_region) {
  const vector3d start(1.0f, 0.5f, 3.0f), goal(23.0f, 0.5f, 5.0f);
  for (uint8_t simple : {1, 0}) {
    SCOPED_TRACE(simple ? "simple stepping" : "look-ahead");
    ai_path p;
    path_request_compute(p, 0, start, goal, simple, 0);
    ASSERT_EQ(p.status, 0u) << p.message.c_str();
    ASSERT_NE(p.cell_route.size(), 0u);
    vector3d at = p.next_point;
    bool on_border[2] = {false, false};
    uint32_t navmeshes_walked = 0;
    const navmesh_cell* before = nullptr;
    for (int i = 0; i < 200 && p.has_more_points(); ++i) {
      SCOPED_TRACE(i);
      p.advance(at);
      ASSERT_EQ(p.status, 0u) << p.message.c_str();
      ASSERT_EQ(p.request_flags & path_request_stage_lost, 0u);
      const vector3d heading_for = p.get_current_point(at);
      EXPECT_EQ(heading_for.x, p.next_point.x);
      EXPECT_EQ(heading_for.z, p.next_point.z);
      const navmesh_cell* c = p.current_cell;
      ASSERT_NE(c, nullptr);
      EXPECT_TRUE(on_cell(c, p.next_point)) << p.next_point.x << " " << p.next_point.z;
      // The walker enters his cell where he stands, unless the step took
      // him over a region's border: then he stands on the cell he left.
      // (The look-ahead's walker first passes the cells it skipped.)
      if (simple) {
        const bool new_region = before != nullptr && before->owner->owner_region != c->owner->owner_region;
        EXPECT_TRUE(on_cell(new_region ? before : c, at)) << at.x << " " << at.z;
      }
      if (before == nullptr || c->owner != before->owner) ++navmeshes_walked;
      for (int b = 0; b < 2; ++b) on_border[b] = on_border[b] || std::fabs(p.next_point.x - 8.0f * (b + 1)) < 1e-4f;
      before = c;
      at = p.next_point;
    }
    EXPECT_FALSE(p.has_more_points());
    EXPECT_EQ(at.x, goal.x);
    EXPECT_EQ(at.z, goal.z);
    EXPECT_TRUE(on_border[0]);
    EXPECT_TRUE(on_border[1]);
    EXPECT_EQ(navmeshes_walked, 3u);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->owner->owner_region, last_region);
  }
}

TEST(PathRequest, TheFinishPrimesTheWalkersCellAndSteersIntoTheNextOne) {
  city_row w;
  const vector3d start(1.0f, 0.5f, 3.0f), goal(7.0f, 0.5f, 5.0f);
  for (uint8_t kind : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(kind == 0 ? "on no layer: the first point takes the start cell" : "on a layer: priming drops it");
    surface_owner walker;
    ai_path p;
    path_request_compute(p, kind == 0 ? 0 : walker.handle(), start, goal, 1, 0);
    ASSERT_EQ(p.layer_kind, kind);
    ASSERT_EQ(p.status, 0u) << p.message.c_str();
    ASSERT_NE(p.current_cell, nullptr);
    ASSERT_NE(p.steering_cell, nullptr);
    EXPECT_TRUE(on_cell(p.current_cell, start));
    // The walker's own cell is off the route and the next one is kept: the
    // steering heads into the cell beside his, which is still to be walked.
    ASSERT_FALSE(p.cell_route.empty());
    EXPECT_EQ(p.steering_cell, p.cell_route.back());
    EXPECT_NE(p.steering_cell, p.current_cell);
    EXPECT_GE(cell_edge_to_neighbor(p.current_cell, p.steering_cell, vector3d(0, 0, 0), 0.0f), 0);
    for (const navmesh_cell* c : p.cell_route) EXPECT_NE(c, p.current_cell);
    if (kind == 0) {
      // His first point is the crossing between the two.
      EXPECT_TRUE(on_cell(p.current_cell, p.next_point));
      EXPECT_TRUE(on_cell(p.steering_cell, p.next_point));
    }
  }
}

TEST(PathRequest, TheWalkersPointsLeadFromStageToStageOverEachBorderToTheGoal) {
  {
    SCOPED_TRACE("three navmeshes of one region");
    region_kit kit;
    region* r = kit.add("walk");
    kit.load_and_bind(qp_three_navmesh_walk(4, 2.0f, region_kit::at(r).name_hash), r);
    walk_three_stages(r);
  }
  {
    SCOPED_TRACE("three regions of the city");
    city_row w;
    walk_three_stages(w.regions[2]);
  }
}

TEST(PathRequest, TheFailuresOfTheRegionLevel) {
  // Two unconnected regions; the first is a ceiling only, which has no open
  // floor edge to leave by.
  region_kit kit;
  qp_navmesh roof;
  qp_add_quad(roof, {0, 10, 0}, {8, 10, 0}, {8, 10, 8}, {0, 10, 8}, 0x08);
  qp_link_neighbours(roof);
  qp_compute_bounds(roof);
  for (qp_cell& c : roof.cells) c.kind = 0;
  region* a = kit.add("roofs", pf_region_flag_active, true, {-1, -50, -1}, {9, 50, 9});
  kit.load_and_bind(qp_graph{{roof}, {}}, a);
  region* b = kit.add("docks", pf_region_flag_active, true, {19, -50, -1}, {29, 50, 9});
  kit.load_and_bind(qp_graph{{qp_grid_floor(4, 4, 2.0f, {20, 0, 0})}, {}}, b);
  struct row {
    const char* what;
    vector3d start, goal;
    uint32_t flags;
    const char* message;
  };
  const row rows[] = {
      {"no start region", {50, 0.5f, 50}, {21, 0.5f, 1}, 0x1, "Region pathfind failure (no start region)"},
      {"no end region", {21, 0.5f, 1}, {50, 0.5f, 50}, 0x2, "Region pathfind failure (no end region)"},
      {"neither", {50, 0.5f, 50}, {60, 0.5f, 60}, 0x3, "Region pathfind failure (no end region)"},
      {"no route and no exit", {4, 9.5f, 4}, {21, 0.5f, 1}, 0x80, "Region pathfind failure between roofs and docks"},
  };
  for (const row& k : rows) {
    SCOPED_TRACE(k.what);
    ai_path p;
    // Reset: the cell tests then take cells of any side (the roof faces down).
    path_request_compute(p, 0, k.start, k.goal, 0, 1);
    EXPECT_EQ(p.status, 1u);
    // A request without an owner is marked so by the owner binding.
    EXPECT_EQ(p.request_flags, k.flags | ai_path_request_no_owner);
    EXPECT_STREQ(p.message.c_str(), k.message);
    EXPECT_FALSE(p.has_more_points());
  }
}

// A region whose floor is two strips that do not meet inside it (z 0..2 and
// z 6..8, navmeshes 0 and 1); both lead east into a neighbour region over
// its first and last rows.
struct split_region {
  explicit split_region(bool with_neighbour) {
    const uint32_t r_hash = compute_string_hash("split"), c_hash = compute_string_hash("bypass");
    qp_navmesh south = qp_grid_floor(4, 1, 2.0f, {0, 0, 0}, r_hash, 0);
    qp_navmesh north = qp_grid_floor(4, 1, 2.0f, {0, 0, 6}, r_hash, 1);
    qp_navmesh bypass = qp_grid_floor(4, 4, 2.0f, {8, 0, 0}, c_hash, 0);
    if (with_neighbour) {
      south.connectors.push_back({c_hash, 0, 6, 1, 1, 0});
      north.connectors.push_back({c_hash, 0, 6, 25, 1, 0});
      bypass.connectors.push_back({r_hash, 0, 1, 6, 2, 0});
      bypass.connectors.push_back({r_hash, 1, 25, 6, 2, 0});
    }
    r = kit.add("split", pf_region_flag_active, true, {-1, -50, -1}, {8, 50, 9});
    kit.load_and_bind(qp_graph{{south, north}, {}}, r);
    c = kit.add("bypass", pf_region_flag_active, true, {8, -50, -1}, {17, 50, 9});
    kit.load_and_bind(qp_graph{{bypass}, {}}, c);
    region_kit::connect(r, c);
  }
  region_kit kit;
  region* r = nullptr;
  region* c = nullptr;
};

TEST(PathRequest, NavmeshesJoinedOnlyThroughANeighbourAreWalkedThroughIt) {
  split_region w(true);
  const vector3d start(1.0f, 0.5f, 1.5f), goal(1.0f, 0.5f, 7.5f);
  ai_path p;
  path_request_compute(p, 0, start, goal, 0, 0);
  EXPECT_EQ(p.status, 0u);
  EXPECT_STREQ(p.message.c_str(), path_recovered_message);
  // [R, C, R] goal first; the first R is walked now.
  EXPECT_EQ(p.region_route, (std::vector<region*>{w.r, w.c}));
  ASSERT_FALSE(p.cell_route.empty());
  EXPECT_EQ(p.cell_route.back()->owner->navmesh_id, 0u);
  EXPECT_TRUE(can_path_between_points(start, goal));
}

TEST(PathRequest, NavmeshesThatNothingJoinsFailOrGiveAPartialRoute) {
  split_region w(false);
  const vector3d start(1.0f, 0.5f, 1.5f), goal(1.0f, 0.5f, 7.5f);
  {
    ai_path p;
    path_request_compute(p, 0, start, goal, 0, 0);
    EXPECT_EQ(p.status, 1u);
    EXPECT_STREQ(p.message.c_str(), "Can not reach destination");
    EXPECT_NE(p.request_flags & path_request_search_failed, 0u);
    EXPECT_FALSE(can_path_between_points(start, goal));
  }
  {
    surface_owner owner(path_traversal_partial_routes);
    ai_path p;
    path_request_compute(p, owner.handle(), start, goal, 0, 0);
    EXPECT_EQ(p.status, 0u) << p.message.c_str();
    EXPECT_EQ(p.request_flags & (path_request_partial | path_request_partial_navmeshes),
              path_request_partial | path_request_partial_navmeshes);
    // The walk ends on the cell of the start's strip nearest the goal.
    EXPECT_LT(p.segment_goal.z, 2.0f);
    const navmesh_cell* last = p.current_cell;
    walk_to_end(p, &last);
    EXPECT_EQ(p.status, 0u) << p.message.c_str();
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(on_cell(last, p.segment_goal));
  }
}

TEST(PathRequest, ACellSearchThatFailsNamesItsNavmeshOrWalksToTheClosestCell) {
  // One navmesh of two islands: quads at x 0..2 and x 6..8.
  region_kit kit;
  const uint32_t hash = compute_string_hash("islands");
  qp_navmesh mesh;
  mesh.region_hash = hash;
  mesh.navmesh_id = 3;
  qp_add_quad(mesh, {0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}, 0x04);
  qp_add_quad(mesh, {6, 0, 0}, {6, 0, 2}, {8, 0, 2}, {8, 0, 0}, 0x04);
  qp_link_neighbours(mesh);
  qp_compute_bounds(mesh);
  region* r = kit.add("islands");
  kit.load_and_bind(qp_graph{{mesh}, {}}, r);
  const vector3d start(0.5f, 0.5f, 1.0f), goal(7.5f, 0.5f, 1.0f);
  {
    ai_path p;
    path_request_compute(p, 0, start, goal, 0, 0);
    EXPECT_EQ(p.status, 1u);
    EXPECT_STREQ(p.message.c_str(), "Navmesh cell pathfind failure in navmesh islands3");
    EXPECT_NE(p.request_flags & path_request_search_failed, 0u);
  }
  {
    surface_owner owner(path_traversal_partial_routes);
    ai_path p;
    path_request_compute(p, owner.handle(), start, goal, 0, 0);
    EXPECT_EQ(p.status, 0u) << p.message.c_str();
    EXPECT_EQ(p.request_flags & 0x700u, path_request_partial | path_request_partial_cells);
    EXPECT_EQ(p.target_location.kind, ai_path_location_cell);
    EXPECT_LT(p.segment_goal.x, 2.0f);
    // Walked to the end of the first island.
    const navmesh_cell* last = nullptr;
    const vector3d end = walk_to_end(p, &last);
    EXPECT_EQ(p.status, 0u) << p.message.c_str();
    EXPECT_EQ(end.x, p.segment_goal.x);
  }
}

TEST(PathRequest, UnconnectedRegionsAreLeftByAnExitCellThatTheCacheKeeps) {
  region_kit kit;
  region* a = kit.add("west", pf_region_flag_active, true, {-1, -50, -1}, {9, 50, 9});
  ai_pf_region_graph* ga = kit.load_and_bind(qp_graph{{qp_grid_floor(4, 4, 2.0f)}, {}}, a);
  region* b = kit.add("east", pf_region_flag_active, true, {19, -50, -1}, {29, 50, 9});
  kit.load_and_bind(qp_graph{{qp_grid_floor(4, 4, 2.0f, {20, 0, 0})}, {}}, b);
  ai_path p;
  path_request_compute(p, 0, {3.0f, 0.5f, 3.0f}, {25.0f, 0.5f, 3.0f}, 0, 0);
  EXPECT_EQ(p.status, 0u) << p.message.c_str();
  EXPECT_NE(p.request_flags & path_request_exit_cell_route, 0u);
  EXPECT_EQ(p.region_route, std::vector<region*>{b});
  ASSERT_FALSE(p.cell_route.empty());
  EXPECT_EQ(p.first_transition_cell, p.cell_route.front());
  EXPECT_GE(p.corridor_index[0], 0);
  // One cache entry for the destination, a real cell and edge; a second
  // request is served from it.
  ASSERT_NE(ga->exit_cache, nullptr);
  ASSERT_EQ(ga->exit_cache->size(), 1u);
  const exit_cell_cache_entry e = *ga->exit_cache->front();
  EXPECT_EQ(e.destination_region_hash, compute_string_hash("east"));
  EXPECT_EQ(get_cell(ga->get_navmesh(static_cast<uint32_t>(e.navmesh_index)), e.cell_index),
            p.first_transition_cell);
  ai_path q;
  path_request_compute(q, 0, {5.0f, 0.5f, 5.0f}, {25.0f, 0.5f, 3.0f}, 0, 0);
  EXPECT_EQ(ga->exit_cache->size(), 1u);
  EXPECT_EQ(q.first_transition_cell, p.first_transition_cell);
}

TEST(PathRequest, NoSearchSetsThePointsOnly) {
  city_row w;
  surface_owner owner(path_traversal_no_search);
  ai_path p;
  path_request_compute(p, owner.handle(), {1.0f, 0.5f, 1.0f}, {23.0f, 0.5f, 5.0f}, 0, 0);
  EXPECT_EQ(p.status, 0u);
  EXPECT_FALSE(p.has_more_points());
  EXPECT_EQ(p.current_cell, nullptr);
  EXPECT_FLOAT_EQ(p.segment_goal.x, 23.0f);
}

TEST(PathRequest, CanPathIsTrueOnOneFloorAndFalseOntoASeparateRoof) {
  region_kit kit;
  const uint32_t hash = compute_string_hash("block");
  qp_navmesh street = qp_grid_floor(4, 4, 2.0f, {0, 0, 0}, hash, 0);
  qp_navmesh roof = qp_grid_floor(2, 2, 2.0f, {2, 20, 2}, hash, 1);
  region* r = kit.add("block");
  kit.load_and_bind(qp_graph{{street, roof}, {}}, r);
  EXPECT_TRUE(can_path_between_points({0.5f, 0.5f, 0.5f}, {7.5f, 0.5f, 7.5f}));
  EXPECT_FALSE(can_path_between_points({0.5f, 0.5f, 0.5f}, {3.0f, 20.5f, 3.0f}));
}

TEST(PathRequest, ARegionThatGoesMidRequestEndsTheWalk) {
  city_row w;
  const vector3d start(1.0f, 0.5f, 3.0f), goal(23.0f, 0.5f, 5.0f);
  // Told: the path is invalidated and can_path answers false.
  {
    ai_path p;
    path_request_compute(p, 0, start, goal, 0, 0);
    ASSERT_EQ(p.status, 0u);
    region_kit::set_loaded(w.regions[1], false);
    ai_path_on_region_unloaded(w.regions[1]);
    EXPECT_EQ(p.status, 1u);
    EXPECT_NE(p.request_flags & ai_path_request_invalidated, 0u);
    EXPECT_FALSE(can_path_between_points(start, goal));
    region_kit::set_loaded(w.regions[1], true);
  }
  // Not told: the next stage finds the region gone, fails without a
  // message, and the walk is still known to be broken.
  {
    ai_path p;
    path_request_compute(p, 0, start, goal, 0, 0);
    ASSERT_EQ(p.status, 0u);
    region_kit::set_loaded(w.regions[1], false);
    for (int i = 0; i < 100 && p.has_more_points() && (p.request_flags & path_request_stage_lost) == 0; ++i)
      step(p);
    EXPECT_NE(p.request_flags & path_request_stage_lost, 0u);
    EXPECT_STREQ(p.message.c_str(), "OK");
    region_kit::set_loaded(w.regions[1], true);
  }
  // Unloaded in the middle of can_path's own walk: the world streams the
  // middle region out once the request has planned through it (every ask
  // after as many as a request alone makes finds it gone).
  {
    static ai_world_services kit;
    static region* victim;
    static int asks, unload_after;
    kit = ai_world();
    victim = w.regions[1];
    ai_world_services counting = kit;
    counting.pf_is_loaded = [](const region* r) {
      if (r == victim && ++asks > unload_after) region_kit::set_loaded(victim, false);
      return kit.pf_is_loaded(r);
    };
    scoped_install<ai_world_services> streaming(ai_world, counting);
    asks = 0;
    unload_after = 1 << 30;
    {
      ai_path p;
      path_request_compute(p, 0, start, goal, 0, 0);
      ASSERT_EQ(p.status, 0u);
    }
    unload_after = asks;
    asks = 0;
    EXPECT_FALSE(can_path_between_points(start, goal));
    EXPECT_GT(asks, unload_after) << "asked again by the walk";
    region_kit::set_loaded(w.regions[1], true);
  }
}

TEST(PathRequest, TheFailuresOfTheStages) {
  // Each row sets up one stage over the row city (and an unloaded plaza)
  // and runs it.
  city_row w;
  region* plaza = w.kit.add("plaza", pf_region_flag_active, true, {100, -50, 100}, {110, 50, 110});
  ai_pf_region_graph* plaza_graph =
      w.kit.load_and_bind(qp_graph{{qp_grid_floor(2, 2, 2.0f, {100, 0, 100}, compute_string_hash("plaza"), 0)}, {}},
                          plaza);
  ASSERT_NE(plaza_graph, nullptr);
  region* middle = w.regions[1];
  struct row {
    const char* what;
    void (*stage)(ai_path& p, region* first, region* middle, navmesh* plaza_mesh);
    uint32_t flags;
    const char* message;
  };
  const row rows[] = {
      {"a region without its pathfinding flag",
       [](ai_path& p, region* first, region* m, navmesh*) {
         path_request_compute(p, 0, {1, 0.5f, 3}, {23, 0.5f, 5}, 0, 0);
         region_kit::at(m).flags &= ~pf_region_flag_has_pathfinding;
         for (int i = 0; i < 100 && p.status == 0; ++i) step(p);
         region_kit::at(m).flags |= pf_region_flag_has_pathfinding;
         (void)first;
       },
       0, "Region city_1_0 doesn't have navmeshes"},
      {"a region without its graph",
       [](ai_path& p, region*, region* m, navmesh*) {
         path_request_compute(p, 0, {1, 0.5f, 3}, {23, 0.5f, 5}, 0, 0);
         void* graph = region_kit::at(m).pathfinding;
         region_kit::at(m).pathfinding = nullptr;
         for (int i = 0; i < 100 && p.status == 0; ++i) step(p);
         region_kit::at(m).pathfinding = graph;
       },
       0, "Region city_1_0 doesn't have path graph"},
      {"a start off the floor",
       [](ai_path& p, region* first, region*, navmesh*) {
         p.region_route = {first};
         p.next_point = vector3d(4, -30, 4);  // in the region's box, far under its floor
         p.goal = vector3d(5, 0.5f, 5);
         ai_path_advance_navmesh_stage(&p);
       },
       path_request_no_start_navmesh, "Navmesh pathfind failure (no start navmesh)"},
      {"a goal off the floor",
       [](ai_path& p, region* first, region*, navmesh*) {
         p.region_route = {first};
         p.next_point = vector3d(4, 0.5f, 4);
         p.goal = vector3d(4, -30, 4);
         ai_path_advance_navmesh_stage(&p);
       },
       path_request_no_end_navmesh, "Navmesh pathfind failure (no end navmesh)"},
      {"a goal navmesh in an unloaded region",
       [](ai_path& p, region* first, region*, navmesh* plaza_mesh) {
         p.region_route = {first};
         p.next_point = vector3d(4, 0.5f, 4);
         p.goal = vector3d(101, 0.5f, 101);
         p.goal_location = {plaza_mesh, ai_path_location_navmesh};
         region_kit::set_loaded(plaza_mesh->owner_region, false);
         ai_path_advance_navmesh_stage(&p);
         region_kit::set_loaded(plaza_mesh->owner_region, true);
       },
       path_request_navmesh_unloaded, "One or more navmesh in unloaded regions"},
  };
  for (const row& k : rows) {
    SCOPED_TRACE(k.what);
    ai_path p;
    p.cell_test_mode = 0;
    k.stage(p, w.regions[0], middle, plaza_graph->get_navmesh(0));
    EXPECT_EQ(p.status, 1u);
    EXPECT_STREQ(p.message.c_str(), k.message);
    if (k.flags != 0) {
      EXPECT_NE(p.request_flags & k.flags, 0u);
    }
  }
}

TEST(PathRequest, AnExitCacheEntryThatLostItsCellIsRewrittenInPlace) {
  region_kit kit;
  region* a = kit.add("west");
  ai_pf_region_graph* ga = kit.load_and_bind(qp_graph{{qp_grid_floor(2, 2, 2.0f)}, {}}, a);
  exit_cell_cache_create(ga);
  const uint32_t east = compute_string_hash("east");
  ga->exit_cache->push_back(new exit_cell_cache_entry{-1, east, -1, 0});
  int32_t edge = -1;
  navmesh_cell* cell = exit_cache_find_or_add(ga, east, nullptr, {10, 0, 1}, &edge);
  ASSERT_NE(cell, nullptr);
  EXPECT_GE(edge, 0);
  ASSERT_EQ(ga->exit_cache->size(), 1u);
  const exit_cell_cache_entry& e = *ga->exit_cache->front();
  EXPECT_EQ(e.navmesh_index, 0);
  EXPECT_EQ(get_cell(ga->get_navmesh(0), e.cell_index), cell);
  EXPECT_EQ(e.edge, edge);
}

TEST(PathRequest, RegionSearchesWaitForTheRegionSearchLock) {
  city_row w;
  std::atomic<bool> done{false};
  recursive_lock_enter(&region_search_lock());
  std::thread other([&] {
    ai_path p;
    ai_path_find_region_route(&p, nullptr, w.regions[0], w.regions[2], {1, 0.5f, 3});
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  recursive_lock_release(&region_search_lock());
  other.join();
  EXPECT_TRUE(done.load());
}

TEST(PathRequest, AStageWithNothingLeftSaysSo) {
  ai_path p;
  EXPECT_FALSE(ai_path_advance_cell_stage(&p));
  EXPECT_STREQ(p.message.c_str(), "Ran out of regions");
  // A failed path runs no stage.
  p.region_route.push_back(nullptr);
  EXPECT_FALSE(ai_path_advance_navmesh_stage(&p));
  EXPECT_EQ(p.region_route.size(), 1u);
}

}  // namespace
