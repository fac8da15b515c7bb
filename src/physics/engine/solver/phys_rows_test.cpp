#include "physics/engine/solver/phys_rows.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/engine/solver/phys_solver_test_support.h"

namespace {

using namespace solver_test;

const vector4 zero(0, 0, 0, 0);
const vector4 up(0, 1, 0, 0);

TEST(SolverBiasRule, SlackViolatedClampedAndShortStep) {
  struct {
    float C, h, max_speed, e, bias;
  } cases[] = {
      {-0.1f, 0.01f, 5.0f, 10.0f, 0.0f},    // slack: may close within h
      {0.1f, 0.01f, 5.0f, 0.0f, -3.0f},     // violated: 30 % of -10, second pass only
      {10.0f, 0.01f, 5.0f, 0.0f, -5.0f},    // capped at the maximum speed
      {0.1f, 0.001f, 50.0f, 0.0f, -7.2f},   // h below 1/240 counts as 1/240
      {-0.1f, 0.001f, 50.0f, 24.0f, 0.0f},
  };
  for (const auto& c : cases) {
    float e = -1, bias = -1;
    solver_bias_rule(c.C, c.h, c.max_speed, e, bias);
    EXPECT_NEAR(e, c.e, 1e-4f) << c.C << " " << c.h;
    EXPECT_NEAR(bias, c.bias, 1e-4f) << c.C << " " << c.h;
  }
}

TEST(SolverRow, CoupledFrictionLimitsFollowTheCoupledImpulse) {
  solver_row normal{}, friction{};
  normal.lambda = -2.0f;
  friction.flags = solver_row_coupled;
  friction.coupled = &normal;
  friction.mu = 0.5f;
  EXPECT_FLOAT_EQ(solver_row_clamp(&friction, 1.5f), 1.0f);
  EXPECT_FLOAT_EQ(friction.lo, -1.0f);
  EXPECT_FLOAT_EQ(friction.hi, 1.0f);
  EXPECT_NE(friction.flags & solver_row_clamped, 0u);
  EXPECT_FLOAT_EQ(solver_row_clamp(&friction, -0.25f), -0.25f);
  EXPECT_EQ(friction.flags & solver_row_clamped, 0u);
}

// A row whose A is the world body is filled the other way round; separation
// and velocity keep their meaning.
TEST(SolverRow, ImmovableFirstBodyIsExchanged) {
  context_fixture f;
  alignas(16) rigid_body world, body;
  init_static(world, rigid_body_world);
  init_body(body, 1.0f, vector4(1, 1, 1, 0), 0, 1, 0);
  body.velocity = vector4(0, 1, 0, 0);
  f.add(body);
  phys_pulse_sum pulse = fresh_pulse();

  solver_row* row = solver_add_row(f.context);
  ASSERT_NE(row, nullptr);
  solver_row_init(row, &world, vector4(0, 0.5f, 0, 0), &body, vector4(0, -0.4f, 0, 0), up, &pulse, zero);
  EXPECT_EQ(row->sbA, body.solver);
  EXPECT_EQ(row->sbB, nullptr);
  EXPECT_FLOAT_EQ(row->n.y, -1.0f);
  EXPECT_NEAR(solver_row_separation(row), 0.5f - 0.6f, 1e-6f);  // n . (pA - pB) as given
  EXPECT_NEAR(solver_row_velocity(row), -1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(row->K, 1.0f);
  EXPECT_EQ(row->flags & solver_row_skipped, 0u);
  EXPECT_EQ(f.context.row_head, row);
}

// One Gauss-Seidel step of a lone row reaches its target exactly: K is the
// true effective inverse mass, levers and inertia included.
TEST(SolverRow, OneStepReachesTheTargetOfALoneRow) {
  context_fixture f;
  alignas(16) rigid_body a, b;
  init_body(a, 0.5f, vector4(2, 1, 3, 0), 0, 0, 0);
  init_body(b, 0.25f, vector4(1, 4, 1, 0), 1, 0, 0);
  f.add(a);
  f.add(b);
  phys_pulse_sum pulse = fresh_pulse();
  vector4 n = vector4_normalize3(vector4(1, 2, -1, 0));
  solver_row* row = solver_add_row(f.context);
  solver_row_init(row, &a, vector4(0.3f, 0.2f, -0.1f, 0), &b, vector4(-0.2f, 0.4f, 0.5f, 0), n, &pulse, zero);
  row->lo = -solver_row_unbounded;
  row->hi = solver_row_unbounded;
  row->e = 2.0f;
  float residual = 0;
  solver_row_solve(row, residual, true);
  EXPECT_NEAR(solver_row_delta_velocity(row), 2.0f, 1e-5f);
  EXPECT_NEAR(residual, 4.0f, 1e-4f);  // (dlambda K)^2 = e^2
  // The response vector is what a unit impulse does to the relative velocity.
  EXPECT_NEAR(phys_v_dot(solver_row_response(row), n), row->K, 1e-5f);
}

TEST(SolverRow, StalePulseSumContributesNothingAndIsCleared) {
  context_fixture f;
  alignas(16) rigid_body world, body;
  init_static(world, rigid_body_world);
  init_body(body, 1.0f, vector4(1, 1, 1, 0), 0, 0, 0);
  f.add(body);
  phys_pulse_sum stale{7, 50.0f}, current{9, 50.0f};
  solver_row* r1 = solver_add_row(f.context);
  solver_row_init(r1, &body, zero, &world, zero, up, &stale, zero);
  solver_row* r2 = solver_add_row(f.context);
  solver_row_init(r2, &body, zero, &world, zero, up, &current, zero);
  for (solver_row* r : {r1, r2}) {
    r->lo = -solver_row_unbounded;
    r->hi = solver_row_unbounded;
    r->e = 0;
  }
  solver_row_warm_start(r1, 9, 0.01f);
  EXPECT_FLOAT_EQ(r1->lambda, 0.0f);
  EXPECT_FLOAT_EQ(stale.impulse, 0.0f);
  EXPECT_FLOAT_EQ(body.solver->dv.y, 0.0f);
  solver_row_warm_start(r2, 9, 0.01f);
  EXPECT_FLOAT_EQ(r2->lambda, 0.5f);
  EXPECT_FLOAT_EQ(body.solver->dv.y, 0.5f);
}

// Rows between two immovable ends, or with an infinite inverse inertia, have
// no usable denominator: skipped, and their pulse sums are left alone.
TEST(SolverRow, ZeroDenominatorRowIsSkipped) {
  context_fixture f;
  alignas(16) rigid_body world, still, spinning;
  init_static(world, rigid_body_world);
  init_body(still, 0.0f, vector4(0, 0, 0, 0), 0, 0, 0);  // in the island but immovable
  init_body(spinning, 1.0f, vector4(INFINITY, 1, 1, 0), 0, 0, 0);
  f.add(still);
  f.add(spinning);
  phys_pulse_sum p1{3, 10.0f}, p2{3, 10.0f};
  solver_row* r1 = solver_add_row(f.context);
  solver_row_init(r1, &still, zero, &world, zero, up, &p1, zero);
  solver_row* r2 = solver_add_row(f.context);
  solver_row_init(r2, &spinning, vector4(0, 0, 1, 0), &world, zero, up, &p2, zero);
  for (solver_row* r : {r1, r2}) {
    EXPECT_NE(r->flags & solver_row_skipped, 0u);
    r->lo = -solver_row_unbounded;
    r->hi = solver_row_unbounded;
    r->e = 1.0f;
    solver_row_warm_start(r, 3, 0.01f);
    float residual = 0;
    solver_row_solve(r, residual, true);
    EXPECT_EQ(residual, 0.0f);
    solver_row_store(r, 4, 0.01f);
  }
  EXPECT_EQ(p1.stamp, 3u);
  EXPECT_FLOAT_EQ(p1.impulse, 10.0f);
  EXPECT_EQ(p2.stamp, 3u);
  EXPECT_TRUE(std::isfinite(spinning.solver->dv.y));
  EXPECT_FLOAT_EQ(spinning.solver->dv.y, 0.0f);
}

TEST(SolverAngularRow, OneStepReachesTargetAndExchangeNegatesTheAxis) {
  context_fixture f;
  alignas(16) rigid_body world, body;
  init_static(world, rigid_body_world);
  init_body(body, 1.0f, vector4(2, 4, 8, 0), 0, 0, 0);
  f.add(body);
  phys_pulse_sum pulse = fresh_pulse();
  const vector4 axis = vector4_normalize3(vector4(1, 1, 0, 0));
  solver_angular_row* row = solver_add_angular_row(f.context, &body, up, &world, up, axis, &pulse);
  ASSERT_NE(row, nullptr);
  EXPECT_NEAR(row->K, 0.5f * 2 + 0.5f * 4, 1e-5f);
  row->lo = -solver_row_unbounded;
  row->hi = solver_row_unbounded;
  row->e = 3.0f;
  float residual = 0;
  solver_angular_row_solve(row, residual);
  EXPECT_NEAR(phys_v_dot(axis, body.solver->dw), 3.0f, 1e-5f);

  vector4 a(1, 0, 0, 0), b(0, 1, 0, 0);
  solver_angular_row* swapped = solver_add_angular_row(f.context, &world, a, &body, b, axis, &pulse);
  ASSERT_NE(swapped, nullptr);
  EXPECT_EQ(swapped->sbA, body.solver);
  EXPECT_NEAR(swapped->axis.x, -axis.x, 1e-7f);
  // The error keeps its meaning: -axis . (a x b) of the vectors as given.
  EXPECT_NEAR(solver_angular_row_error(swapped), -phys_v_dot(axis, phys_v_cross(a, b)), 1e-6f);
}

TEST(SolverAngularRow, AxisAlignmentRowsCorrectHalfTheErrorPerStep) {
  context_fixture f;
  alignas(16) rigid_body world, body;
  init_static(world, rigid_body_world);
  init_body(body, 1.0f, vector4(1, 1, 1, 0), 0, 0, 0);
  f.add(body);
  phys_pulse_sum pulses[2] = {fresh_pulse(), fresh_pulse()};
  const float angle = 0.1f;
  vector4 a(0, std::cos(angle), std::sin(angle), 0);  // tilted about x
  EXPECT_EQ(solver_add_axis_alignment(f.context, &body, a, &world, up, vector4(1, 0, 0, 0), vector4(0, 0, 1, 0),
                                      pulses, 0.01f),
            2);
  solver_angular_row* r1 = f.context.angular_row_head;
  solver_angular_row* r2 = r1->next;
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(r2->pulse, &pulses[1]);
  // error about x = -(a x up).x = sin(angle); bias = error * -0.5 / h
  EXPECT_NEAR(r1->bias, std::sin(angle) * -50.0f, 1e-4f);
  EXPECT_NEAR(r2->bias, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(r1->lo, -1e7f);
  EXPECT_FLOAT_EQ(r1->hi, 1e7f);
}

TEST(SolverPointRow, SoftRowSoftnessAndTargets) {
  context_fixture f;
  alignas(16) rigid_body world, body;
  init_static(world, rigid_body_world);
  init_body(body, 1.0f, vector4(1, 1, 1, 0), 0, 0, 0);
  f.add(body);
  phys_pulse_sum pulses[3] = {fresh_pulse(), fresh_pulse(), fresh_pulse()};
  // pivots 0.1 apart along x
  solver_point_row* soft =
      solver_add_point_row(f.context, &body, vector4(0.1f, 0, 0, 0), &world, zero, pulses, 0.01f, true, 100.0f, 10.0f);
  ASSERT_NE(soft, nullptr);
  EXPECT_NEAR(soft->s, 1.0f / 0.11f, 1e-4f);
  EXPECT_NEAR(soft->e.x, -0.1f * (1.0f / 0.11f), 1e-5f);  // -d s h k with s h k = 9.0909
  EXPECT_FLOAT_EQ(soft->bias.x, 0.0f);
  EXPECT_NEAR(soft->K_diag[0], 1.0f + 1.0f / 0.11f, 1e-4f);

  solver_point_row* rigid =
      solver_add_point_row(f.context, &body, vector4(0.1f, 0, 0, 0), &world, zero, pulses, 0.01f, false, 0, 0);
  EXPECT_FLOAT_EQ(rigid->s, 0.0f);
  EXPECT_FLOAT_EQ(rigid->e.x, 0.0f);
  EXPECT_NEAR(rigid->bias.x, -5.0f, 1e-5f);

  // A spring with neither stiffness nor damping is held rigid.
  solver_point_row* degenerate =
      solver_add_point_row(f.context, &body, vector4(0.1f, 0, 0, 0), &world, zero, pulses, 0.01f, true, 0, 0);
  EXPECT_FLOAT_EQ(degenerate->s, 0.0f);
  EXPECT_NEAR(degenerate->bias.x, -5.0f, 1e-5f);
  EXPECT_EQ(degenerate->flags & solver_row_skipped, 0u);
}

// With an immovable partner, one step of a point row reaches all three
// targets at once: K and its inverse hold the levers and the inertia.
TEST(SolverPointRow, OneStepReachesTheTargetVector) {
  context_fixture f;
  alignas(16) rigid_body a, b;
  init_body(a, 0.5f, vector4(2, 1, 3, 0), 0, 0, 0);
  init_body(b, 0.25f, vector4(1, 4, 1, 0), 0, 2, 0);
  f.add(a);
  f.add(b);
  phys_pulse_sum pulses[3] = {fresh_pulse(), fresh_pulse(), fresh_pulse()};
  solver_point_row* row = solver_add_point_row(f.context, &a, vector4(0.3f, 1.0f, -0.2f, 0), &b,
                                               vector4(0.1f, -1.0f, 0.4f, 0), pulses, 0.01f, false, 0, 0);
  ASSERT_NE(row, nullptr);
  row->e = vector4(1.0f, -2.0f, 0.5f, 0);
  float residual = 0;
  solver_point_row_solve(row, residual);
  vector4 c = phys_v_sub(phys_v_add(a.solver->dv, phys_v_cross(a.solver->dw, row->rA)),
                         phys_v_add(b.solver->dv, phys_v_cross(b.solver->dw, row->rB)));
  EXPECT_NEAR(c.x, 1.0f, 1e-4f);
  EXPECT_NEAR(c.y, -2.0f, 1e-4f);
  EXPECT_NEAR(c.z, 0.5f, 1e-4f);
  EXPECT_GT(residual, 0.0f);
  solver_point_row_store(row, 12, 0.01f);
  EXPECT_EQ(pulses[2].stamp, 12u);
  EXPECT_NEAR(pulses[0].impulse, row->lambda.x / 0.01f, 1e-3f);
}

TEST(SolverPointRow, SingularKIsSkippedAndAMissingFirstBodyBuildsNothing) {
  context_fixture f;
  alignas(16) rigid_body world, heavy, body;
  init_static(world, rigid_body_world);
  init_body(heavy, 0.0f, vector4(1, 1, 1, 0), 0, 0, 0);  // cannot move, can turn: K has rank 2
  init_body(body, 1.0f, vector4(1, 1, 1, 0), 0, 0, 0);
  f.add(heavy);
  f.add(body);
  phys_pulse_sum pulses[3] = {{5, 1.0f}, {5, 2.0f}, {5, 3.0f}};
  solver_point_row* row =
      solver_add_point_row(f.context, &heavy, vector4(0, 1, 0, 0), &world, zero, pulses, 0.01f, false, 0, 0);
  ASSERT_NE(row, nullptr);
  EXPECT_NE(row->flags & solver_row_skipped, 0u);
  solver_point_row_warm_start(row, 5, 0.01f);
  float residual = 0;
  solver_point_row_solve(row, residual);
  solver_point_row_store(row, 6, 0.01f);
  EXPECT_EQ(pulses[0].stamp, 5u);
  EXPECT_FLOAT_EQ(pulses[1].impulse, 2.0f);
  EXPECT_FLOAT_EQ(heavy.solver->dw.x, 0.0f);

  // A point row names an island body first; otherwise none is built.
  EXPECT_EQ(solver_add_point_row(f.context, &world, zero, &body, zero, pulses, 0.01f, false, 0, 0), nullptr);
}

TEST(SolverWheelRows, ZeroSuspensionImpulseProjectsTheTangentialImpulsesToZero) {
  solver_wheel_rows group{};
  solver_row lateral{}, longitudinal{};
  group.lateral = &lateral;
  group.longitudinal = &longitudinal;
  group.suspension.lambda = 0.0f;
  lateral.lambda = 0.7f;
  lateral.mu = 1.0f;
  longitudinal.lambda = -0.3f;
  longitudinal.mu = 1.0f;
  float p2 = -1, p3 = -1;
  EXPECT_TRUE(solver_friction_ellipse(&group, p2, p3));
  EXPECT_EQ(p2, 0.0f);
  EXPECT_EQ(p3, 0.0f);
  EXPECT_NE(longitudinal.flags & solver_row_ellipse_active, 0u);

  // Inside the ellipse nothing changes.
  group.suspension.lambda = -10.0f;
  EXPECT_FALSE(solver_friction_ellipse(&group, p2, p3));
  EXPECT_FLOAT_EQ(p2, 0.7f);
  EXPECT_FLOAT_EQ(p3, -0.3f);
  EXPECT_EQ(longitudinal.flags & solver_row_ellipse_active, 0u);
  // Outside it the pair is scaled back onto it: (6, 8) with radii 5, 5 -> (3, 4).
  group.suspension.lambda = -5.0f;
  lateral.lambda = 6.0f;
  longitudinal.lambda = 8.0f;
  EXPECT_TRUE(solver_friction_ellipse(&group, p2, p3));
  EXPECT_NEAR(p2, 3.0f, 1e-5f);
  EXPECT_NEAR(p3, 4.0f, 1e-5f);
}

// Every carve is checked against the arena's end; a row that does not fit
// is not made.
TEST(SolverArena, CarvesStopAtTheEndAndAMissingArenaIsFull) {
  scoped_lines out;
  phys_solver_context none{};
  EXPECT_EQ(solver_add_row(none), nullptr);

  context_fixture f(sizeof(solver_row) * 2 + 8);
  EXPECT_NE(solver_add_row(f.context), nullptr);
  EXPECT_NE(solver_add_row(f.context), nullptr);
  uint8_t* cursor = f.context.arena_cursor;
  EXPECT_EQ(solver_add_row(f.context), nullptr);
  EXPECT_EQ(f.context.arena_cursor, cursor);
  EXPECT_EQ(f.context.row_tail->next, nullptr);
  EXPECT_LE(f.context.arena_cursor, f.context.arena_end);
  EXPECT_EQ(solver_add_angular_row(f.context, nullptr, zero, nullptr, zero, up, nullptr), nullptr);
  EXPECT_EQ(phys_solver_carve(f.context, 4, 4), f.context.arena_end - 8);  // a 4-aligned record still fits
  EXPECT_EQ(phys_solver_carve(f.context, 8, 4), nullptr);
}

}  // namespace
