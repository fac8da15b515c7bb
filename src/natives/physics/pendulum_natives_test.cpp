/*
 * Calls the dynamic pendulum natives by name and checks both the words they push and the pendulum
 * objects behind them. Arguments go in as raw 32-bit words in the order of the native's name, the
 * entity's handle first, and a result is read back as a float. One test reads and writes a
 * pendulum it adds to the interface itself; the next lets the natives add and remove pendulums, so
 * its later steps depend on the slots the earlier ones took. A text table then covers the calls on
 * a gone entity.
 */
#include "natives/physics/pendulum_natives.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/pendulum.h"
#include "interfaces/physical/physical_interface.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

// A script number travels as its bit pattern: num(0.5f) is 0x3F000000, where a plain conversion to
// uint32_t would give 0.
uint32_t num(float f) { return std::bit_cast<uint32_t>(f); }

class DynamicPendulumNatives : public entity_test::world_fixture {
 protected:
  // Anything but exactly one result word gives -99, a value no check here expects, so a missing or
  // doubled result cannot pass for the neutral 0 or -1.
  float get(const char* name, uint32_t handle, float index) {
    const std::vector<uint32_t> out = call_listed_native(dynamic_pendulum_natives(), name, {handle, num(index)});
    return out.size() == 1 ? word_float(out[0]) : -99.0f;
  }
  // A setter must push nothing: a leftover result word fails the check here.
  void set(const char* name, uint32_t handle, float index, float value) {
    EXPECT_TRUE(call_listed_native(dynamic_pendulum_natives(), name, {handle, num(index), num(value)}).empty());
  }
};

// The pendulum of the index is read and written; a limb past nine is
// ignored, an orientation switch that changes asks for a rebuild, and an
// index or entity without a pendulum reads the neutral values.
TEST_F(DynamicPendulumNatives, TheIndexedPendulumIsReadAndWritten) {
  actor a(string_hash("swinger"), 0u);
  physical_interface* pi = create_physical_interface_on_demand(&a);
  ASSERT_NE(pi, nullptr);
  auto* p = new pendulum();
  ASSERT_EQ(pi->add_dynamic_pendulum(p), 0);
  set("slf__entity__physical_ifc_set_dynamic_pendulum_length__num__num__t", a.handle, 0, 6.5f);
  EXPECT_EQ(get("slf__entity__physical_ifc_get_dynamic_pendulum_length__num__t", a.handle, 0), 6.5f);
  set("slf__entity__physical_ifc_set_dynamic_pendulum_attach_limb__num__num__t", a.handle, 0, 3.8f);
  // The limb is cut to a whole number, not rounded: 3.8 gives 3.
  EXPECT_EQ(get("slf__entity__physical_ifc_get_dynamic_pendulum_attach_limb__num__t", a.handle, 0), 3.0f);
  set("slf__entity__physical_ifc_set_dynamic_pendulum_attach_limb__num__num__t", a.handle, 0, 12.0f);
  // 12 is past the last limb, so the 3 stored before stays; it is not clamped to nine.
  EXPECT_EQ(get("slf__entity__physical_ifc_get_dynamic_pendulum_attach_limb__num__t", a.handle, 0), 3.0f);

  // Cleared first, so that the checks below see just what the orientation switches do to it.
  p->rebuild = 0;
  set("slf__entity__physical_ifc_set_dynamic_pendulum_maintain_rel_orient__num__num__t", a.handle, 0, 0.0001f);
  EXPECT_EQ(p->rebuild, 0) << "0.0001 is off, as it was";
  set("slf__entity__physical_ifc_set_dynamic_pendulum_maintain_abs_orient__num__num__t", a.handle, 0, 1.0f);
  EXPECT_EQ(p->maintain_absolute_orientation, 1);
  EXPECT_EQ(p->rebuild, 1);

  // Only index 0 was filled, so index 1 finds no pendulum and the getters give their neutral
  // values.
  EXPECT_EQ(get("slf__entity__physical_ifc_get_dynamic_pendulum_length__num__t", a.handle, 1), 0.0f);
  EXPECT_EQ(get("slf__entity__physical_ifc_get_dynamic_pendulum_attach_limb__num__t", a.handle, 1), -1.0f);
  EXPECT_EQ(get("slf__entity__physical_ifc_get_dynamic_pendulum_attach_limb__num__t", 0xDEADu, 0), -1.0f);
}

// An added pendulum hangs where it is asked; a length of -1 takes the
// distance to the anchor now (an anchor entity's position is followed).
// Ids are the list's slots, reused once a pendulum is taken away.
TEST_F(DynamicPendulumNatives, AddedPendulumsTakeTheirLengthAndGoByTheirId) {
  actor a(string_hash("swinger"), 0u);
  // Six units above the origin, the point add_point hangs its pendulums from.
  a.set_abs_position(vector3d(0.0f, 6.0f, 0.0f));
  physical_interface* pi = create_physical_interface_on_demand(&a);
  ASSERT_NE(pi, nullptr);
  const char* at_point = "slf__entity__physical_ifc_add_dynamic_pendulum__vector3d__num__vector3d__t";
  const char* at_entity = "slf__entity__physical_ifc_add_dynamic_pendulum__entity__num__vector3d__t";
  const char* remove = "slf__entity__physical_ifc_remove_dynamic_pendulum__num__t";
  // Eight words: the handle, the anchor point (0, 0, 0), the length, then the offset (0, 0.5, 0)
  // that must arrive in body_attach_offset.
  auto add_point = [&](uint32_t handle, float length) {
    const std::vector<uint32_t> out = call_listed_native(
        dynamic_pendulum_natives(), at_point, {handle, num(0), num(0), num(0), num(length), num(0), num(0.5f), num(0)});
    return out.size() == 1 ? word_float(out[0]) : -99.0f;
  };
  EXPECT_EQ(add_point(a.handle, -1.0f), 0.0f);
  ASSERT_NE(pi->get_dynamic_pendulum(0), nullptr);
  // From (0, 6, 0) to the anchor at (0, 0, 0) is 6, the length that -1 asks for.
  EXPECT_FLOAT_EQ(pi->get_dynamic_pendulum(0)->length, 6.0f);
  EXPECT_EQ(pi->get_dynamic_pendulum(0)->body_attach_offset.y, 0.5f);
  EXPECT_EQ(add_point(a.handle, 2.5f), 1.0f);
  EXPECT_EQ(pi->get_dynamic_pendulum(1)->length, 2.5f);

  entity anchor(string_hash("hook"), 0u);
  // The hook shares the actor's x and y and lies 4 away in z, so a length of -1 must give 4 here;
  // measured from the origin it would be more than 7.
  anchor.set_abs_position(vector3d(0.0f, 6.0f, 4.0f));
  auto add_entity = [&](uint32_t handle, uint32_t on) {
    const std::vector<uint32_t> out =
        call_listed_native(dynamic_pendulum_natives(), at_entity, {handle, on, num(-1.0f), num(0), num(0), num(0)});
    return out.size() == 1 ? word_float(out[0]) : -99.0f;
  };
  EXPECT_EQ(add_entity(a.handle, anchor.handle), 2.0f);
  EXPECT_EQ(pi->get_dynamic_pendulum(2)->anchor_handle, anchor.handle);
  EXPECT_FLOAT_EQ(pi->get_dynamic_pendulum(2)->length, 4.0f);

  // The id is cut like the limb: 1.7 takes away pendulum 1.
  EXPECT_TRUE(call_listed_native(dynamic_pendulum_natives(), remove, {a.handle, num(1.7f)}).empty());
  EXPECT_EQ(pi->get_dynamic_pendulum(1), nullptr);
  // Slots 0 and 2 are still taken, so the new pendulum gets 1 and not 3.
  EXPECT_EQ(add_point(a.handle, 1.0f), 1.0f) << "the freed slot is taken again";

  // No physical interface was created for this entity. The add answers -1, which cannot be
  // mistaken for an id, since ids start at 0.
  entity bare(string_hash("bare"), 0u);
  EXPECT_EQ(add_point(bare.handle, 1.0f), -1.0f) << "no physical interface";
  EXPECT_EQ(add_point(0xDEADu, 1.0f), -1.0f);
  EXPECT_EQ(add_entity(a.handle, 0xDEADu), -1.0f) << "gone anchor";
  // Slots 0, 1 and 2 are the ones in use by now (1 was refilled above, and the failed adds took
  // none). They are emptied while the actor and the hook still exist.
  for (float id : {0.0f, 1.0f, 2.0f}) call_listed_native(dynamic_pendulum_natives(), remove, {a.handle, num(id)});
}

// On a gone entity an add answers -1 and a remove pushes nothing. A vec is three numbers, so the
// first row passes the same eight words as add_point above.
const char* const rows = R"(
entity__physical_ifc_add_dynamic_pendulum__vector3d__num__vector3d | dead vec 0 0 0 num 1 vec 0 0 0 | empty | num -1 | - | 1
entity__physical_ifc_add_dynamic_pendulum__entity__num__vector3d | dead dead num 1 vec 0 0 0 | empty | num -1 | - | 1
entity__physical_ifc_remove_dynamic_pendulum__num | dead num 0 | empty | none | - | 1
)";

TEST(DynamicPendulumNativeRows, OverAGoneEntityEachNativeTakesItsArguments) {
  native_case_run_table(rows, dynamic_pendulum_natives());
}

}  // namespace
