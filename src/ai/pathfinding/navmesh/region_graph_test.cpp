#include "ai/pathfinding/navmesh/region_graph.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/navmesh/region_points.h"
#include "fixtures/byte_writer.h"
#include "fixtures/debug_capture.h"
#include "fixtures/qp_writer.h"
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

}  // namespace
