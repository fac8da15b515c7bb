// The GJK pair query against Bullet's btGjkPairDetector (its double-precision
// build, every shape's margin 0 where Bullet has one to set; spheres and
// capsules keep their radius as Bullet's margin, as ours do): distances,
// witness points and normals of random pairs of spheres, boxes, capsules,
// hulls, patches (as the hull of their points) and double spheres. The
// engine never links Bullet; without it these tests report a skip.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "physics/engine/gjk/gjk_test_shapes.h"

#ifdef RUVADE_HAVE_BULLET64
#include "reference/bullet_gjk_shapes.h"
#endif

namespace {

using namespace gjk_test;

#ifdef RUVADE_HAVE_BULLET64

TEST(BulletGjkReference, DistancesPointsAndNormalsMatchBtGjkPairDetector) {
  std::mt19937 rng(2024);
  const kind kinds[] = {kind::sphere, kind::box, kind::capsule, kind::hull, kind::patch, kind::double_sphere};
  int compared = 0, overlapping = 0, least = 0;
  for (kind ka : kinds) {
    for (kind kb : kinds) {
      for (int trial = 0; trial < 20; ++trial) {
        const posed_pair p =
            random_posed_pair(rng, ka, kb, trial < 14 ? 3.0 + 0.25 * trial : 0.6 + 0.3 * (trial - 14));
        const shape *a = p.a.get(), *b = p.b.get();
        const matrix4x4 &pa = p.pa, &pb = p.pb;
        const bullet_shape ba = to_bullet(*a), bb = to_bullet(*b);
        const bullet_answer theirs = bullet_query(ba, pa, bb, pb);
        const query_answer ours = run_query(*a, pa, *b, pb, 100.0f);
        const std::string what = std::string(kind_name(ka)) + " " + kind_name(kb) + " " + std::to_string(trial) +
                                 " bullet distance " + std::to_string(theirs.distance);
        ASSERT_TRUE(theirs.found) << what;
        ASSERT_TRUE(ours.touching) << what;
        const double scale = 1 + std::fabs(theirs.distance);
        const double gap = dot(ours.point_a - ours.point_b, ours.normal);
        if (theirs.distance > 1e-3) {
          // Our stops (0.1% of |v|^2, or v and v - w within 0.15 degrees of
          // a right angle) leave a few thousandths on these shapes.
          const double tolerance = 2e-3 * scale + 5e-3;
          EXPECT_NEAR(gap, theirs.distance, tolerance) << what;
          EXPECT_NEAR(length(ours.point_a - ours.point_b), theirs.distance, tolerance) << what;
          EXPECT_GT(dot(ours.normal, theirs.normal), 0.997) << what;
          // Closest points of apart shapes are unique where a face does not
          // meet a face; either way both lie on the same supporting planes.
          EXPECT_NEAR(dot(ours.point_a - theirs.point_a, theirs.normal), 0, tolerance) << what;
          EXPECT_NEAR(dot(ours.point_b - theirs.point_b, theirs.normal), 0, tolerance) << what;
          ++compared;
        } else if (theirs.distance < -1e-3) {
          // EPA finds the least depth; our penetration search is local (from
          // the icosahedron's estimate) and finds it nearly always, another
          // local optimum (a deeper one) rarely.
          EXPECT_LT(gap, theirs.distance + 2e-3 * scale) << what;
          if (gap > theirs.distance - 0.01 * scale) ++least;
          ++overlapping;
        }
      }
    }
  }
  EXPECT_GT(compared, 400);
  EXPECT_GT(overlapping, 50);
  EXPECT_GT(least, overlapping * 9 / 10);
}

TEST(BulletGjkReference, WorkedPairs) {
  // Two unit spheres 2.05 apart, and two boxes overlapping by 0.3 along y.
  auto s1 = make_sphere(1), s2 = make_sphere(1);
  const matrix4x4 origin = translation({0, 0, 0});
  const matrix4x4 apart = translation({2.05, 0, 0});
  const bullet_answer spheres = bullet_query(to_bullet(*s1), origin, to_bullet(*s2), apart);
  const query_answer ours = run_query(*s1, origin, *s2, apart, 0.1f);
  ASSERT_TRUE(ours.touching);
  EXPECT_NEAR(spheres.distance, 0.05, 1e-7);
  EXPECT_NEAR(dot(ours.point_a - ours.point_b, ours.normal), spheres.distance, 1e-5);
  EXPECT_NEAR(dot(ours.normal, spheres.normal), 1.0, 1e-9);

  auto b1 = make_box({0, 0, 0}, {1, 1, 1}), b2 = make_box({0, 0, 0}, {1, 1, 1});
  const matrix4x4 above = translation({1.2, 1.7, 0.5});
  const bullet_answer boxes = bullet_query(to_bullet(*b1), origin, to_bullet(*b2), above);
  const query_answer box_answer = run_query(*b1, origin, *b2, above, 0.0f);
  ASSERT_TRUE(box_answer.touching);
  EXPECT_NEAR(boxes.distance, -0.3, 1e-6);
  EXPECT_NEAR(dot(box_answer.point_a - box_answer.point_b, box_answer.normal), boxes.distance, 1e-4);
  EXPECT_GT(dot(box_answer.normal, boxes.normal), 0.9999);
}

#else

TEST(BulletGjkReference, DistancesPointsAndNormalsMatchBtGjkPairDetector) {
  GTEST_SKIP() << "Bullet's double-precision build is not available (REFERENCE_BULLET)";
}

#endif

}  // namespace
