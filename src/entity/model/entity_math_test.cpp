#include "entity/model/entity_math.h"

#include <gtest/gtest.h>

namespace {

// With the identity transform a_x = -a.x: from facing (+z) to +x is a
// quarter turn negative, to -x positive; the y part plays no role.
TEST(EntityMath, PlanarAngleBetween) {
  matrix4x4 po;
  po.set_identity();
  const float quarter = 1.5707964f;
  struct row {
    vector3d a, b;
    float expected;
  };
  const row rows[] = {
      {{0, 0, 1}, {0, 0, 1}, 0.0f},       {{0, 0, 1}, {1, 0, 0}, -quarter},
      {{0, 0, 1}, {-1, 0, 0}, quarter},  {{0, 0, 1}, {0, 5, 2}, 0.0f},
      {{1, 0, 0}, {-1, 0, 0}, 3.1415927f},
  };
  for (const row& r : rows) EXPECT_NEAR(planar_angle_between(po, r.a, r.b), r.expected, 1e-6f);
  // A transform turned a quarter about y measures in its own axes.
  matrix4x4 turned;
  turned.set_identity();
  turned.m[0][0] = 0; turned.m[0][2] = -1;  // x axis along -z
  turned.m[2][0] = 1; turned.m[2][2] = 0;   // z axis along +x
  EXPECT_NEAR(planar_angle_between(turned, {1, 0, 0}, {0, 0, 1}), planar_angle_between(po, {0, 0, 1}, {-1, 0, 0}), 1e-6f);
}

}  // namespace
