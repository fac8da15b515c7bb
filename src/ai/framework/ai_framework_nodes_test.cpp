// The modules the player's controller reaches: found by kind on a core,
// the carry links and the puppet's service parameters.

#include "ai/framework/ai_framework_nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/player/player_interface.h"

namespace {

// Checks the module lookups, the carry links, outside control, the global lists, the puppet
// permission and the thrown-object list. Most tests build bare cores or modules on the stack,
// while those that go through the interfaces' tables install the actor AI services first and
// remove them at the end. Control is taken and released in pairs, so each check after a release
// sees the core free again.
TEST(AiFrameworkNodes, EachModuleIsFoundByItsKindAndClassOnly) {
  ai_core core;
  // An empty core covers the missing module, the next line the null core.
  EXPECT_EQ(ai_action_processor_of(&core), nullptr);
  EXPECT_EQ(ai_carry_of(nullptr), nullptr);
  auto* processor = new ai_action_processor_inode();
  auto* carry = new std_carry_inode();
  auto* puppet = new std_puppet_inode();
  auto* combat = new combat_target_inode();
  for (info_node* m : std::initializer_list<info_node*>{processor, carry, puppet, combat})
    ASSERT_NE(core.add_inode(m), nullptr);
  EXPECT_EQ(processor->get_kind(), ai_inode_action_processor);
  EXPECT_EQ(carry->get_kind(), ai_inode_carry);
  EXPECT_EQ(puppet->get_kind(), ai_inode_puppet);
  EXPECT_EQ(combat->get_kind(), ai_inode_combat_target);
  EXPECT_EQ(ai_action_processor_of(&core), processor);
  EXPECT_EQ(ai_carry_of(&core), carry);
  EXPECT_EQ(ai_puppet_of(&core), puppet);
  EXPECT_EQ(ai_combat_target_of(&core), combat);
  EXPECT_EQ(carry->get_owner(), &core);
}

TEST(StdCarryInode, LinksDropAndOutliveEachOther) {
  std_carry_inode carrier;
  // On the heap, unlike the other two, so that the test can end its life while its carrier still
  // lives.
  auto* first = new std_carry_inode();
  std_carry_inode second;
  EXPECT_FALSE(carry_inode_has_links(&carrier));
  EXPECT_FALSE(carry_inode_has_links(nullptr));
  carrier.link_actor(first);
  carrier.link_actor(&second);
  carrier.link_actor(&carrier);  // never itself
  EXPECT_TRUE(carrier.holds_actor());
  EXPECT_TRUE(carry_inode_has_links(&carrier));
  EXPECT_EQ(second.carried_by, &carrier);
  // A carried module that goes leaves its carrier's links.
  carrier.target_actor = first;
  // The carrier now refers to this module twice, in carried_actors and in target_actor; its
  // destructor must clear both, or the carrier would keep dangling pointers.
  delete first;
  ASSERT_EQ(carrier.carried_actors.size(), 1u);
  EXPECT_EQ(carrier.carried_actors[0], &second);
  EXPECT_EQ(carrier.target_actor, nullptr);
  // Objects alone are links but no actor held.
  carrier.drop_all();
  // Dropping works on both ends: the carried module's back pointer goes as well as the carrier's
  // entry.
  EXPECT_EQ(second.carried_by, nullptr);
  manip_obj_interface object;
  carrier.link_object(&object);
  EXPECT_FALSE(carrier.holds_actor());
  EXPECT_TRUE(carry_inode_has_links(&carrier));
  carrier.drop_all();
  EXPECT_FALSE(carry_inode_has_links(&carrier));
}

TEST(AiCoreControl, ControlledWhileAnotherCoreHoldsControl) {
  ai_core controller, target;
  EXPECT_FALSE(ai_core_is_controlled(&target));
  EXPECT_FALSE(ai_core_is_controlled(nullptr));
  ASSERT_TRUE(ai_core::take_control(&controller, &target, nullptr));
  EXPECT_TRUE(ai_core_is_controlled(&target));
  ai_core::release_control(&controller, &target);
  // One release undoes the one take, so the count is no longer positive.
  EXPECT_FALSE(ai_core_is_controlled(&target));
}

TEST(AiCoreLists, TheTwoListsAndTheirLock) {
  EXPECT_EQ(ai_core_lists(0), &ai_active_list);
  EXPECT_EQ(ai_core_lists(1), &ai_light_list);
  EXPECT_EQ(ai_core_lists(2), nullptr);
  ai_core core;
  bool listed = false;
  {
    // The lock covers only the walk, and ends with the block before the result is checked and the
    // core is destroyed.
    recursive_lock_guard hold(ai_global_lock());
    // The core was never added by hand: constructing it must be enough to list it. The list is
    // global and may hold other cores, so the whole of it is searched rather than its head.
    for (ai_core_link* l = ai_core_lists(0)->head; l != nullptr; l = l->next) listed |= l->core == &core;
  }
  EXPECT_TRUE(listed);
}

}  // namespace

namespace {

class PuppetControlAllowed : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the services go while the world they were installed
    // over still stands.
    remove_actor_ai_services();
    world_fixture::TearDown();
  }
};

TEST_F(PuppetControlAllowed, WhileAControllerOrThePuppetModuleDrivesTheOwner) {
  ai_actor_list_test::fake_actor hero({0, 0, 0}, true);
  player_interface pi;
  pi.owner = &hero;
  pi.puppet_control = 0;
  pi.set_puppet_control(1);
  // Nothing drives the hero yet, so the request is refused and the value stays 0.
  EXPECT_EQ(pi.puppet_control, 0u);

  ai_core controller;
  ASSERT_TRUE(ai_core::take_control(&controller, hero.core.get(), nullptr));
  pi.set_puppet_control(1);
  EXPECT_EQ(pi.puppet_control, 1u);
  ai_core::release_control(&controller, hero.core.get());
  // Back to 0, so that a 1 seen later can't be left over from the controller's turn.
  pi.set_puppet_control(0);

  auto* puppet = new std_puppet_inode();
  hero.core->add_inode(puppet);
  pi.set_puppet_control(1);
  // The module is present but not driving, which must still refuse the request.
  EXPECT_EQ(pi.puppet_control, 0u);
  // This parameter alone turns the module to driving, with no script or state involved, and the
  // same request then passes.
  puppet->params().set_int(string_hash("combat_react_in_service").value, 1);
  pi.set_puppet_control(1);
  EXPECT_EQ(pi.puppet_control, 1u);
  pi.owner = nullptr;
}

}  // namespace

// A throw tells the AI through the manipulable objects' hook: the owners
// stand in the list in throw order until the AI's services go.
TEST(AiThrownObjects, EachThrowAppendsItsOwnerUntilTheServicesGo) {
  install_actor_ai_services();
  interfaces_ai().ai_note_thrown(41);
  interfaces_ai().ai_note_thrown(7);
  interfaces_ai().ai_note_thrown(41);
  // The second 41 is kept as an entry of its own: the list records throws, not distinct owners.
  EXPECT_EQ(ai_thrown_object_list(), (std::vector<uint32_t>{41, 7, 41}));
  remove_ai_framework_node_services();
  remove_actor_ai_services();
  EXPECT_TRUE(ai_thrown_object_list().empty());
  // The table's entry must stay callable once the services are gone, yet no longer reach the list;
  // a null entry would crash here.
  interfaces_ai().ai_note_thrown(9);
  EXPECT_TRUE(ai_thrown_object_list().empty());
}
