// Point joints against Bullet's btPoint2PointConstraint in the same scene
// (fixtures/physics_data/phys_scene_builder.h, reference/bullet_phys_scene.h): a
// pendulum's period. The engine never links Bullet; without it the test
// reports a skip.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/physics_data/phys_scene_builder.h"

#ifdef RUVADE_HAVE_BULLET
#include "reference/bullet_phys_scene.h"
#endif

namespace {

#ifdef RUVADE_HAVE_BULLET

// The mean time between the downward passes of x through 0 (linear
// interpolation between frames).
double period_of(const std::vector<double>& x, double frame) {
  std::vector<double> passes;
  for (size_t i = 1; i < x.size(); ++i)
    if (x[i - 1] > 0 && x[i] <= 0) passes.push_back((i - 1 + x[i - 1] / (x[i - 1] - x[i])) * frame);
  if (passes.size() < 2) return 0;
  return (passes.back() - passes.front()) / double(passes.size() - 1);
}

TEST(BulletJointReference, APendulumSwingsWithBulletsPeriod) {
  const float frame = 1.0f / 60.0f;
  for (const float angle : {0.2f, 0.8f}) {
    phys_scene scene;
    const int bob = scene.add_pendulum(vector3d(0, 10, 0), 2.0f, 0.25f, angle);
    phys_scene_engine ours(scene);
    bullet_phys_scene theirs(scene, frame);
    std::vector<double> x_ours, x_theirs;
    double longest = 0;
    for (int f = 0; f < 900; ++f) {
      ours.step(frame);
      theirs.step(frame);
      x_ours.push_back(ours.position(bob).x);
      x_theirs.push_back(theirs.position(bob).x);
      const vector3d p = ours.position(bob);
      longest = std::max(longest, std::hypot(double(p.x), double(p.y) - 10.0));
    }
    const double ours_t = period_of(x_ours, frame), theirs_t = period_of(x_theirs, frame);
    ASSERT_GT(theirs_t, 0) << angle;
    EXPECT_NEAR(ours_t / theirs_t, 1.0, 0.02) << "angle " << angle << ": ours " << ours_t << " s, Bullet's " << theirs_t;
    // And the physical pendulum's own period (a solid ball on a massless
    // arm, with the series in the amplitude), which ours keeps to half a
    // percent (Bullet's comes out between one and two percent longer).
    const double L = 2.0, r = 0.25, a = angle;
    const double expected = 2 * M_PI * std::sqrt((L * L + 0.4 * r * r) / (9.8 * L)) *
                            (1 + a * a / 16 + 11 * a * a * a * a / 3072);
    EXPECT_NEAR(ours_t / expected, 1.0, 0.005) << angle;
    // The joint holds its length while it swings.
    EXPECT_LT(longest, 2.02) << angle;
  }
}

#else

TEST(BulletJointReference, SkippedWithoutBullet) { GTEST_SKIP() << "built without Bullet (REFERENCE_BULLET)"; }

#endif

}  // namespace
