/*
 * Calls the pendulum natives by their listed names on two live entities and checks the pendulum
 * that the swinger's interface then reports. The swinger sits at height 6 over the origin and the
 * anchor 8 along y, so expected lengths can be worked by hand: 6 to the origin, and the root of 64
 * + 36, which is 10, between the two. A test may end with a pendulum still hung, because TearDown
 * clears it.
 */
#include "natives/world/pendulum_natives.h"

#include <gtest/gtest.h>

#include <vector>

#include "entity/model/entity_test_support.h"
#include "interfaces/physical/pendulum.h"
#include "interfaces/physical/physical_interface.h"
#include "natives/native_call_test_support.h"

namespace {

class PendulumNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    swinger = std::make_unique<entity>(string_hash("swinger"), 0u);
    anchor = std::make_unique<entity>(string_hash("anchor"), 0u);
    swinger->set_abs_position(vector3d(0, 0, 6));
    anchor->set_abs_position(vector3d(0, 8, 0));
    // The natives only look an interface up and do not make one, so the swinger is given its own
    // here. The anchor gets none, which the last test relies on.
    physical = create_physical_interface_on_demand(swinger.get());
  }
  void TearDown() override {
    // Runs while the swinger still exists, since the native finds the pendulum through its handle.
    // With nothing hung it has nothing to delete.
    call("slf__entity__physical_ifc_clear_pendulum__t", {swinger->handle});
    anchor.reset();
    swinger.reset();
    world_fixture::TearDown();
  }
  void call(const char* name, std::initializer_list<uint32_t> args) {
    // None of the pendulum natives pushes a result, so any word left over is a failure.
    EXPECT_TRUE(call_listed_native(pendulum_natives(), name, args).empty()) << name;
  }
  void hang_at(float x, float y, float z, float length) {
    call("slf__entity__physical_ifc_set_pendulum__vector3d__num__t",
         {swinger->handle, float_word(x), float_word(y), float_word(z), float_word(length)});
  }
  pendulum* hung() { return physical->get_pendulum(0); }
  std::unique_ptr<entity> swinger, anchor;
  physical_interface* physical = nullptr;
};

// A length below 0 is the distance the entity hangs from the anchor now;
// the second call reuses the pendulum the first made.
TEST_F(PendulumNatives, APointAnchorTakesTheDistanceForANegativeLengthAndIsReused) {
  ASSERT_NE(physical, nullptr);
  hang_at(0, 0, 0, -1.0f);
  pendulum* p = hung();
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->length, 6.0f);
  EXPECT_EQ(p->anchor_handle, 0u);
  EXPECT_EQ(p->anchor_position.z, 0.0f);
  EXPECT_EQ(p->active, 1);
  hang_at(0, 2, 0, 3.5f);
  EXPECT_EQ(hung(), p);
  // A length of 0 or more is taken as given: the swinger is about 6.3 from (0, 2, 0), yet 3.5 is
  // kept.
  EXPECT_EQ(p->length, 3.5f);
  EXPECT_EQ(p->anchor_offset.y, 2.0f);
  call("slf__entity__physical_ifc_clear_pendulum__t", {swinger->handle});
  EXPECT_EQ(hung(), nullptr);
}

TEST_F(PendulumNatives, AnEntityAnchorIsFollowedAndAGoneOneChangesNothing) {
  const char* const by_entity = "slf__entity__physical_ifc_set_pendulum__entity__num__t";
  call(by_entity, {swinger->handle, 0x7fffu, float_word(2.0f)});
  // The anchor is resolved before hang is reached, so no pendulum was made for the gone handle.
  EXPECT_EQ(hung(), nullptr);
  call(by_entity, {swinger->handle, anchor->handle, float_word(-1.0f)});
  ASSERT_NE(hung(), nullptr);
  EXPECT_EQ(hung()->anchor_handle, anchor->handle);
  EXPECT_FLOAT_EQ(hung()->length, 10.0f);  // from (0, 8, 0) to (0, 0, 6)
}

TEST_F(PendulumNatives, TheAttachLimbIsTakenUpToNineOnly) {
  const char* const limb = "slf__entity__set_pendulum_attach_limb__num__t";
  call(limb, {swinger->handle, float_word(3.0f)});  // no pendulum yet: nothing
  hang_at(0, 0, 0, 1.0f);
  call(limb, {swinger->handle, float_word(4.0f)});
  EXPECT_EQ(hung()->wanted_limb, 4u);
  // 10 is the first number past the last limb, 12 lies further out and -1 lies below the range;
  // after each of them limb 4 must still be wanted.
  for (float bad : {12.0f, 10.0f, -1.0f}) {
    call(limb, {swinger->handle, float_word(bad)});
    EXPECT_EQ(hung()->wanted_limb, 4u) << bad;
  }
  // An entity without a physical interface is left alone.
  call("slf__entity__physical_ifc_set_pendulum__vector3d__num__t",
       {anchor->handle, float_word(0), float_word(0), float_word(0), float_word(1)});
  EXPECT_EQ(find_physical_interface(anchor.get()), nullptr);
}

}  // namespace
