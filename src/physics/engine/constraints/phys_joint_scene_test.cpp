// Joints, ropes and actuators through the engine's frame step: bodies held
// to the world body, no collision pass.

#include <gtest/gtest.h>

#include <cmath>

#include "physics/engine/constraints/phys_actuator.h"
#include "physics/engine/constraints/phys_joints.h"
#include "physics/engine/constraints/phys_rope.h"
#include "physics/engine/phys_test_world.h"

namespace {

using namespace phys_test;

constexpr float frame = 1.0f / 60.0f;

vector4 position_of(const rigid_body* b) { return vector4(b->pose.m[3][0], b->pose.m[3][1], b->pose.m[3][2], 0); }

float distance(const vector4& a, const vector4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void run(int frames) {
  for (int i = 0; i < frames; ++i) phys_world_step(frame);
}

TEST(JointScene, RigidAndSoftPointsHoldTheirBodyAndMeasureTheirForce) {
  // A unit mass hangs 1 below its anchor: rigidly, or on a spring of
  // stiffness 200 that stretches m g / k = 0.049 further.
  const struct {
    const char* what;
    bool soft;
    float stretch;
  } cases[] = {{"rigid", false, 0.0f}, {"spring", true, 9.8f / 200.0f}};
  for (const auto& c : cases) {
    scoped_world world;
    rigid_body* bob = make_body(0, -1, 0);
    rbc_point* joint = phys_pool_alloc_rbc_point(bob, phys_world_body(), false);
    rbc_set_pivots(joint, vector4(0, 1, 0, 0), vector4(0, 0, 0, 0));
    joint->soft = c.soft ? 1 : 0;
    joint->stiffness = 200.0f;
    joint->damping = 20.0f;
    run(180);
    EXPECT_NEAR(bob->pose.m[3][1], -1.0f - c.stretch, 0.1f * c.stretch + 2e-3f) << c.what;
    EXPECT_NEAR(bob->pose.m[3][0], 0.0f, 1e-4) << c.what;
    // The force measure is the squared pull, here the weight's.
    EXPECT_NEAR(std::sqrt(joint->force_squared), 9.8f, 0.2f) << c.what;
  }
}

TEST(JointScene, ARigidPendulumKeepsItsPivotWhileItSwings) {
  scoped_world world;
  rigid_body* bob = make_body(1, 0, 0);  // swung out level with the anchor
  rbc_point* joint = phys_pool_alloc_rbc_point(bob, phys_world_body(), false);
  rbc_set_pivots(joint, vector4(-1, 0, 0, 0), vector4(0, 0, 0, 0));
  float lowest = 0.0f;
  for (int i = 0; i < 120; ++i) {
    phys_world_step(frame);
    // The pivot: the bob's point (-1, 0, 0) in its axes.
    const vector4 p(bob->pose.m[3][0] - bob->pose.m[0][0], bob->pose.m[3][1] - bob->pose.m[0][1],
                    bob->pose.m[3][2] - bob->pose.m[0][2], 0);
    ASSERT_LT(distance(p, vector4(0, 0, 0, 0)), 0.02f) << i;
    lowest = std::min(lowest, bob->pose.m[3][1]);
  }
  EXPECT_LT(lowest, -0.95f);  // it swung through the bottom
}

TEST(JointScene, ARopeOnlyPullsKeepsItsMinimumAndReels) {
  scoped_world world;
  const vector4 anchor(0, 0, 0, 0);
  // Slack: the bob falls from 1 below the anchor until the rope of 2 is taut.
  rigid_body* bob = make_body(0.5f, -1, 0);
  rbc_dist* rope = phys_pool_alloc_rbc_dist(bob, phys_world_body(), false);
  rope->init(vector4(0, 0, 0, 0), anchor, 0.0f, 2.0f);
  run(10);
  EXPECT_LT(distance(position_of(bob), anchor), 1.9f);  // still falling freely
  float most = 0.0f;
  for (int i = 0; i < 120; ++i) {
    phys_world_step(frame);
    most = std::max(most, distance(position_of(bob), anchor));
  }
  EXPECT_GT(most, 1.98f);
  EXPECT_LT(most, 2.03f);

  // Reeled in to 1 within a frame: the bob is pulled up to it.
  rope->target_length = 1.0f;
  run(1);
  EXPECT_EQ(rope->length, 1.0f);
  run(60);
  EXPECT_NEAR(distance(position_of(bob), anchor), 1.0f, 0.03f);

  // A second bob on a strut of at least 1.5 starts 1 from the anchor.
  rigid_body* pushed = make_body(5, -1, 0);
  rbc_dist* strut = phys_pool_alloc_rbc_dist(pushed, phys_world_body(), false);
  strut->init(vector4(0, 0, 0, 0), vector4(5, 0, 0, 0), 1.5f, 2.0f);
  run(60);
  EXPECT_GT(distance(position_of(pushed), vector4(5, 0, 0, 0)), 1.48f);
}

TEST(JointScene, ATautRopeWithDampingLosesItsSwing) {
  // The same swing with and without sideways damping.
  float speed[2];
  for (int damped = 0; damped < 2; ++damped) {
    scoped_world world;
    rigid_body* bob = make_body(0, -2, 0);
    bob->velocity = vector4(3, 0, 0, 0);
    rbc_dist* rope = phys_pool_alloc_rbc_dist(bob, phys_world_body(), false);
    rope->init(vector4(0, 0, 0, 0), vector4(0, 0, 0, 0), 0.0f, 2.0f);
    rope->damping = damped ? 5.0f : 0.0f;
    run(300);
    float fastest = 0.0f;
    for (int i = 0; i < 90; ++i) {
      phys_world_step(frame);
      fastest = std::max(fastest, std::fabs(bob->velocity.x));
    }
    speed[damped] = fastest;
  }
  EXPECT_GT(speed[0], 2.5f);              // the undamped swing keeps its speed
  EXPECT_LT(speed[1], 0.5f * speed[0]);  // the damped one has lost most of it
}

// Hinges have no creation operation: the test takes a record of the pool
// and fills it.
rbc_hinge* hinge_to_world(rigid_body* body, const vector4& pivot_in_body) {
  phys_pool& pool = g_phys_world->hinges;
  rbc_hinge* h = static_cast<rbc_hinge*>(pool.slots[pool.count++]);
  *h = rbc_hinge{};
  h->a = body;
  h->b = phys_world_body();
  h->pivot_a = pivot_in_body;
  h->pivot_b = position_of(body);
  h->pivot_b.x += pivot_in_body.x, h->pivot_b.y += pivot_in_body.y, h->pivot_b.z += pivot_in_body.z;
  h->axis_a = vector4(0, 0, 1, 0);
  h->axis_b = vector4(0, 0, 1, 0);
  h->perp1_a = vector4(1, 0, 0, 0);
  h->perp2_a = vector4(0, 1, 0, 0);
  h->limit_reference_a = vector4(0, -1, 0, 0);  // the body hangs along it
  h->lower_limit_b = vector4(0, -1, 0, 0);
  h->upper_limit_b = vector4(0, -1, 0, 0);
  h->flags = rbc_hinge_limits_off;
  for (phys_pulse_sum* p : {&h->point_pulse[0], &h->point_pulse[1], &h->point_pulse[2], &h->friction_pulse,
                            &h->align_pulse[0], &h->align_pulse[1], &h->lower_pulse, &h->upper_pulse})
    *p = {phys_pulse_sum_none, 0.0f};
  return h;
}

float swing_degrees(const rigid_body* body) {
  // The body's -y axis against the world's, about z.
  return std::atan2(body->pose.m[1][0], body->pose.m[1][1]) * 180.0f / 3.14159265f;
}

TEST(JointScene, AHingeTurnsOnlyAboutItsAxisAndStopsAtItsLimit) {
  scoped_world world;
  // Hung 1 below the hinge, kicked about z and, off the axis, about x.
  rigid_body* body = make_body(0, -1, 0);
  body->angular_velocity = vector4(2, 0, 4, 0);
  body->velocity = vector4(4, 0, 0, 0);
  hinge_to_world(body, vector4(0, 1, 0, 0));
  float widest = 0.0f;
  for (int i = 0; i < 60; ++i) {
    phys_world_step(frame);
    // Its z axis stays the hinge axis.
    ASSERT_GT(body->pose.m[2][2], 0.9995f) << i;
    widest = std::max(widest, std::fabs(swing_degrees(body)));
  }
  EXPECT_GT(widest, 45.0f);

  // The same kick against limits at 30 degrees either side.
  scoped_world limited;
  rigid_body* held = make_body(0, -1, 0);
  held->angular_velocity = vector4(0, 0, 4, 0);
  held->velocity = vector4(4, 0, 0, 0);
  rbc_hinge* h = hinge_to_world(held, vector4(0, 1, 0, 0));
  const float s = std::sin(30.0f * 3.14159265f / 180.0f), c = std::cos(30.0f * 3.14159265f / 180.0f);
  // Limits on the world body: where the body's hanging axis may turn to.
  h->lower_limit_b = vector4(-s, -c, 0, 0);
  h->upper_limit_b = vector4(s, -c, 0, 0);
  h->flags = 0;
  widest = 0.0f;
  for (int i = 0; i < 60; ++i) {
    phys_world_step(frame);
    widest = std::max(widest, std::fabs(swing_degrees(held)));
  }
  EXPECT_GT(widest, 25.0f);
  EXPECT_LT(widest, 33.0f);
}

TEST(JointScene, AnActuatorTurnsItsBodyToTheTargetWithinItsTorque) {
  const float angle = 1.0f;  // radians about y
  for (const float max_torque : {1000.0f, 0.0f}) {
    scoped_world world;
    rigid_body* body = make_body(0, 0, 0);
    rbc_point* pin = phys_pool_alloc_rbc_point(body, phys_world_body(), false);
    rbc_set_pivots(pin, vector4(0, 0, 0, 0), vector4(0, 0, 0, 0));
    matrix4x4 start;
    start.set_identity();
    rbc_angular_actuator* servo = phys_pool_alloc_rbc_angular_actuator(phys_world_body(), body, false);
    servo->init(max_torque, start);
    phys_rotation_axis_cos_sin(servo->target, vector4(0, 1, 0, 0), std::cos(angle), std::sin(angle));
    run(1);
    EXPECT_EQ(servo->drive.m[0][0], servo->target.m[0][0]);  // the drive reached the target with the frame
    run(29);
    const float turned = std::atan2(-body->pose.m[0][2], body->pose.m[0][0]);
    if (max_torque > 0.0f)
      EXPECT_NEAR(std::fabs(turned), angle, 0.02f);
    else
      EXPECT_NEAR(turned, 0.0f, 1e-5f);
    EXPECT_NEAR(body->pose.m[1][1], 1.0f, 1e-3f);  // about y only
  }
}

}  // namespace
