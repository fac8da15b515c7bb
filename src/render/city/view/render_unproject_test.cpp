/*
 * Checks the unprojection by a round trip, carrying screen points back to view space and
 * projecting them forward again, and by a matrix of zeros that leaves its equations without a
 * solution.
 */
#include "render/city/view/render_unproject.h"

#include <gtest/gtest.h>

#include "render/city/passes/world_view_setup.h"
#include "render/city/view/world_view.h"

namespace {

class RenderUnproject : public testing::Test {
 protected:
  void SetUp() override {
    // The view is one global for the whole process, so each test works on it and TearDown puts
    // this copy back.
    saved = g_world_view;
    g_world_view.aspect = 0.75f;
    g_world_view.near_plane = 0.3f;
    g_world_view.far_plane = 1000.0f;
    g_world_view.view_override = false;
  }
  void TearDown() override { g_world_view = saved; }
  world_view saved;
};

// The point the frame's projection shows on the virtual screen.
vector3d on_screen(const vector3d& view_point) {
  const vector4 s = vector4_transform(vector4(view_point.x, view_point.y, view_point.z, 1.0f),
                                      render_projection_matrix());
  // The third component is the divisor w, not a depth on the screen.
  return vector3d(s.x / s.w, s.y / s.w, s.w);
}

TEST_F(RenderUnproject, AScreenPointComesBackAtItsDepthWhereTheProjectionShowsIt) {
  world_view_setup(vector3d{0, 0, 0}, vector3d{0, 0, 1}, vector3d{0, 1, 0});
  struct row {
    float x, y, depth;
  };
  for (const row& r : {row{320, 240, 5}, row{0, 0, 2}, row{640, 480, 30}, row{420, 170, 12.5f}}) {
    SCOPED_TRACE(testing::Message() << r.x << ", " << r.y << " at " << r.depth);
    vector3d v;
    render_unproject(&v, r.x, r.y, r.depth);
    EXPECT_FLOAT_EQ(v.z, r.depth);
    const vector3d s = on_screen(v);
    EXPECT_NEAR(s.x, r.x, 1e-3f);
    EXPECT_NEAR(s.y, r.y, 1e-3f);
  }
  vector3d right, down;
  // Each point leaves the screen's centre along one axis, so one sign shows that axis's direction.
  render_unproject(&right, 640, 240, 1);
  render_unproject(&down, 320, 480, 1);
  EXPECT_GT(right.x, 0.0f);
  EXPECT_LT(down.y, 0.0f) << "screen y runs downward, view y upward";
}

TEST_F(RenderUnproject, AProjectionShowingNothingAnswersThePointOnTheViewAxis) {
  matrix4x4 nothing;
  for (auto& row : nothing.m)
    for (float& e : row) e = 0.0f;
  // All terms are zero, so the determinant 0 fails the 1e-12 test and (0, 0, 7) returns before any
  // division.
  const vector3d v = render_unproject_with(nothing, 100, 100, 7);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 7.0f);
}

}  // namespace
