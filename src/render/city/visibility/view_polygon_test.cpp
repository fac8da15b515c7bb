#include "render/city/visibility/view_polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/city/view/world_view.h"

namespace {

struct point2 {
  float x, z;
};

class view_polygon_test : public ::testing::Test {
 protected:
  void SetUp() override { saved = g_world_view; }
  void TearDown() override { g_world_view = saved; }

  // The eye and four corner rays (each scaled to one unit).
  void set_view(const vector3d& eye, const vector3d (&rays)[4]) {
    g_world_view.pyramid[0] = vector4(eye.x, eye.y, eye.z, 1);
    for (int i = 0; i < 4; ++i) {
      vector3d d = rays[i];
      d.normalize();
      g_world_view.pyramid[i + 1] = vector4(eye.x + d.x, eye.y + d.y, eye.z + d.z, 1);
    }
    g_world_view.pyramid_count = 5;
  }
  std::vector<point2> build(float ground, float reach) {
    ground_polygon polygon{};
    view_polygon_build(polygon, vector4(0, 0, 1, 0), ground, reach);
    return std::vector<point2>(reinterpret_cast<point2*>(polygon.points),
                               reinterpret_cast<point2*>(polygon.points) + polygon.count);
  }
  static bool holds(const std::vector<point2>& points, float x, float z) {
    for (const point2& p : points)
      if (std::fabs(p.x - x) < 1e-3f && std::fabs(p.z - z) < 1e-3f) return true;
    return false;
  }
  world_view saved;
};

TEST_F(view_polygon_test, ground_hits_within_the_reach_and_the_point_behind_the_eye) {
  // Two rays at 45 degrees down meet the ground 10 ahead and 10 to the
  // sides; two steeper ones 10 ahead and 5 to the sides.
  const vector3d rays[4] = {vector3d(-1, -1, 1), vector3d(1, -1, 1), vector3d(1, -2, 2), vector3d(-1, -2, 2)};
  set_view(vector3d(0, 10, 0), rays);
  const std::vector<point2> p = build(0.0f, 800.0f);
  EXPECT_TRUE(holds(p, 0, -20));  // 20 behind the eye along the forward row
  EXPECT_TRUE(holds(p, -10, 10));
  EXPECT_TRUE(holds(p, 10, 10));
  EXPECT_TRUE(holds(p, 5, 10));
  EXPECT_TRUE(holds(p, -5, 10));
  // The central ray's hit lies on the far edge, between the others: the
  // outline may keep it or, when rounding puts it a hair inside, not.
  EXPECT_GE(p.size(), 5u);
  EXPECT_LE(p.size(), 6u);
}

TEST_F(view_polygon_test, upward_and_far_rays_reach_out_along_their_direction) {
  // Two rays above the horizon, two that meet the ground beyond the reach.
  const vector3d rays[4] = {vector3d(-1, 1, 1), vector3d(1, 1, 1), vector3d(1, -0.01f, 1), vector3d(-1, -0.01f, 1)};
  set_view(vector3d(0, 10, 0), rays);
  const std::vector<point2> p = build(0.0f, 100.0f);
  const float r = 100.0f / std::sqrt(2.0f);
  EXPECT_TRUE(holds(p, -r, r));
  EXPECT_TRUE(holds(p, r, r));
  EXPECT_TRUE(holds(p, 0, -20));
  // The two far rays go to the same points as the upward ones; the central
  // ray points straight ahead.
  EXPECT_TRUE(holds(p, 0, 100));
}

TEST_F(view_polygon_test, a_camera_below_the_ground_looks_at_a_plane_five_below_itself) {
  const vector3d rays[4] = {vector3d(0, -1, 1), vector3d(0, -1, 1), vector3d(0, -1, 1), vector3d(0, -1, 1)};
  set_view(vector3d(0, 10, 0), rays);
  // Ground at 9.95: within 0.1 of the eye, so the plane is at 5.
  const std::vector<point2> p = build(9.95f, 800.0f);
  EXPECT_TRUE(holds(p, 0, 5));
  EXPECT_FALSE(holds(p, 0, 0.05f));
}

TEST_F(view_polygon_test, a_ray_straight_up_or_down_without_a_ground_hit_adds_nothing) {
  // Straight up: the ground hit lies behind, and the ray has no horizontal
  // direction to reach out along.
  const vector3d rays[4] = {vector3d(0, 1, 0), vector3d(0, 1, 0), vector3d(0, 1, 0), vector3d(0, 1, 0)};
  set_view(vector3d(0, 10, 0), rays);
  const std::vector<point2> p = build(0.0f, 800.0f);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_TRUE(holds(p, 0, -20));
}

TEST_F(view_polygon_test, the_copy_form_builds_from_its_own_view) {
  const vector3d rays[4] = {vector3d(-1, -1, 1), vector3d(1, -1, 1), vector3d(1, -2, 2), vector3d(-1, -2, 2)};
  set_view(vector3d(0, 10, 0), rays);
  g_world_view.camera.set_identity();
  view_polygon_view copy = view_polygon_view_from_world();
  // Move the world view away: the copy keeps what it took.
  g_world_view.pyramid[0] = vector4(500, 500, 500, 1);
  copy.ground_height = 5.0f;  // the 45-degree rays meet it 5 ahead
  ground_polygon polygon{};
  view_polygon_build_for_view(copy, polygon, 800.0f);
  const std::vector<point2> p(reinterpret_cast<point2*>(polygon.points),
                              reinterpret_cast<point2*>(polygon.points) + polygon.count);
  EXPECT_TRUE(holds(p, -5, 5));
  EXPECT_TRUE(holds(p, 0, -20));
}

}  // namespace
