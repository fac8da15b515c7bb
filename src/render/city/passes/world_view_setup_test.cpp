#include "render/city/passes/world_view_setup.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/city/view/world_view.h"

namespace {

constexpr float pi = 3.14159265358979f;

// The point (row vector, w 1) times the matrix.
vector4 transform(const matrix4x4& m, float x, float y, float z) {
  float v[4];
  for (int c = 0; c < 4; ++c) v[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
  return vector4(v[0], v[1], v[2], v[3]);
}

class WorldViewSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = g_world_view;
    saved_fov = render_camera.fov;
    g_world_view.aspect = 0.75f;
    g_world_view.near_plane = 1.0f;
    g_world_view.far_plane = 1001.0f;
    g_world_view.view_override = false;
  }
  void TearDown() override {
    g_world_view = saved;
    render_camera.fov = saved_fov;
    ngl_reset_frame();
  }
  world_view saved;
  float saved_fov = 0.0f;
};

TEST_F(WorldViewSetup, APointAheadLandsAtTheScreenCentreAndTheCornersOfTheView) {
  render_camera.fov = 90.0f;
  world_view_setup(vector3d(5, 2, 0), vector3d(5, 2, 10), vector3d(0, 1, 0));
  EXPECT_FLOAT_EQ(g_world_view.field_of_view, pi / 2);
  // Straight ahead at any depth: the middle of the 640 x 480 screen.
  vector4 p = transform(g_world_view.world_to_screen, 5, 2, 100);
  EXPECT_NEAR(p.x / p.w, 320.0f, 1e-3f);
  EXPECT_NEAR(p.y / p.w, 240.0f, 1e-3f);
  // 45 degrees to the right (x) at the edge of a 90-degree view: the right
  // edge; up by aspect x that: the top edge (screen y grows down).
  p = transform(g_world_view.world_to_screen, 5 + 100, 2 + 75, 100);
  EXPECT_NEAR(p.x / p.w, 640.0f, 1e-2f);
  EXPECT_NEAR(p.y / p.w, 0.0f, 1e-2f);
  // Depth 0 at the near plane, 1 at the far plane.
  p = transform(g_world_view.world_to_screen, 5, 2, 1);
  EXPECT_NEAR(p.z / p.w, 0.0f, 1e-5f);
  p = transform(g_world_view.world_to_screen, 5, 2, 1001);
  EXPECT_NEAR(p.z / p.w, 1.0f, 1e-5f);
}

TEST_F(WorldViewSetup, ACameraFieldOfViewOfZeroMeans69Degrees) {
  render_camera.fov = 0.0f;
  world_view_setup(vector3d(0, 0, 0), vector3d(0, 0, 1), vector3d(0, 1, 0));
  EXPECT_FLOAT_EQ(g_world_view.field_of_view, 69.0f * pi / 180.0f);
}

TEST_F(WorldViewSetup, TheOverrideViewReplacesTheLookAtWhileItsFlagIsSet) {
  render_camera.fov = 90.0f;
  view_override_set(vector3d(0, 100, 0), vector3d(0, 0, 0), vector3d(0, 0, 1));
  g_world_view.view_override = true;
  world_view_setup(vector3d(0, 0, 0), vector3d(0, 0, 1), vector3d(0, 1, 0));
  // Looking down from 100: the origin is 100 ahead.
  vector4 p = transform(g_world_view.view, 0, 0, 0);
  EXPECT_NEAR(p.z, 100.0f, 1e-4f);
  EXPECT_NEAR(p.x, 0.0f, 1e-4f);
  g_world_view.view_override = false;
  world_view_setup(vector3d(0, 0, 0), vector3d(0, 0, 1), vector3d(0, 1, 0));
  p = transform(g_world_view.view, 0, 0, 7);
  EXPECT_NEAR(p.z, 7.0f, 1e-5f);
}

TEST_F(WorldViewSetup, WorldViewFromCameraLooksAlongTheCamerasForwardRow) {
  render_camera.fov = 90.0f;
  matrix4x4& c = g_world_view.camera;
  // Turned to look along +x, standing at (0, 10, 0).
  c.set_identity();
  c.m[0][0] = 0, c.m[0][2] = -1;
  c.m[2][0] = 1, c.m[2][2] = 0;
  c.m[3][1] = 10;
  world_view_from_camera();
  vector4 p = transform(g_world_view.view, 30, 10, 0);
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.y, 0.0f, 1e-5f);
  EXPECT_NEAR(p.z, 30.0f, 1e-5f);
}

TEST_F(WorldViewSetup, TheScenesVerticalFieldOfViewFollowsTheAspect) {
  ngl_reset_frame();
  nglScene* scene = nglListBeginScene(0);
  ASSERT_NE(scene, nullptr);
  g_world_view.field_of_view = pi / 2;
  g_world_view.aspect = 0.75f;
  world_scene_set_perspective();
  EXPECT_NEAR(scene->fov, 73.7398f, 1e-3f);
  EXPECT_FLOAT_EQ(scene->near_plane, 1.0f);
  EXPECT_FLOAT_EQ(scene->far_plane, 1001.0f);
  EXPECT_NEAR(vertical_fov_degrees(pi / 2, 0.5625f), 58.7155f, 1e-3f);
}

}  // namespace
