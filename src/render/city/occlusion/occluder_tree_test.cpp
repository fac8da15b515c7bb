#include "render/city/occlusion/occluder_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/city/occlusion/occlusion_state.h"
#include "render/city/occlusion/occlusion_test_support.h"

namespace {

using namespace occlusion_test;

class occluder_tree_test : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_state();
    set_view(plain_descriptor());
  }
  void TearDown() override { clear_state(); }

  static void set_view(const render_data_descriptor& d) {
    occlusion_context_reset();
    occlusion_view_setup(d.camera, d.view_planes[0], d.view_planes[1], d.view_planes[2], d.view_planes[3],
                         d.view_planes[4]);
    occlusion_frame_reset();
  }

  // The planes met going down the back children from the root, and the
  // leaf reached.
  static std::vector<int> back_chain(int16_t* leaf) {
    std::vector<int> planes;
    int16_t child = g_occluder_tree.root;
    while (child >= 0) {
      planes.push_back(g_occluder_tree.nodes[child].plane);
      child = g_occluder_tree.nodes[child].back;
    }
    *leaf = static_cast<int16_t>(-child);
    return planes;
  }
};

TEST_F(occluder_tree_test, the_first_quad_becomes_a_chain_of_its_edge_planes_ending_in_its_solid_leaf) {
  vector4 q[4];
  flat_quad(q, -2, 2, -1, 1, 10);
  ASSERT_TRUE(insert_occluder_quad(q));
  const occluder_tree& t = g_occluder_tree;
  EXPECT_EQ(t.plane_count, 7u);
  EXPECT_EQ(t.node_count, 4u);
  int16_t leaf = 0;
  // Opposite edges first: q0-q1, q2-q3, then q1-q2, q3-q0.
  EXPECT_EQ(back_chain(&leaf), (std::vector<int>{2, 4, 3, 5}));
  EXPECT_EQ(leaf, 6);
  for (uint32_t n = 0; n < t.node_count; ++n) EXPECT_EQ(t.nodes[n].front, -1) << n;
  const vector4 centre(0, 0, 10, 1), eye(0, 0, 0, 1), behind(0, 0, 20, 1);
  for (int p = 2; p <= 5; ++p) {
    EXPECT_LT(occlusion_dot(t.planes[p], centre), 0.0f) << p;
    EXPECT_NEAR(occlusion_dot(t.planes[p], eye), 1e-9f, 1e-6f) << p;  // through the eye
  }
  EXPECT_GT(occlusion_dot(t.planes[6], eye), 0.0f);
  EXPECT_LT(occlusion_dot(t.planes[6], behind), 0.0f);
  EXPECT_FLOAT_EQ(t.leaf_min_depth[6], 10.0f);
  EXPECT_FLOAT_EQ(t.leaf_max_depth[6], 10.0f);
}

TEST_F(occluder_tree_test, edges_clipped_away_by_the_view_make_no_planes_nodes) {
  // The quad reaches past the view on the left and right (45 degrees: x
  // from -10 to 10 at depth 10), so only its top and bottom edges bound it.
  vector4 q[4];
  flat_quad(q, -30, 30, -1, 1, 10);
  ASSERT_TRUE(insert_occluder_quad(q));
  int16_t leaf = 0;
  EXPECT_EQ(back_chain(&leaf), (std::vector<int>{2, 4}));
  EXPECT_EQ(leaf, 6);
  EXPECT_EQ(g_occluder_tree.plane_count, 7u);  // the five planes are written all the same
  // The depth range is that of the part in view.
  EXPECT_FLOAT_EQ(g_occluder_tree.leaf_min_depth[6], 10.0f);
}

TEST_F(occluder_tree_test, a_quad_wholly_behind_an_earlier_one_adds_nothing) {
  vector4 front[4], back[4];
  flat_quad(front, -4, 4, -4, 4, 10);
  flat_quad(back, -2, 2, -2, 2, 30);
  ASSERT_TRUE(insert_occluder_quad(front));
  const uint32_t planes = g_occluder_tree.plane_count, nodes = g_occluder_tree.node_count;
  EXPECT_FALSE(insert_occluder_quad(back));
  EXPECT_EQ(g_occluder_tree.plane_count, planes);
  EXPECT_EQ(g_occluder_tree.node_count, nodes);
}

TEST_F(occluder_tree_test, a_quad_crossing_an_earlier_surface_adds_one_split_plane_and_only_its_near_part) {
  vector4 wall[4];
  flat_quad(wall, -4, 4, -4, 4, 20);
  ASSERT_TRUE(insert_occluder_quad(wall));
  // A slanted quad passing through the wall: nearer than it for x < 0.
  vector4 slant[4] = {vector4(-2, -1, 15, 1), vector4(2, -1, 25, 1), vector4(2, 1, 25, 1), vector4(-2, 1, 15, 1)};
  ASSERT_TRUE(insert_occluder_quad(slant));
  const occluder_tree& t = g_occluder_tree;
  EXPECT_EQ(t.plane_count, 7u + 5u + 1u);
  const vector4& split = t.planes[12];
  // The split plane passes through the eye and the line where the two
  // surfaces cross (x = 0 at depth 20), with the near part behind it.
  EXPECT_NEAR(occlusion_dot(split, vector4(0, 0, 0, 1)), 0.0f, 1e-5f);
  EXPECT_NEAR(occlusion_dot(split, vector4(0, 0.5f, 20, 1)), 0.0f, 1e-4f);
  EXPECT_LT(occlusion_dot(split, vector4(-1, 0, 17.5f, 1)), 0.0f);
  // The node of the split plane keeps the wall's leaf in front.
  bool found = false;
  for (uint32_t n = 0; n < t.node_count; ++n)
    if (t.nodes[n].plane == 12) {
      found = true;
      EXPECT_EQ(t.nodes[n].front, -6);
    }
  EXPECT_TRUE(found);
}

TEST_F(occluder_tree_test, a_quad_seen_almost_edge_on_is_rejected) {
  // The eye lies 0.005 from the quad's plane.
  vector4 q[4] = {vector4(-1, 0.005f, 5, 1), vector4(1, 0.005f, 5, 1), vector4(1, 0.005f, 15, 1),
                  vector4(-1, 0.005f, 15, 1)};
  EXPECT_FALSE(insert_occluder_quad(q));
  EXPECT_EQ(g_occluder_tree.plane_count, 2u);
  EXPECT_EQ(g_occluder_tree.root, -1);
}

TEST_F(occluder_tree_test, storage_limits_stop_insertion_before_any_plane_is_written_past_the_end) {
  struct limit_case {
    uint32_t plane_count;
    uint32_t node_count;
    bool inserted;
  };
  const limit_case cases[] = {
      {994, 0, true},    // the quad's five planes fit, with the next free index at 999
      {995, 0, false},   // the five fit but the next free index is 1000
      {996, 0, false},   // the five would not fit
      {999, 0, false},
      {2, 1994, true},
      {2, 1995, false},
  };
  for (const limit_case& c : cases) {
    clear_state();
    set_view(plain_descriptor());
    occluder_tree& t = g_occluder_tree;
    t.plane_count = c.plane_count;
    t.node_count = c.node_count;
    for (uint32_t p = c.plane_count; p < occluder_plane_capacity; ++p) t.planes[p] = vector4(7, 7, 7, 7);
    vector4 q[4];
    flat_quad(q, -1, 1, -1, 1, 10);
    EXPECT_EQ(insert_occluder_quad(q), c.inserted) << c.plane_count << " " << c.node_count;
    EXPECT_EQ(t.plane_count, c.inserted ? c.plane_count + 5 : c.plane_count) << c.plane_count;
    EXPECT_EQ(t.node_count, c.inserted ? c.node_count + 4 : c.node_count) << c.plane_count;
    if (c.plane_count + 5 > occluder_plane_capacity) {
      for (uint32_t p = c.plane_count; p < occluder_plane_capacity; ++p) EXPECT_EQ(t.planes[p].x, 7.0f) << p;
    }
  }
}

TEST_F(occluder_tree_test, split_planes_are_refused_once_the_next_free_index_reaches_the_end) {
  vector4 wall[4];
  flat_quad(wall, -4, 4, -4, 4, 20);
  ASSERT_TRUE(insert_occluder_quad(wall));
  // Only the slanted quad's own five planes fit: the split its crossing of
  // the wall needs is refused, and nothing is added.
  g_occluder_tree.plane_count = 995;
  vector4 slant[4] = {vector4(-2, -1, 15, 1), vector4(2, -1, 25, 1), vector4(2, 1, 25, 1), vector4(-2, 1, 15, 1)};
  EXPECT_FALSE(insert_occluder_quad(slant));
  EXPECT_EQ(g_occluder_tree.plane_count, 995u);
}

TEST_F(occluder_tree_test, analysis_collapses_undecided_nodes_and_bounds_the_depths_below_each_node) {
  occluder_tree& t = g_occluder_tree;
  // Node 0 leads to node 2 in front and node 1 behind; node 1 decides
  // nothing (both children are leaf 6).
  t.plane_count = 10;
  t.leaf_min_depth[6] = 12.0f;
  t.leaf_max_depth[6] = 18.0f;
  t.leaf_min_depth[9] = 30.0f;
  t.leaf_max_depth[9] = 35.0f;
  t.nodes[0] = occluder_node{2, 2, 1};
  t.nodes[1] = occluder_node{3, -6, -6};
  t.nodes[2] = occluder_node{4, -1, -9};
  t.node_count = 3;
  t.root = 0;
  analyze_tree();
  EXPECT_EQ(t.node_collapse[1], -6);
  EXPECT_EQ(t.nodes[0].back, -6);  // the reference to node 1 is replaced
  EXPECT_EQ(t.node_collapse[0], 0);
  EXPECT_EQ(t.root, 0);
  EXPECT_FLOAT_EQ(t.node_min_depth[2], 30.0f);
  EXPECT_FLOAT_EQ(t.node_max_depth[2], occluder_open_depth);
  EXPECT_FLOAT_EQ(t.node_min_depth[0], 12.0f);
  EXPECT_FLOAT_EQ(t.node_max_depth[0], occluder_open_depth);
  EXPECT_EQ(t.node_height[2], 2);
  EXPECT_EQ(t.node_height[0], 3);
}

}  // namespace
