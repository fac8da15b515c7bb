#include "ai/pathfinding/search/navmesh_astar_search.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/search/cell_route_oracle_test_support.h"
#include "ai/pathfinding/search/region_astar_search.h"
#include "core/jobs/job_section.h"

namespace {

// While it lives, searches begun on the main thread keep their node state
// in their tables, as they do while job phases run in parallel.
struct parallel_phase {
  parallel_phase() { jq_open_section(); }
  ~parallel_phase() { jq_close_section(); }
};

vector3d centroid_of(const navmesh_cell* c) {
  vector3d v;
  cell_centroid(c, &v);
  return v;
}

std::vector<int32_t> indices(const navmesh* mesh, const std::vector<void*>& route) {
  std::vector<int32_t> out;
  for (void* c : route) out.push_back(mesh->index_of(static_cast<const navmesh_cell*>(c)));
  return out;
}

// One region holding one navmesh.
struct one_mesh {
  explicit one_mesh(const qp_navmesh& m) {
    r = kit.add("floor");
    qp_navmesh copy = m;
    copy.region_hash = kit.at(r).name_hash;
    qp_graph g;
    g.navmeshes = {copy};
    graph = kit.load_and_bind(g, r);
    mesh = graph != nullptr ? graph->get_navmesh(0) : nullptr;
  }
  navmesh_cell* cell(int32_t i) const { return get_cell(mesh, i); }
  region_kit kit;
  region* r = nullptr;
  ai_pf_region_graph* graph = nullptr;
  navmesh* mesh = nullptr;
};

// A search from a to b toward b's centroid; the route as cell indices.
std::vector<int32_t> cell_route(const one_mesh& w, int32_t a, int32_t b, pf_cell_astar_search_record& s) {
  s.begin(w.cell(a), w.cell(b), 0, centroid_of(w.cell(b)), false);
  EXPECT_TRUE(s.run(0));
  return s.found != 0 ? indices(w.mesh, s.result) : std::vector<int32_t>{};
}

TEST(CellSearch, RoutesMatchTheOracleInBothNodeModes) {
  one_mesh w(qp_grid_floor(12, 9, 1.5f));
  ASSERT_NE(w.mesh, nullptr);
  const int32_t cells = static_cast<int32_t>(w.mesh->cell_count());
  std::mt19937 random(5);
  std::uniform_int_distribution<int32_t> pick(0, cells - 1);
  cell_route_oracle oracle;
  for (int round = 0; round < 60; ++round) {
    const int32_t a = pick(random), b = pick(random);
    SCOPED_TRACE(testing::Message() << a << " -> " << b);
    pf_cell_astar_search_record in_fields;
    const std::vector<int32_t> route = cell_route(w, a, b, in_fields);
    EXPECT_EQ(in_fields.in_nodes, 1);
    ASSERT_FALSE(route.empty());
    EXPECT_EQ(route.front(), b);  // goal first
    EXPECT_EQ(route.back(), a);
    const double optimum = oracle.cheapest(w.cell(a), w.cell(b));
    const double cost = cell_route_oracle::route_cost(in_fields.result);
    ASSERT_GE(cost, 0.0);
    // The estimate's fast length may overstate by a hair; the target is
    // the goal's centroid, so no more than that.
    EXPECT_LE(cost, optimum * 1.002 + 1e-4);
    // Every cell gave its entry back.
    for (int32_t i = 0; i < cells; ++i) ASSERT_EQ(w.cell(i)->search_entry, 0u);

    parallel_phase phase;
    pf_cell_astar_search_record in_table;
    EXPECT_EQ(cell_route(w, a, b, in_table), route);
    EXPECT_EQ(in_table.in_nodes, 0);
  }
}

TEST(CellSearch, EntryWordsLeftInTheDataNameNoEntry) {
  // The image carries whatever its cells' entry words held when written;
  // a search keeping its state in the cells takes none of them for its own.
  qp_navmesh clean = qp_grid_floor(6, 6);
  qp_navmesh stale = clean;
  uint32_t word = 0x9;
  for (qp_cell& c : stale.cells) c.search_entry = (word = word * 69069u + 1u) | 0x800u;
  one_mesh a(clean), b(stale);
  ASSERT_NE(a.mesh, nullptr);
  ASSERT_NE(b.mesh, nullptr);
  for (auto [from, to] : {std::pair{0, 71}, std::pair{35, 2}, std::pair{70, 13}}) {
    pf_cell_astar_search_record sa, sb;
    EXPECT_EQ(cell_route(b, from, to, sb), cell_route(a, from, to, sa));
    EXPECT_EQ(sb.in_nodes, 1);
  }
}

TEST(CellSearch, StartAtTheGoalAndWallsOnTheWay) {
  // A strip of four quads; the cells of quad 1 made walls.
  qp_navmesh m = qp_grid_floor(4, 1);
  m.cells[2].orientation = cell_orient_pos_x;
  m.cells[3].orientation = cell_orient_neg_x;
  one_mesh w(m);
  ASSERT_NE(w.mesh, nullptr);
  pf_cell_astar_search_record s;
  EXPECT_EQ(cell_route(w, 1, 1, s), (std::vector<int32_t>{1}));
  // The strip is cut by the walls: no route, and the closest the search
  // came stays readable.
  EXPECT_TRUE(cell_route(w, 0, 7, s).empty());
  EXPECT_EQ(s.found, 0);
  ASSERT_NE(s.best, nullptr);
  EXPECT_EQ(w.mesh->index_of(static_cast<const navmesh_cell*>(s.best->node)) / 2, 0);
  // Flags that allow walls let it through them, as the oracle goes.
  for (uint16_t flags : {cell_search_allow_walls, cell_search_allow_any}) {
    s.search_flags = flags;
    const std::vector<int32_t> route = cell_route(w, 0, 7, s);
    ASSERT_FALSE(route.empty());
    cell_route_oracle oracle;
    EXPECT_LE(cell_route_oracle::route_cost(s.result), oracle.cheapest(w.cell(0), w.cell(7), flags) * 1.002 + 1e-4);
  }
}

TEST(CellSearch, AFullPoolSkipsNodesOrStopsTheRun) {
  // 3000 cells searched toward a cell they cannot reach: every one is
  // wanted, and the 2048-entry pool runs out.
  qp_navmesh m = qp_large_floor(3000);
  qp_navmesh apart = qp_grid_floor(1, 1, 1.0f, {500, 0, 500});
  m.vertices.insert(m.vertices.end(), apart.vertices.begin(), apart.vertices.end());
  const uint16_t base = static_cast<uint16_t>(m.vertices.size() - apart.vertices.size());
  for (qp_cell c : apart.cells) {
    for (uint16_t& v : c.vertex) v = static_cast<uint16_t>(v + base);
    c.neighbor[0] = c.neighbor[1] = c.neighbor[2] = 0xFFFFFFFFu;
    m.cells.push_back(c);
  }
  one_mesh w(m);
  ASSERT_NE(w.mesh, nullptr);
  ASSERT_EQ(w.mesh->cell_count(), 3002u);
  for (bool table : {false, true}) {
    SCOPED_TRACE(table ? "node table" : "node fields");
    std::unique_ptr<parallel_phase> phase(table ? new parallel_phase : nullptr);
    pf_cell_astar_search_record going_on;
    going_on.begin(w.cell(0), w.cell(3000), 0, centroid_of(w.cell(3000)), false);
    EXPECT_TRUE(going_on.run(0));
    EXPECT_EQ(going_on.found, 0);
    EXPECT_GT(going_on.overflow_count, 0u);
    EXPECT_EQ(going_on.overflowed, 0);
    EXPECT_EQ(going_on.own_pool.in_use(), 0);
    for (uint32_t i = 0; i < w.mesh->cell_count(); ++i) ASSERT_EQ(w.cell(static_cast<int32_t>(i))->search_entry, 0u);

    pf_cell_astar_search_record stopping;
    stopping.begin(w.cell(0), w.cell(3000), 0, centroid_of(w.cell(3000)), true);
    EXPECT_FALSE(stopping.run(0));
    EXPECT_EQ(stopping.overflowed, 1);
    EXPECT_EQ(stopping.done, 0);
    // A reachable goal far across the floor is still found: the search
    // heads for it and never needs the whole pool.
    pf_cell_astar_search_record across;
    across.begin(w.cell(0), w.cell(2999), 0, centroid_of(w.cell(2999)), false);
    EXPECT_TRUE(across.run(0));
    EXPECT_EQ(across.found, 1);
  }
}

TEST(CellSearch, SearchesOnOtherThreadsKeepToTheirOwnTables) {
  one_mesh w(qp_grid_floor(20, 20));
  ASSERT_NE(w.mesh, nullptr);
  pf_cell_astar_search_record main_search;
  const std::vector<int32_t> expected = cell_route(w, 0, 799, main_search);
  ASSERT_FALSE(expected.empty());
  std::vector<std::vector<int32_t>> got(4);
  std::vector<int> modes(4, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        pf_cell_astar_search_record s;
        got[static_cast<size_t>(t)] = cell_route(w, 0, 799, s);
        modes[static_cast<size_t>(t)] = s.in_nodes;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(got[static_cast<size_t>(t)], expected);
    EXPECT_EQ(modes[static_cast<size_t>(t)], 0);
  }
}

TEST(CellSearch, StepsAndEstimatesAreTheFastLengthBitForBit) {
  one_mesh w(qp_grid_floor(3, 3, 0.7f, {0.3f, 0.1f, 0.9f}));
  ASSERT_NE(w.mesh, nullptr);
  pf_cell_astar_search_record s;
  s.begin(w.cell(0), w.cell(17), 0, vector3d(1.9f, 0.1f, 2.3f), false);
  for (int32_t a = 0; a < 18; ++a) {
    for (navmesh_cell* n : w.cell(a)->neighbor) {
      if (n == nullptr) continue;
      ASSERT_EQ(s.edge_cost(w.cell(a), n), cell_centroid_distance(w.cell(a), n));
      const vector3d c = centroid_of(n);
      ASSERT_EQ(s.heuristic(n, w.cell(17)),
                n == w.cell(17) ? 0.0f : fast_vector_length(vector3d(1.9f - c.x, 0.1f - c.y, 2.3f - c.z)));
    }
  }
  // The estimate of a cell whose centroid is the target: tiny, not 0, so
  // the cell is not taken for the goal.
  const vector3d c5 = centroid_of(w.cell(5));
  s.target_point = c5;
  const float h = s.heuristic(w.cell(5), w.cell(17));
  EXPECT_GT(h, 0.0f);
  EXPECT_LT(h, 1e-10f);
}

TEST(CellSearch, PortalCosts) {
  one_mesh w(qp_grid_floor(2, 1));
  ASSERT_NE(w.mesh, nullptr);
  pf_cell_astar_search_record s;
  navmesh_cell* c0 = w.cell(0);
  navmesh_cell* c1 = w.cell(1);
  navmesh_cell* c2 = w.cell(2);
  EXPECT_EQ(s.portal_cost(nullptr, c0, c1), s.edge_cost(c0, c1));
  EXPECT_EQ(s.portal_to_centre_cost(nullptr, c1, c2), s.edge_cost(c1, c2));
  EXPECT_EQ(s.portal_cost(c0, c1, c1), 0.0f);
  EXPECT_EQ(s.portal_cost(c0, c1, c2), cell_portal_cost(c1, c0, c2));
  EXPECT_EQ(s.portal_to_centre_cost(c0, c1, c2), cell_portal_to_centre_cost(c1, c0, c2));
  EXPECT_EQ(s.edge_cost(c0, c0), 0.0f);
}

// ---- navmeshes ------------------------------------------------------------------

// A region of navmeshes side by side along x, each a 2 x 2 floor, with
// connectors both ways between each pair in `links` (flags on both).
struct mesh_row {
  struct link {
    uint32_t a, b;
    uint8_t flags = 0;
  };
  mesh_row(uint32_t count, const std::vector<link>& links, const std::vector<float>& x = {}) {
    r = kit.add("row");
    qp_graph g;
    for (uint32_t i = 0; i < count; ++i) {
      const float at = i < x.size() ? x[i] : 10.0f * static_cast<float>(i);
      qp_navmesh m = qp_grid_floor(2, 2, 1.0f, {at, 0, 0}, kit.at(r).name_hash, i);
      g.navmeshes.push_back(m);
    }
    for (const link& l : links) {
      for (auto [from, to] : {std::pair{l.a, l.b}, std::pair{l.b, l.a}}) {
        qp_connector c;
        c.target_region_hash = kit.at(r).name_hash;
        c.target_navmesh_id = to;
        c.cell_index = 0;
        c.target_cell_index = 0;
        c.edge_index = 0;
        c.flags = l.flags;
        g.navmeshes[from].connectors.push_back(c);
      }
    }
    graph = kit.load_and_bind(g, r);
  }
  navmesh* mesh(uint32_t i) const { return graph->get_navmesh(i); }
  std::vector<uint32_t> route(pf_astar_search_record& s, uint32_t a, uint32_t b) const {
    s.begin(mesh(a), mesh(b), false);
    EXPECT_TRUE(s.run(0));
    std::vector<uint32_t> out;
    for (void* n : s.result) out.push_back(static_cast<navmesh*>(n)->navmesh_id);
    return out;
  }
  region_kit kit;
  region* r = nullptr;
  ai_pf_region_graph* graph = nullptr;
};

TEST(NavmeshSearch, CostsAreSquaredCentreDistancesAndTheGoalStepIsFree) {
  mesh_row row(3, {{0, 1}, {1, 2}});
  ASSERT_NE(row.graph, nullptr);
  pf_astar_search_record s;
  // Box centres 10 apart along x (the 2 x 2 floors run 0..2 from their origin).
  s.begin(row.mesh(0), row.mesh(2), false);
  EXPECT_EQ(s.edge_cost(row.mesh(0), row.mesh(1)), 100.0f);
  EXPECT_EQ(s.edge_cost(row.mesh(1), row.mesh(2)), 0.0f);  // into the goal
  EXPECT_EQ(s.edge_cost(row.mesh(1), row.mesh(1)), 0.0f);
  EXPECT_EQ(s.heuristic(row.mesh(0), row.mesh(2)), 400.0f);
  EXPECT_EQ(s.heuristic(row.mesh(2), row.mesh(2)), 0.0f);
  EXPECT_TRUE(s.run(0));
  ASSERT_EQ(s.found, 1);
  EXPECT_EQ(s.result.size(), 3u);
  // Close centres still cost at least 1.0.
  mesh_row near(2, {{0, 1}}, {0.0f, 0.25f});
  pf_astar_search_record n;
  n.begin(near.mesh(0), nullptr, false);
  EXPECT_EQ(n.edge_cost(near.mesh(0), near.mesh(1)), 1.0f);
  EXPECT_EQ(n.heuristic(near.mesh(0), near.mesh(1)), 1.0f);
  EXPECT_EQ(n.heuristic(near.mesh(0), nullptr), FLT_MAX);
}

TEST(NavmeshSearch, ClosedAndSwitchableConnectors) {
  const uint8_t closed = connector_closed, switchable = connector_switchable;
  const struct {
    const char* what;
    std::vector<mesh_row::link> links;
    bool open_switchables;
    std::vector<uint32_t> route;  // goal first; empty: not found
  } cases[] = {
      {"direct", {{0, 2}}, false, {2, 0}},
      {"closed", {{0, 2, closed}}, false, {}},
      {"closed, but another way", {{0, 2, closed}, {0, 1}, {1, 2}}, false, {2, 1, 0}},
      {"switchable, closed by script", {{0, 2, uint8_t(switchable | closed)}}, false, {}},
      {"switchable, opened by script", {{0, 2, uint8_t(switchable | closed)}}, true, {2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mesh_row row(3, c.links);
    ASSERT_NE(row.graph, nullptr);
    set_switchable_connectors(row.graph, c.open_switchables);
    for (bool table : {false, true}) {
      std::unique_ptr<parallel_phase> phase(table ? new parallel_phase : nullptr);
      pf_astar_search_record s;
      EXPECT_EQ(row.route(s, 0, 2), c.route);
      EXPECT_EQ(s.found, c.route.empty() ? 0 : 1);
      for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(row.mesh(i)->search_entry, 0u);
    }
  }
}

TEST(NavmeshSearch, ConnectorsStartAndEndOnPassableCells) {
  mesh_row row(2, {{0, 1}});
  ASSERT_NE(row.graph, nullptr);
  pf_astar_search_record s;
  EXPECT_EQ(row.route(s, 0, 1), (std::vector<uint32_t>{1, 0}));
  // The arrival cell a wall: only with the flags that allow walls.
  get_cell(row.mesh(1), 0)->orientation = cell_orient_pos_x;
  EXPECT_TRUE(row.route(s, 0, 1).empty());
  s.search_flags = cell_search_allow_walls;
  EXPECT_EQ(row.route(s, 0, 1), (std::vector<uint32_t>{1, 0}));
  // The start cell a wall too.
  s.search_flags = 0;
  get_cell(row.mesh(1), 0)->orientation = cell_orient_floor;
  get_cell(row.mesh(0), 0)->orientation = cell_orient_ceiling;
  EXPECT_TRUE(row.route(s, 0, 1).empty());
  s.search_flags = cell_search_allow_any;
  EXPECT_EQ(row.route(s, 0, 1).size(), 2u);
}

TEST(NavmeshSearch, OtherRegionsOnlyTowardTheGoalsRegion) {
  // Region a's navmesh leads into c and into b; c's leads into b. From a
  // to b a search may step into b (the goal's region) but never through c.
  region_kit kit;
  region* a = kit.add("a");
  region* b = kit.add("b");
  region* c = kit.add("c");
  const auto mesh_of = [&](region* r, float x, std::vector<region*> into) {
    qp_navmesh m = qp_grid_floor(1, 1, 1.0f, {x, 0, 0}, kit.at(r).name_hash, 0);
    for (region* t : into) {
      qp_connector k;
      k.target_region_hash = kit.at(t).name_hash;
      m.connectors.push_back(k);
    }
    qp_graph g;
    g.navmeshes = {m};
    return kit.load_and_bind(g, r)->get_navmesh(0);
  };
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "with a direct way" : "only through c");
    region_kit::set_loaded(b, true);
    navmesh* from = mesh_of(a, 0, direct ? std::vector<region*>{c, b} : std::vector<region*>{c});
    navmesh* to = mesh_of(b, 20, {});
    mesh_of(c, 10, {b});
    pf_astar_search_record s;
    s.begin(from, to, false);
    EXPECT_TRUE(s.run(0));
    EXPECT_EQ(s.found, direct ? 1 : 0);
    if (direct) {
      EXPECT_EQ(s.result, (std::vector<void*>{to, from}));
    }
    // The goal's region unloaded: its navmesh is not found across the connector.
    region_kit::set_loaded(b, false);
    s.begin(from, to, false);
    EXPECT_TRUE(s.run(0));
    EXPECT_EQ(s.found, 0);
  }
}

// ---- regions --------------------------------------------------------------------

// Regions whose graphs hold one navmesh with a connector into each region
// they are connected to (flags per pair).
struct region_web {
  region* add(const std::string& name, uint32_t flags = pf_region_flag_active) {
    regions.push_back(kit.add(name, flags));
    meshes.emplace_back(qp_grid_floor(1, 1, 1.0f, {0, 0, 0}, kit.at(regions.back()).name_hash, 0));
    return regions.back();
  }
  void join(size_t a, size_t b, uint8_t flags_ab = 0, uint8_t flags_ba = 0) {
    region_kit::connect(regions[a], regions[b]);
    for (auto [from, to, flags] : {std::tuple{a, b, flags_ab}, std::tuple{b, a, flags_ba}}) {
      qp_connector c;
      c.target_region_hash = kit.at(regions[to]).name_hash;
      c.flags = flags;
      meshes[from].connectors.push_back(c);
    }
  }
  void bind() {
    for (size_t i = 0; i < regions.size(); ++i) {
      qp_graph g;
      g.navmeshes = {meshes[i]};
      kit.load_and_bind(g, regions[i]);
    }
  }
  std::vector<std::string> route(size_t a, size_t b) {
    region_astar_search_record s;
    s.begin(regions[a], regions[b]);
    EXPECT_TRUE(s.run(0));
    std::vector<std::string> out;
    for (void* r : s.result) out.push_back(kit.at(static_cast<region*>(r)).name);
    return out;
  }
  region_kit kit;
  std::vector<region*> regions;
  std::vector<qp_navmesh> meshes;
};

TEST(RegionSearch, TheRouteOfFewestHops) {
  // A chain a-b-c-d closed into a ring by a direct a-d.
  region_web web;
  for (const char* n : {"a", "b", "c", "d"}) web.add(n);
  web.join(0, 1);
  web.join(1, 2);
  web.join(2, 3);
  web.join(0, 3);
  web.bind();
  EXPECT_EQ(web.route(0, 3), (std::vector<std::string>{"d", "a"}));
  EXPECT_EQ(web.route(1, 3), (std::vector<std::string>{"d", "a", "b"}));  // equal hops: the first popped
  EXPECT_EQ(web.route(2, 2), (std::vector<std::string>{"c"}));
}

TEST(RegionSearch, KeepsTheStartsCentreAndTheStraightDistance) {
  region_kit kit;
  region* a = kit.add("a", pf_region_flag_active, true, {0, 0, 0}, {10, 4, 20});
  region* b = kit.add("b", pf_region_flag_active, true, {30, 0, 0}, {40, 4, 20});
  region_astar_search_record s;
  s.begin(a, b);
  EXPECT_FLOAT_EQ(s.start_point.x, 5.0f);
  EXPECT_FLOAT_EQ(s.start_point.y, 2.0f);
  EXPECT_FLOAT_EQ(s.start_point.z, 10.0f);
  EXPECT_FLOAT_EQ(s.straight_distance, 30.0f);
  s.begin(a, nullptr);
  EXPECT_EQ(s.straight_distance, FLT_MAX);
}

TEST(RegionSearch, ClosedForbiddenAndLockedWays) {
  const uint8_t closed = connector_closed, no_region = connector_no_region_search;
  const struct {
    const char* what;
    uint8_t direct;        // flags of a's connector into c
    uint32_t c_flags;      // c's region flags
    std::vector<std::string> route;
  } cases[] = {
      {"open", 0, pf_region_flag_active, {"c", "a"}},
      {"closed: round by b", closed, pf_region_flag_active, {"c", "b", "a"}},
      {"forbidden to the region search", no_region, pf_region_flag_active, {"c", "b", "a"}},
      {"c locked", 0, pf_region_flag_active | pf_region_flag_locked, {}},
      {"c locked but forced", 0, pf_region_flag_active | pf_region_flag_locked | pf_region_flag_forced, {"c", "a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    region_web web;
    web.add("a");
    web.add("b");
    web.add("c", c.c_flags);
    web.join(0, 2, c.direct);
    web.join(0, 1);
    web.join(1, 2);
    web.bind();
    EXPECT_EQ(web.route(0, 2), c.route);
  }
}

// ---- a small city, stage by stage --------------------------------------------------

TEST(CitySearch, RegionsThenNavmeshesThenCellsAcrossTheCity) {
  // 3 x 3 regions of 4 x 4 quads, joined to their neighbours.
  region_kit kit;
  std::vector<qp_city_region> city = qp_city(3, 3, 4);
  std::vector<region*> regions;
  for (qp_city_region& c : city) {
    regions.push_back(kit.add(c.name, pf_region_flag_active, true, {c.box_min.x, -10, c.box_min.z},
                              {c.box_max.x, 10, c.box_max.z}));
    ASSERT_NE(kit.load_and_bind(c.graph, regions.back()), nullptr);
  }
  const auto at = [&](uint32_t column, uint32_t row) -> size_t {
    for (size_t i = 0; i < city.size(); ++i)
      if (city[i].column == column && city[i].row == row) return i;
    return city.size();
  };
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c) {
      if (c + 1 < 3) region_kit::connect(regions[at(c, r)], regions[at(c + 1, r)]);
      if (r + 1 < 3) region_kit::connect(regions[at(c, r)], regions[at(c, r + 1)]);
    }
  const auto graph_of = [&](const region* r) {
    return static_cast<ai_pf_region_graph*>(ai_world().pf_get_pathfinding_data(r));
  };

  // Corner to corner: four hops, goal first.
  region_astar_search_record by_region;
  by_region.begin(regions[at(0, 0)], regions[at(2, 2)]);
  ASSERT_TRUE(by_region.run(0));
  ASSERT_EQ(by_region.found, 1);
  ASSERT_EQ(by_region.result.size(), 5u);
  EXPECT_EQ(by_region.result.front(), regions[at(2, 2)]);
  std::vector<region*> hops;
  for (auto it = by_region.result.rbegin(); it != by_region.result.rend(); ++it) hops.push_back(static_cast<region*>(*it));

  // Each hop: the navmesh step into the next region, then a cell route
  // across the region from the cell under its entry point to the cell the
  // connector into the next region starts on.
  vector3d entry(0.3f, 0.0f, 0.1f);
  for (size_t h = 0; h + 1 < hops.size(); ++h) {
    SCOPED_TRACE(testing::Message() << "hop " << h);
    navmesh* here = graph_of(hops[h])->get_navmesh(0);
    navmesh* next = graph_of(hops[h + 1])->get_navmesh(0);
    pf_astar_search_record by_mesh;
    by_mesh.begin(here, next, false);
    ASSERT_TRUE(by_mesh.run(0));
    ASSERT_EQ(by_mesh.found, 1);
    EXPECT_EQ(by_mesh.result, (std::vector<void*>{next, here}));

    // A border cell whose first connector leads into the next region (a
    // corner cell's first one may lead elsewhere).
    navmesh_cell* exit_cell = nullptr;
    ASSERT_TRUE(navmesh_find_connector_cell(here, hops[h + 1], next, &exit_cell));
    for (uint32_t i = 0; i < here->connector_count(); ++i) {
      const navmesh_connector* c = here->connectors[i];
      navmesh_cell* from = get_cell(here, c->cell_index);
      const navmesh_connector* first = nullptr;
      for (uint32_t k = 0; k < here->connector_count() && first == nullptr; ++k)
        if (here->connectors[k]->cell_index == c->cell_index) first = here->connectors[k];
      if (first->target_region_hash == next->region_hash) {
        exit_cell = from;
        break;
      }
    }
    navmesh_cell* start = nullptr;
    ASSERT_EQ(region_data_find_cell(graph_of(hops[h]), entry, &start, world_up, 0, nullptr, false, 0), here);
    pf_cell_astar_search_record by_cell;
    by_cell.begin(start, exit_cell, 0, centroid_of(exit_cell), false);
    ASSERT_TRUE(by_cell.run(0));
    ASSERT_EQ(by_cell.found, 1);
    EXPECT_EQ(by_cell.result.front(), exit_cell);
    EXPECT_EQ(by_cell.result.back(), start);
    cell_route_oracle oracle;
    EXPECT_LE(cell_route_oracle::route_cost(by_cell.result), oracle.cheapest(start, exit_cell) * 1.002 + 1e-4);
    // The next region is entered where the connector arrives.
    navmesh_cell* arrival = nullptr;
    navmesh* arrived_in = nullptr;
    navmesh_cross_connector(here, &entry, exit_cell, &arrival, &arrived_in);
    ASSERT_EQ(arrived_in, next);
    ASSERT_NE(arrival, nullptr);
    entry = centroid_of(arrival);
  }
  EXPECT_EQ(find_pathfinding_region(entry), hops.back());
}

}  // namespace
