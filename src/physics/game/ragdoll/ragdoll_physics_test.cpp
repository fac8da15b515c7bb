#include "physics/game/ragdoll/ragdoll_physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "physics/engine/constraints/phys_ragdoll_joint.h"
#include "physics/engine/solver/phys_rows.h"
#include "physics/engine/phys_test_world.h"

namespace {

using phys_test::pose_at;
using phys_test::scoped_world;

const vector4 zero4(0, 0, 0, 0);

vector4 position(const rigid_body* b) { return vector4(b->pose.m[3][0], b->pose.m[3][1], b->pose.m[3][2], 0); }

// A ragdoll record with n bodies of the given masses placed along x, at rest.
struct test_ragdoll {
  ragdoll_physics r;
  explicit test_ragdoll(std::initializer_list<float> masses) {
    ragdoll_physics_init(r);
    ragdoll_reserve_slots(r, int32_t(masses.size()));
    int32_t i = 0;
    for (float m : masses) {
      rigid_body* b = ragdoll_create_body(r, i);
      EXPECT_NE(b, nullptr) << "the test world has room for every body";
      if (b == nullptr) return;
      b->init(m, vector4(0.1f, 0.1f, 0.1f, 0), pose_at(float(i), 0, 0), zero4, zero4, 0.0f, 0);
      ++i;
    }
  }
  rigid_body* body(int i) const { return r.bodies[i]; }
};

// The sum over the bodies of (force accumulator) - that is of the impulses
// added, the accumulator holding impulses until the frame step.
vector4 impulse_sum(const ragdoll_physics& r) {
  vector4 s = zero4;
  for (int i = 0; i < r.bodies.count; ++i)
    if (r.bodies[i] != nullptr) s = phys_v_add(s, r.bodies[i]->force);
  return s;
}

TEST(RagdollPhysics, ARecordStartsEmptyAwakeAndWithoutALaunch) {
  ragdoll_physics r;
  r.settled = 1;
  r.launch_frames_left = 7;
  ragdoll_physics_init(r);
  EXPECT_EQ(r.bodies.first, r.bodies.slots);
  EXPECT_EQ(r.actuators.first, r.actuators.slots);
  EXPECT_EQ(r.spare[1].first, r.spare[1].slots);
  EXPECT_EQ(r.joints.count, 0);
  EXPECT_EQ(r.settled, 0u);
  EXPECT_EQ(r.mean_motion, 1000.0f);
  EXPECT_EQ(r.resting_fraction, 0.0f);
  EXPECT_EQ(r.launch_frames_left, 0u);

  ragdoll_reserve_slots(r, 6);
  ragdoll_reserve_slots(r, 6);  // at most ten
  EXPECT_EQ(r.bodies.count, 10);
  EXPECT_EQ(r.joints.count, 10);
  EXPECT_EQ(r.actuators.count, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r.bodies[i], nullptr);
}

TEST(RagdollPhysics, CreationFillsSlotsAndLeavesThemEmptyWhenAPoolIsFullOrABodyIsMissing) {
  scoped_world world(phys_test::small_info(2));
  ragdoll_physics r;
  ragdoll_physics_init(r);
  ragdoll_reserve_slots(r, 3);
  rigid_body* b0 = ragdoll_create_body(r, 0);
  rigid_body* b1 = ragdoll_create_body(r, 1);
  ASSERT_NE(b0, nullptr);
  ASSERT_NE(b1, nullptr);
  EXPECT_EQ(ragdoll_create_body(r, 2), nullptr);  // the pool of two is spent
  EXPECT_EQ(r.bodies[2], nullptr);
  EXPECT_EQ(ragdoll_create_body(r, 3), nullptr);  // no such slot
  EXPECT_EQ(phys_test::reports().size(), 0u) << "may-fail allocations print nothing";

  rbc_ragdoll* j = ragdoll_create_joint(r, 0, 1);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->a, b0);
  EXPECT_EQ(j->b, b1);
  EXPECT_EQ(r.joints[1], j);
  EXPECT_EQ(ragdoll_create_joint(r, 1, 2), nullptr);  // body 2 is missing
  EXPECT_EQ(ragdoll_create_joint(r, -1, 1), nullptr);

  rbc_angular_actuator* world_held = ragdoll_create_actuator(r, -1, 0);
  ASSERT_NE(world_held, nullptr);
  EXPECT_EQ(world_held->a, phys_world_body());
  rbc_angular_actuator* act = ragdoll_create_actuator(r, 0, 1);
  ASSERT_NE(act, nullptr);
  EXPECT_EQ(act->a, b0);
  EXPECT_EQ(g_phys_world->actuators.count, 2);
  ragdoll_release_actuator(r, 1);
  EXPECT_EQ(r.actuators[1], nullptr);
  EXPECT_EQ(g_phys_world->actuators.count, 1);
  ragdoll_release_actuator(r, 1);  // an empty slot: nothing
  EXPECT_EQ(g_phys_world->actuators.count, 1);
}

TEST(RagdollPhysics, AssemblySnapsEveryChildOntoItsJointWhateverTheJointOrder) {
  scoped_world world;
  test_ragdoll t({0.3f, 0.05f, 0.05f, 0.05f});
  ragdoll_physics& r = t.r;
  // A chain 0 <- 1 <- 2 <- 3 whose joints sit at x + 0.5 of each parent;
  // the children start off their joints. Joint 3 comes before joint 2 in
  // walk order only if the vector says so: put them in reverse by linking
  // 3 to 2 first.
  const int parent[4] = {-1, 0, 1, 2};
  for (int i = 3; i >= 1; --i) {
    rbc_ragdoll* j = ragdoll_create_joint(r, parent[i], i);
    ASSERT_NE(j, nullptr);
    rbc_set_pivots(j, vector4(0.5f, 0, 0, 0), vector4(-0.5f, 0, 0, 0));
    t.body(i)->pose.m[3][1] = 0.3f * float(i);  // off by 0.3 i in y
  }
  // The vector's order is 1, 2, 3 (slot order); make 1 the last to close.
  std::swap(r.joints[1], r.joints[3]);
  ragdoll_assemble_joints(r);
  std::swap(r.joints[1], r.joints[3]);
  for (int i = 1; i <= 3; ++i) {
    const rbc_ragdoll* j = r.joints[i];
    const vector4 pa = phys_v_add(phys_v_to_world(j->a->pose, j->pivot_a), position(j->a));
    const vector4 pb = phys_v_add(phys_v_to_world(j->b->pose, j->pivot_b), position(j->b));
    EXPECT_LT(phys_v_length_squared(phys_v_sub(pa, pb)), 1.3e-5f) << i;
    EXPECT_NEAR(t.body(i)->pose.m[3][0], float(i), 1e-5) << i;
    EXPECT_EQ(t.body(i)->pose.m[3][3], 1.0f);
  }
  EXPECT_EQ(position(t.body(0)).y, 0.0f) << "the root is never moved";
}

TEST(RagdollPhysics, AssemblyStopsOnANonFiniteError) {
  scoped_world world;
  test_ragdoll t({0.3f, 0.05f, 0.05f});
  ragdoll_physics& r = t.r;
  rbc_ragdoll* good = ragdoll_create_joint(r, 0, 1);
  rbc_set_pivots(good, vector4(0.5f, 0, 0, 0), vector4(-0.5f, 0, 0, 0));
  rbc_ragdoll* bad = ragdoll_create_joint(r, 0, 2);
  rbc_set_pivots(bad, vector4(std::numeric_limits<float>::infinity(), 0, 0, 0), vector4(0, 0, 0, 0));
  t.body(1)->pose.m[3][1] = 1.0f;
  ragdoll_assemble_joints(r);  // returns: one pass, then the error is not finite
  EXPECT_NEAR(t.body(1)->pose.m[3][1], 0.0f, 1e-6) << "the pass itself still snapped the good joint";
}

TEST(RagdollPhysics, ForcesWakeTheRagdollAndAnEmptySlotChangesNothing) {
  scoped_world world;
  test_ragdoll t({0.3f, 0.05f});
  ragdoll_physics& r = t.r;
  ragdoll_reserve_slots(r, 1);  // slot 2 stays empty
  const auto asleep = [&] {
    r.settled = 1;
    r.mean_motion = 0.0f;
  };
  asleep();
  ragdoll_apply_force(r, 2, vector4(1, 2, 3, 4));
  ragdoll_apply_force_at_pos(r, 2, vector4(0, 0, 0, 0), vector4(1, 2, 3, 4), 1.0f);
  ragdoll_apply_force(r, 9, vector4(1, 2, 3, 4));
  EXPECT_EQ(r.settled, 1u);
  EXPECT_EQ(r.mean_motion, 0.0f);
  EXPECT_EQ(impulse_sum(r).x, 0.0f);

  ragdoll_apply_force(r, 0, vector4(1, 2, 3, 4));
  EXPECT_EQ(r.settled, 0u);
  EXPECT_EQ(r.mean_motion, 1000.0f);
  EXPECT_EQ(t.body(0)->force.w, 4.0f) << "all four components";
  EXPECT_EQ(t.body(0)->torque.z, 0.0f) << "no torque";

  asleep();
  // Body 1 sits at x = 1: a push along y at x = 1.5 turns it about z.
  ragdoll_apply_force_at_pos(r, 1, vector4(1.5f, 0, 0, 0), vector4(0, 2, 0, 0), 0.5f);
  EXPECT_EQ(r.settled, 0u);
  EXPECT_EQ(t.body(1)->force.y, 2.0f);
  EXPECT_NEAR(t.body(1)->torque.z, 0.5f * 2.0f * 0.5f, 1e-6);
}

TEST(RagdollPhysics, MassStateIsTheWeightedCentreTheTotalMomentumAndMass) {
  scoped_world world;
  test_ragdoll t({0.3f, 0.05f, 0.05f});
  ragdoll_reserve_slots(t.r, 1);  // an empty slot is skipped
  t.body(0)->velocity = vector4(1, 0, 0, 0);
  t.body(2)->velocity = vector4(0, -4, 0, 0);
  vector4 c, p;
  float m = 0;
  ragdoll_get_mass_state(t.r, c, p, m);
  EXPECT_NEAR(m, 0.4f, 1e-6);
  EXPECT_NEAR(c.x, (0.05f * 1 + 0.05f * 2) / 0.4f, 1e-6);
  EXPECT_NEAR(c.w, 1.0f, 1e-6) << "points average to w 1";
  EXPECT_NEAR(p.x, 0.3f, 1e-6);
  EXPECT_NEAR(p.y, -0.2f, 1e-6);
}

TEST(RagdollPhysics, PushAlongGivesEachBodyWhatItLacksAlongTheVelocity) {
  scoped_world world;
  const struct {
    vector4 velocity;
    float force_y;
  } cases[] = {
      {vector4(0, -2, 0, 0), 7.0f},  // k = 35 / 25 = 1.4: (0, 7, 0)
      {vector4(0, 6, 0, 0), 0.0f},   // already faster along v
      {vector4(0, 5, 0, 0), 0.0f},   // exactly v: k = 0, nothing to add
      {vector4(3, 0, 0, 0), 5.0f},   // sideways motion is not taken away
  };
  for (const auto& c : cases) {
    test_ragdoll t({0.05f});
    t.body(0)->velocity = c.velocity;
    ragdoll_push_along(t.r, vector4(0, 5, 0, 0));
    EXPECT_NEAR(t.body(0)->force.y, c.force_y, 1e-5) << c.velocity.y;
    EXPECT_EQ(t.body(0)->force.x, 0.0f);
  }
  test_ragdoll t({0.05f});
  ragdoll_push_along(t.r, vector4(0.005f, 0, 0.005f, 0));  // |v|^2 = 5e-5: too slow to act
  EXPECT_EQ(t.body(0)->force.x, 0.0f);
}

TEST(RagdollPhysics, RestSettlesAfterAQuarterSecondOfEightyPercentOrAtOnceWhenAllRest) {
  scoped_world world(phys_test::small_info(16));
  test_ragdoll t({0.3f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f});
  ragdoll_physics& r = t.r;
  const auto rest = [&](int resting) {
    for (int i = 0; i < 10; ++i) {
      rigid_body* b = t.body(i);
      b->flags = i < resting ? rigid_body_resting : 0u;
      b->contact_count = i < 4 ? 1u : 0u;
      b->motion = float(i);
    }
  };
  const float dt = 0.1f;
  rest(8);
  ragdoll_update_rest(r, dt);
  ragdoll_update_rest(r, dt);
  EXPECT_EQ(r.settled, 0u);
  EXPECT_NEAR(r.settle_timer, 0.2f, 1e-6);
  EXPECT_EQ(r.resting_count, 8);
  EXPECT_EQ(r.all_resting, 0u);
  EXPECT_NEAR(r.resting_fraction, 0.8f, 1e-6);
  EXPECT_NEAR(r.contact_fraction, 0.4f, 1e-6);
  EXPECT_NEAR(r.mean_motion, 4.5f, 1e-6);
  ragdoll_update_rest(r, dt);
  EXPECT_EQ(r.settled, 1u);
  ragdoll_update_rest(r, dt);
  EXPECT_EQ(r.settled, 1u) << "stays settled";

  rest(7);
  ragdoll_update_rest(r, dt);
  EXPECT_EQ(r.settled, 0u);
  EXPECT_EQ(r.settle_timer, 0.0f);

  rest(10);
  ragdoll_update_rest(r, dt);
  EXPECT_EQ(r.settled, 1u) << "all resting settles in the same frame";
  EXPECT_EQ(r.all_resting, 1u);

  // Empty slots do not count toward N.
  test_ragdoll small({0.3f, 0.05f});
  ragdoll_reserve_slots(small.r, 3);
  small.body(0)->flags = rigid_body_resting;
  small.body(1)->flags = rigid_body_resting;
  ragdoll_update_rest(small.r, 0.01f);
  EXPECT_EQ(small.r.all_resting, 1u);
  EXPECT_EQ(small.r.settled, 1u);
}

// |V(k) - u|^2 of the launch with horizontal speed k.
float launch_cost(float k, float h, float dy, float g, const vector4& u_h_y) {
  const float vy = k * dy / h - g * h * 0.5f / k;
  return (k - u_h_y.x) * (k - u_h_y.x) + (vy - u_h_y.y) * (vy - u_h_y.y);
}

TEST(RagdollPhysics, ALaunchAddsTheLeastVelocityChangeThatReachesTheTargetSharedBySquaredMass) {
  scoped_world world;
  test_ragdoll t({0.3f, 0.05f, 0.05f});
  vector4 c, p;
  float M = 0;
  ragdoll_get_mass_state(t.r, c, p, M);
  // 10 m away along z (horizontally), 2 m up, at rest.
  const vector4 target(c.x, c.y + 2.0f, c.z + 10.0f, 1.0f);
  float d2 = 0;
  phys_bodies_launch_toward(t.r.bodies.first, t.r.bodies.count, target, d2);
  EXPECT_NEAR(d2, 104.0f, 1e-3);

  const vector4 total = impulse_sum(t.r);
  const vector4 dV = phys_v_scale(total, 1.0f / M);
  EXPECT_NEAR(dV.x, 0.0f, 1e-5);
  const float k = dV.z;
  // V(k) lands on the target: flight time 10 / k, height 2.
  const float flight = 10.0f / k;
  EXPECT_NEAR(dV.y * flight - 4.9f * flight * flight, 2.0f, 1e-3);
  // And k is the least change: the cost rises either way.
  const float g = -9.8f;
  const vector4 still = zero4;
  EXPECT_LT(launch_cost(k, 10.0f, 2.0f, g, still), launch_cost(k * 1.01f, 10.0f, 2.0f, g, still));
  EXPECT_LT(launch_cost(k, 10.0f, 2.0f, g, still), launch_cost(k * 0.99f, 10.0f, 2.0f, g, still));
  // Per body: the velocity change is dV M m / sum m^2: the torso the most.
  const float sum_m2 = 0.3f * 0.3f + 2 * 0.05f * 0.05f;
  EXPECT_NEAR(t.body(0)->force.z / 0.3f, k * M * 0.3f / sum_m2, 1e-3);
  EXPECT_NEAR(t.body(1)->force.z / 0.05f, k * M * 0.05f / sum_m2, 1e-3);
}

TEST(RagdollPhysics, ALaunchSlowerThanOneMetreASecondAcrossIsRaisedToIt) {
  // 0.2 m away on the level: the least change would be k = sqrt(0.98) < 1.
  scoped_world world;
  test_ragdoll t({0.3f});
  float d2 = 0;
  phys_bodies_launch_toward(t.r.bodies.first, 1, vector4(0, 0, -0.2f, 1), d2);
  const vector4 dV = phys_v_scale(t.body(0)->force, 1.0f / 0.3f);
  EXPECT_NEAR(dV.z, -1.0f, 1e-5);
  EXPECT_NEAR(dV.y, 0.98f, 1e-4) << "vy = -G / k with G = -9.8 * 0.2 / 2";
}

TEST(RagdollPhysics, ALaunchAddsNothingStraightUpWithoutGravityOrWithANonFiniteSpeed) {
  scoped_world world;
  const struct {
    const char* what;
    vector4 offset;  // target - centre
    float gravity_scale;
    float velocity_x;
  } cases[] = {
      {"straight up", vector4(0.0005f, 5, 0, 0), 1.0f, 0.0f},
      {"no gravity", vector4(10, 2, 0, 0), 0.0f, 0.0f},
      {"non-finite speed", vector4(10, 2, 0, 0), 1.0f, std::numeric_limits<float>::quiet_NaN()},
  };
  for (const auto& c : cases) {
    test_ragdoll t({0.3f, 0.05f});
    t.body(0)->gravity_scale = c.gravity_scale;
    t.body(1)->velocity.x = c.velocity_x;
    vector4 centre, p;
    float M;
    ragdoll_get_mass_state(t.r, centre, p, M);
    float d2 = -1;
    phys_bodies_launch_toward(t.r.bodies.first, t.r.bodies.count, phys_v_add(centre, c.offset), d2);
    EXPECT_NEAR(d2, phys_v_length_squared(c.offset), 1e-3) << c.what;
    const vector4 total = impulse_sum(t.r);
    EXPECT_EQ(total.x, 0.0f) << c.what;
    EXPECT_EQ(total.y, 0.0f) << c.what;
    EXPECT_EQ(total.z, 0.0f) << c.what;
  }
}

TEST(RagdollPhysics, ALaunchRequestActsOnTwoFramesOrOneWhenAlreadyNearTheTarget) {
  scoped_world world;
  const struct {
    float distance;
    uint32_t left_after_one;
  } cases[] = {{20.0f, 1u}, {1.4f, 0u}};
  for (const auto& c : cases) {
    test_ragdoll t({0.3f});
    ragdoll_request_launch(t.r, vector4(c.distance, 0, 0, 1));
    EXPECT_EQ(t.r.launch_frames_left, 2u);
    ragdoll_launch_step(t.r);
    EXPECT_EQ(t.r.launch_frames_left, c.left_after_one) << c.distance;
    const float after_one = t.body(0)->force.x;
    EXPECT_GT(after_one, 0.0f);
    ragdoll_launch_step(t.r);
    ragdoll_launch_step(t.r);
    EXPECT_EQ(t.r.launch_frames_left, 0u);
    // The second frame launches again from the same (unstepped) state.
    EXPECT_NEAR(t.body(0)->force.x, c.left_after_one == 1 ? 2 * after_one : after_one, 1e-4) << c.distance;
  }
}

TEST(RagdollPhysicsScene, ALaunchedRagdollPassesNearItsTargetInOpenSpace) {
  // Ten bodies (0.3 and nine of 0.05, sphere moments of radius 0.3) in a
  // chain of ball joints, launched from rest at a point 12 m away and 3 m
  // up; the frame step carries them with no collision at all.
  const struct {
    vector4 offset;
  } targets[] = {{vector4(12, 3, 0, 0)}, {vector4(-4, -1, 7, 0)}, {vector4(2, 6, 2, 0)}};
  for (const auto& target_case : targets) {
    scoped_world world(phys_test::game_info(), 1024 * 1024);
    ragdoll_physics r;
    ragdoll_physics_init(r);
    ragdoll_reserve_slots(r, 10);
    vector4 moments;
    float unit_mass;
    phys_sphere_mass_properties(0.3f, moments, unit_mass);
    for (int i = 0; i < 10; ++i) {
      const float m = i == 0 ? 0.3f : 0.05f;
      rigid_body* b = ragdoll_create_body(r, i);
      ASSERT_NE(b, nullptr);
      b->init(m, phys_v_scale(moments, m / unit_mass), pose_at(0, 10.0f - 0.2f * float(i), 0), zero4, zero4, 0, 0);
      if (i > 0) {
        rbc_ragdoll* j = ragdoll_create_joint(r, i - 1, i);
        rbc_set_pivots(j, vector4(0, -0.1f, 0, 0), vector4(0, 0.1f, 0, 0));
      }
    }
    ragdoll_assemble_joints(r);
    vector4 c, p;
    float M;
    ragdoll_get_mass_state(r, c, p, M);
    const vector4 target = phys_v_add(c, target_case.offset);
    ragdoll_request_launch(r, target);
    float nearest = 1e9f;
    for (int frame = 0; frame < 240; ++frame) {
      ragdoll_launch_step(r);
      phys_world_step(1.0f / 60.0f);
      ragdoll_get_mass_state(r, c, p, M);
      nearest = std::min(nearest, std::sqrt(phys_v_length_squared(phys_v_sub(c, target))));
    }
    EXPECT_LT(nearest, 1.5f) << target_case.offset.x << " " << target_case.offset.z;
  }
}

}  // namespace
