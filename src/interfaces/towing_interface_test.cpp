/*
 * Checks the life of the towing registry, the linking of two entities and the collision changes
 * that follow a change of partner. The registry test works on bare interfaces, while the others
 * build entities inside a world fixture and read the results through the public functions,
 * including the answers installed for the motion compensators.
 */
#include "interfaces/towing_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "anim/mocomp/mocomp_interfaces.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"

namespace {

TEST(TowingRegistry, TheLastToLeaveFreesItAndTheNextMakesItAgain) {
  // Holds only if no towing interface is alive anywhere in the process when this test starts, as
  // the registry is shared.
  ASSERT_FALSE(towing_interface_registry_allocated());
  auto a = std::make_unique<towing_interface>();
  auto b = std::make_unique<towing_interface>();
  EXPECT_EQ(towing_interface_registry_count(), 2u);
  a.reset();
  EXPECT_EQ(towing_interface_registry_count(), 1u);
  b.reset();
  EXPECT_FALSE(towing_interface_registry_allocated());
  towing_interface c;
  EXPECT_TRUE(towing_interface_registry_allocated());
  EXPECT_EQ(c.flags, 1u);
  // c is destroyed at the end of the scope as well, so this also covers removal happening twice
  // for one object.
  c.release_members();
  EXPECT_FALSE(towing_interface_registry_allocated());
}

class Towing : public entity_test::world_fixture {};

TEST_F(Towing, AttachCreatesTheMissingInterfaceAndSetsBothEnds) {
  auto truck = std::make_unique<entity>(string_hash("truck"), 0u);
  auto trailer = std::make_unique<entity>(string_hash("trailer"), 0u);
  // The truck gets its interface beforehand and the trailer does not, so one attach call covers
  // both reuse and creation.
  towing_interface* own = create_towing_interface_on_demand(truck.get());
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(entity_towing_interface(trailer.get()), nullptr);

  towing_attach(truck.get(), 0, 1, -2, trailer.get(), 0, 0.5f, 3);
  towing_interface* towed = entity_towing_interface(trailer.get());
  ASSERT_NE(towed, nullptr);
  EXPECT_EQ(entity_towing_interface(truck.get()), own);
  EXPECT_EQ(own->partner, trailer->handle);
  EXPECT_EQ(own->tow_point.z, -2.0f);
  EXPECT_EQ(towed->partner, truck->handle);
  EXPECT_EQ(towed->towed_point.y, 0.5f);
  // The attach call gave the truck a tow point with y = 1; a zero here shows it did not spill into
  // the trailer's own tow point.
  EXPECT_EQ(towed->tow_point.y, 0.0f);

  // What the towed orientation reads of both.
  als_owner_services answers = als_owner();
  // answers starts as a copy of the current table, and this call replaces just its two towing
  // entries.
  towing_interface_mocomp_answers(answers);
  const scoped_install<als_owner_services> towed_orientation(als_owner, answers);
  uint32_t tower = 0;
  // The nines differ from the expected 3 and 1, so an answer that returned true without writing
  // would be caught.
  vector3d offset(9, 9, 9), point(9, 9, 9);
  EXPECT_TRUE(als_owner().get_tow_link(trailer.get(), &tower, &offset));
  EXPECT_EQ(tower, truck->handle);
  EXPECT_EQ(offset.z, 3.0f);
  EXPECT_TRUE(als_owner().get_tow_attach_point(truck.get(), &point));
  EXPECT_EQ(point.y, 1.0f);
  auto loose = std::make_unique<entity>(string_hash("loose"), 0u);
  EXPECT_FALSE(als_owner().get_tow_link(loose.get(), &tower, &offset));
}

TEST_F(Towing, AnActorTowerIgnoresOnlyItsCurrentPartnerInCollision) {
  auto truck = std::make_unique<actor>(string_hash("tow_truck"), 0u);
  auto first = std::make_unique<entity>(string_hash("first_trailer"), 0u);
  auto second = std::make_unique<entity>(string_hash("second_trailer"), 0u);
  // Establishes that the pair collides before towing; otherwise the false expected after the
  // attach would prove nothing.
  ASSERT_TRUE(truck->can_collide_with(first->handle, true));

  towing_attach(truck.get(), 0, 0, 0, first.get(), 0, 0, 0);
  EXPECT_FALSE(truck->can_collide_with(first->handle, true)) << "the towed body is let through";
  EXPECT_TRUE(truck->can_collide_with(second->handle, true));

  // Changes the partner without a new attach, so the swap of ignored handles is tested on
  // set_partner alone.
  entity_towing_interface(truck.get())->set_partner(second->handle);
  EXPECT_EQ(entity_towing_interface(truck.get())->partner, second->handle);
  EXPECT_TRUE(truck->can_collide_with(first->handle, true)) << "the old partner collides again";
  EXPECT_FALSE(truck->can_collide_with(second->handle, true));

  // A plain entity tower just stores the handle.
  auto cart = std::make_unique<entity>(string_hash("cart"), 0u);
  towing_interface* plain = create_towing_interface_on_demand(cart.get());
  plain->set_partner(first->handle);
  EXPECT_EQ(plain->partner, first->handle);
}

}  // namespace
