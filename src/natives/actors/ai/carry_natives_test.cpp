/*
 * Runs the carry natives on actors that have a carry module, then reads the links between the
 * modules and the answers pushed for the script. A link shows on both sides: the carrier lists the
 * other in carried_actors, and the carried one points back through carried_by. Both tests end by
 * dropping everything, so no links remain when their actors are destroyed.
 */
#include "natives/actors/ai/carry_natives.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"

namespace {

// An actor set up by hand with an owner, the alive mark and a carry module. carry is the pointer
// add_inode gave back and is not freed here; body is what has to stay alive while it is used.
struct carrier_actor {
  explicit carrier_actor(const char* name) : body(name) {
    body.core->owner = &body;
    body.core->alive = 1;
    carry = static_cast<std_carry_inode*>(body.core->add_inode(new std_carry_inode()));
  }
  ai_test::ai_actor body;
  std_carry_inode* carry;
};

class CarryNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
  }
  void TearDown() override {
    // Undoes the install from SetUp before the world goes down.
    actor_ai.reset();
    world_fixture::TearDown();
  }
  // Drops the returned words; the second test reads answers through its own ask.
  void call(const char* name, std::initializer_list<uint32_t> args) { call_listed_native(carry_natives(), name, args); }
};

// The script's pick-up takes an actor that is already a slave; the
// put-down with 0 takes the first carried, with a gone handle nothing; the
// drop lets everything go.
TEST_F(CarryNatives, PickUpPutDownAndDrop) {
  carrier_actor carrier("carrier");
  carrier_actor first("first");
  // On the heap, so that it can be destroyed in mid-test and leave a handle of nothing behind.
  auto second = std::make_unique<carrier_actor>("second");
  first.body.core->flags |= ai_core_flags::slave;
  second->body.core->flags |= ai_core_flags::slave;
  call("slf__entity__ai_carry_pickup__entity__t", {carrier.body.handle, first.body.handle});
  call("slf__entity__ai_carry_pickup__entity__t", {carrier.body.handle, second->body.handle});
  // Two at once are possible because the pick-up native does not ask can_carry. The steps below
  // need both, hence the ASSERT.
  ASSERT_EQ(carrier.carry->carried_actors.size(), 2u);

  call("slf__entity__ai_carry_putdown__entity__t", {carrier.body.handle, 0u});
  EXPECT_EQ(first.carry->carried_by, nullptr) << "the first carried";
  // Picked up again so that the next put-down has somebody it could wrongly release.
  call("slf__entity__ai_carry_pickup__entity__t", {carrier.body.handle, first.body.handle});
  // Read before the reset, as the actor is gone afterwards.
  const uint32_t gone = second->body.handle;
  second.reset();
  // The handle is not 0 but resolves to nothing, so the native returns early. Treated like 0, it
  // would put down the first actor.
  call("slf__entity__ai_carry_putdown__entity__t", {carrier.body.handle, gone});
  EXPECT_EQ(first.carry->carried_by, carrier.carry) << "a gone handle puts down nobody";

  call("slf__entity__drop_manip_obj__t", {carrier.body.handle});
  EXPECT_FALSE(carry_inode_has_links(carrier.carry));
  EXPECT_EQ(first.carry->carried_by, nullptr);
}

// One actor carries one other: neither may be carried or carrying already.
TEST_F(CarryNatives, CanCarryIsCarryingAndIsCarried) {
  carrier_actor carrier("carrier");
  carrier_actor first("first");
  carrier_actor third("third");
  first.body.core->flags |= ai_core_flags::slave;
  auto ask = [](const char* name, std::initializer_list<uint32_t> args) {
    // at(0) throws when a native pushed no answer, so a missing result fails the test.
    return word_float(call_listed_native(carry_natives(), name, args).at(0));
  };
  EXPECT_EQ(ask("slf__entity__ai_can_carry__entity__t", {carrier.body.handle, first.body.handle}), 1.0f);
  EXPECT_EQ(ask("slf__entity__ai_is_carrying__t", {carrier.body.handle}), 0.0f);
  call("slf__entity__ai_carry_pickup__entity__t", {carrier.body.handle, first.body.handle});
  EXPECT_EQ(ask("slf__entity__ai_is_carrying__t", {carrier.body.handle}), 1.0f);
  EXPECT_EQ(ask("slf__entity__ai_is_carried__t", {first.body.handle}), 1.0f);
  EXPECT_EQ(ask("slf__entity__ai_is_carried__t", {carrier.body.handle}), 0.0f);
  EXPECT_EQ(ask("slf__entity__ai_can_carry__entity__t", {carrier.body.handle, third.body.handle}), 0.0f)
      << "already carrying";
  EXPECT_EQ(ask("slf__entity__ai_can_carry__entity__t", {third.body.handle, first.body.handle}), 0.0f)
      << "already carried";
  EXPECT_EQ(ask("slf__entity__ai_can_carry__entity__t", {third.body.handle, carrier.body.handle}), 0.0f)
      << "carries one itself";
  // A gone handle has no carry module, which makes the answer false although the third actor is
  // free.
  EXPECT_EQ(ask("slf__entity__ai_can_carry__entity__t", {third.body.handle, 0xDEADu}), 0.0f);
  // Cuts the link while both actors still exist.
  call("slf__entity__drop_manip_obj__t", {carrier.body.handle});
}

}  // namespace
