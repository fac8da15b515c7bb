#include "render/ngl/frame/ngl_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

struct ngl_view_test : ::testing::Test {
  void SetUp() override { ngl_reset_frame(); }
  void TearDown() override { ngl_reset_frame(); }

  // A fresh scene drawing into a texture of the given size and flags.
  nglScene* scene_on(uint32_t width, uint32_t height, uint32_t flags = 0) {
    target = nglTexture{};
    target.width = width;
    target.height = height;
    target.flags = flags;
    nglScene* s = nglListBeginScene(0);
    nglSetSceneColorTarget(&target);
    return s;
  }

  nglTexture target{};
};

void expect_identity(const matrix4x4& m, float tolerance, const char* what) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], i == j ? 1.0f : 0.0f, tolerance) << what << " " << i << j;
}

bool inside(const vector4& plane, float x, float y, float z) { return plane.x * x + plane.y * y + plane.z * z >= plane.w; }

TEST_F(ngl_view_test, the_default_scene_projects_a_point_ahead_to_the_centre_of_its_target) {
  nglScene* s = scene_on(640, 360);
  vector4 p;
  nglSceneProjectPoint(&p, vector4(0.0f, 0.0f, 10.0f, 1.0f), s);
  EXPECT_EQ(s->dirty, 0);
  EXPECT_NEAR(p.x, 320.0f, 1e-3f);
  EXPECT_NEAR(p.y, 180.0f, 1e-3f);
  EXPECT_FLOAT_EQ(p.z, 10.0f);
  EXPECT_FLOAT_EQ(p.w, 0.0f);
  // Up in the world is up on the screen (smaller pixel y), right is right.
  nglSceneProjectPoint(&p, vector4(1.0f, 1.0f, 10.0f, 1.0f), s);
  EXPECT_GT(p.x, 320.0f);
  EXPECT_LT(p.y, 180.0f);
  // The default projection: half of 50 degrees, 4:3.
  const float t = std::tan(25.0f * 3.14159265f / 180.0f);
  EXPECT_NEAR(s->projection.m[0][0], 1.0f / (t * 4.0f / 3.0f), 1e-4f);
  EXPECT_NEAR(s->projection.m[1][1], 1.0f / t, 1e-4f);
  EXPECT_NEAR(s->projection.m[2][2], 10000.0f / 9999.0f, 1e-5f);
  EXPECT_FLOAT_EQ(s->projection.m[2][3], 1.0f);
}

TEST_F(ngl_view_test, a_screen_target_measures_in_the_640_by_480_virtual_screen) {
  nglScene* s = scene_on(1280, 720, ngl_texture_screen_target);
  float p[2];
  nglSceneProjectPoint2(p, vector4(0.0f, 0.0f, 55.0f, 1.0f), s);
  EXPECT_NEAR(p[0], 320.0f, 1e-3f);
  EXPECT_NEAR(p[1], 240.0f, 1e-3f);
  EXPECT_EQ(s->target_width, 1280u);
  // Its pixel matrix maps virtual pixels: (0, 0) to (-1, 1), (640, 480) to (1, -1).
  const matrix4x4& m = s->pixel_matrix;
  EXPECT_FLOAT_EQ(0 * m.m[0][0] + m.m[3][0], -1.0f);
  EXPECT_FLOAT_EQ(0 * m.m[1][1] + m.m[3][1], 1.0f);
  EXPECT_FLOAT_EQ(640 * m.m[0][0] + m.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(480 * m.m[1][1] + m.m[3][1], -1.0f);
}

TEST_F(ngl_view_test, a_scene_without_targets_is_one_pixel) {
  nglScene* s = nglListBeginScene(0);
  nglSetSceneColorTarget(nullptr);
  nglSetSceneDepthTarget(nullptr);
  nglSceneUpdateMatrices(s);
  EXPECT_EQ(s->target_width, 1u);
  EXPECT_EQ(s->target_height, 1u);
  nglTexture depth{};
  depth.width = 32;
  depth.height = 16;
  nglSetSceneDepthTarget(&depth);
  nglSceneUpdateMatrices(s);
  EXPECT_EQ(s->target_width, 32u);
  EXPECT_EQ(s->target_height, 16u);
}

TEST_F(ngl_view_test, the_scissor_widens_the_frustum_and_its_planes_stay_tight) {
  nglScene* s = scene_on(640, 480);
  const float t = std::tan(25.0f * 3.14159265f / 180.0f);
  const float tx = t * 4.0f / 3.0f;

  // A scissor equal to the viewport: the plain projection.
  nglSceneUpdateMatrices(s);
  EXPECT_NEAR(s->widened[0], tx, 1e-5f);
  EXPECT_NEAR(s->widened[1], t, 1e-5f);
  EXPECT_NEAR(s->projection.m[0][0], 1.0f / tx, 1e-4f);

  // The right half: m stays 1, the left plane passes through the view axis.
  nglSetSceneScissor(0.0f, -1.0f, 1.0f, 1.0f);
  nglSceneUpdateMatrices(s);
  EXPECT_NEAR(s->scissor_in_viewport[0], 0.0f, 1e-6f);
  EXPECT_NEAR(s->widened[0], tx, 1e-5f);
  EXPECT_NEAR(s->frustum[0].x, 1.0f, 1e-6f);
  EXPECT_NEAR(s->frustum[0].z, 0.0f, 1e-6f);
  EXPECT_TRUE(inside(s->frustum[0], 0.1f, 0.0f, 10.0f));
  EXPECT_FALSE(inside(s->frustum[0], -0.1f, 0.0f, 10.0f));

  // A viewport of the left half with the scissor on its right half: the
  // scissor sits at 0..2 in the viewport's own space, so the frustum is
  // twice as wide and symmetric, and the planes still hug the scissor.
  nglSetSceneViewport(-1.0f, -1.0f, 0.0f, 1.0f);
  nglSetSceneScissor(-0.5f, -1.0f, 0.5f, 1.0f);
  nglSceneUpdateMatrices(s);
  EXPECT_NEAR(s->scissor_in_viewport[0], 0.0f, 1e-6f);
  EXPECT_NEAR(s->scissor_in_viewport[2], 2.0f, 1e-6f);
  EXPECT_NEAR(s->widened[0], 2.0f * tx, 1e-5f);
  EXPECT_NEAR(s->viewport_matrix.m[0][0], 1.0f, 1e-6f);   // widened to -1.5 .. 0.5
  EXPECT_NEAR(s->viewport_matrix.m[3][0], -0.5f, 1e-6f);
  // The right plane lies at x = 2 tx z in view space.
  EXPECT_TRUE(inside(s->frustum[1], 1.9f * tx * 10.0f, 0.0f, 10.0f));
  EXPECT_FALSE(inside(s->frustum[1], 2.1f * tx * 10.0f, 0.0f, 10.0f));
  // A point on that plane projects onto the scissor's right edge, x = 0.5
  // in target coordinates: pixel (0.5 × 0.5 + 0.5) × 640.
  vector4 p;
  nglSceneProjectPoint(&p, vector4(2.0f * tx * 10.0f, 0.0f, 10.0f, 1.0f), s);
  EXPECT_NEAR(p.x, 480.0f, 1e-2f);
}

TEST_F(ngl_view_test, near_and_far_planes_and_a_moved_camera_cull_in_world_space) {
  nglScene* s = scene_on(640, 480);
  // A camera at (0, 0, -10) turned to look along -x.
  matrix4x4 camera;
  camera.set_identity();
  camera.m[0][0] = 0.0f, camera.m[0][2] = 1.0f;   // x axis along +z
  camera.m[2][0] = -1.0f, camera.m[2][2] = 0.0f;  // z axis (forward) along -x
  camera.m[3][2] = -10.0f;
  nglSetSceneCamera(camera);
  nglSetScenePerspective(60.0f, 2.0f, 100.0f);
  nglSceneUpdateMatrices(s);
  EXPECT_NEAR(s->camera_position.z, -10.0f, 1e-5f);
  EXPECT_NEAR(s->camera_forward.x, -1.0f, 1e-6f);
  auto all_inside = [&](float x, float y, float z) {
    for (const vector4& plane : s->frustum)
      if (!inside(plane, x, y, z)) return false;
    return true;
  };
  EXPECT_TRUE(all_inside(-50.0f, 0.0f, -10.0f));
  EXPECT_FALSE(all_inside(-1.0f, 0.0f, -10.0f));    // nearer than 2
  EXPECT_FALSE(all_inside(-150.0f, 0.0f, -10.0f));  // beyond 100
  EXPECT_FALSE(all_inside(50.0f, 0.0f, -10.0f));    // behind
  EXPECT_FALSE(all_inside(-50.0f, 60.0f, -10.0f));  // far above

  vector4 p;
  nglSceneProjectPoint(&p, vector4(-50.0f, 0.0f, -10.0f, 1.0f), s);
  EXPECT_NEAR(p.x, 320.0f, 1e-2f);
  EXPECT_NEAR(p.y, 240.0f, 1e-2f);
  EXPECT_NEAR(p.z, 50.0f, 1e-4f);
}

TEST_F(ngl_view_test, the_inverses_agree_and_unproject_undoes_project) {
  for (int kind = 0; kind < 2; ++kind) {
    nglScene* s = scene_on(800, 600);
    matrix4x4 camera;
    camera.set_from_facing_up(vector3d(0.3f, -0.2f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(5.0f, 2.0f, -3.0f));
    nglSetSceneCamera(camera);
    if (kind == 0) nglSetSceneOrtho(40.0f, 30.0f, 0.5f, 300.0f);
    else nglSetScenePerspective(70.0f, 0.5f, 300.0f);
    nglSetSceneScissor(-0.5f, -0.25f, 1.0f, 0.75f);
    nglSceneUpdateMatrices(s);

    matrix4x4 product;
    nglMatrixMul(product, s->world_to_target, s->target_to_world);
    expect_identity(product, 2e-3f, "W x inverse");
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(s->world_to_target_inverse2.m[i][j], s->target_to_world.m[i][j],
                    1e-3f * (1.0f + std::fabs(s->target_to_world.m[i][j])));
        EXPECT_NEAR(s->target_to_world2.m[i][j], s->target_to_world.m[i][j],
                    1e-3f * (1.0f + std::fabs(s->target_to_world.m[i][j])));
      }
    nglMatrixMul(product, s->projection_to_target, s->target_to_camera);
    expect_identity(product, 1e-4f, "analytic inverse");

    const vector4 world(7.0f, 3.0f, 20.0f, 1.0f);
    vector4 screen;
    nglSceneProjectPoint(&screen, world, s);
    vector4 back;
    nglSceneUnprojectPoint(&back, screen, s, nglGetSceneCameraToWorld(s));
    EXPECT_NEAR(back.x, world.x, 1e-2f) << kind;
    EXPECT_NEAR(back.y, world.y, 1e-2f) << kind;
    EXPECT_NEAR(back.z, world.z, 1e-2f) << kind;
    nglListEndScene();
  }
}

TEST_F(ngl_view_test, the_orthographic_box_maps_its_width_onto_the_target) {
  nglScene* s = scene_on(64, 32);
  nglSetSceneAspect(1.0f);
  nglSetSceneOrtho(1.0f, 1.0f, 0.2f, 65536.0f);
  vector4 p;
  nglSceneProjectPoint(&p, vector4(0.5f, -0.5f, 5.0f, 1.0f), s);
  EXPECT_NEAR(p.x, 48.0f, 1e-4f);
  EXPECT_NEAR(p.y, 24.0f, 1e-4f);
  EXPECT_FLOAT_EQ(s->widened[0], 0.0f);
  EXPECT_FLOAT_EQ(s->frustum[0].w, -1.0f);  // left: x >= -1

  // A wider box culls at its own edges: what projects inside the target is
  // inside every plane, what projects outside is outside one.
  nglSetSceneAspect(2.0f);
  nglSetSceneOrtho(10.0f, 5.0f, 0.2f, 100.0f);
  nglSetSceneScissor(-1.0f, -1.0f, 0.5f, 1.0f);
  nglSceneUpdateMatrices(s);
  struct row {
    float x, y;
    bool visible;
  };
  const row rows[] = {{19.0f, 0.0f, false}, {9.0f, 0.0f, true}, {11.0f, 0.0f, false}, {-19.0f, 4.9f, true},
                      {-21.0f, 0.0f, false}, {0.0f, 5.1f, false}, {0.0f, -4.9f, true}};
  for (const row& r : rows) {
    bool in = true;
    for (const vector4& plane : s->frustum) in = in && inside(plane, r.x, r.y, 5.0f);
    nglSceneProjectPoint(&p, vector4(r.x, r.y, 5.0f, 1.0f), s);
    const bool on_scissor = p.x >= 0.0f && p.x <= 48.0f && p.y >= 0.0f && p.y <= 32.0f;
    EXPECT_EQ(in, r.visible) << r.x << " " << r.y;
    EXPECT_EQ(on_scissor, r.visible) << r.x << " " << r.y;
  }
}

TEST(ngl_matrix_test, a_singular_matrix_has_the_identity_for_its_adjugate_inverse) {
  matrix4x4 m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[i][j] = static_cast<float>(i + j);
  EXPECT_FLOAT_EQ(nglMatrixDeterminant(m), 0.0f);
  matrix4x4 out;
  nglMatrixInverseAdjugate(out, m);
  expect_identity(out, 0.0f, "singular");

  m.set_identity();
  m.m[0][0] = 2.0f;
  m.m[3][1] = 4.0f;
  EXPECT_FLOAT_EQ(nglMatrixDeterminant(m), 2.0f);
  nglMatrixInverseAdjugate(out, m);
  EXPECT_FLOAT_EQ(out.m[0][0], 0.5f);
  EXPECT_FLOAT_EQ(out.m[3][1], -4.0f);
  matrix4x4 cofactors;
  nglMatrixAdjugate(cofactors, m, false);
  EXPECT_FLOAT_EQ(cofactors.m[1][3], -8.0f);  // the cofactor of (1, 3)
  nglMatrixAdjugate(cofactors, m, true);
  EXPECT_FLOAT_EQ(cofactors.m[3][1], -8.0f);

  // The affine product ignores b's w column.
  matrix4x4 a;
  a.set_identity();
  a.m[3][0] = 1.0f;
  matrix4x4 b = m;
  b.m[0][3] = 9.0f;
  nglMatrixMulAffine(out, a, b);
  EXPECT_FLOAT_EQ(out.m[0][3], 0.0f);
  EXPECT_FLOAT_EQ(out.m[3][0], 2.0f);
  EXPECT_FLOAT_EQ(out.m[3][3], 1.0f);
}

}  // namespace
