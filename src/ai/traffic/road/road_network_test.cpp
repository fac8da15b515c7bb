#include "ai/traffic/road/road_network.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "ai/traffic/road/road_network_test_support.h"
#include "ai/traffic/traffic.h"
#include "core/strings/string_hash.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/handlers/mashable_resource_handler.h"

namespace {

using RoadNetwork = road_test::road_network_test;

// Two segments meeting at point 1 (their intersection 0), one node joining
// them there; segment 0's side 1 is closed in the data.
road_map_desc two_segments() {
  road_map_desc m;
  m.points = {{0, 0, 0}, {100, 0, 0}, {100, 0, 50}};
  road_map_desc::segment s0;
  s0.point_a = 0;
  s0.point_b = 1;
  s0.intersection[1] = 0;
  s0.node[1][0] = 0;
  s0.side_flags[1] = 2;
  s0.crossing[1] = 1;
  s0.flags = 2;
  s0.signal_slot[1] = 0;
  road_map_desc::segment s1;
  s1.point_a = 1;
  s1.point_b = 2;
  s1.intersection[0] = 0;
  s1.node[0][1] = 0;
  s1.signal_slot[0] = 1;
  m.segments = {s0, s1};
  road_map_desc::node n;
  n.segment[0] = 0;
  n.segment[1] = 1;
  m.nodes = {n};
  m.intersections = {{1, 2, {0, 1}}};
  m.profiles = {road_profile_two_way(12.0f)};
  return m;
}

// The same map written byte by byte: the data stream with its 16-byte
// header, then the counts in the order the reader takes them.
std::vector<uint8_t> two_segments_by_hand() {
  byte_writer m;
  m.u32(0);
  m.u32(16);   // the root
  m.u32(480);  // end of the data stream
  m.u32(0);
  m.zeros(128);                                // header words 0..127
  for (int i = 0; i < 3; ++i) m.f32(-1.0f);    // 128: three floats
  m.zeros(8);                                  // 140
  const float points[9] = {0, 0, 0, 100, 0, 0, 100, 0, 50};
  m.raw(points, sizeof(points));               // 164
  m.zeros(8);                                  // 200: two segment slots
  auto segment = [&](uint16_t a, uint16_t b, uint16_t xa, uint16_t xb, const uint16_t nodes[4], uint8_t side1,
                     uint8_t crossing_b, uint8_t flags, int8_t slot_a, int8_t slot_b, uint16_t index) {
    const size_t at = m.size();
    m.u16(a), m.u16(b), m.u16(xa), m.u16(xb);
    for (int i = 0; i < 4; ++i) m.u16(nodes[i]);
    m.u16(0);        // 16: profile
    m.zeros(2);
    m.u8(0), m.u8(side1), m.u8(0), m.u8(crossing_b);
    m.zeros(6);
    m.u8(flags), m.u8(static_cast<uint8_t>(slot_a)), m.u8(static_cast<uint8_t>(slot_b));
    m.zeros(15);     // 33..47
    m.u16(index);    // 48
    m.zeros(6);      // 50..55
    EXPECT_EQ(m.size() - at, 56u);
    m.zeros(32);     // the two lane lists
  };
  const uint16_t nodes0[4] = {0xffff, 0xffff, 0, 0xffff};
  const uint16_t nodes1[4] = {0xffff, 0, 0xffff, 0xffff};
  segment(0, 1, 0xffff, 0, nodes0, 2, 1, 2, -1, 0, 0);   // 208
  segment(1, 2, 0, 0xffff, nodes1, 0, 0, 0, 1, -1, 1);   // 296
  m.zeros(4);                                  // 384: one node slot
  m.u16(0), m.u16(1), m.zeros(16);             // 388: node 0
  m.zeros(4);                                  // 408: one intersection slot
  m.u16(1), m.u8(2), m.u8(0), m.zeros(16);     // 412: intersection 0
  m.u16(0), m.u16(1);                          // 432: its segments
  m.zeros(4);                                  // 436: one profile slot
  m.f32(0.0f), m.f32(12.0f), m.f32(3.0f), m.zeros(12);  // 440: profile 0
  m.f32(4.0f), m.f32(4.0f), m.u8(2), m.zeros(3);
  m.zeros(4);                                  // padding to 480
  const uint32_t counts[] = {3, 2, 0, 0, 0, 0, 1, 0, 1, 2, 1};
  for (uint32_t c : counts) m.u32(c);
  return m.bytes;
}

TEST(RoadMapImage, TheWriterMatchesTheHandWrittenTwoSegmentMap) {
  EXPECT_EQ(road_map_image(two_segments()), two_segments_by_hand());
}

TEST_F(RoadNetwork, LoadWritesTheNameClearsRunTimeWordsAndMarksOpenSides) {
  ASSERT_TRUE(load_image(two_segments_by_hand()));
  const gb_map* m = g_road_network;
  EXPECT_EQ(m->name, compute_string_hash("level"));
  for (float b : m->bounds) EXPECT_EQ(b, 3.4028235e38f);
  ASSERT_EQ(m->segments.count, 2u);
  EXPECT_EQ(m->nodes[0]->state, nullptr);
  EXPECT_EQ(m->nodes[0]->value16, 0.0f);
  EXPECT_GT(g_road_network_bytes, 0u);
  // Segment 0: side 0 lacks a node at end a (open); side 1 is closed and
  // stays as the data has it. Segment 1: side 0 has no node at all, side 1
  // lacks one at end b.
  EXPECT_EQ(m->segments[0]->side_flags[0], 1u);
  EXPECT_EQ(m->segments[0]->side_flags[1], 2u);
  EXPECT_EQ(m->segments[1]->side_flags[0], 1u);
  EXPECT_EQ(m->segments[1]->side_flags[1], 1u);
  EXPECT_EQ(m->segments[0]->signal_slot[1], 0);
  EXPECT_EQ(m->intersections[0]->signal_row, 2u);
  EXPECT_EQ(m->profiles[0]->road_width, 12.0f);
  // Ten shuffled rows of 0..7.
  for (const auto& row : g_road_permutations) {
    uint32_t seen = 0;
    for (uint8_t v : row) seen |= 1u << v;
    EXPECT_EQ(seen, 0xffu);
  }
}

TEST_F(RoadNetwork, ALevelWithoutAMapHasNone) {
  pack_writer w;
  root_.add_pack("game", w.build());
  start({1});
  ASSERT_TRUE(resource_partition_get(0)->streamer.queue_request("game", 0));
  resource_partition_get(0)->streamer.wait_until_settled(nullptr, 0.02f);
  loaded_ = true;
  resource_context_scope scope(slot());
  EXPECT_EQ(load_road_network("level"), nullptr);
  EXPECT_TRUE(capture_.contains("has no road network")) << capture_.text();
  build_traffic_lanes();
  EXPECT_FALSE(g_traffic_lanes_ready);
}

// Cut short anywhere in its counts, or with a count larger than the bytes
// behind it, the image is refused rather than read past its end.
TEST(RoadMapImage, TruncatedOrCorruptImagesAreRefused) {
  const std::vector<uint8_t> image = two_segments_by_hand();
  for (size_t cut : {4u, 12u, 40u}) {
    std::vector<uint8_t> bytes(image.begin(), image.end() - static_cast<long>(cut));
    fixture_buffer buf(bytes);
    EXPECT_EQ(mash_fixup_resource<gb_map>(buf.data(), buf.size()), nullptr) << cut;
  }
  for (size_t count_at : {480u + 4u, 480u + 24u, 480u + 36u}) {
    std::vector<uint8_t> bytes = image;
    const uint32_t huge = 0x00100000;
    std::memcpy(bytes.data() + count_at, &huge, 4);
    fixture_buffer buf(bytes);
    EXPECT_EQ(mash_fixup_resource<gb_map>(buf.data(), buf.size()), nullptr) << count_at;
  }
}

TEST_F(RoadNetwork, ATruncatedMapInTheLevelsPackIsReportedAndNotUsed) {
  std::vector<uint8_t> image = two_segments_by_hand();
  image.resize(image.size() - 8);
  EXPECT_FALSE(load_image(image));
  EXPECT_EQ(g_road_network, nullptr);
  EXPECT_TRUE(capture_.contains("has no road network")) << capture_.text();
  EXPECT_GE(capture_.count(), 2u) << capture_.text();  // the pack's report of the image, then ours
}

TEST_F(RoadNetwork, BadIndicesAreCheckedOnceAfterLoad) {
  road_map_desc m = road_test::isolated_segments(4, road_profile_two_way());
  m.segments[1].point_b = 99;    // a point past the table
  m.segments[2].profile = 7;     // a profile past the table
  m.segments[3].intersection[1] = 40;  // reads as none
  road_map_desc::node bad;
  bad.segment[0] = 3;
  bad.segment[1] = 500;          // reads as none
  m.nodes = {bad};
  m.segments[3].node[1][0] = 0;
  ASSERT_TRUE(load_and_build(m));
  EXPECT_EQ(capture_.text().find("load_road_network"), capture_.text().rfind("load_road_network"))
      << capture_.text();
  EXPECT_TRUE(capture_.contains("2 unusable segments")) << capture_.text();
  EXPECT_EQ(road_network_segment(1), nullptr);
  EXPECT_EQ(road_network_segment(2), nullptr);
  EXPECT_NE(road_network_segment(3), nullptr);
  EXPECT_EQ(road_network_intersection(40), nullptr);
  // Segments 0 and 3 carry their 2 + 2 lanes; the two bad ones none.
  EXPECT_EQ(g_traffic_lane_count, 8u);
  EXPECT_EQ(g_road_network->segments[1]->lists[0].count, 0u);
  EXPECT_NE(road_node_get_state(0), nullptr);
}

// The corner curve's tangents are k x (sidewalk + 0.2) long, with
// k = 2 x (1 - T1.T2) x 1.3.
TEST_F(RoadNetwork, CornerCurveTangentsFollowTheAngleOfTheCorner) {
  road_map_desc m;
  m.profiles = {road_profile_two_way()};
  m.points = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {200, 0, 0}};
  auto seg = [&](uint16_t a, uint16_t b) {
    road_map_desc::segment s;
    s.point_a = a;
    s.point_b = b;
    m.segments.push_back(s);
  };
  seg(0, 1);  // 0: along x to point 1
  seg(1, 2);  // 1: on from point 1 along z (a corner)
  seg(1, 3);  // 2: on from point 1 along x (straight)
  seg(1, 0);  // 3: back along x to point 0 (head-on)
  seg(0, 1);  // 4, 5: segment 0 again, one per node
  seg(0, 1);
  auto node = [&](uint16_t a, uint32_t end_a, uint32_t side_a, uint16_t b, uint32_t end_b, uint32_t side_b) {
    road_map_desc::node n;
    n.segment[0] = a;
    n.segment[1] = b;
    const uint16_t index = static_cast<uint16_t>(m.nodes.size());
    m.segments[a].node[end_a][side_a] = index;
    m.segments[b].node[end_b][side_b] = index;
    m.nodes.push_back(n);
  };
  node(0, 1, 0, 1, 0, 0);  // the inner corner of a right-angled turn
  node(4, 1, 0, 2, 0, 0);  // straight on, one side of the street
  node(5, 1, 1, 3, 0, 1);  // turning right back
  ASSERT_TRUE(load(m));
  const float sidewalk = 3.0f + 0.2f;
  const struct {
    uint32_t node;
    float k;
  } rows[] = {{0, 2.6f}, {1, 0.0f}, {2, 5.2f}};
  for (const auto& r : rows) {
    const road_node_state* c = road_node_get_state(r.node);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->tangent[0].length(), r.k * sidewalk, 1e-4f) << r.node;
    EXPECT_NEAR(c->tangent[1].length(), r.k * sidewalk, 1e-4f) << r.node;
    EXPECT_EQ(c->corner_w, 0.0f);
    EXPECT_EQ(c->source->curve, c);
  }
  // The inner corner between segment 0 (b end, side 0: +z) and segment 1
  // (a end, side 0: -x) stands on the far edges of both sidewalks, 15.2
  // from each axis; each segment's point is that corner moved 3.2 toward
  // its road; the curve's middle bulges toward the kerbs' corner (88, 12).
  const road_node_state* corner = road_node_get_state(0);
  EXPECT_NEAR(corner->position.x, 84.8f, 1e-4f);
  EXPECT_NEAR(corner->position.z, 15.2f, 1e-4f);
  EXPECT_NEAR(corner->segment_point[0].z, 12.0f, 1e-4f);
  EXPECT_NEAR(corner->segment_point[1].x, 88.0f, 1e-4f);
  EXPECT_NEAR(corner->corner.x, 87.44f, 1e-4f);
  EXPECT_NEAR(corner->corner.z, 12.56f, 1e-4f);
  const vector3d middle = corner_curve_evaluate(*corner, 0.5f);
  EXPECT_EQ(middle.x, corner->corner.x);
  EXPECT_EQ(middle.z, corner->corner.z);
  // The straight node's curve is the point itself on both sides.
  const road_node_state* straight = road_node_get_state(1);
  EXPECT_NEAR(straight->position.z, 15.2f, 1e-4f);
  EXPECT_NEAR(straight->corner.z, 12.0f, 1e-4f);
}

uint32_t frame_77 = 77;

TEST_F(RoadNetwork, NodeStatesAreBuiltOnceWithTheLanesAndStampedOnEachAsk) {
  road_grid_desc grid;
  ASSERT_TRUE(load_and_build(road_grid(grid)));
  std::vector<road_node_state*> built;
  for (uint32_t i = 0; i < g_road_network->nodes.count; ++i) {
    ASSERT_NE(g_road_network->nodes[i]->state, nullptr) << i;
    built.push_back(g_road_network->nodes[i]->state);
  }
  game_state_record state = g_game_state;
  state.frame_count = &frame_77;
  scoped_game_state frame(state);
  EXPECT_EQ(road_node_get_state(3), built[3]);
  EXPECT_EQ(built[3]->stamp, 77u);
  EXPECT_EQ(road_node_get_state(0xffff), nullptr);
}

// Before the lane build, the crowd's job threads may ask for one node's
// state at once: each node gets exactly one state, the one every thread sees.
TEST_F(RoadNetwork, StatesAskedForOnManyThreadsBeforeTheLaneBuildAreMadeOnce) {
  road_grid_desc grid;
  ASSERT_TRUE(load(road_grid(grid)));
  const uint32_t nodes = g_road_network->nodes.count;
  ASSERT_GT(nodes, 1u);
  for (uint32_t i = 0; i < nodes; ++i) ASSERT_EQ(g_road_network->nodes[i]->state, nullptr) << i;
  constexpr int threads = 8;
  std::vector<std::vector<road_node_state*>> seen(threads, std::vector<road_node_state*>(nodes));
  std::atomic<int> ready{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < threads) {}
      // Half the threads walk the nodes backwards, so two meet on each node.
      for (uint32_t k = 0; k < nodes; ++k) {
        const uint32_t i = (t & 1) ? nodes - 1 - k : k;
        seen[t][i] = road_node_get_state(i);
      }
    });
  for (std::thread& th : pool) th.join();
  for (uint32_t i = 0; i < nodes; ++i) {
    ASSERT_NE(g_road_network->nodes[i]->state, nullptr) << i;
    for (int t = 0; t < threads; ++t) EXPECT_EQ(seen[t][i], g_road_network->nodes[i]->state) << i << " " << t;
  }
  // The lane build keeps the states already made.
  std::vector<road_node_state*> made;
  for (uint32_t i = 0; i < nodes; ++i) made.push_back(g_road_network->nodes[i]->state);
  build_traffic_lanes();
  for (uint32_t i = 0; i < nodes; ++i) EXPECT_EQ(g_road_network->nodes[i]->state, made[i]) << i;
}

TEST_F(RoadNetwork, TheSessionEndReleasesLanesThenStatesThenTheMap) {
  road_grid_desc grid;
  ASSERT_TRUE(load_and_build(road_grid(grid)));
  gb_map* m = g_road_network;
  ASSERT_GT(m->segments[0]->lists[1].count, 0u);
  road_graph_end_session();
  EXPECT_FALSE(g_traffic_lanes_ready);
  EXPECT_EQ(g_traffic_lanes, nullptr);
  EXPECT_EQ(g_road_network, nullptr);
  for (uint32_t i = 0; i < m->segments.count; ++i) {
    EXPECT_EQ(m->segments[i]->lists[0].count, 0u);
    EXPECT_EQ(m->segments[i]->lists[1].data, nullptr);
  }
  for (uint32_t i = 0; i < m->nodes.count; ++i) EXPECT_EQ(m->nodes[i]->state, nullptr);
}

TEST_F(RoadNetwork, SegmentDistanceClampsToTheEndsAndIgnoresHeight) {
  road_map_desc m = road_test::isolated_segments(2, road_profile_two_way());
  m.segments[1].point_b = m.segments[1].point_a;  // no length: measures to its point
  ASSERT_TRUE(load(m));
  const road_segment* s = g_road_network->segments[0];
  EXPECT_FLOAT_EQ(road_segment_distance_sq(g_road_network->segments[1], 3, 0, 44), 9 + 16);
  const struct {
    float x, y, z, expected;
  } rows[] = {{50, 0, 3, 9}, {50, 40, 0, 0}, {130, 0, 4, 900 + 16}, {-3, 7, -4, 25}};
  for (const auto& r : rows) EXPECT_FLOAT_EQ(road_segment_distance_sq(s, r.x, r.y, r.z), r.expected) << r.x;
}

// A position at a vertex is the vertex itself: no tangents, no corner.
// Otherwise the curve runs from the first segment's point (t = 0) to the
// second's (t = 1), and a straight position stays on its first point.
TEST_F(RoadNetwork, CornerCurvesAtAVertexAtTheirEndsAndWhenStraight) {
  ASSERT_TRUE(load(two_segments()));
  road_position at_vertex{};
  at_vertex.segment_a = 0;
  at_vertex.segment_b = 1;
  at_vertex.vertex = 1;
  at_vertex.flags = 4;
  road_node_state c{};
  c.stamp = 9;
  corner_curve_build(c, at_vertex);
  EXPECT_EQ(c.stamp, 0u);
  for (const vector3d& p : {c.position, c.segment_point[0], c.segment_point[1], c.corner}) {
    EXPECT_EQ(p.x, 100.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
  }
  EXPECT_EQ(c.tangent[0].length(), 0.0f);
  EXPECT_EQ(c.tangent[1].length(), 0.0f);

  road_position turn = at_vertex;
  turn.flags = 0;
  turn.direction_a = 1;
  turn.curve = &c;
  corner_curve_build(c, turn);
  c.source = &turn;
  ASSERT_GT(c.tangent[0].length(), 0.0f);
  const struct {
    float t;
    const vector3d* expected;
  } ends[] = {{0.0f, &c.segment_point[0]}, {1.0f, &c.segment_point[1]}};
  for (const auto& e : ends) {
    const vector3d p = corner_curve_evaluate(c, e.t);
    EXPECT_NEAR(p.x, e.expected->x, 1e-4f) << e.t;
    EXPECT_NEAR(p.z, e.expected->z, 1e-4f) << e.t;
  }
  turn.flags = 8;
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    const vector3d p = corner_curve_evaluate(c, t);
    EXPECT_EQ(p.x, c.segment_point[0].x) << t;
    EXPECT_EQ(p.z, c.segment_point[0].z) << t;
  }
}

// A segment whose two ends coincide has no direction: its unit direction
// and its perpendicular are the zero vector, so the corner it makes holds
// numbers, not NaNs, and its distance is measured to its point.
TEST_F(RoadNetwork, ASegmentWithoutLengthGivesACornerWithoutNaNs) {
  road_map_desc m = two_segments();
  m.points[2] = m.points[1];  // segment 1 runs from point 1 to itself
  ASSERT_TRUE(load_and_build(m));
  const road_node_state* c = road_node_get_state(0);
  ASSERT_NE(c, nullptr);
  for (const vector3d& p : {c->position, c->segment_point[0], c->segment_point[1], c->tangent[0], c->tangent[1],
                            c->corner})
    for (float f : {p.x, p.y, p.z}) EXPECT_TRUE(std::isfinite(f)) << f;
  EXPECT_EQ(c->tangent[1].length(), 0.0f);
  EXPECT_FLOAT_EQ(road_segment_distance_sq(g_road_network->segments[1], 103, 5, 4), 9 + 16);
}

}  // namespace
