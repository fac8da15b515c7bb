#include "core/math/smoothing/vector_corrector.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

void expect_near(const vector3d& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(VectorCorrector, FirstUpdateSnapsThenFollowsOneStepAtATime) {
  vector_corrector c;
  EXPECT_EQ(c.reset_pending, 1);
  expect_near(c.update_towards(0.1f, vector3d(1.0f, 0.0f, 0.0f)), 1.0f, 0.0f, 0.0f);
  expect_near(c.velocity, 0.0f, 0.0f, 0.0f);
  // A target 1 unit further: 10 * 1 * 0.1 = 1 unit/s, 0.1 units this step.
  expect_near(c.update_towards(0.1f, vector3d(2.0f, 0.0f, 0.0f)), 1.1f, 0.0f, 0.0f);
  expect_near(c.velocity, 1.0f, 0.0f, 0.0f);
  expect_near(c.get_current(), 1.1f, 0.0f, 0.0f);
}

TEST(VectorCorrector, APassingStepLandsOnTheTarget) {
  struct {
    const char* name;
    bool no_overshoot;
    float x_after, vx_after;
  } cases[] = {
      // 20 + (10 - 20) * 0.1 = 19 would reach 1.9: stopped on 1 at (1 - 0) / 0.1.
      {"guarded", true, 1.0f, 10.0f},
      {"unguarded", false, 1.9f, 19.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vector_corrector v;
    v.reset(false);
    v.set_no_overshoot(c.no_overshoot);
    v.velocity = vector3d(20.0f, 0.0f, 0.0f);
    expect_near(v.update_towards(0.1f, vector3d(1.0f, 0.0f, 0.0f)), c.x_after, 0.0f, 0.0f);
    expect_near(v.velocity, c.vx_after, 0.0f, 0.0f);
  }
}

TEST(VectorCorrector, WithoutTheGuardItSwingsBack) {
  vector_corrector v;
  v.reset(false);
  v.set_no_overshoot(false);
  v.set_rates(100.0f, 0.0f, 0.0f);
  v.set_target(vector3d(1.0f, 0.0f, 0.0f));
  float furthest = 0.0f;
  float last = 0.0f;
  for (int i = 0; i < 10; ++i) {
    last = v.update(0.05f).x;
    furthest = std::max(furthest, last);
  }
  EXPECT_GT(furthest, 1.0f);
  EXPECT_LT(last, furthest);
}

TEST(VectorCorrector, ResetSnapsNowAndMaybeAgain) {
  for (bool again : {false, true}) {
    SCOPED_TRACE(again);
    vector_corrector v;
    v.set_target(vector3d(0.0f, 2.0f, 0.0f));
    v.reset(again);
    expect_near(v.current, 0.0f, 2.0f, 0.0f);
    v.set_target(vector3d(0.0f, 3.0f, 0.0f));
    expect_near(v.update(0.1f), 0.0f, again ? 3.0f : 2.1f, 0.0f);
  }
}

TEST(VectorCorrector, AStepWithoutPositiveTimeChangesNothing) {
  for (float dt : {0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(dt);
    vector_corrector v;  // a snap pending too
    v.current = vector3d(1.0f, 2.0f, 3.0f);
    v.velocity = vector3d(4.0f, 5.0f, 6.0f);
    expect_near(v.update_towards(dt, vector3d(7.0f, 8.0f, 9.0f)), 1.0f, 2.0f, 3.0f);
    expect_near(v.velocity, 4.0f, 5.0f, 6.0f);
    expect_near(v.target, 7.0f, 8.0f, 9.0f);
    EXPECT_EQ(v.reset_pending, 1);
  }
}

// The axis form's integrate is reached through the table from update.
TEST(VectorCorrectorAxis, AlongAndAcrossTheAxisWithTheirOwnRates) {
  vector_corrector_axis v;
  v.reset(false);
  v.axis = vector3d(0.0f, 1.0f, 0.0f);
  v.set_axis_rates(0.0f, 1.0f, 0.0f, 10.0f, 1.0f, 0.0f);
  vector_corrector& base = v;
  // No pull along the axis: only the horizontal part of the error is followed.
  expect_near(base.update_towards(0.1f, vector3d(1.0f, 1.0f, 0.0f)), 0.1f, 0.0f, 0.0f);
  expect_near(v.velocity, 1.0f, 0.0f, 0.0f);
}

// With axis (0, 1, 0), a horizontal offset is followed with the base rates
// alone and a vertical one with the axis rates alone.
TEST(VectorCorrectorAxis, EachPartOfTheOffsetUsesItsOwnRates) {
  struct {
    const char* name;
    vector3d target;
    vector3d velocity_after;  // error × stiffness × dt of the part's own rates
  } cases[] = {
      {"horizontal", vector3d(1.0f, 0.0f, 1.0f), vector3d(1.0f, 0.0f, 1.0f)},  // base stiffness 10
      {"vertical", vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 4.0f, 0.0f)},    // axis stiffness 40
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vector_corrector_axis v;
    v.reset(false);
    v.axis = vector3d(0.0f, 1.0f, 0.0f);
    v.set_axis_rates(40.0f, 1.0f, 0.0f, 10.0f, 1.0f, 0.0f);
    v.update_towards(0.1f, c.target);
    expect_near(v.velocity, c.velocity_after.x, c.velocity_after.y, c.velocity_after.z);
    expect_near(v.current, c.velocity_after.x * 0.1f, c.velocity_after.y * 0.1f, c.velocity_after.z * 0.1f);
  }
}

TEST(VectorCorrectorAxis, TheBrakeActsOnTheVelocityBeforeFriction) {
  struct {
    const char* name;
    vector3d axis;
    float vy_after;
  } cases[] = {
      // Along the axis: 2 * (1 - 0.5 * 0.1) - 1 * 2 * 0.1 = 1.7 (the plain form would give 1.71).
      {"along", vector3d(0.0f, 1.0f, 0.0f), 1.7f},
      // Across it the base rates apply the same way: 2 * (1 - 0.2 * 0.1) - 3 * 2 * 0.1 = 1.36.
      {"across", vector3d(1.0f, 0.0f, 0.0f), 1.36f},
      // A zero axis leaves everything to the base rates.
      {"zero axis", vector3d(0.0f, 0.0f, 0.0f), 1.36f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vector_corrector_axis v;
    v.reset(false);
    v.set_no_overshoot(false);
    v.axis = c.axis;
    v.set_axis_rates(0.0f, 1.0f, 0.5f, 0.0f, 3.0f, 0.2f);
    v.velocity = vector3d(0.0f, 2.0f, 0.0f);
    v.update(0.1f);  // no error: only the velocity decays
    expect_near(v.velocity, 0.0f, c.vy_after, 0.0f);
    expect_near(v.current, 0.0f, c.vy_after * 0.1f, 0.0f);
  }
}

// The two classes' own steps are taken inline; a class deriving from either
// still has its overrides reached by update and update_towards.
TEST(VectorCorrector, ADerivedClassStillChangesTheStepThroughItsOverrides) {
  struct doubled_target : vector_corrector_axis {
    void set_target(const vector3d& t) override { vector_corrector_axis::set_target(vector3d(2 * t.x, 2 * t.y, 2 * t.z)); }
    void integrate(float dt, const vector3d& error) override {
      ++integrations;
      vector_corrector_axis::integrate(dt, error);
    }
    int integrations = 0;
  };
  doubled_target d;
  d.axis = vector3d(0.0f, 1.0f, 0.0f);
  d.set_axis_rates(20.0f, 2.0f, 0.5f, 10.0f, 1.0f, 0.0f);
  vector_corrector_axis same;
  same.axis = d.axis;
  same.set_axis_rates(20.0f, 2.0f, 0.5f, 10.0f, 1.0f, 0.0f);
  vector_corrector& through_base = d;
  for (int i = 0; i < 5; ++i) {
    const vector3d t(1.0f + i, 2.0f, -1.0f);
    const vector3d got = through_base.update_towards(0.1f, t);
    const vector3d want = same.update_towards(0.1f, vector3d(2 * t.x, 2 * t.y, 2 * t.z));
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
  }
  // Every step goes through the override (the first one too, after its
  // snap), by either entry.
  EXPECT_EQ(d.integrations, 5);
  through_base.update(0.1f);
  EXPECT_EQ(d.integrations, 6);
}

}  // namespace
