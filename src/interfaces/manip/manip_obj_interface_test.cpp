#include "interfaces/manip/manip_obj_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "entity/actor/actor_test_support.h"

namespace {

class ManipObjInterface : public actor_test::actor_fixture {};

std::vector<uint32_t> ignored(const actor& a) {
  if (a.extension == nullptr || a.extension->ignore_list == nullptr) return {};
  const actor_ignore_list* l = a.extension->ignore_list;
  return std::vector<uint32_t>(l->items, l->items + l->count);
}

TEST_F(ManipObjInterface, AnswersOnlyItsTwoNamedValues) {
  manip_obj_interface m;
  float v = -7.0f;
  EXPECT_TRUE(m.get_num(string_hash("MANIP_THROW_VELOCITY"), v, 0));
  EXPECT_EQ(v, 15.0f);
  EXPECT_TRUE(m.get_num(string_hash("manip_damage"), v, 0));  // names fold case
  EXPECT_EQ(v, 1.0f);

  EXPECT_TRUE(m.set_num(string_hash("MANIP_DAMAGE"), 7.9f, 0));
  EXPECT_EQ(m.damage, 7);  // truncated
  EXPECT_TRUE(m.set_num(string_hash("MANIP_DAMAGE"), -2.7f, 0));
  EXPECT_EQ(m.damage, -2);
  EXPECT_TRUE(m.set_num(string_hash("MANIP_THROW_VELOCITY"), 22.5f, 0));
  EXPECT_EQ(m.throw_velocity, 22.5f);

  v = -7.0f;
  EXPECT_FALSE(m.get_num(string_hash("MANIP_MASS"), v, 0));
  EXPECT_EQ(v, -7.0f);
  EXPECT_FALSE(m.set_num(string_hash("TIME_DILATION"), 3.0f, 0));
  EXPECT_EQ(m.damage, -2);
  EXPECT_EQ(m.throw_velocity, 22.5f);
}

TEST_F(ManipObjInterface, DisarmStopsIgnoringOnlyLiveActors) {
  actor owner(string_hash("OWNER"), 0);
  actor thrower(string_hash("THROWER"), 0);
  entity throwee(string_hash("THROWEE"), 0);  // not an actor: only cleared
  actor touched(string_hash("TOUCHED"), 0);
  actor bystander(string_hash("BYSTANDER"), 0);
  auto gone = std::make_unique<actor>(string_hash("GONE"), 0);
  const uint32_t gone_handle = gone->handle;

  owner.add_collision_ignorance(thrower.handle);
  owner.add_collision_ignorance(throwee.handle);
  owner.add_collision_ignorance(touched.handle);
  owner.add_collision_ignorance(bystander.handle);
  gone.reset();  // its handle no longer resolves

  manip_obj_interface m;
  m.set_owner(&owner);
  m.thrower_handle = thrower.handle;
  m.throwee_handle = throwee.handle;
  m.ignore_timer = 5;
  m.target = 6;
  m.contacts = new manip_contact_list{{0.0f, touched.handle}, {1.5f, gone_handle}};

  m.disarm();
  EXPECT_EQ(m.thrower_handle, 0u);
  EXPECT_EQ(m.throwee_handle, 0u);
  EXPECT_EQ(m.ignore_timer, 0.0f);
  EXPECT_EQ(m.target, 0u);
  EXPECT_EQ(m.contacts, nullptr);
  // The throwee (no actor) and the bystander (never held) stay in the list;
  // the thrower and the touched actor are gone from it.
  EXPECT_EQ(ignored(owner), (std::vector<uint32_t>{throwee.handle, bystander.handle}));

  // A second disarm finds nothing to undo.
  m.disarm();
  EXPECT_EQ(ignored(owner).size(), 2u);
  m.set_owner(nullptr);
}

TEST_F(ManipObjInterface, DisarmWithDeadHandlesOnlyClearsThem) {
  actor owner(string_hash("OWNER"), 0);
  auto gone = std::make_unique<actor>(string_hash("GONE"), 0);
  const uint32_t gone_handle = gone->handle;
  owner.add_collision_ignorance(gone_handle);
  gone.reset();

  manip_obj_interface m;
  m.set_owner(&owner);
  m.thrower_handle = gone_handle;
  m.disarm();
  EXPECT_EQ(m.thrower_handle, 0u);
  EXPECT_EQ(ignored(owner), (std::vector<uint32_t>{gone_handle}));
  m.set_owner(nullptr);
}

}  // namespace
