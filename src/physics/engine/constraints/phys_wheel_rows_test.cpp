#include <gtest/gtest.h>

#include <cmath>

#include "physics/engine/solver/phys_rows.h"
#include "physics/engine/solver/phys_solver_test_support.h"
#include "physics/engine/constraints/phys_vehicle.h"

namespace {

using solver_test::context_fixture;
using solver_test::init_body;
using solver_test::init_static;

// One wheel of radius 0.4 under a chassis at height y, its hub at the
// chassis centre, on the ground plane y = 0 (a world body): the compression
// is 0.4 - y.
struct wheel_fixture {
  rigid_body chassis;
  rigid_body ground;
  rbc_wheel wheel{};
  context_fixture f;

  explicit wheel_fixture(float y, rbc_wheel_settings s = {0.4f, 1.2f, 1.0f, 100.0f, 10.0f, 0.3f, 0.0f}) {
    init_body(chassis, 1.0f / 500.0f, vector4(0.01f, 0.01f, 0.01f, 0), 0, y, 0);
    init_static(ground, rigid_body_world);
    wheel.a = &chassis;
    for (phys_pulse_sum& p : wheel.pulse) p = solver_test::fresh_pulse();
    EXPECT_TRUE(rbc_wheel_setup(&wheel, vector4(0, 0, 0, 0), vector4(0, -1, 0, 0), vector4(1, 0, 0, 0), s));
    rbc_wheel_set_contact(&wheel, &ground, vector4(0, 0, 0, 1), vector4(0, 1, 0, 0));
    f.add(chassis);
  }
  void build(float h = 0.01f) {
    rbc_wheel_pre_solve(&wheel, h);
    rbc_wheel_build_rows(&wheel, f.context, h);
  }
  solver_wheel_rows* group() const { return f.context.wheel_rows_head; }
};

TEST(WheelRows, TheSuspensionIsADampedSpringOnTheCompression) {
  // k = 100, c = 10, h = 0.01: s = 1 / (0.1 + 0.01); compression 0.05.
  wheel_fixture w(0.35f);
  w.build();
  ASSERT_NE(w.group(), nullptr);
  const solver_row& row = w.group()->suspension;
  EXPECT_NEAR(row.s, 9.090909f, 1e-4f);
  EXPECT_NEAR(solver_row_separation(&row), 0.05f, 1e-5f);
  EXPECT_NEAR(row.e, -0.4545454f, 1e-4f);
  EXPECT_EQ(row.bias, 0.0f);
  EXPECT_EQ(row.lo, -solver_row_unbounded);
  EXPECT_EQ(row.hi, 0.0f);  // push only
  EXPECT_NEAR(row.K, 1.0f / 500.0f + row.s, 1e-4f);
  // Along the negated ground normal: the push-only impulse lifts the chassis.
  EXPECT_EQ(row.n.y, -1.0f);
  EXPECT_EQ(w.wheel.suspension_row, &row);
  EXPECT_EQ(w.f.context.row_head, nullptr) << "no stop row below the bottom-out margin";
}

TEST(WheelRows, TheStopRowJoinsOnlyWithinPointOneOfTheTravel) {
  struct {
    float compression;
    bool bottomed;
  } cases[] = {{0.25f, true}, {0.15f, false}, {-0.1f, false}};
  for (const auto& c : cases) {
    wheel_fixture w(0.4f - c.compression);
    w.build();
    EXPECT_EQ((w.wheel.flags & rbc_wheel_bottomed) != 0, c.bottomed) << c.compression;
    const solver_row* stop = w.f.context.row_head;
    ASSERT_EQ(stop != nullptr, c.bottomed) << c.compression;
    if (stop == nullptr) continue;
    // The fully compressed wheel's bottom lies T above the lowest point:
    // 0.3 - 0.25 = 0.05 above the ground, so the row is apart and gives way.
    EXPECT_NEAR(solver_row_separation(stop), c.compression - 0.3f, 1e-5f) << c.compression;
    EXPECT_EQ(stop->hi, 0.0f);
    EXPECT_EQ(stop->pulse, &w.wheel.pulse[0]);
  }
}

TEST(WheelRows, TheTangentialRowsFollowTheModeDriveAndBrake) {
  struct {
    const char* name;
    uint32_t mode;
    float angular_speed, strength, brake;
    bool longitudinal;
    float e, lo, hi;
  } cases[] = {
      {"free rolling", rbc_wheel_mode_brake, 0, 0, 0, false, 0, 0, 0},
      {"drive without strength rolls freely", rbc_wheel_mode_drive, 10, 0, 0, false, 0, 0, 0},
      {"drive forward", rbc_wheel_mode_drive, 10, 50, 0, true, 4.0f, 0, solver_row_unbounded},
      {"drive backward", rbc_wheel_mode_drive, -10, 50, 0, true, -4.0f, -solver_row_unbounded, 0},
      {"hold at zero rim speed", rbc_wheel_mode_drive, 0, 50, 0, true, 0, -solver_row_unbounded,
       solver_row_unbounded},
      {"brake", rbc_wheel_mode_brake, 0, 0, 1000, true, 0, -10.0f, 10.0f},
  };
  for (const auto& c : cases) {
    wheel_fixture w(0.35f);
    if (c.mode == rbc_wheel_mode_drive)
      rbc_wheel_set_drive(&w.wheel, c.angular_speed, c.strength);
    else
      rbc_wheel_set_brake(&w.wheel, c.brake);
    w.build();
    solver_wheel_rows* g = w.group();
    ASSERT_NE(g, nullptr) << c.name;
    ASSERT_NE(g->lateral, nullptr) << c.name;
    EXPECT_NEAR(g->lateral->n.x, 1.0f, 1e-6f) << c.name;
    ASSERT_EQ(g->longitudinal != nullptr, c.longitudinal) << c.name;
    if (!c.longitudinal) {
      EXPECT_EQ(g->lateral->flags & solver_row_coupled, solver_row_coupled) << c.name;
      EXPECT_EQ(g->lateral->coupled, &g->suspension) << c.name;
      EXPECT_EQ(g->lateral->mu, 1.0f) << c.name;
      EXPECT_EQ(w.wheel.longitudinal_inv_mass, 0.0f) << c.name;
      continue;
    }
    const solver_row* l = g->longitudinal;
    EXPECT_NEAR(l->n.z, 1.0f, 1e-6f) << c.name << ": rolls along +z";
    EXPECT_NEAR(l->e, c.e, 1e-5f) << c.name;
    EXPECT_EQ(l->lo, c.lo) << c.name;
    EXPECT_EQ(l->hi, c.hi) << c.name;
    EXPECT_EQ(l->mu, 1.2f) << c.name;
    EXPECT_EQ(g->lateral->lo, -solver_row_unbounded) << c.name;
    EXPECT_EQ(g->lateral->flags & solver_row_coupled, 0u) << c.name;
    if (c.mode == rbc_wheel_mode_drive) {
      EXPECT_NEAR(l->s, 0.16f / (50.0f * 0.01f), 1e-5f) << c.name;  // r^2 / (D h)
    } else {
      EXPECT_EQ(l->s, 0.0f) << c.name;
    }
    EXPECT_GT(w.wheel.longitudinal_inv_mass, 0.0f) << c.name;
  }
}

TEST(WheelRows, AnAxleAlongTheNormalBuildsOnlyTheSuspensionAndStop) {
  wheel_fixture w(0.1f);  // compression 0.3: bottomed out
  w.wheel.axle = vector4(0, 1, 0, 0);
  rbc_wheel_set_brake(&w.wheel, 1000);
  w.build();
  ASSERT_NE(w.group(), nullptr);
  EXPECT_EQ(w.group()->lateral, nullptr);
  EXPECT_EQ(w.group()->longitudinal, nullptr);
  EXPECT_NE(w.f.context.row_head, nullptr);
  EXPECT_EQ(w.wheel.lateral_row, nullptr);
}

TEST(WheelRows, AWheelOffTheGroundBuildsNothingAndItsShownSuspensionExtendsSlowly) {
  wheel_fixture w(0.3f);
  w.wheel.shown_compression = 0.2f;
  w.wheel.wheel_angular_speed = 5.0f;
  w.wheel.suspension_force = -123.0f;
  rbc_wheel_clear_contact(&w.wheel);
  EXPECT_EQ(w.wheel.b, nullptr);
  w.build();
  EXPECT_EQ(w.group(), nullptr);
  EXPECT_EQ(w.f.context.row_head, nullptr);
  rbc_wheel_post_solve(&w.wheel, 0.02f);
  EXPECT_NEAR(w.wheel.shown_compression, 0.2f - 1.5f * 0.02f, 1e-6f);
  EXPECT_EQ(w.wheel.suspension_force, 0.0f);
  EXPECT_NEAR(w.wheel.roll_angle, 0.1f, 1e-6f);  // still turning at 5 per second
  for (int i = 0; i < 20; ++i) rbc_wheel_post_solve(&w.wheel, 0.02f);
  EXPECT_EQ(w.wheel.shown_compression, 0.0f);

  // The in-contact bit without a ground body (a record filled by hand) is
  // no contact either.
  wheel_fixture bare(0.35f);
  bare.wheel.b = nullptr;
  bare.build();
  EXPECT_EQ(bare.group(), nullptr);
}

TEST(WheelRows, AfterTheSolveTheWheelReportsItsCompressionForceAndSpin) {
  wheel_fixture w(0.35f);
  w.chassis.velocity = vector4(0, 0, 2.0f, 0);  // rolling forward at 2
  w.build();
  EXPECT_NEAR(w.wheel.wheel_angular_speed, 2.0f / 0.4f, 1e-5f);
  // A stored suspension impulse is reported as the force.
  w.wheel.pulse[1].impulse = -4900.0f;
  rbc_wheel_post_solve(&w.wheel, 0.01f);
  EXPECT_NEAR(w.wheel.shown_compression, 0.05f, 1e-5f);
  EXPECT_EQ(w.wheel.suspension_force, -4900.0f);
  EXPECT_NEAR(w.wheel.roll_angle, 0.05f, 1e-6f);

  // Pressed deeper than the travel, the shown compression stops at it.
  wheel_fixture deep(0.0f);
  deep.build();
  rbc_wheel_post_solve(&deep.wheel, 0.01f);
  EXPECT_NEAR(deep.wheel.shown_compression, 0.3f, 1e-6f);
}

TEST(WheelRows, ASlidingWheelIsReportedByTheEllipseOrTheLateralClamp) {
  // Braking hard while moving sideways fast: the friction ellipse cuts the
  // pair, and the wheel says it slides.
  wheel_fixture w(0.35f);
  w.chassis.velocity = vector4(8.0f, 0, 8.0f, 0);
  rbc_wheel_set_brake(&w.wheel, 1e6f);
  w.build();
  ASSERT_NE(w.group()->longitudinal, nullptr);
  w.f.context.current_stamp = 1;
  solver_wheel_rows_warm_start(w.group(), 1, 0.01f);
  float residual = 0;
  for (int i = 0; i < 4; ++i) solver_wheel_rows_solve(w.group(), residual);
  rbc_wheel_post_solve(&w.wheel, 0.01f);
  EXPECT_NE(w.wheel.flags & rbc_wheel_sliding, 0u);

  // Rolling freely at rest on the ground nothing slides, and the next row
  // building clears the bit.
  w.chassis.velocity = vector4(0, 0, 0, 0);
  rbc_wheel_set_brake(&w.wheel, 0);
  w.f.context.wheel_rows_head = w.f.context.wheel_rows_tail = nullptr;
  w.build();
  EXPECT_EQ(w.wheel.flags & rbc_wheel_sliding, 0u);
  solver_wheel_rows_warm_start(w.group(), 1, 0.01f);
  for (int i = 0; i < 4; ++i) solver_wheel_rows_solve(w.group(), residual);
  rbc_wheel_post_solve(&w.wheel, 0.01f);
  EXPECT_EQ(w.wheel.flags & rbc_wheel_sliding, 0u);
}

}  // namespace
