/*
 * Checks the rope's layout, its stepping, moves from outside and the reading of positions. Several
 * cases start from falling_pair, whose zero elasticity and drag leave gravity as the only pull, so
 * the expected numbers can be worked out by hand. Cases that need springs set elasticity after
 * build, because build clears it.
 */
#include "ai/tentacle/engines/tentacle_rope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A NaN component fails too, since its difference is not within any tolerance.
void expect_vec(const vector3d& got, const vector3d& want, float tol = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

bool finite(const vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// One free point hanging below a pinned root, springs and drag off.
tentacle_rope falling_pair() {
  tentacle_rope r;
  // The zero length makes build measure the rest length, 5. Elasticity stays 0 from build, so the
  // spring adds nothing however far the point falls.
  r.build(vector3d(0, 0, 0), vector3d(5, 0, 0), nullptr, 0, 0.0f, vector3d(0, 0, 0), 0);
  return r;
}

}  // namespace

TEST(TentacleRopeBuild, LaysThePointsAlongThePolylineWithTheVelocityRamp) {
  const vector3d mid[2] = {vector3d(0, 3, 0), vector3d(4, 3, 0)};
  const vector3d ramp(2, 0, -4);
  const struct {
    uint32_t count;
    float length;
    float rest;
  } cases[] = {
      {0, 0.0f, 5.0f},           // |end - start| alone
      {0, -1.0f, 5.0f},          // below 0 computes it too
      {1, 0.0f, 6.0f / 2.0f},    // 3 up to the point, 3 more to the end
      {2, 0.0f, (3.0f + 4.0f + 3.0f) / 3.0f},
      {2, 12.0f, 4.0f},          // a given length is used unchanged
  };
  for (const auto& c : cases) {
    tentacle_rope r;
    // Nonzero before the build, so the zeros checked afterwards show that build cleared them.
    r.drag = 7.0f;
    r.elasticity = 9.0f;
    const vector3d end = c.count == 0 ? vector3d(3, 4, 0) : (c.count == 1 ? vector3d(0, 6, 0) : vector3d(4, 0, 0));
    // mid is passed even for a count of 0, where it must not be read; a count of 1 uses its first
    // point only.
    r.build(vector3d(0, 0, 0), end, mid, c.count, c.length, ramp, 0xC0FFEEu);
    const uint32_t n = c.count + 2;
    ASSERT_EQ(r.count(), n) << c.count;
    EXPECT_FLOAT_EQ(r.segment_length, c.rest) << c.count << " " << c.length;
    EXPECT_EQ(r.drag, 0.0f);
    EXPECT_EQ(r.elasticity, 0.0f);
    for (uint32_t i = 0; i < n; ++i) {
      const tentacle_rope_particle& p = r.particles[i];
      const vector3d want = i == 0 ? vector3d(0, 0, 0) : (i <= c.count ? mid[i - 1] : end);
      expect_vec(p.position, want);
      expect_vec(p.previous, want);
      // For two inner points n is 4, so point 1 gets a third of the ramp, (2/3, 0, -4/3), and the
      // end gets all of it.
      expect_vec(p.velocity, vector3d_scale(ramp, static_cast<float>(i) / static_cast<float>(n - 1)));
      expect_vec(p.force, vector3d(0, 0, 0));
      EXPECT_EQ(p.pinned, i == 0 ? 1 : 0) << "only the root is pinned";
      EXPECT_EQ(p.lead, i == 0 ? 0xC0FFEEu : 0u);
      EXPECT_EQ(p.moved, 0);
    }
  }
}

TEST(TentacleRopeStep, AFreePointFallsUnderTheAcceleration) {
  // A frame of 1/30 s in the default 4 sub-steps of 1/120 s.
  tentacle_rope r = falling_pair();
  r.step(1.0f / 30.0f);
  const float h = 1.0f / 120.0f;
  expect_vec(r.particles[1].velocity, vector3d(0, -10.0f / 30.0f, 0));
  // After sub-step k the velocity is -10hk, and the position moves by that new velocity, hence 1 +
  // 2 + 3 + 4. Moving the position first would sum 0 + 1 + 2 + 3 instead.
  expect_vec(r.particles[1].position, vector3d(5, -10.0f * h * h * (1 + 2 + 3 + 4), 0));
  expect_vec(r.particles[1].previous, vector3d(5, 0, 0));
  expect_vec(r.particles[0].position, vector3d(0, 0, 0));
  expect_vec(r.particles[0].velocity, vector3d(0, 0, 0));
}

TEST(TentacleRopeStep, ALongFrameTakesSubStepsOfAtMostOneHundredTwentiethOfASecond) {
  // 1 s in 4 sub-steps would fall 6.25; in 120 sub-steps of 1/120 s it
  // falls 10 h² (1 + … + 120).
  tentacle_rope r = falling_pair();
  r.step(1.0f);
  const float h = 1.0f / 120.0f;
  EXPECT_NEAR(r.particles[1].velocity.y, -10.0f, 1e-3f);
  // The sum is 7260, so the fall is 72600 / 14400, about 5.04.
  EXPECT_NEAR(r.particles[1].position.y, -10.0f * h * h * (120.0f * 121.0f / 2.0f), 1e-3f);
}

TEST(TentacleRopeStep, TheEnginesSpringsStayFiniteOverATenSecondFrame) {
  // step cuts 1000 s down to max_step, so both frames run the same 1200 sub-steps.
  for (const float dt : {10.0f, 1000.0f}) {
    tentacle_rope r;
    const vector3d mid[3] = {vector3d(1, 0, 0), vector3d(2, 0, 0), vector3d(3, 0, 0)};
    r.build(vector3d(0, 0, 0), vector3d(4, 0, 0), mid, 3, 0.0f, vector3d(0, 0, 0), 0);
    r.drag = 10.0f;
    r.elasticity = 1000.0f;
    r.step(dt);
    for (const tentacle_rope_particle& p : r.particles) {
      ASSERT_TRUE(finite(p.position)) << dt;
      // At rest the four springs carry 4, 3, 2 and 1 unit masses and stretch by 0.04, 0.03, 0.02
      // and 0.01, so the end hangs near -4.1. The bound of 20 is a loose check against blowing up.
      EXPECT_LT(p.position.length(), 20.0f) << "hangs from the root, it does not fly off: " << dt;
    }
    // Settled: hanging straight down below the root.
    EXPECT_LT(r.particles[4].position.y, -3.0f) << dt;
  }
}

TEST(TentacleRopeStep, APointGoneNonFiniteComesToRestWhereItWas) {
  tentacle_rope r;
  const vector3d mid[1] = {vector3d(1, 0, 0)};
  r.build(vector3d(0, 0, 0), vector3d(2, 0, 0), mid, 1, 0.0f, vector3d(0, 0, 0), 0);
  r.elasticity = 1000.0f;
  // The NaN reaches the point's velocity in every sub-step, and each time step puts the point back
  // at that sub-step's start with zero velocity.
  r.particles[1].force = vector3d(std::numeric_limits<float>::quiet_NaN(), 0, 0);
  r.step(1.0f / 30.0f);
  expect_vec(r.particles[1].position, vector3d(1, 0, 0));
  expect_vec(r.particles[1].velocity, vector3d(0, 0, 0));
  // The neighbour's spring reads the restored position of point 1, so the NaN does not spread
  // along the rope.
  EXPECT_TRUE(finite(r.particles[2].position));
  EXPECT_TRUE(finite(r.particles[2].velocity));
}

TEST(TentacleRopeStep, PinnedPointsAndARopeAtRestStayPut) {
  tentacle_rope r;
  // The points are 2 apart and the measured rest length is 2, so with gravity cleared below the
  // spring has nothing to correct.
  r.build(vector3d(0, 0, 0), vector3d(0, -2, 0), nullptr, 0, 0.0f, vector3d(0, 0, 0), 0);
  r.elasticity = 1000.0f;
  r.drag = 10.0f;
  r.gravity = vector3d(0, 0, 0);
  r.particles[0].velocity = vector3d(1, 2, 3);  // a pinned point keeps whatever it holds
  for (int i = 0; i < 50; ++i) r.step(1.0f / 30.0f);
  expect_vec(r.particles[0].position, vector3d(0, 0, 0));
  expect_vec(r.particles[0].velocity, vector3d(1, 2, 3));
  expect_vec(r.particles[1].position, vector3d(0, -2, 0));
  expect_vec(r.particles[1].velocity, vector3d(0, 0, 0));
}

TEST(TentacleRopeStep, NoSubStepsOnlyRefreshesThePreviousPositions) {
  tentacle_rope r = falling_pair();
  // A value the point never held. Since moved is not set, step must replace it with the current
  // position.
  r.particles[1].previous = vector3d(9, 9, 9);
  // With iterations below 1, step returns after refreshing the previous positions and before any
  // velocity changes.
  r.iterations = 0;
  r.step(1.0f / 30.0f);
  expect_vec(r.particles[1].position, vector3d(5, 0, 0));
  expect_vec(r.particles[1].previous, vector3d(5, 0, 0));
  expect_vec(r.particles[1].velocity, vector3d(0, 0, 0));
}

TEST(TentacleRopeMove, AMovedPointKeepsItsPreviousPositionThroughTheNextStep) {
  tentacle_rope r = falling_pair();
  // Without gravity nothing shifts the free point, so any change in its positions comes from the
  // move itself.
  r.gravity = vector3d(0, 0, 0);
  ASSERT_TRUE(r.set_point_position(1, vector3d(6, 1, 0)));
  expect_vec(r.particles[1].previous, vector3d(5, 0, 0));
  r.step(1.0f / 30.0f);
  expect_vec(r.particles[1].previous, vector3d(5, 0, 0));  // the position before the move
  expect_vec(r.particles[1].position, vector3d(6, 1, 0));
  EXPECT_EQ(r.particles[1].moved, 0);
  // The first step cleared the mark, so this one copies the current position into previous as
  // usual.
  r.step(1.0f / 30.0f);
  expect_vec(r.particles[1].previous, vector3d(6, 1, 0));
  ASSERT_TRUE(r.set_point_position(0, vector3d(0, 3, 0))) << "the owner drags the pinned root";
  expect_vec(r.particles[0].position, vector3d(0, 3, 0));
}

TEST(TentacleRopeMove, RefusesIndicesPastTheEndAndPositionsOutsideTheLimit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    uint32_t index;
    vector3d p;
  } cases[] = {
      {static_cast<uint32_t>(-1), vector3d(1, 1, 1)},
      {2, vector3d(1, 1, 1)},  // the count
      {1, vector3d(1e30f, 0, 0)},
      {1, vector3d(0, -1e30f, 0)},
      {1, vector3d(0, 0, nan)},
      {1, vector3d(std::numeric_limits<float>::infinity(), 0, 0)},
  };
  // Each row gets a fresh rope, so a wrongly accepted move cannot affect the rows after it.
  for (const auto& c : cases) {
    tentacle_rope r = falling_pair();
    // Differs from the current position, so a refused call that still saved the position would
    // show up here.
    r.particles[1].previous = vector3d(7, 7, 7);
    EXPECT_FALSE(r.set_point_position(c.index, c.p)) << c.index;
    expect_vec(r.particles[1].position, vector3d(5, 0, 0));
    expect_vec(r.particles[1].previous, vector3d(7, 7, 7));
    EXPECT_EQ(r.particles[1].moved, 0);
  }
}

TEST(TentacleRopePositions, RootArrayAndTipGetTheirPoints) {
  tentacle_rope r;
  const vector3d mid[2] = {vector3d(1, 0, 0), vector3d(2, 0, 0)};
  r.build(vector3d(0, 0, 0), vector3d(3, 0, 0), mid, 2, 0.0f, vector3d(0, 0, 0), 0);
  vector3d root, tip, arr[2];
  // Asking for 2 matches the inner points exactly, so only the last point reaches the tip.
  r.get_positions(&root, &tip, arr, 2);
  expect_vec(root, vector3d(0, 0, 0));
  expect_vec(arr[0], mid[0]);
  expect_vec(arr[1], mid[1]);
  expect_vec(tip, vector3d(3, 0, 0));
  vector3d one[1] = {vector3d(9, 9, 9)};
  // The array has room for one point. Point 2 goes to the tip first and is then overwritten by
  // point 3.
  r.get_positions(&root, &tip, one, 1);
  expect_vec(one[0], mid[0]);
  expect_vec(tip, vector3d(3, 0, 0));  // the tip ends with the last point
}
