/*
 * Checks district_graph_read against a block laid out word by word here and against one built by
 * the district_graph_writer fixture. The hand-written block pins the format on its own, so an
 * error shared by writer and reader would still show. The failure test damages that same block one
 * word at a time and then cuts it short, so its offsets hold only while hand_written_graph keeps
 * its layout.
 */
#include "world/streaming/regions/district_graph.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/city/districts/district_graph_writer.h"

namespace {

// One oriented district "Up" and one wall, laid out by hand.
std::vector<uint8_t> hand_written_graph() {
  byte_writer w;
  w.u32(0), w.u32(16), w.u32(0), w.u32(0);  // header; the size word is patched below
  // root at 16
  w.u32(0);
  w.raw("DSG1", 4);
  w.u32(1), w.u32(64);   // one node at 64
  w.u32(1), w.u32(160);  // one box at 160
  w.zeros(24);
  // node at 64
  w.u32(212), w.u32(2);                      // name "Up" at 212
  w.f32(1), w.f32(2), w.f32(3);              // position
  // The centre (10, 1, 20) differs from the position (1, 2, 3), so a reader that took one for the
  // other would fail the checks.
  const float rows[12] = {0, 0, 4, 0, 1, 0, -2, 0, 0, 10, 1, 20};
  for (float f : rows) w.f32(f);
  w.f32(0), w.f32(0), w.f32(0);              // half extents: unused for an oriented box
  w.u32(0);                                  // flag word
  w.u8(4), w.u8(0), w.u8(0), w.u8(0);        // flag byte: keeps its position
  w.u32(1), w.u32(216);                      // one connection at 216
  // box at 160
  for (int i = 0; i < 12; ++i) w.f32(static_cast<float>(i));
  w.u16(0xBEEF), w.u16(0);
  w.raw("Up", 2), w.u16(0);                  // 212
  w.u32(0x00070000);                         // 216: only the low 16 bits name the neighbour
  // The block ends at 220, directly after the connection word, with no padding to hide a read that
  // goes too far.
  w.patch_u32(8, static_cast<uint32_t>(w.size()));
  return w.bytes;
}

TEST(DistrictGraph, ReadsTheHandWrittenLayout) {
  std::vector<uint8_t> bytes = hand_written_graph();
  district_graph g;
  ASSERT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "hand"));
  ASSERT_EQ(g.nodes.size(), 1u);
  const district_graph_node& n = g.nodes[0];
  EXPECT_EQ(n.name, "Up");
  EXPECT_EQ(n.position.z, 3.0f);
  EXPECT_EQ(n.rows[0].z, 4.0f);
  EXPECT_EQ(n.rows[3].x, 10.0f);
  EXPECT_EQ(n.rows[3].z, 20.0f);
  EXPECT_EQ(n.flag_byte, 4);
  // The reader hands back the whole word, upper bits included; its low 16 bits are 0, the node
  // itself.
  EXPECT_EQ(n.connections, std::vector<uint32_t>{0x00070000});
  ASSERT_EQ(g.boxes.size(), 1u);
  EXPECT_EQ(g.boxes[0].transform[11], 11.0f);
  EXPECT_EQ(g.boxes[0].tag, 0xBEEF);
}

TEST(DistrictGraph, TheWriterMatchesTheHandWrittenLayoutsReading) {
  district_graph_writer w;
  const float rows[12] = {0, 0, 4, 0, 1, 0, -2, 0, 0, 10, 1, 20};
  uint32_t up = w.add_oriented("Up", rows, 4);
  uint32_t box = w.add_box("Box", 5, 6, 7, 1, 2, 3, 2);
  // One call links both ways: each node is expected to list the other below.
  w.connect(up, box);
  const float wall[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 9, 9, 9};
  w.add_wall(wall, 3);
  std::vector<uint8_t> bytes = w.build();
  district_graph g;
  ASSERT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "written"));
  ASSERT_EQ(g.nodes.size(), 2u);
  EXPECT_EQ(g.nodes[0].name, "Up");
  EXPECT_EQ(g.nodes[0].flag_word, 0u);
  EXPECT_EQ(g.nodes[1].name, "Box");
  EXPECT_EQ(g.nodes[1].flag_word, district_graph_axis_aligned);
  EXPECT_EQ(g.nodes[1].flag_byte, 2);
  EXPECT_EQ(g.nodes[1].half_extents.y, 2.0f);
  EXPECT_EQ(g.nodes[1].rows[3].z, 7.0f);
  EXPECT_EQ(g.nodes[0].connections, std::vector<uint32_t>{1});
  EXPECT_EQ(g.nodes[1].connections, std::vector<uint32_t>{0});
  ASSERT_EQ(g.boxes.size(), 1u);
  EXPECT_EQ(g.boxes[0].tag, 3);
  // The grid helper names and links its districts in row-major order.
  district_graph_writer grid = district_grid(3, 2, 100, 50, "d");
  // Index 4 is 1 * 3 + 1, the middle of the second row; with only two rows there is no neighbour
  // at 7.
  ASSERT_EQ(grid.nodes.size(), 6u);
  EXPECT_EQ(grid.nodes[4].name, "d_1_1");
  EXPECT_EQ(grid.nodes[4].rows[9], 150.0f);
  EXPECT_EQ(grid.nodes[4].rows[11], 150.0f);
  EXPECT_EQ(grid.nodes[4].connections.size(), 3u);  // 3, 5 and 1
}

TEST(DistrictGraph, ABlockThatDoesNotHoldItsCountsReadsAsEmptyWithAReport) {
  const std::vector<uint8_t> good = hand_written_graph();
  // Several values are picked to wrap in 32 bits: 0x10000000 nodes of 96 bytes come to 0, and
  // 0x40000001 connections of 4 bytes come to 4, which would seem to fit. The connection table at
  // 218 is only two bytes too far, since 218 + 4 passes 220.
  struct damage {
    const char* what;
    uint32_t at;
    uint32_t value;
  } cases[] = {
      {"magic", 20, 0x12345678},   {"node count", 24, 0x10000000}, {"node table", 28, 0xFFFFFFF0},
      {"box count", 32, 2},        {"box table", 36, 0xFFFFFFFF},   {"name offset", 64, 0x7FFFFFFF},
      {"name length", 68, 1000},   {"connection count", 152, 0x40000001}, {"connection table", 156, 218},
  };
  for (const damage& d : cases) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + d.at, &d.value, 4);
    district_graph g;
    // Starts with stale nodes, so the emptiness check proves that the reader clears its output on
    // failure.
    g.nodes.resize(3);
    debug_capture capture;
    EXPECT_FALSE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "bad")) << d.what;
    EXPECT_TRUE(g.nodes.empty() && g.boxes.empty()) << d.what;
    EXPECT_TRUE(capture.contains("district graph bad")) << d.what;
  }
  // Every truncation is refused (the last word is the connection).
  for (uint32_t size = 0; size < good.size(); ++size) {
    district_graph g;
    debug_capture capture;
    // The header's size word still says 220, so the reader has to go by the size argument.
    EXPECT_FALSE(district_graph_read(good.data(), size, g, "cut")) << size;
  }
}

}  // namespace
