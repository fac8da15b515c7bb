#include "render/city/occlusion/occluder_fragment.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/city/occlusion/occlusion_test_support.h"

namespace {

using namespace occlusion_test;

fragment_scratch scratch;

fragment unit_square(float z) {
  const vector4 corners[4] = {vector4(-1, -1, z, 1), vector4(1, -1, z, 1), vector4(1, 1, z, 1), vector4(-1, 1, z, 1)};
  const uint32_t flags[4] = {1, 2, 4, 8};
  fragment f;
  scratch.reset();
  EXPECT_TRUE(scratch.make(corners, flags, 4, f));
  return f;
}

TEST(occluder_fragment, a_split_gives_each_crossing_point_the_flag_of_the_edge_it_continues) {
  const fragment f = unit_square(10);
  // x = 0.5 cuts the bottom edge (flag 1) and the top edge (flag 4).
  const fragment_split split = fragment_split_by(scratch, f, vector4(1, 0, 0, -0.5f));
  ASSERT_EQ(split.side, fragment_side::both);
  EXPECT_EQ(split.crossings, 2u);
  struct expected_vertex {
    float x, y;
    uint32_t flags;
  };
  auto check = [&](const fragment& part, const std::vector<expected_vertex>& expected) {
    ASSERT_EQ(part.count, expected.size());
    for (uint32_t i = 0; i < part.count; ++i) {
      EXPECT_FLOAT_EQ(scratch.vertex(part, i).x, expected[i].x) << i;
      EXPECT_FLOAT_EQ(scratch.vertex(part, i).y, expected[i].y) << i;
      EXPECT_EQ(scratch.flags(part, i), expected[i].flags) << i;
    }
  };
  // In front: the bottom edge goes on from its crossing, the cut follows the
  // top edge's crossing.
  check(split.front, {{0.5f, -1, 1}, {1, -1, 2}, {1, 1, 4}, {0.5f, 1, 0}});
  check(split.back, {{-1, -1, 1}, {0.5f, -1, 0}, {0.5f, 1, 4}, {-1, 1, 8}});
}

TEST(occluder_fragment, vertices_on_the_plane_stay_with_the_run_they_continue) {
  const fragment f = unit_square(10);
  struct side_case {
    vector4 plane;
    fragment_side side;
  };
  const side_case cases[] = {
      {vector4(1, 0, 0, -1), fragment_side::back},   // on the plane along the right edge, the rest behind
      {vector4(-1, 0, 0, 1), fragment_side::front},  // the same edge, the rest in front
      {vector4(0, 0, 1, -10), fragment_side::in_plane},
      {vector4(1, 1, 0, -2), fragment_side::back},    // touches one corner
  };
  for (const side_case& c : cases) EXPECT_EQ(fragment_split_by(scratch, f, c.plane).side, c.side);
}

TEST(occluder_fragment, a_walk_out_of_scratch_space_ends_or_drops_only_the_fragment_that_overflowed) {
  clear_state();
  occluder_tree& t = g_occluder_tree;
  // Node 0 splits at x = 0 (leaf 6 behind), node 1 in front of it at y = 0.
  t.planes[2] = vector4(1, 0, 0, 0);
  t.planes[3] = vector4(0, 1, 0, 0);
  t.nodes[0] = occluder_node{2, 1, -6};
  t.nodes[1] = occluder_node{3, -1, -7};
  t.node_count = 2;
  t.root = 0;
  for (const bool drop : {false, true}) {
    const fragment f = unit_square(10);
    // Room for the first split's two crossing points only.
    scratch.vertex_count = fragment_vertex_capacity - 3;
    vector4 corners[4];
    flat_quad(corners, -1, 1, -1, 1, 10);
    const fragment_bounds bounds{vector4(0, 0, 10, 1), 2.0f, 10.0f};
    std::vector<int> leaves;
    bool overflowed = false;
    int16_t root = t.root;
    const bool finished = fragment_walk(
        scratch, &root, f, bounds, false, drop, overflowed, [](int16_t, const fragment&) { return walk_step::go_on; },
        [&](int16_t*, int16_t leaf, const fragment&) {
          leaves.push_back(leaf);
          return walk_step::go_on;
        });
    EXPECT_TRUE(overflowed);
    EXPECT_EQ(finished, drop);
    // Dropping the front part lets the waiting back part reach its leaf.
    EXPECT_EQ(leaves, drop ? std::vector<int>{6} : std::vector<int>{}) << drop;
  }
  clear_state();
}

}  // namespace
