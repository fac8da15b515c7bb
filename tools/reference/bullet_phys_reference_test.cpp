// The rigid-body engine against Bullet's btDiscreteDynamicsWorld with the
// same scenes (fixtures/physics_data/phys_scene_builder.h, reference/bullet_phys_scene.h):
// invariants rather than trajectories. The engine never links Bullet;
// without it these tests report a skip.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "fixtures/physics_data/phys_scene_builder.h"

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

constexpr float frame = 1.0f / 60.0f;

float speed(const rigid_body* b) {
  return std::sqrt(b->velocity.x * b->velocity.x + b->velocity.y * b->velocity.y + b->velocity.z * b->velocity.z);
}
float speed(const btRigidBody* b) { return b->getLinearVelocity().length(); }

// The first frame from which on the body moves slower than 0.05 up to the
// last frame run (frames counted from 1), or -1.
template <typename Body>
struct rest_watch {
  int since = -1;
  void see(int frame_number, const Body* b) {
    if (speed(b) < 0.05f) {
      if (since < 0) since = frame_number;
    } else {
      since = -1;
    }
  }
};

// A unit box dropped 1 m onto the ground and a stack of five: both engines
// bring them to rest in comparable times (within 2x), ours with every face
// 0.05 higher per contact than Bullet's (the two 0.025 skins).
TEST(BulletPhysReference, DroppedBoxAndStackRestLikeBulletsAboveTheSkins) {
  phys_scene scene;
  scene.add_ground(vector3d(20, 0.5f, 20), 0.0f);
  const int dropped = scene.add_box(vector3d(0.5f, 0.5f, 0.5f), vector3d(-4, 1.5f, 0));
  const int stack = scene.add_stack(5, vector3d(0.5f, 0.5f, 0.5f), vector3d(4, 0.02f, 0), 0.02f);
  phys_scene_engine ours(scene);
  bullet_phys_scene theirs(scene, frame);
  rest_watch<rigid_body> ours_rest;
  rest_watch<btRigidBody> theirs_rest;
  for (int f = 1; f <= 300; ++f) {
    ours.step(frame);
    theirs.step(frame);
    ours_rest.see(f, ours.body(dropped));
    theirs_rest.see(f, theirs.body(dropped));
  }
  ASSERT_GT(ours_rest.since, 0);
  ASSERT_GT(theirs_rest.since, 0);
  EXPECT_LE(ours_rest.since, 2 * theirs_rest.since);
  EXPECT_GE(2 * ours_rest.since, theirs_rest.since);

  EXPECT_NEAR(ours.position(dropped).y - theirs.position(dropped).y, 0.05f, 0.015f);
  EXPECT_NEAR(ours.position(dropped).y, 0.55f, 0.015f);
  EXPECT_NEAR(ours.position(dropped).x, -4.0f, 0.01f);

  for (int k = 0; k < 5; ++k) {
    const int i = stack + k;
    EXPECT_NEAR(ours.position(i).y - theirs.position(i).y, 0.05f * (k + 1), 0.02f * (k + 1)) << k;
  }
}

// Every kind of shape the scenes make comes to rest on the ground where
// Bullet's does, 0.05 higher (the two skins): a hull, a sphere, a capsule
// lying on its side.
TEST(BulletPhysReference, EveryShapeRestsWhereBulletsDoesAboveTheSkins) {
  phys_scene scene;
  scene.add_ground(vector3d(20, 0.5f, 20), 0.0f);
  std::vector<vector3d> wedge = {{-0.5f, -0.4f, -0.5f}, {0.5f, -0.4f, -0.5f}, {-0.5f, -0.4f, 0.5f},
                                 {0.5f, -0.4f, 0.5f},   {-0.3f, 0.4f, 0.0f},  {0.3f, 0.4f, 0.0f}};
  const int hull = scene.add_hull(wedge, vector3d(-3, 1.0f, 0));
  const int ball = scene.add_sphere(0.4f, vector3d(0, 1.0f, 0));
  const int capsule = scene.add_capsule(0.3f, 0.6f, vector3d(3, 1.0f, 0));
  scene.bodies[capsule].pose = phys_scene_pose(vector3d(3, 1.0f, 0), 1.5707964f);
  phys_scene_engine ours(scene);
  bullet_phys_scene theirs(scene, frame);
  for (int f = 0; f < 240; ++f) {
    ours.step(frame);
    theirs.step(frame);
  }
  for (int i : {hull, ball, capsule}) {
    EXPECT_NEAR(ours.position(i).y - theirs.position(i).y, 0.05f, 0.015f) << i;
    EXPECT_LT(speed(ours.body(i)), 0.05f) << i;
  }
  EXPECT_NEAR(ours.position(ball).y, 0.45f, 0.015f);
  EXPECT_NEAR(ours.position(capsule).y, 0.35f, 0.015f);
  EXPECT_NEAR(ours.position(hull).y, 0.45f, 0.015f);
}

// A box sliding down a 30 degree ramp with friction 0.2 covers Coulomb's
// distance, 1/2 g (sin a - mu cos a) t^2, within 10 %, as Bullet's does.
TEST(BulletPhysReference, SlideDownARampCoversCoulombsDistance) {
  const float angle = -0.5235988f;  // the surface falls toward +x
  phys_scene scene;
  scene.add_ramp(angle, vector3d(8, 0.25f, 2), vector3d(0, 0, 0));
  const vector3d normal(-std::sin(angle), std::cos(angle), 0);
  const float lift = 0.25f + 0.5f + 0.025f;
  const int box = scene.add_box(vector3d(0.5f, 0.5f, 0.5f),
                                vector3d(-4 * std::cos(angle) + normal.x * lift,
                                         -4 * std::sin(angle) + normal.y * lift, 0));
  scene.bodies[box].pose = phys_scene_pose(
      vector3d(scene.bodies[box].pose.m[3][0], scene.bodies[box].pose.m[3][1], 0), angle);
  scene.bodies[box].friction = 0.2f;
  phys_scene_engine ours(scene);
  bullet_phys_scene theirs(scene, frame);
  const vector3d start = ours.position(box);
  const int frames = 60;
  for (int f = 0; f < frames; ++f) {
    ours.step(frame);
    theirs.step(frame);
  }
  const double t = frames * frame;
  const double expected = 0.5 * 9.8 * (std::sin(-angle) - 0.2 * std::cos(angle)) * t * t;
  auto along = [&](const vector3d& p) {
    return (p.x - start.x) * std::cos(angle) + (p.y - start.y) * std::sin(angle);
  };
  EXPECT_NEAR(along(ours.position(box)) / expected, 1.0, 0.1);
  EXPECT_NEAR(along(theirs.position(box)) / expected, 1.0, 0.1);
}

#else

TEST(BulletPhysReference, SkippedWithoutBullet) { GTEST_SKIP() << "built without Bullet (REFERENCE_BULLET)"; }

#endif

}  // namespace
