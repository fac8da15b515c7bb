/*
 * Checks the grid's cell values against occluders whose depths can be worked out by hand. The
 * tests that build a grid insert quads, run the analysis and then fill the grid, in that order,
 * and read single cells back from the global state. One test calls the cell evaluation directly.
 */
#include "render/city/occlusion/occlusion_grid.h"

#include <gtest/gtest.h>

#include "render/city/occlusion/occluder_tree.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/occlusion/occlusion_test_support.h"

namespace {

using namespace occlusion_test;

// The plain view: 45 degrees to each side, so a cell is 0.125 wide in
// tangent units; column 8 starts straight ahead.
constexpr float cell = 0.125f;

// The tree, view and grid are global, so state is cleared on both sides of a test to keep quads
// from leaking into the next.
class occlusion_grid_test : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_state();
    const render_data_descriptor d = plain_descriptor();
    occlusion_context_reset();
    occlusion_view_setup(d.camera, d.view_planes[0], d.view_planes[1], d.view_planes[2], d.view_planes[3],
                         d.view_planes[4]);
    occlusion_frame_reset();
  }
  void TearDown() override { clear_state(); }

  // A quad at the depth spanning the tangents u0..u1 across and v0..v1 up.
  static bool insert_at(float depth, float u0, float u1, float v0, float v1) {
    vector4 q[4];
    // A tangent times the depth is a position: -2 to 0 at depth 30 runs from x = -60 to 0, well
    // past the view's edge at -30.
    flat_quad(q, u0 * depth, u1 * depth, v0 * depth, v1 * depth, depth);
    return insert_occluder_quad(q);
  }

  static float value(int column, int row) { return g_occlusion_grid.cells[column * 16 + row]; }
};

TEST_F(occlusion_grid_test, cells_run_across_from_the_first_side_plane_and_up_from_the_third) {
  // The lower left quarter of the view, at depth 30.
  ASSERT_TRUE(insert_at(30, -2, 0, -2, 0));
  analyze_tree();
  build_grid();
  for (int column = 0; column < 16; ++column)
    for (int row = 0; row < 16; ++row) {
      // Tangent 0 is the border between columns 7 and 8, since -1 + 8 * 0.125 = 0.
      const bool covered = column < 8 && row < 8;
      ASSERT_NEAR(value(column, row), covered ? 30.0f : occlusion_nothing_hidden, covered ? 1e-3f : 0.0f)
          << column << " " << row;
    }
}

TEST_F(occlusion_grid_test, a_cell_covered_by_two_occluders_reads_the_farther_one) {
  // The occluders meet at tangent 0.0625, the middle of column 8, so only that column sees both
  // and has to choose.
  ASSERT_TRUE(insert_at(30, -2, 0.5f * cell, -2, 2));
  ASSERT_TRUE(insert_at(50, 0.5f * cell, 2, -2, 2));
  analyze_tree();
  build_grid();
  for (int row = 0; row < 16; ++row) {
    EXPECT_NEAR(value(7, row), 30.0f, 1e-3f) << row;
    EXPECT_NEAR(value(8, row), 50.0f, 1e-3f) << row;
    EXPECT_NEAR(value(9, row), 50.0f, 1e-3f) << row;
  }
}

TEST_F(occlusion_grid_test, a_cell_counts_as_covered_when_at_most_a_hundredth_of_it_shows) {
  struct coverage_case {
    float uncovered;  // of column 8's width
    float expected;
  };
  // The quad spans the full height, so the uncovered share of the width is also the share of the
  // area: 0.5 percent passes, 2 percent does not.
  for (const coverage_case& c : {coverage_case{0.005f, 30.0f}, coverage_case{0.02f, occlusion_nothing_hidden}}) {
    // Sets the state up afresh, or the first case's quad would still cover the cell in the second.
    SetUp();
    ASSERT_TRUE(insert_at(30, c.uncovered * cell, 2, -2, 2));
    analyze_tree();
    build_grid();
    EXPECT_NEAR(value(8, 5), c.expected, 1e-3f) << c.uncovered;
    EXPECT_NEAR(value(9, 5), 30.0f, 1e-3f) << c.uncovered;
  }
}

TEST_F(occlusion_grid_test, a_cell_never_reads_nearer_than_its_occluders_nearest_point) {
  ASSERT_TRUE(insert_at(30, -2, 2, -2, 2));
  // Leaf 6 belongs to the first quad: its planes start at index 2 and its own plane is the fifth.
  // The surface is still at 30, so reading 40 shows that the lower limit was applied.
  g_occluder_tree.leaf_min_depth[6] = 40.0f;
  analyze_tree();
  build_grid();
  EXPECT_NEAR(value(3, 12), 40.0f, 1e-3f);
}

TEST_F(occlusion_grid_test, a_slanted_occluder_bounds_each_cell_by_its_farthest_point_in_the_cell) {
  // The plane z = 30 + x / 3: a ray of tangent u meets it at depth
  // 30 / (1 - u / 3).
  vector4 q[4] = {vector4(-30, -60, 20, 1), vector4(30, -60, 40, 1), vector4(30, 60, 40, 1), vector4(-30, 60, 20, 1)};
  ASSERT_TRUE(insert_occluder_quad(q));
  analyze_tree();
  build_grid();
  // Column 8's far side has tangent 0.125.
  EXPECT_NEAR(value(8, 8), 30.0f / (1.0f - 0.125f / 3.0f), 1e-2f);
  // Column 4 ends at tangent -0.375, where the plane is at 30 / 1.125, about 26.7, against about
  // 31.3 for column 8.
  EXPECT_LT(value(4, 8), value(8, 8));
}

TEST_F(occlusion_grid_test, a_cell_whose_rectangle_lies_outside_the_view_reports_failure) {
  vector4 outside[4];
  // A negative depth puts the rectangle behind the eye, so the clip leaves nothing and the
  // caller's 5 must stay untouched.
  flat_quad(outside, -10, 10, -10, 10, -1000);
  float v = 5.0f;
  EXPECT_FALSE(occlusion_cell_depth(outside, &v));
  EXPECT_EQ(v, 5.0f);
}

}  // namespace
