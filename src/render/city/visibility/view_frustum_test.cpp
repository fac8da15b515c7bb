/*
 * Checks the frustum planes, the view pyramid and the sphere test against one camera whose answers
 * can be worked out by hand. The fixture writes the view parameters and camera into g_world_view,
 * derives the view matrix and runs view_frustum_update, so its tests only read results that are
 * already built. As that state is global, it is saved first and put back afterwards. The
 * empty-frustum test needs no view and stands outside the fixture.
 */
#include "render/city/visibility/view_frustum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/lights/view_culling.h"

namespace {

float signed_distance(const vector4& p, float x, float y, float z) { return p.x * x + p.y * y + p.z * z + p.w; }

// The camera at (100, 10, 50) turned to look along +x: its right row is -z,
// its forward row +x.
matrix4x4 turned_camera() {
  matrix4x4 m;
  m.set_identity();
  // The identity leaves ones on the diagonal, so each turned row must clear its old entry as well
  // as set the new one. The up row stays (0, 1, 0).
  m.m[0][0] = 0; m.m[0][2] = -1;  // right
  m.m[2][0] = 1; m.m[2][2] = 0;   // forward
  m.m[3][0] = 100; m.m[3][1] = 10; m.m[3][2] = 50;
  return m;
}

// The world-to-view matrix of a rigid camera.
matrix4x4 view_of(const matrix4x4& c) {
  // Transposing the 3x3 part inverts it only because the camera's rows are unit length and at
  // right angles; a scaled camera would need a real inverse.
  matrix4x4 v;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) v.m[r][k] = c.m[k][r];
    v.m[r][3] = 0;
  }
  // Minus the camera position dotted with each camera row. For turned_camera this gives (50, -10,
  // -100), which brings the eye (100, 10, 50) to the origin.
  for (int k = 0; k < 3; ++k)
    v.m[3][k] = -(c.m[3][0] * c.m[k][0] + c.m[3][1] * c.m[k][1] + c.m[3][2] * c.m[k][2]);
  v.m[3][3] = 1;
  return v;
}

class view_frustum_test : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = g_world_view;
    g_world_view.field_of_view = 1.5707964f;  // 90 degrees
    g_world_view.aspect = 0.75f;
    g_world_view.near_plane = 1.0f;
    g_world_view.far_plane = 1000.0f;
    g_world_view.camera = turned_camera();
    g_world_view.view = view_of(g_world_view.camera);
    // Must come last, since it reads the fields and the matrix set above.
    view_frustum_update();
  }
  void TearDown() override { g_world_view = saved; }
  world_view saved;
};

TEST_F(view_frustum_test, planes_point_into_the_view_in_their_order) {
  const view_frustum& f = g_world_view.frustum;
  ASSERT_EQ(f.count, 6u);
  for (uint32_t i = 0; i < 6; ++i) {
    const vector4& p = f.planes[i];
    // With unit normals signed_distance is in world units, so a sphere's radius can be compared
    // with it directly.
    EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f, 1e-4f) << i;
    // A point straight ahead lies inside every plane.
    EXPECT_GT(signed_distance(p, 200, 10, 50), 0.0f) << i;
  }
  // Compares bits, not near values: the planes handed out for culling must be the very ones in the
  // frustum.
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(&current_view_planes()[i], &f.planes[i], sizeof(vector4)), 0);
  // Far and near: along the forward row.
  EXPECT_NEAR(signed_distance(f.planes[2], 100 + 1000, 10, 50), 0.0f, 1e-2f);
  EXPECT_LT(signed_distance(f.planes[2], 100 + 1001, 10, 50), 0.0f);
  EXPECT_NEAR(signed_distance(f.planes[5], 101, 10, 50), 0.0f, 1e-4f);
  EXPECT_LT(signed_distance(f.planes[5], 99, 10, 50), 0.0f);
  // Left (camera's -x is world +z) and right: at 90 degrees the side planes
  // run at 45 degrees.
  EXPECT_LT(signed_distance(f.planes[0], 110, 10, 50 + 20), 0.0f);
  // At 10 ahead, a 45-degree plane is 10 to the side. A point 20 to the right is therefore inside
  // the left plane and outside the right one.
  EXPECT_GT(signed_distance(f.planes[0], 110, 10, 50 - 20), 0.0f);
  EXPECT_LT(signed_distance(f.planes[1], 110, 10, 50 - 20), 0.0f);
  EXPECT_GT(signed_distance(f.planes[1], 110, 10, 50 + 5), 0.0f);
}

TEST_F(view_frustum_test, the_pyramid_is_the_eye_and_one_unit_along_each_corner_ray) {
  ASSERT_EQ(g_world_view.pyramid_count, 5u);
  EXPECT_FLOAT_EQ(g_world_view.pyramid[0].x, 100);
  EXPECT_FLOAT_EQ(g_world_view.pyramid[0].y, 10);
  EXPECT_FLOAT_EQ(g_world_view.pyramid[0].z, 50);
  // Starts at 1 because entry 0 is the eye, at distance zero.
  for (int i = 1; i < 5; ++i) {
    const vector4& p = g_world_view.pyramid[i];
    const float dx = p.x - 100, dy = p.y - 10, dz = p.z - 50;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 1.0f, 1e-4f) << i;
    EXPECT_GT(dx, 0.0f) << i;  // ahead
  }
  // Points 1 and 2 are the upper corners, 3 and 4 the lower.
  EXPECT_GT(g_world_view.pyramid[1].y, 10.0f);
  EXPECT_GT(g_world_view.pyramid[2].y, 10.0f);
  EXPECT_LT(g_world_view.pyramid[3].y, 10.0f);
  EXPECT_LT(g_world_view.pyramid[4].y, 10.0f);
}

TEST_F(view_frustum_test, spheres_wholly_outside_one_plane_are_not_contained) {
  const view_frustum& f = g_world_view.frustum;
  EXPECT_TRUE(frustum_contains_sphere(f, vector4(300, 10, 50, 1)));
  EXPECT_FALSE(frustum_contains_sphere(f, vector4(50, 10, 50, 10)));  // behind
  // The near plane is at x = 101, so the centre is 6 behind it, less than the radius of 10. The
  // sphere at x = 50 is 51 behind and is rejected.
  EXPECT_TRUE(frustum_contains_sphere(f, vector4(95, 10, 50, 10)));   // straddles the near plane
  EXPECT_FALSE(frustum_contains_sphere(f, vector4(1200, 10, 50, 10)));

  view_frustum copy;
  frustum_copy(copy, f);
  EXPECT_EQ(copy.count, 6u);
  EXPECT_FALSE(frustum_contains_sphere(copy, vector4(50, 10, 50, 10)));
}

TEST(view_frustum_empty_test, an_empty_frustum_contains_every_sphere) {
  // Value initialisation makes the plane count 0, so nothing can reject the sphere, however far
  // out it is.
  view_frustum empty{};
  EXPECT_TRUE(frustum_contains_sphere(empty, vector4(1e30f, -1e30f, 0, 0)));
}

}  // namespace
