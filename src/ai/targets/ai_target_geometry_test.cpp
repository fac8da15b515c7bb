/*
 * Checks the geometry functions in three steps: distances from a fixed offset, axes from an
 * unrotated entity, and reference frames from an actor whose target slots are filled. The first
 * two need no world; the last runs in a fixture, because it reads targets through the actor's AI
 * module.
 */
#include "ai/targets/ai_target_geometry.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "core/math/matrix4x4.h"

namespace {

// The rows share one offset, so only the mode and the limits decide each result. The last check
// makes x the up axis: (3, -4, 4) loses its x part and leaves (0, -4, 4), length sqrt(32).
TEST(RangeDistance, ModesAndInclusiveEnds) {
  const vector3d p(0.0f, 0.0f, 0.0f);
  const vector3d up(0.0f, 1.0f, 0.0f);
  const vector3d c(3.0f, -4.0f, 4.0f);  // 3D length sqrt(41), horizontal 5, vertical -4
  struct row {
    int32_t mode;
    float min, max, expected;
  };
  const float full = 6.40312433f;
  const row rows[] = {
      {range_mode_3d, 0.0f, 100.0f, full},
      {range_mode_horizontal, 0.0f, 100.0f, 5.0f},
      {range_mode_horizontal, 5.0f, 5.0f, 5.0f},     // both ends inclusive
      {range_mode_horizontal, 5.5f, 100.0f, FLT_MAX},
      {range_mode_horizontal, 0.0f, 4.99f, FLT_MAX},
      {range_mode_vertical, -10.0f, 10.0f, -4.0f},   // signed
      {range_mode_vertical, 0.0f, 10.0f, FLT_MAX},   // below the reference
      {range_mode_vertical, -4.0f, -4.0f, -4.0f},
      {range_mode_surface_relative, 0.0f, 100.0f, 5.0f},
      {9, 0.0f, 100.0f, full},                       // any other mode: 3D
  };
  for (const row& r : rows)
    EXPECT_FLOAT_EQ(range_distance(p, up, c, r.mode, r.min, r.max), r.expected) << "mode " << r.mode;
  // Across a tilted up vector: only the part across it counts.
  EXPECT_FLOAT_EQ(range_distance(p, vector3d(1.0f, 0.0f, 0.0f), c, range_mode_surface_relative, 0.0f, 100.0f),
                  std::sqrt(32.0f));
}

TEST(CardinalDirections, AxesBlendsAndTheNoneValue) {
  entity_base e;
  matrix4x4 m;
  // An angle of 0 leaves the rows as the plain x, y and z axes, so each expected component is
  // exactly 1 or -1.
  matrix4x4_from_axis_angle(m, vector3d(0.0f, 1.0f, 0.0f), 0.0f);
  // Row 3 holds the position, which must not show up in any direction.
  m.m[3][0] = 5.0f;
  e.set_abs_po(m);
  EXPECT_EQ(entity_cardinal_direction(&e, 0).z, 1.0f);
  EXPECT_EQ(entity_cardinal_direction(&e, 3).x, -1.0f);
  EXPECT_EQ(entity_cardinal_direction(&e, 5).y, -1.0f);
  EXPECT_EQ(entity_cardinal_direction(&e, 6).length(), 0.0f);
  EXPECT_EQ(entity_cardinal_direction(&e, -1).length(), 0.0f);
  EXPECT_EQ(entity_cardinal_blend(&e, 0, 1).length(), 0.0f);
  // Neither 6 nor 7 names an axis, so the sum is zero without any cancelling.
  EXPECT_EQ(entity_cardinal_blend(&e, 6, 7).length(), 0.0f);
  // (0, 0, 1) plus (1, 0, 0) has length sqrt(2), so x normalises to sqrt(0.5).
  EXPECT_NEAR(entity_cardinal_blend(&e, 0, 2).x, std::sqrt(0.5f), 1e-6f);
  // Relative: f turned a quarter about up, either way.
  const vector3d f(0.0f, 0.0f, 1.0f);
  EXPECT_NEAR(relative_cardinal_direction(f, &e, 2).x, 1.0f, 1e-6f);
  EXPECT_NEAR(relative_cardinal_direction(f, &e, 3).x, -1.0f, 1e-6f);
  EXPECT_EQ(relative_cardinal_direction(f, &e, 1).z, -1.0f);
  EXPECT_EQ(relative_cardinal_blend(f, &e, 4, 5).length(), 0.0f);
}

class ReferenceFrame : public slim_test::slim_world {};

TEST_F(ReferenceFrame, FromTheTargetOrFallingBackToTheActor) {
  slim_test::slim_actor owner("owner");
  slim_test::slim_actor other("other");
  owner.a.set_abs_position(vector3d(1.0f, 2.0f, 3.0f));
  matrix4x4 tilted;
  // A quarter turn about z takes row 1 from (0, 1, 0) to (-1, 0, 0), which tells the entity's up
  // apart from the world's.
  matrix4x4_from_axis_angle(tilted, vector3d(0.0f, 0.0f, 1.0f), 1.5707964f);
  tilted.m[3][0] = 9.0f;
  other.a.set_abs_po(tilted);
  owner.basic->set_target_entity(4, &other.a);
  owner.basic->set_target_location(6, vector3d(0.0f, 7.0f, 0.0f));
  vector3d p, up;
  bool fell_back = false;
  get_target_reference_frame(&owner.a, -2, p, up, fell_back);
  EXPECT_TRUE(fell_back);
  EXPECT_EQ(p.z, 3.0f);
  // Slot 3 was never filled, so the position goes back to the actor's x of 1.
  get_target_reference_frame(&owner.a, 3, p, up, fell_back);  // empty slot
  EXPECT_TRUE(fell_back);
  EXPECT_EQ(p.x, 1.0f);
  get_target_reference_frame(&owner.a, 6, p, up, fell_back);
  EXPECT_FALSE(fell_back);
  EXPECT_EQ(p.y, 7.0f);
  // A location has no entity to lend an up row, so the world up is expected.
  EXPECT_EQ(up.y, 1.0f);
  get_target_reference_frame(&owner.a, 4, p, up, fell_back);
  EXPECT_FALSE(fell_back);
  EXPECT_EQ(p.x, 9.0f);
  EXPECT_NEAR(up.x, -1.0f, 1e-6f) << "the entity's own up row";
}

}  // namespace
