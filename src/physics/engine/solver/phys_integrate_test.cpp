/*
 * Checks the solver from the inside out: first the sweep count, then integration and the rest test
 * on single bodies, then whole sub-steps on an island of two. The fixtures own the bodies, pulses
 * and contact blocks that the rows point to, so they have to outlive the solve. Table-driven cases
 * build a fresh body or fixture each time, because a run leaves impulses, timers and velocities
 * behind.
 */
#include "physics/engine/solver/phys_integrate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/engine/solver/phys_contact_rows.h"
#include "physics/engine/solver/phys_solver_test_support.h"

namespace {

using namespace solver_test;

const vector4 zero(0, 0, 0, 0);

// Two rows on one body along directions 60 degrees apart: Gauss-Seidel
// needs several sweeps to satisfy both, so the sweep count shows.
struct coupled_rows {
  // The context and everything its rows refer to live together in one object, so a row's pointers
  // stay valid as long as the fixture does.
  context_fixture f;
  alignas(16) rigid_body world, body;
  phys_pulse_sum pulses[2] = {fresh_pulse(), fresh_pulse()};

  explicit coupled_rows(float target) {
    init_static(world, rigid_body_world);
    init_body(body, 1.0f, vector4(1, 1, 1, 0), 0, 0, 0);
    f.add(body);
    // Unit directions whose dot product is cos 60 = 0.5. Satisfying one row disturbs the other by
    // half the correction, so a full sweep shrinks the error to a quarter.
    const vector4 dirs[2] = {vector4(1, 0, 0, 0), vector4(0.5f, 0.8660254f, 0, 0)};
    for (int i = 0; i < 2; ++i) {
      solver_row* r = solver_add_row(f.context);
      // Zero levers leave no angular part, so K is the inverse mass alone, 1, and a row's residual
      // is the square of its impulse change.
      solver_row_init(r, &body, zero, &world, zero, dirs[i], &pulses[i], zero);
      // solver_row_init leaves limits and target to its caller. Without limits no clamp can cut
      // the iteration short.
      r->lo = -solver_row_unbounded;
      r->hi = solver_row_unbounded;
      r->e = target;
    }
  }
};

// With target 1 the first row changes by 1, then -0.25, then -0.0625 in successive sweeps, and the
// second row by 0.5, then 0.125. The squares of the first row's changes are therefore the largest
// residuals.
TEST(SolverSweeps, AtMostNPlusOneAndAnEarlyStop) {
  struct {
    int32_t N;
    float target, tol;
    int32_t sweeps;
  } cases[] = {
      {2, 1.0f, 0.0f, 3},     // never converged exactly: N + 1 sweeps
      {0, 1.0f, 0.0f, 1},     // N = 0 still sweeps once
      {-1, 1.0f, 0.0f, 0},    // N < 0: none
      {8, 1.0f, 0.01f, 3},    // residuals 1, 0.0625, 0.0039: stops after the third
      {2, 0.05f, 0.01f, 1},   // the first sweep's residual 0.0025 already is
  };
  for (const auto& c : cases) {
    // A new fixture for each case: impulses left from an earlier run would start the next one
    // already converged.
    coupled_rows s(c.target);
    EXPECT_EQ(phys_solver_sweeps(s.f.context, c.N, c.tol), c.sweeps) << c.N << " " << c.target << " " << c.tol;
  }
}

// Three different moments are what make this test tell: with equal moments, spin and momentum
// would stay parallel and the axis would not wander.
TEST(SolverIntegrate, KeepsWorldAngularMomentumOfAnOffAxisSpin) {
  alignas(16) rigid_body b;
  init_body(b, 1.0f, vector4(1.0f, 0.5f, 0.25f, 0), 0, 0, 0);
  b.angular_velocity = vector4(3, 1, 2, 0);
  auto momentum = [&]() {
    vector4 L = zero;
    const float D[3] = {b.inv_inertia.x, b.inv_inertia.y, b.inv_inertia.z};
    for (int k = 0; k < 3; ++k) {
      vector4 row(b.pose.m[k][0], b.pose.m[k][1], b.pose.m[k][2], 0);
      // Works the momentum out from the pose and spin alone, so it can be taken before and after
      // the run and compared in world space.
      L = phys_v_madd(L, row, phys_v_dot(row, b.angular_velocity) / D[k]);
    }
    return L;
  };
  const vector4 L0 = momentum();
  const vector4 w0 = b.angular_velocity;
  // Two seconds in 200 steps, which also passes through the orthonormalisation 33 times.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(rigid_body_integrate(&b, 0.01f));
  const vector4 L = momentum();
  // The starting momentum is (3 / 1, 1 / 0.5, 2 / 0.25) = (3, 2, 8), so the tolerance is a
  // thousandth of its largest component.
  EXPECT_NEAR(L.x, L0.x, 1e-3f * 8);
  EXPECT_NEAR(L.y, L0.y, 1e-3f * 8);
  EXPECT_NEAR(L.z, L0.z, 1e-3f * 8);
  // ... while the spin axis has moved.
  const float cos_turn = phys_v_dot(vector4_normalize3(w0), vector4_normalize3(b.angular_velocity));
  // A cosine below 0.99 means the axis has moved by more than about 8 degrees, so constant
  // momentum was not got by merely leaving the spin alone.
  EXPECT_LT(cos_turn, 0.99f);
}

TEST(SolverIntegrate, MovesAndTurnsByTheVelocities) {
  alignas(16) rigid_body b;
  init_body(b, 1.0f, vector4(1, 1, 1, 0), 1, 2, 3);
  b.velocity = vector4(1, 0, -2, 0);
  b.angular_velocity = vector4(0, 0, 10, 0);
  ASSERT_TRUE(rigid_body_integrate(&b, 0.1f));
  // 1 + 1 * 0.1 along x, and 3 - 2 * 0.1 along z.
  EXPECT_FLOAT_EQ(b.pose.m[3][0], 1.1f);
  EXPECT_FLOAT_EQ(b.pose.m[3][2], 2.8f);
  // one radian about z: the x axis turns toward y
  EXPECT_NEAR(b.pose.m[0][0], std::cos(1.0f), 1e-5f);
  EXPECT_NEAR(b.pose.m[0][1], std::sin(1.0f), 1e-5f);
  // Equal moments keep the spin along the momentum, so the momentum step has to hand back the same
  // angular velocity.
  EXPECT_NEAR(b.angular_velocity.z, 10.0f, 1e-4f);
}

TEST(SolverIntegrate, EverySixthIntegrationOrthonormalises) {
  alignas(16) rigid_body b;
  init_body(b, 1.0f, vector4(1, 1, 1, 0), 0, 0, 0);
  // Rows 0 and 1 now have wrong lengths and a dot product of 1.02 * 0.03 + 0.01 = 0.0406, so both
  // the scaling and the projection have work to do.
  b.pose.m[0][0] = 1.02f;
  b.pose.m[0][1] = 0.01f;
  b.pose.m[1][0] = 0.03f;
  // Row 0 is the reference of the orthonormalisation: its direction has to survive and only its
  // length may change.
  const vector4 x0 = vector4_normalize3(vector4(b.pose.m[0][0], b.pose.m[0][1], b.pose.m[0][2], 0));
  for (int i = 0; i < 5; ++i) rigid_body_integrate(&b, 0.01f);
  EXPECT_FLOAT_EQ(b.pose.m[0][0], 1.02f);  // untouched so far
  EXPECT_EQ(b.integration_count, 5u);
  rigid_body_integrate(&b, 0.01f);
  EXPECT_EQ(b.integration_count, 0u);
  vector4 r[3];
  for (int k = 0; k < 3; ++k) r[k] = vector4(b.pose.m[k][0], b.pose.m[k][1], b.pose.m[k][2], 0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(phys_v_dot(r[i], r[j]), i == j ? 1.0f : 0.0f, 1e-6f);
  EXPECT_NEAR(phys_v_dot(r[0], x0), 1.0f, 1e-6f);
  EXPECT_NEAR(phys_v_dot(phys_v_cross(r[0], r[1]), r[2]), 1.0f, 1e-6f);  // right-handed
}

// A body that cannot turn (zero inverse moments) has no momentum to keep:
// it integrates without dividing by zero.
TEST(SolverIntegrate, ImmovableBodyStaysFinite) {
  alignas(16) rigid_body b;
  // With zero inverse moments the momentum step would divide by zero; the body has to take the
  // branch that keeps its velocity instead.
  init_body(b, 0.0f, vector4(0, 0, 0, 0), 0, 0, 0);
  EXPECT_TRUE(rigid_body_integrate(&b, 0.01f));
  EXPECT_EQ(b.angular_velocity.x, 0.0f);
}

TEST(SolverIntegrate, NonFiniteBodyKeepsItsPoseAtRestReportedOnceAFrame) {
  scoped_lines out;
  phys_solver_frame_begin();
  alignas(16) rigid_body a, b;
  init_body(a, 1.0f, vector4(1, 1, 1, 0), 1, 2, 3);
  init_body(b, 1.0f, vector4(1, 1, 1, 0), 4, 5, 6);
  // Two ways to fail: a through its position, b through its rotation.
  a.velocity = vector4(NAN, 0, 0, 0);
  b.angular_velocity = vector4(0, INFINITY, 0, 0);
  const matrix4x4 pose_a = a.pose;
  EXPECT_FALSE(rigid_body_integrate(&a, 0.01f));
  EXPECT_FALSE(rigid_body_integrate(&b, 0.01f));
  // A bitwise comparison, since the pose has to be the saved copy and not a recomputed one.
  EXPECT_EQ(std::memcmp(&a.pose, &pose_a, sizeof pose_a), 0);
  EXPECT_FLOAT_EQ(b.pose.m[3][1], 5.0f);
  for (rigid_body* body : {&a, &b}) {
    EXPECT_EQ(body->velocity.x, 0.0f);
    EXPECT_EQ(body->angular_velocity.y, 0.0f);
  }
  // Two failures within one frame give one line; the next frame may report again, which makes two
  // in total.
  EXPECT_EQ(lines().size(), 1u);
  phys_solver_frame_begin();
  a.velocity = vector4(NAN, 0, 0, 0);
  EXPECT_FALSE(rigid_body_integrate(&a, 0.01f));
  EXPECT_EQ(lines().size(), 2u);
  // The failed call before this one zeroed the velocities, so the body integrates normally again
  // without outside help.
  EXPECT_TRUE(rigid_body_integrate(&a, 0.01f));
}

TEST(SolverRest, SlowMotionWithEnoughContactsRestsAfterHalfASecond) {
  struct {
    float speed;
    uint32_t contacts, needed;
    bool rests;
  } cases[] = {
      {0.3f, 3, 3, true},
      {0.3f, 2, 3, false},
      {0.36f, 3, 3, false},  // E = 0.1296 > 0.1225
  };
  for (const auto& c : cases) {
    alignas(16) rigid_body b;
    init_body(b, 1.0f, vector4(1, 1, 1, 0), 0, 0, 0);
    b.velocity = vector4(c.speed, 0, 0, 0);
    b.contact_count = c.contacts;
    b.contacts_to_rest = c.needed;
    // 0.0625 is exact in binary, so seven steps give exactly 0.4375 and the eighth exactly 0.5,
    // which meets the >= test without rounding trouble.
    for (int i = 0; i < 7; ++i) rigid_body_update_rest(&b, 0.0625f);
    EXPECT_EQ(b.flags & rigid_body_resting, 0u) << "0.4375 s is not enough";
    rigid_body_update_rest(&b, 0.0625f);
    EXPECT_EQ((b.flags & rigid_body_resting) != 0, c.rests) << c.speed << " " << c.contacts;
    EXPECT_NEAR(b.motion, c.speed * c.speed, 1e-6f);
  }
  // One fast sub-step clears the flag and the timer.
  alignas(16) rigid_body b;
  init_body(b, 1.0f, vector4(1, 1, 1, 0), 0, 0, 0);
  b.flags = rigid_body_resting;
  b.rest_timer = 0.7f;
  // 0.4 squared is 0.16, above the threshold of 0.1225.
  b.velocity = vector4(0.4f, 0, 0, 0);
  rigid_body_update_rest(&b, 0.05f);
  EXPECT_EQ(b.flags & rigid_body_resting, 0u);
  EXPECT_EQ(b.rest_timer, 0.0f);
}

// The sub-step solve: forces, a first pass stored as the warm start, the
// bias in the second pass only (not stored), integration, the stable flag.
struct resting_pair {
  context_fixture f;
  alignas(16) rigid_body world, a, b;
  std::vector<uint8_t> blocks[2];
  phys_contact_block* block[2];

  resting_pair() {
    init_static(world, rigid_body_world);
    init_body(a, 1.0f, vector4(1, 1, 1, 0), 0, 1, 0);
    init_body(b, 1.0f, vector4(1, 1, 1, 0), 3, 1, 0);
    for (rigid_body* body : {&a, &b}) {
      f.add(*body);
      body->force = vector4(0, -9.8f, 0, 0);
      body->contacts_to_rest = 1;
      body->contact_count = 1;
    }
    rigid_body* bodies[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
      blocks[i].assign(256, 0);
      // Rounds the address up to a multiple of 16 for the vectors in the block; the 256 bytes
      // leave room for the shift of up to 15.
      uintptr_t p = (reinterpret_cast<uintptr_t>(blocks[i].data()) + 15) & ~uintptr_t{15};
      block[i] = reinterpret_cast<phys_contact_block*>(p);
      block[i]->normal = vector4(0, -1, 0, 0);
      block[i]->friction = 0.5f;
      block[i]->max_bounce_speed = 100.0f;
      block[i]->point_count = 1;
      // One point for each side and then its pulses, packed after each other behind the block's
      // own fields. points_a stays zero from the fill, which puts the contact at the body's
      // centre.
      block[i]->points_a = reinterpret_cast<vector4*>(p + 80);
      block[i]->points_b = block[i]->points_a + 1;
      block[i]->pulses = reinterpret_cast<phys_contact_pulse*>(block[i]->points_b + 1);
      block[i]->pulses[0] = {{phys_pulse_sum_none, 0}, {phys_pulse_sum_none, 0}};
      block[i]->points_b[0] = vector4(bodies[i]->pose.m[3][0], 1.01f, 0, 0);  // 0.01 deep
      solver_add_contact_manifold(f.context, bodies[i], &world, block[i], 0.01f);
    }
    f.context.h = 0.01f;
    f.context.pass1_sweeps = 4;
    f.context.pass2_sweeps = 4;
    // Impulses are read under stamp 10 and written under 11, so the test can tell a stored pulse
    // from an untouched one.
    f.context.current_stamp = 10;
    f.context.next_stamp = 11;
  }
};

TEST(SolverSubstep, FirstPassIsStoredSecondPassOnlyMoves) {
  resting_pair s;
  phys_island_substep_solve(s.f.context);
  // The impulse is stored divided by h: 0.098 / 0.01 = 9.8, negative because the normal points
  // down while the push is up. A stored second pass would show a larger value.
  const phys_contact_pulse& p = s.block[0]->pulses[0];
  EXPECT_EQ(p.normal.stamp, 11u);
  // The first pass stops the 0.098 approach the gravity of one sub-step made.
  EXPECT_NEAR(p.normal.impulse, -9.8f, 1e-3f);
  // The second pass pushes out 30 % of the depth per h on top: 0.3 units/s up.
  EXPECT_NEAR(s.a.velocity.y, 0.3f, 1e-4f);
  EXPECT_NEAR(s.a.previous_velocity.y, 0.0f, 1e-7f);
  // 1 + 0.3 * 0.01: the pose moves with the corrected velocity of the same sub-step.
  EXPECT_NEAR(s.a.pose.m[3][1], 1.003f, 1e-5f);
}

TEST(SolverSubstep, IslandStableFlagNeedsEveryBodyAtRest) {
  struct {
    bool a_rests, b_rests, b_never;
    bool stable;
  } cases[] = {
      {true, false, false, false},
      {true, true, false, true},
      {true, true, true, false},
  };
  for (const auto& c : cases) {
    resting_pair s;
    for (rigid_body* body : {&s.a, &s.b}) {
      // No force and no depth, so the bodies stay still and the flags set below decide the result.
      // One step of 0.01 s is too short for a waking body to come to rest by itself.
      body->force = zero;
      body->pose.m[3][1] = 1.0f;
    }
    s.block[0]->points_b[0].y = 1.0f;
    s.block[1]->points_b[0].y = 1.0f;
    s.a.flags = c.a_rests ? rigid_body_resting : 0;
    // b starts out stable, so the unstable cases also prove that the flag is cleared and not just
    // left unset.
    s.b.flags = (c.b_rests ? rigid_body_resting : 0) | (c.b_never ? rigid_body_never_rests : 0) | rigid_body_stable;
    phys_island_substep_solve(s.f.context);
    EXPECT_EQ((s.a.flags & rigid_body_stable) != 0, c.stable);
    EXPECT_EQ((s.b.flags & rigid_body_stable) != 0, c.stable);
  }
}

}  // namespace
