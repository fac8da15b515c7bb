/*
 * Checks that get_grab_point returns the stored points and gives zero for an index out of range,
 * and that get_holder copies the holder's handle.
 */
#include <gtest/gtest.h>

#include "entity/actor/actor_test_support.h"
#include "interfaces/manip/manip_obj_interface.h"

namespace {

class ManipObjAccessors : public actor_test::actor_fixture {};

TEST_F(ManipObjAccessors, GrabPointsAreTheFourStoredOnesAndAnyOtherIndexIsZero) {
  manip_obj_interface m;
  for (uint32_t i = 0; i < 4; ++i) m.points[i] = vector3d(1.0f + i, 2.0f, 3.0f);
  m.holder = 0x2345;
  struct row {
    uint32_t index;
    vector3d expected;
  };
  // Index 3 was stored as 1 + 3 = 4 in x; 4 is the first index out of range.
  const row rows[] = {{0, {1.0f, 2.0f, 3.0f}}, {3, {4.0f, 2.0f, 3.0f}}, {4, {0.0f, 0.0f, 0.0f}},
                      {0xFFFFFFFFu, {0.0f, 0.0f, 0.0f}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.index);
    // Starting from 9 shows that the zero vector is really written.
    vector3d out(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(m.get_grab_point(&out, r.index), &out);
    EXPECT_EQ(out.x, r.expected.x);
    EXPECT_EQ(out.y, r.expected.y);
    EXPECT_EQ(out.z, r.expected.z);
  }
  entity_handle holder = 0;
  EXPECT_EQ(*m.get_holder(&holder), 0x2345u);
}

}  // namespace
