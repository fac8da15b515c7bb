// The carry states: a pick-up attaches at its end only, a put-down detaches
// at its start and ends with 61 on ground, 60 in the air with the throw; the
// throw direction from the polynomial cosine; the object states' web pull
// and placement.

#include "ai/civilian/carry/carry_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/civilian/carry/web_pull.h"
#include "ai/states/reactions/reaction_test_support.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity.h"
#include "interfaces/manip/manip_obj_interface.h"

namespace {

using namespace reaction_test;

class CarryStates : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    install_actor_ai_services();
    body->core->alive = 1;
    carry = static_cast<std_carry_inode*>(body->core->add_inode(new std_carry_inode()));
    partner = std::make_unique<ai_test::ai_actor>("partner");
    partner->core->owner = partner.get();
    partner->core->alive = 1;
    partner->core->flags |= ai_core_flags::slave;  // as the sync animation leaves it
    theirs = static_cast<std_carry_inode*>(partner->core->add_inode(new std_carry_inode()));
  }
  void TearDown() override {
    if (carry != nullptr) carry->drop_all();
    partner.reset();
    actor_ai.reset();
    rig::TearDown();
  }
  entity_interface_table* partner_table() {
    if (partner->interfaces == nullptr) partner->interfaces = new entity_interface_table();
    return partner->interfaces;
  }
  std_carry_inode* carry = nullptr;
  std::unique_ptr<ai_test::ai_actor> partner;
  std_carry_inode* theirs = nullptr;
};

// The partner is taken at the pick-up's end, not its start; one that is
// gone by then is not carried.
TEST_F(CarryStates, APickUpAttachesOnlyAtItsEnd) {
  for (bool vanishes : {false, true}) {
    SCOPED_TRACE(vanishes ? "vanishes" : "stays");
    if (partner == nullptr) {
      partner = std::make_unique<ai_test::ai_actor>("partner");
      partner->core->owner = partner.get();
      partner->core->flags |= ai_core_flags::slave;
      theirs = static_cast<std_carry_inode*>(partner->core->add_inode(new std_carry_inode()));
    }
    event_count begun(partner->handle, h("BEGIN_PICK_UP"));
    theirs->params().set_hash(h("carry_type"), h("shoulder"));
    carry->target_actor = theirs;
    pick_up_ai_state s;
    bind(s);
    EXPECT_EQ(carry->target_actor, nullptr) << "taken off the module";
    EXPECT_EQ(s.partner, partner->handle);
    EXPECT_EQ(begun.n(), 1u);
    EXPECT_EQ(carry->get_carry_type(), string_hash("shoulder"));
    EXPECT_EQ(theirs->carried_by, nullptr) << "not yet";
    if (vanishes) partner.reset();
    s.deactivate(nullptr);
    EXPECT_EQ(carry->carried_actors.size(), vanishes ? 0u : 1u);
    if (!vanishes) {
      EXPECT_EQ(theirs->carried_by, carry);
    }
    carry->drop_all();
  }
}

// On ground the put-down ends with 61 and gives no velocity; in the air
// with 60 and throws the partner 30 degrees above the carrier's forward
// axis. Either way the partner left the carrier at the start.
TEST_F(CarryStates, APutDownLandsOrThrows) {
  standing_interface* footing = give_standing();
  physical_interface* own = give_physical();
  auto* thrown = new physical_interface();
  interface_table_insert(partner_table(), thrown);
  thrown->owner = partner.get();
  thrown->mass = 80.0f;
  for (bool airborne : {false, true}) {
    SCOPED_TRACE(airborne ? "airborne" : "on ground");
    footing->set_bit(standing_interface::flag_standing, !airborne);
    own->set_velocity(vector3d(2.0f, 0.0f, 0.0f));
    ASSERT_TRUE(carry->pick_up_ai(theirs, false));
    carry->target_actor = theirs;
    event_count put(partner->handle, h("PUT_DOWN"));

    put_down_ai_state s;
    bind(s);
    EXPECT_EQ(theirs->carried_by, nullptr) << "detached at the start";
    EXPECT_EQ(s.thrown, airborne ? 1 : 0);
    EXPECT_EQ(s.frame_advance(0.1f), airborne ? uint32_t{EXIT_WITH_JUMP} : uint32_t{EXIT_WITH_LAND});
    s.deactivate(nullptr);
    EXPECT_EQ(put.n(), 1u);
    vector3d v;
    thrown->get_velocity(v);
    v = vector3d_add(v, thrown->pending_velocity_change);
    if (airborne) {
      const vector3d expected =
          carry_throw_velocity(vector3d(2.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
      EXPECT_NEAR(v.x, expected.x, 1e-4f);
      EXPECT_NEAR(v.y, expected.y, 1e-4f);
      EXPECT_NEAR(v.z, expected.z, 1e-4f);
    } else {
      EXPECT_FLOAT_EQ(v.length(), 0.0f);
    }
  }
}

// The throw: 0.8 of the carrier's velocity plus 15 m/s along sin and cos
// of 0.5236 taken from the polynomial cosine.
TEST(CarryThrow, UsesThePolynomialCosine) {
  const vector3d v = carry_throw_velocity(vector3d(1.0f, 0.0f, -2.0f), vector3d(0.0f, 1.0f, 0.0f),
                                          vector3d(1.0f, 0.0f, 0.0f));
  // The polynomial's values, a few units in the last place off the library's.
  EXPECT_FLOAT_EQ(v.x, 13.7903709f);
  EXPECT_FLOAT_EQ(v.y, 7.5000124f);
  EXPECT_FLOAT_EQ(v.z, -1.6f);
  EXPECT_GT(std::fabs(v.y - 15.0f * std::sin(0.5236f)), 2e-6f);
}

// A put-down with nothing pending does nothing to anyone.
TEST_F(CarryStates, APutDownWithoutTargetDoesNothing) {
  ASSERT_TRUE(carry->pick_up_ai(theirs, false));
  put_down_ai_state s;
  bind(s);
  EXPECT_EQ(s.partner, 0u);
  EXPECT_EQ(theirs->carried_by, carry);
  s.deactivate(nullptr);
}

// The object pick-up pulls the object in along its web line and carries it
// at the end; the put-down lets it go.
TEST_F(CarryStates, ObjectStatesPullCarryAndPlace) {
  entity thing;
  thing.set_abs_position(vector3d(3.0f, 0.0f, 0.0f));
  auto* manip = static_cast<manip_obj_interface*>(interface_table_get_or_create(
      &thing, interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
  manip->set_owner(&thing);
  carry->target_object = manip;
  event_count begun(thing.handle, h("BEGIN_PICK_UP"));

  pick_up_obj_state up;
  bind(up);
  EXPECT_EQ(carry->target_object, nullptr);
  EXPECT_EQ(up.object, thing.handle);
  ASSERT_NE(up.pull, nullptr);
  EXPECT_NE(up.pull->line, nullptr);
  EXPECT_EQ(begun.n(), 1u);
  up.frame_advance(0.5f);  // into the pull
  vector3d at;
  thing.get_abs_position(at);
  EXPECT_LT(at.x, 3.0f) << "drawn to the hand";
  up.deactivate(nullptr);
  EXPECT_EQ(up.pull, nullptr);
  EXPECT_TRUE(carry->carried_objects.contains(manip));
  EXPECT_EQ(thing.parent, body.get());

  carry->target_object = manip;
  event_count put(thing.handle, h("PUT_DOWN"));
  put_down_obj_state down;
  bind(down);
  EXPECT_FALSE(carry->carried_objects.contains(manip));
  EXPECT_EQ(thing.parent, nullptr);
  EXPECT_EQ(put.n(), 0u);
  down.deactivate(nullptr);
  EXPECT_EQ(put.n(), 1u);
}

}  // namespace
