/*
 * Checks the angle functions against quarter and half turns worked out by hand, first on bare
 * axes, then in the frame of an entity and of a bone. Tolerances are loose where the fast
 * arctangent only approximates the angle.
 */
#include "entity/model/measures/entity_angles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"

namespace {

constexpr float quarter = 1.5707964f;

TEST(EntityAngles, SignedAnglesInAPlane) {
  const vector3d x(1, 0, 0), z(0, 0, 1);
  struct row {
    vector3d d, e;
    float angle;
  };
  // From +z: a quarter turn to +x is negative, to −x positive, the back half.
  const row rows[] = {{{0, 0, 1}, {1, 0, 0}, -quarter},
                      {{0, 0, 1}, {-1, 0, 0}, quarter},
                      {{0, 0, 1}, {0, 0, 1}, 0.0f},
                      {{0, 0, 1}, {0, 0, -2}, 3.1415927f},
                      {{1, 5, 0}, {0, -3, 1}, quarter}};  // heights do not count
  // Compares sizes only, because a half turn may come out as plus or minus pi; the next loop
  // checks the sign of the rest.
  for (const row& r : rows) EXPECT_NEAR(std::fabs(angle_in_frame(x, z, r.d, r.e)), std::fabs(r.angle), 2e-3f);
  for (const row& r : rows)
    if (std::fabs(r.angle) < 3.0f) {
      EXPECT_NEAR(angle_in_frame(x, z, r.d, r.e), r.angle, 2e-3f);
    }
  matrix4x4 m;
  m.set_identity();
  // Identity rows are the same two axes, so the arithmetic is the same and exact equality holds.
  EXPECT_EQ(angle_in_frame_xz(m, rows[0].d, rows[0].e), angle_in_frame(x, z, rows[0].d, rows[0].e));
  EXPECT_NEAR(angle_between_in_plane(vector3d(0, 0, 0), vector3d(0, 1, 0), vector3d(0, 1, 0)), 0.0f, 1e-6f);
  EXPECT_NEAR(angle_between_in_plane(vector3d(-1, 0, 0), vector3d(0, 0, 0), vector3d(1, 0, 0)), quarter, 2e-3f);
}

class EntityHeading : public entity_test::world_fixture {};

TEST_F(EntityHeading, HeadingInTheEntitysFrameAndABonesFrame) {
  EXPECT_EQ(heading_in_entity_frame(nullptr, vector3d(1, 0, 0)), 0.0f);
  entity e;
  matrix4x4 po;
  po.set_identity();
  e.set_rel_po(po);
  EXPECT_NEAR(heading_in_entity_frame(&e, vector3d(0, 0, 1)), 0.0f, 1e-6f);
  EXPECT_NEAR(heading_in_entity_frame(&e, vector3d(-1, 0, 0)), quarter, 2e-3f);
  e.member_slot = 3;  // a bone: x stands on −y, z on −z
  // With x on -y the dot product is -1, so the arctangent gets 1 and 0.
  EXPECT_NEAR(heading_in_entity_frame(&e, vector3d(0, 1, 0)), quarter, 2e-3f);
  EXPECT_NEAR(std::fabs(heading_in_entity_frame(&e, vector3d(0, 0, 1))), 3.1415927f, 2e-3f);
}

}  // namespace
