// The rigid-body engine against Bullet's btDiscreteDynamicsWorld with the
// same scenes (fixtures/phys_scene_builder.h, reference/bullet_phys_scene.h):
// invariants rather than trajectories. The engine never links Bullet;
// without it these tests report a skip.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "fixtures/phys_scene_builder.h"

#ifdef RUVADE_HAVE_BULLET
#include "reference/bullet_phys_scene.h"
#endif

namespace {

#ifdef RUVADE_HAVE_BULLET

// Free fall with the sub-step h: y_n = y_0 + v_0 n h - 9.8 s h^2 n (n + 1) / 2,
// velocity first, then position (both engines integrate so).
TEST(BulletPhysReference, FreeFallFollowsTheClosedFormAsBulletDoes) {
  const float frame = 1.0f / 60.0f;
  for (float scale : {1.0f, 2.0f, 0.5f}) {
    phys_scene scene;
    const int box = scene.add_box(vector3d(0.5f, 0.5f, 0.5f), vector3d(1, 100, -2));
    scene.bodies[box].velocity = vector3d(0, 3, 0);
    scene.bodies[box].gravity_scale = scale;
    const int ball = scene.add_sphere(0.3f, vector3d(-5, 50, 0), 2.0f);
    scene.bodies[ball].velocity = vector3d(1, 0, 0);
    scene.bodies[ball].gravity_scale = scale;
    phys_scene_engine ours(scene);
    bullet_phys_scene theirs(scene, frame);
    const double h = frame;
    for (int n = 1; n <= 180; ++n) {
      ours.step(frame);
      theirs.step(frame);
      const double y = 100 + 3 * n * h - 9.8 * scale * h * h * n * (n + 1) / 2;
      const double tolerance = 4.0 * n * FLT_EPSILON * std::max(std::fabs(y), 3.0 * n * h + 1.0);
      ASSERT_NEAR(ours.position(box).y, y, tolerance) << "scale " << scale << " frame " << n;
      ASSERT_NEAR(ours.position(box).y, theirs.position(box).y, tolerance) << "scale " << scale << " frame " << n;
      EXPECT_EQ(ours.position(box).x, 1.0f);
      EXPECT_EQ(ours.position(box).z, -2.0f);
      const double x = -5 + n * h;
      ASSERT_NEAR(ours.position(ball).x, x, 4.0 * n * FLT_EPSILON * 5);
      ASSERT_NEAR(ours.position(ball).x, theirs.position(ball).x, 4.0 * n * FLT_EPSILON * 5);
      ASSERT_NEAR(ours.position(ball).y, theirs.position(ball).y, tolerance);
    }
    // Nothing turned.
    EXPECT_EQ(ours.pose(box).m[0][0], 1.0f);
    EXPECT_EQ(ours.pose(box).m[1][1], 1.0f);
  }
}

#else

TEST(BulletPhysReference, SkippedWithoutBullet) { GTEST_SKIP() << "built without Bullet (REFERENCE_BULLET)"; }

#endif

}  // namespace
