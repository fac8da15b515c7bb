#include "ai/pathfinding/navmesh/region_graph.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/navmesh/region_points.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/physics_data/qp_writer.h"
#include "core/strings/string_hash.h"
#include "resources/classes/register_mash_classes.h"

namespace {

class RegionGraph : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bind_region_point_mash_classes();
    register_mash_classes();
  }
};

// The two-cell image written out by hand: one navmesh of a unit quad split
// along its diagonal, one connector on cell 1's edge 2, no region points.
std::vector<uint8_t> two_cell_image() {
  byte_writer b;
  b.zeros(460);
  b.patch_u32(4, 16);    // root offset
  b.patch_u32(8, 432);   // end of the fixed section
  // 16..120 root (zeros); 120 the navmesh slot.
  // 124 the navmesh: bounds (0,0,0)-(1,0,1), key (0xBEEF, 7).
  b.patch_f32(124 + 12, 1.0f);
  b.patch_f32(124 + 20, 1.0f);
  b.patch_u32(124 + 28, 0xBEEF);
  b.patch_u32(124 + 32, 7);
  // 264 the connector slot; 268 the connector.
  b.patch_u32(268 + 0, 0xF00D);
  b.patch_u32(268 + 4, 3);
  b.patch_u16(268 + 8, 1);
  b.patch_u16(268 + 10, 9);
  b.patch_u8(268 + 12, 2);
  b.patch_u8(268 + 14, 0x04);
  // 284 four vertices.
  const float v[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) b.patch_f32(284 + 12 * i + 4 * k, v[i][k]);
  // 332 two cell slots; 340 and 384 the cells.
  const uint16_t cv[2][3] = {{0, 1, 2}, {0, 2, 3}};
  const uint32_t cn[2][3] = {{0xFFFFFFFF, 0xFFFFFFFF, 1}, {0, 0xFFFFFFFF, 0xFFFFFFFF}};
  for (int c = 0; c < 2; ++c) {
    const size_t at = 340 + 44 * c;
    for (int k = 0; k < 3; ++k) b.patch_u16(at + 2 * k, cv[c][k]);
    for (int k = 0; k < 3; ++k) b.patch_u32(at + 8 + 4 * k, cn[c][k]);
    b.patch_u8(at + 25, 4);
    b.patch_u16(at + 26, c == 0 ? 0x0012 : 0x0003);
  }
  // 432 the counts: navmeshes, connectors, vertices, cells, two u16 arrays, points.
  const uint32_t counts[7] = {1, 1, 4, 2, 0, 0, 0};
  for (int i = 0; i < 7; ++i) b.patch_u32(432 + 4 * i, counts[i]);
  return b.bytes;
}

qp_graph two_cell_graph() {
  qp_navmesh m;
  m.bounds_max = {1, 0, 1};
  m.region_hash = 0xBEEF;
  m.navmesh_id = 7;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  qp_cell a, b;
  a.vertex[0] = 0, a.vertex[1] = 1, a.vertex[2] = 2;
  b.vertex[0] = 0, b.vertex[1] = 2, b.vertex[2] = 3;
  a.kind = 0x0012;
  b.kind = 0x0003;
  m.cells = {a, b};
  qp_link_neighbours(m);
  qp_connector c;
  c.target_region_hash = 0xF00D;
  c.target_navmesh_id = 3;
  c.cell_index = 1;
  c.target_cell_index = 9;
  c.edge_index = 2;
  c.flags = 0x04;
  m.connectors = {c};
  qp_graph g;
  g.navmeshes = {m};
  return g;
}

TEST_F(RegionGraph, WriterMatchesTheHandWrittenTwoCellImage) {
  qp_layout layout;
  std::vector<uint8_t> written = write_qp(two_cell_graph(), &layout);
  EXPECT_EQ(written, two_cell_image());
  EXPECT_EQ(layout.root, 16u);
  EXPECT_EQ(layout.navmesh[0], 124u);
  EXPECT_EQ(layout.connectors[0], 268u);
  EXPECT_EQ(layout.vertices[0], 284u);
  EXPECT_EQ(layout.cells[0], 340u);
  EXPECT_EQ(layout.data_end, 432u);
}

TEST_F(RegionGraph, HandWrittenImageLoadsInPlace) {
  region_kit kit;
  ai_pf_region_graph* g = kit.load(two_cell_image(), 0x1234);
  ASSERT_NE(g, nullptr);
  uint8_t* base = kit.last_image().data();
  EXPECT_EQ(base[12], 1);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(g), base + 16);
  EXPECT_EQ(g->name_hash, 0x1234u);
  ASSERT_EQ(g->navmesh_count(), 1u);
  navmesh* m = g->get_navmesh(0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(m), base + 124);
  EXPECT_EQ(m->region_hash, 0xBEEFu);
  EXPECT_EQ(m->navmesh_id, 7u);
  EXPECT_FLOAT_EQ(m->bounds_max.z, 1.0f);
  ASSERT_EQ(m->connector_count(), 1u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(m->connectors.data[0]), base + 268);
  EXPECT_EQ(m->connectors.data[0]->target_cell_index, 9);
  EXPECT_EQ(m->connectors.data[0]->edge_index, 2);
  ASSERT_EQ(m->vertex_count(), 4u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(m->vertices.data), base + 284);
  ASSERT_EQ(m->cell_count(), 2u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(m->cells.data[1]), base + 384);
  EXPECT_EQ(m->cells.data[1]->vertex[2], 3);
  EXPECT_EQ(m->cells.data[0]->kind, 0x0012);
  EXPECT_EQ(m->extra0.data, nullptr);
  EXPECT_EQ(m->extra1.count, 0u);
  // The extent runs from the vector to the end of its elements.
  EXPECT_EQ(m->vertices.in_place_extent, 332u - (124 + 60));
  EXPECT_NE(m->obstacles, nullptr);
  EXPECT_NE(g->switchable_connectors, nullptr);
  EXPECT_EQ(g->exit_cache, nullptr);
}

TEST_F(RegionGraph, BindingTurnsNeighbourIndicesIntoPointersAndMarksTheRegion) {
  region_kit kit;
  region* r = kit.add("docks");
  qp_graph g;
  g.navmeshes.push_back(qp_grid_floor(2, 1));
  // A stored index equal to the cell count is no neighbour.
  g.navmeshes[0].cells[2].neighbor[0] = 4;
  ai_pf_region_graph* graph = kit.load(g, region_kit::at(r).name_hash);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->owner_region, nullptr);
  EXPECT_EQ(region_kit::at(r).flags & pf_region_flag_has_pathfinding, 0u);
  bind_region_graph(graph, r);
  EXPECT_EQ(graph->name_hash, compute_string_hash("docks"));
  EXPECT_EQ(graph->owner_region, r);
  EXPECT_EQ(ai_world().pf_get_pathfinding_data(r), graph);
  EXPECT_NE(region_kit::at(r).flags & pf_region_flag_has_pathfinding, 0u);
  navmesh* m = graph->get_navmesh(0);
  EXPECT_EQ(m->owner_region, r);
  EXPECT_EQ(m->bound_mark, 4321u);
  navmesh_cell* const* c = m->cells.data;
  EXPECT_EQ(c[0]->neighbor[0], nullptr);
  EXPECT_EQ(c[0]->neighbor[1], c[3]);
  EXPECT_EQ(c[0]->neighbor[2], c[1]);
  EXPECT_EQ(c[2]->neighbor[0], nullptr);
  EXPECT_EQ(c[3]->neighbor[2], c[0]);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(c[i]->owner, m);
  // Bound again, the pointers stay.
  bind_region_graph(graph, r);
  EXPECT_EQ(c[0]->neighbor[1], c[3]);
  // A region that is not active hands out no graph, whatever its pointer.
  region_kit::set_loaded(r, false);
  EXPECT_EQ(ai_world().pf_get_pathfinding_data(r), nullptr);
}

TEST_F(RegionGraph, PenaltiesComeFromSpecialKindsAndMarks) {
  region_kit kit;
  region* r = kit.add("penalty");
  qp_graph g;
  g.navmeshes.push_back(qp_penalty_floor());
  ai_pf_region_graph* graph = kit.load_and_bind(g, r);
  ASSERT_NE(graph, nullptr);
  navmesh_cell* const* c = graph->get_navmesh(0)->cells.data;
  // Kind 2 with a kind-3 neighbour and a marked one: 0.15 x 6 + 0.15 + 0.05.
  EXPECT_FLOAT_EQ(c[0]->penalty, 1.1f);
  EXPECT_EQ(c[0]->penalty, static_cast<float>(0.15 * 6.0 + 0.15 + 0.05));
  EXPECT_FLOAT_EQ(c[1]->penalty, 0.05 * 6.0 + 0.15);  // marked, next to cell 0
  EXPECT_FLOAT_EQ(c[3]->penalty, 0.15 * 6.0 + 0.15);  // kind 3, next to cell 0 (kind 2) and plain cell 2
  EXPECT_EQ(c[2]->penalty, 0.0f);  // plain, next to a special cell
  // The world's lists hold the marked and the special cells.
  EXPECT_EQ(world_marked_cells().size(), 1u);
  EXPECT_EQ(world_special_kind_cells().size(), 2u);
}

TEST_F(RegionGraph, FindNavmeshAndGetCell) {
  region_kit kit;
  qp_graph g;
  g.navmeshes.push_back(qp_grid_floor(1, 1, 1.0f, {0, 0, 0}, 5, 1));
  g.navmeshes.push_back(qp_grid_floor(1, 1, 1.0f, {0, 0, 0}, 5, 2));
  g.navmeshes.push_back(qp_grid_floor(2, 1, 1.0f, {0, 0, 0}, 5, 2));  // same key again
  g.navmeshes.push_back(qp_navmesh{});  // no cells, vertices or connectors
  ai_pf_region_graph* graph = kit.load(g, 9);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(find_navmesh(graph, 5, 2), graph->get_navmesh(1));
  EXPECT_EQ(find_navmesh(graph, 5, 1), graph->get_navmesh(0));
  EXPECT_EQ(find_navmesh(graph, 6, 1), nullptr);
  navmesh* empty = graph->get_navmesh(3);
  EXPECT_EQ(empty->cells.data, nullptr);
  EXPECT_EQ(empty->vertices.data, nullptr);
  EXPECT_EQ(empty->connectors.data, nullptr);
  EXPECT_EQ(empty->cell_count(), 0u);
  struct row {
    int32_t index;
    bool found;
  } rows[] = {{-1, false}, {0, true}, {3, true}, {4, false}, {1 << 20, false}};
  for (const row& c : rows) EXPECT_EQ(get_cell(graph->get_navmesh(2), c.index) != nullptr, c.found) << c.index;
  EXPECT_EQ(get_cell(graph->get_navmesh(2), 3), graph->get_navmesh(2)->cells.data[3]);
  EXPECT_EQ(get_cell(empty, 0), nullptr);
}

TEST_F(RegionGraph, SwitchableConnectorsOpenAndClose) {
  region_kit kit;
  region* r = kit.add("bridge");
  qp_graph g;
  g.navmeshes.push_back(qp_grid_floor(2, 1));
  qp_connector plain, closed_switch, open_switch;
  plain.cell_index = 0;
  closed_switch.cell_index = 1, closed_switch.flags = 0x04 | 0x02;
  open_switch.cell_index = 2, open_switch.flags = 0x04 | 0x01;
  g.navmeshes[0].connectors = {plain, closed_switch, open_switch};
  ai_pf_region_graph* graph = kit.load_and_bind(g, r);
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(graph->switchable_connectors->size(), 2u);
  navmesh_connector* const* c = graph->get_navmesh(0)->connectors.data;
  set_switchable_connectors(graph, true);
  EXPECT_EQ(c[1]->flags, 0x04);
  EXPECT_EQ(c[2]->flags, 0x05);
  set_switchable_connectors(graph, false);
  EXPECT_EQ(c[0]->flags, 0x00);  // not switchable: never touched
  EXPECT_EQ(c[1]->flags, 0x06);
  EXPECT_EQ(c[2]->flags, 0x07);
  // Binding again does not list them twice.
  bind_region_graph(graph, r);
  EXPECT_EQ(graph->switchable_connectors->size(), 2u);
}

TEST_F(RegionGraph, UnloadFreesTheRunTimeListsAndLeavesTheImage) {
  region_kit kit;
  region* r = kit.add("market");
  qp_graph g;
  g.navmeshes.push_back(qp_penalty_floor());
  g.navmeshes[0].connectors.push_back(qp_connector{});
  g.navmeshes[0].connectors[0].flags = 0x04;
  g.points.resize(1);
  ai_pf_region_graph* graph = kit.load_and_bind(g, r);
  ASSERT_NE(graph, nullptr);
  exit_cell_cache_create(graph);
  graph->exit_cache->push_back(new exit_cell_cache_entry{-1, 7, -1, 0});
  const std::vector<uint8_t> bound(kit.last_image().data(), kit.last_image().data() + kit.last_image().size());
  kit.unload_last();
  const uint8_t* now = kit.last_image().data();
  // The region no longer names the graph and no longer has data.
  EXPECT_EQ(region_kit::at(r).pathfinding, nullptr);
  EXPECT_EQ(region_kit::at(r).flags & pf_region_flag_has_pathfinding, 0u);
  EXPECT_TRUE(world_marked_cells().empty());
  EXPECT_TRUE(world_special_kind_cells().empty());
  // Byte 12 is cleared; the run-time list words are null; every other byte
  // is as the binding left it.
  EXPECT_EQ(now[12], 0);
  std::vector<size_t> runtime = {16 + 24, 16 + 28, 16 + 100};
  qp_layout layout;
  write_qp(g, &layout);
  runtime.push_back(layout.navmesh[0] + 96);
  for (size_t at : runtime) EXPECT_EQ(*reinterpret_cast<const uint32_t*>(now + at), 0u) << at;
  for (size_t i = 0; i < bound.size(); ++i) {
    if (i == 12) continue;
    bool in_runtime = false;
    for (size_t at : runtime) in_runtime |= i >= at && i < at + 4;
    if (!in_runtime) {
      ASSERT_EQ(now[i], bound[i]) << "byte " << i;
    }
  }
}

TEST_F(RegionGraph, ExitCellCacheLivesWhileTheRegionIsLoaded) {
  region_kit kit;
  region* r = kit.add("alley");
  qp_graph g;
  g.navmeshes.push_back(qp_grid_floor(1, 1));
  ai_pf_region_graph* graph = kit.load_and_bind(g, r);
  ASSERT_NE(graph, nullptr);
  // Never given one: releasing does nothing.
  exit_cell_cache_release(graph);
  EXPECT_EQ(graph->exit_cache, nullptr);
  exit_cell_cache_create(graph);
  exit_cell_cache* cache = graph->exit_cache;
  ASSERT_NE(cache, nullptr);
  exit_cell_cache_create(graph);  // kept
  EXPECT_EQ(graph->exit_cache, cache);
  cache->push_back(new exit_cell_cache_entry{-1, 1, -1, 0});
  cache->push_back(new exit_cell_cache_entry{-1, 2, -1, 1});
  exit_cell_cache_release(graph);
  EXPECT_EQ(graph->exit_cache, nullptr);
  EXPECT_EQ(graph->lock.owner, 0u);
  EXPECT_EQ(graph->lock.count, 0u);
}

TEST_F(RegionGraph, RegionPointsLoadAsTheirClasses) {
  region_kit kit;
  qp_graph g;
  const char* classes[] = {"region_road_point", "region_roof_point", "hand_selected_region_roof_point",
                           "region_wall_point", "hand_selected_region_wall_point"};
  for (int i = 0; i < 5; ++i) {
    qp_region_point p;
    p.class_name = classes[i];
    p.position = {float(i), 2, 3};
    p.fill = static_cast<uint32_t>(i);  // 0xA1 fill in front of some
    for (int k = 0; k < 9; ++k) p.extra[k] = 10.0f * i + k;
    g.points.push_back(p);
  }
  ai_pf_region_graph* graph = kit.load(g, 1);
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(graph->region_points.count, 5u);
  const uint32_t kinds[] = {0, 1, 4, 2, 5};
  for (uint32_t i = 0; i < 5; ++i) {
    base_region_point* p = graph->region_points.data[i];
    EXPECT_EQ(p->get_class_hash(), compute_string_hash(classes[i]));
    EXPECT_EQ(p->kind, kinds[i]);  // written by the class, not the image
    EXPECT_EQ(p->position.x, float(i));
    EXPECT_EQ(p->get_size(), i >= 3 ? 56u : 20u);
  }
  EXPECT_TRUE(graph->region_points.data[4]->is_a(region_wall_point::mash_class_hash));
  EXPECT_TRUE(graph->region_points.data[2]->is_a(region_roof_point::mash_class_hash));
  EXPECT_FALSE(graph->region_points.data[2]->is_a(region_wall_point::mash_class_hash));
  // A clone outlives the data: same class, kind and all nine floats.
  base_region_point* copy = graph->region_points.data[4]->clone();
  kit.unload_last();
  EXPECT_EQ(copy->get_class_hash(), hand_selected_region_wall_point::mash_class_hash);
  EXPECT_EQ(copy->kind, 5u);
  EXPECT_EQ(copy->position.x, 4.0f);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(static_cast<region_wall_point*>(copy)->extra[k], 40.0f + k);
  delete copy;
}

// Each damaged image is refused or sanitised with one report, and nothing
// is read outside it (the sanitiser build checks the reads).
TEST_F(RegionGraph, DamagedImagesAreRefusedOrSanitised) {
  struct row {
    qp_damage damage;
    bool loads;
    const char* report;
  } rows[] = {
      {qp_damage::neighbour_index, true, "neighbour 1000"},
      {qp_damage::vertex_index, true, "vertex 1000"},
      {qp_damage::connector_cell, true, "cell 1000"},
      {qp_damage::edge_index, true, "edge 3"},
      {qp_damage::zero_area, true, "no area"},
      {qp_damage::truncated, false, "left out"},
      {qp_damage::count_overrun, false, "left out"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.report);
    region_kit kit;
    region* r = kit.add("damaged");
    debug_capture capture;
    ai_pf_region_graph* graph = kit.load(qp_damaged(c.damage), 0xD00D);
    EXPECT_TRUE(capture.contains("0x0000d00d"));
    EXPECT_TRUE(capture.contains(c.report)) << capture.text();
    ASSERT_EQ(graph != nullptr, c.loads);
    if (!graph) {
      // The reader's own line and the refusal, nothing more.
      EXPECT_LE(capture.count(), 2u) << capture.text();
      EXPECT_EQ(kit.last_image().data()[12], 0);
      continue;
    }
    EXPECT_EQ(capture.count(), 1u);
    bind_region_graph(graph, r);
    navmesh* m = graph->get_navmesh(0);
    navmesh_cell* const* cells = m->cells.data;
    switch (c.damage) {
      case qp_damage::neighbour_index:
        EXPECT_EQ(cells[0]->neighbor[0], nullptr);
        EXPECT_TRUE(cells[0]->usable());
        EXPECT_EQ(cells[0]->neighbor[2], cells[1]);
        break;
      case qp_damage::vertex_index:
      case qp_damage::zero_area: {
        const uint32_t bad = c.damage == qp_damage::vertex_index ? 1 : 2;
        EXPECT_FALSE(cells[bad]->usable());
        for (int k = 0; k < 3; ++k) EXPECT_EQ(cells[bad]->neighbor[k], nullptr);
        // No neighbour leads into it.
        for (uint32_t i = 0; i < m->cell_count(); ++i)
          for (int k = 0; k < 3; ++k) EXPECT_NE(cells[i]->neighbor[k], cells[bad]);
        // The lookups pass over it (its vertices are never read).
        vector3d at;
        navmesh_cell* found = nullptr;
        navmesh_nearest_cell(m, &at, vector3d(0.0f, 0.0f, 0.0f), &found);
        EXPECT_NE(found, nullptr);
        EXPECT_NE(found, cells[bad]);
        break;
      }
      case qp_damage::connector_cell:
      case qp_damage::edge_index:
        EXPECT_NE(m->connectors.data[0]->flags & connector_closed, 0);
        break;
      default:
        break;
    }
  }
}

// The generators' meshes are what the cell queries expect: every cell
// lies over its own centroid in its plane axes, looks to its coded side and
// its neighbours point back at it.
TEST_F(RegionGraph, GeneratedBoxesAndRampsAreWoundForTheirCodes) {
  region_kit kit;
  qp_navmesh mesh;
  qp_extruded_box(mesh, {0, 0, 0}, {4, 3, 2});
  qp_ramp(mesh, 6, 8, 0, 2, 0, 4);
  ASSERT_EQ(mesh.cells.size(), 14u);
  qp_graph g;
  g.navmeshes.push_back(mesh);
  ai_pf_region_graph* graph = kit.load_and_bind(g, kit.add("boxes"));
  ASSERT_NE(graph, nullptr);
  navmesh* m = graph->get_navmesh(0);
  for (uint32_t i = 0; i < m->cell_count(); ++i) {
    navmesh_cell* cell = m->cells.data[i];
    SCOPED_TRACE(i);
    EXPECT_TRUE(cell->usable());
    vector3d centre, offset, n, axis;
    cell_centroid(cell, &centre);
    cell_boundary_offset(cell, &offset, centre);
    EXPECT_EQ(vector3d_length_squared(offset), 0.0f);
    cell_plane_normal(cell, &n);
    cell_surface_normal(cell, &axis, true);
    EXPECT_GT(n.x * axis.x + n.y * axis.y + n.z * axis.z, 0.0f);
    for (int k = 0; k < 3; ++k)
      if (navmesh_cell* other = cell->neighbor[k]) {
        EXPECT_GE(cell_edge_to_neighbor(other, cell, {0, 0, 0}, 0), 0);
      }
  }
  // The box is closed: every cell of it has three neighbours.
  for (uint32_t i = 0; i < 12; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NE(m->cells.data[i]->neighbor[k], nullptr) << i;
  EXPECT_EQ(m->cells.data[12]->orientation, 0x44);
}

TEST_F(RegionGraph, ACityIsJoinedBothWaysAlongEachBorder) {
  region_kit kit;
  std::vector<qp_city_region> city = qp_city(2, 2, 3, 2.0f);
  std::vector<ai_pf_region_graph*> graphs;
  for (const qp_city_region& c : city) {
    graphs.push_back(kit.load_and_bind(c.graph, kit.add(c.name)));
    ASSERT_NE(graphs.back(), nullptr);
  }
  uint32_t connectors = 0;
  for (ai_pf_region_graph* graph : graphs) {
    navmesh* m = graph->get_navmesh(0);
    for (uint32_t i = 0; i < m->connector_count(); ++i, ++connectors) {
      const navmesh_connector* c = m->connectors.data[i];
      navmesh_cell* from = get_cell(m, c->cell_index);
      ASSERT_NE(from, nullptr);
      EXPECT_EQ(from->neighbor[c->edge_index], nullptr);  // the border edge is open
      navmesh_cell* to = navmesh_connector_target_cell(m, from, c->edge_index);
      ASSERT_NE(to, nullptr);
      // The two cells share the border edge, and the way back leads home.
      int32_t a, b;
      EXPECT_EQ(cell_vertex_match(from, to, &a, &b), 0.0f);
      bool back = false;
      for (uint32_t e = 0; e < 3; ++e) back |= navmesh_connector_target_cell(to->owner, to, e) == from;
      EXPECT_TRUE(back);
    }
  }
  // 2 x 2 regions: four borders of three quads, each crossed both ways.
  EXPECT_EQ(connectors, 4u * 3u * 2u);
}

TEST_F(RegionGraph, TheLargeMeshLoadsWithThreeThousandCells) {
  region_kit kit;
  qp_graph g;
  g.navmeshes.push_back(qp_large_floor(3000));
  ai_pf_region_graph* graph = kit.load_and_bind(g, kit.add("large"));
  ASSERT_NE(graph, nullptr);
  navmesh* m = graph->get_navmesh(0);
  ASSERT_EQ(m->cell_count(), 3000u);
  uint32_t links = 0;
  for (uint32_t i = 0; i < m->cell_count(); ++i)
    for (int k = 0; k < 3; ++k)
      if (navmesh_cell* n = m->cells.data[i]->neighbor[k]) {
        ++links;
        EXPECT_GE(cell_edge_to_neighbor(n, m->cells.data[i], {0, 0, 0}, 0), 0);
      }
  // 50 x 30 quads: 1500 diagonals, 49 x 30 and 50 x 29 shared quad sides, each linked both ways.
  EXPECT_EQ(links, 2u * (1500u + 49u * 30u + 50u * 29u));
}

}  // namespace
