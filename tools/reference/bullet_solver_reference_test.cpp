// The island solver on the whole road (the scene builder's collision pass,
// GJK, contact manifolds, islands, rows, integration): impacts and bounces,
// and a stack's time to rest against Bullet's btDiscreteDynamicsWorld with
// the same scene. Without Bullet the comparison reports a skip; the
// engine-only invariants run either way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixtures/physics_data/phys_scene_builder.h"

#ifdef RUVADE_HAVE_BULLET
#include "reference/bullet_phys_scene.h"
#endif

namespace {

constexpr float frame = 1.0f / 60.0f;

bool all_stable(const phys_scene_engine& e, int first, int count) {
  for (int i = first; i < first + count; ++i)
    if ((e.body(i)->flags & rigid_body_stable) == 0) return false;
  return true;
}

vector3d velocity_of(const phys_scene_engine& e, int i) {
  const vector4& v = e.body(i)->velocity;
  return vector3d(v.x, v.y, v.z);
}

// Two boxes in free space meet: the equal and opposite impulses of their
// contact keep the momentum, a glancing blow (offset, turning the boxes)
// as well as a head-on one, which also ends the approach.
TEST(SolverReference, ImpactKeepsMomentum) {
  struct {
    vector3d offset;
    bool head_on;
  } cases[] = {{vector3d(0, 0, 0), true}, {vector3d(0, 0.2f, 0.1f), false}};
  for (const auto& c : cases) {
    phys_scene scene;
    const int a = scene.add_box(vector3d(0.5f, 0.5f, 0.5f), vector3d(0, 0, 0), 1.0f);
    const int b = scene.add_box(vector3d(0.5f, 0.5f, 0.5f), vector3d(1.31f, c.offset.y, c.offset.z), 3.0f);
    for (int i : {a, b}) {
      scene.bodies[i].gravity_scale = 0.0f;
      scene.bodies[i].restitution = 0.5f;
    }
    scene.bodies[a].velocity = vector3d(4, 0, 0);
    scene.bodies[b].velocity = vector3d(-1, 0, 0.5f);
    phys_scene_engine ours(scene);
    auto momentum = [&]() {
      const vector3d va = velocity_of(ours, a), vb = velocity_of(ours, b);
      return vector3d(va.x + 3 * vb.x, va.y + 3 * vb.y, va.z + 3 * vb.z);
    };
    const vector3d p0 = momentum();
    for (int n = 0; n < 60; ++n) ours.step(frame);
    const vector3d p = momentum();
    const float scale = std::sqrt(p0.x * p0.x + p0.y * p0.y + p0.z * p0.z);
    EXPECT_NEAR(p.x, p0.x, 1e-4f * scale) << c.head_on;
    EXPECT_NEAR(p.y, p0.y, 1e-4f * scale) << c.head_on;
    EXPECT_NEAR(p.z, p0.z, 1e-4f * scale) << c.head_on;
    EXPECT_LT(velocity_of(ours, a).x, 3.0f) << c.head_on;  // they met
    if (c.head_on) {
      EXPECT_GE(velocity_of(ours, b).x - velocity_of(ours, a).x, -0.01f);
    }
  }
}

// Props bounce only when they hit faster than their gravity-scale field
// (2.0 for props): the field doubles as the bounce threshold.
TEST(SolverReference, PropsBounceOnlyAboveTheirGravityScale) {
  struct {
    float drop;  // height of the box's face above the ground's
    float gravity_scale;
    bool bounces;
  } cases[] = {
      {0.06f, 2.0f, false},  // hits at about 1.5 units/s: below the prop's 2
      {0.6f, 2.0f, true},    // about 4.9
      {0.12f, 1.0f, true},   // the same 1.5 units/s above a threshold of 1
  };
  for (const auto& c : cases) {
    phys_scene scene;
    scene.add_ground(vector3d(5, 0.5f, 5), 0.0f);
    const int box = scene.add_box(vector3d(0.5f, 0.5f, 0.5f), vector3d(0, 0.55f + c.drop, 0));
    scene.bodies[box].gravity_scale = c.gravity_scale;
    scene.bodies[box].restitution = 0.5f;
    phys_scene_engine ours(scene);
    float highest_up = 0;
    for (int n = 0; n < 60; ++n) {
      ours.step(frame);
      highest_up = std::max(highest_up, velocity_of(ours, box).y);
    }
    EXPECT_EQ(highest_up > 0.2f, c.bounces) << c.drop << " " << c.gravity_scale << " " << highest_up;
  }
}

#ifdef RUVADE_HAVE_BULLET

// Bullet's bodies never sleep here: the same rest rule is applied to its
// velocities (|v|^2 + |w|^2 at most 0.1225 for half a second, every body).
// Steps both engines for `frames` and checks that each comes to rest within
// twice the other's time.
void expect_rest_within_twice(phys_scene_engine& ours, bullet_phys_scene& theirs, int first, int count,
                              int frames) {
  int ours_rest = -1, theirs_rest = -1;
  float slow = 0;
  for (int n = 1; n <= frames; ++n) {
    ours.step(frame);
    theirs.step(frame);
    if (ours_rest < 0 && all_stable(ours, first, count)) ours_rest = n;
    float e = 0;
    for (int i = first; i < first + count; ++i)
      e = std::max(e, theirs.body(i)->getLinearVelocity().length2() + theirs.body(i)->getAngularVelocity().length2());
    slow = e <= 0.1225f ? slow + frame : 0.0f;
    if (theirs_rest < 0 && slow >= 0.5f - 1e-4f) theirs_rest = n;
  }
  ASSERT_GT(ours_rest, 0);
  ASSERT_GT(theirs_rest, 0);
  EXPECT_LE(ours_rest, 2 * theirs_rest);
  EXPECT_LE(theirs_rest, 2 * ours_rest);
}

// A stack of five comes to rest, every box flagged stable, within twice the
// time Bullet's takes by the same rule.
TEST(SolverReference, StackOfFiveComesToRestWithinTwiceBulletsTime) {
  phys_scene scene;
  scene.add_ground(vector3d(5, 0.5f, 5), 0.0f);
  const int first = scene.add_stack(5, vector3d(0.5f, 0.5f, 0.5f), vector3d(0, 0, 0), 0.1f);
  phys_scene_engine ours(scene);
  bullet_phys_scene theirs(scene, frame);
  expect_rest_within_twice(ours, theirs, first, 5, 300);
}

#else

TEST(SolverReference, BulletComparisonsSkippedWithoutBullet) {
  GTEST_SKIP() << "built without Bullet (REFERENCE_BULLET)";
}

#endif

}  // namespace
