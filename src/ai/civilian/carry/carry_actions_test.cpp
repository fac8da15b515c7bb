// The carry actions: a pick-up of an actor attaches only when its animation
// has been left; an object pick-up stopped early leaves no line and carries
// nothing; a put-down takes the first carried object or, with none, only
// plays.

#include "ai/civilian/carry/carry_actions.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/civilian/carry/web_pull.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/states/reactions/reaction_test_support.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/manip/manip_obj_interface.h"

namespace {

using reaction_test::event_count;
using reaction_test::h;

// Only the hero gets an animation module, driven by the scripted system here. Members are
// destroyed in reverse order, so body and its modules go while anim still exists.
struct carrying_actor {
  explicit carrying_actor(const char* name, bool with_als) : body(name) {
    body.core->owner = &body;
    body.core->alive = 1;
    carry = static_cast<std_carry_inode*>(body.core->add_inode(new std_carry_inode()));
    if (with_als) {
      als = static_cast<als_inode*>(body.core->add_inode(new als_inode()));
      als->system = &anim.system;
    }
  }
  ~carrying_actor() {
    // The module only borrows the scripted system, a member of this struct, so its pointer is
    // cleared before either of them is destroyed.
    if (als != nullptr) als->system = nullptr;
  }
  als_stand_in::scripted_system anim{9};
  ai_test::ai_actor body;
  std_carry_inode* carry;
  als_inode* als = nullptr;
};

// A hero with scripted animation and a civilian without any. The civilian is flagged as a slave by
// hand, standing in for the link a synchronised animation would have made.
class CarryActionsAi : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    hero = std::make_unique<carrying_actor>("hero", true);
    civilian = std::make_unique<carrying_actor>("civilian", false);
    civilian->body.core->flags |= ai_core_flags::slave;
  }
  void TearDown() override {
    // Drops come first, while both actors still exist, because the carry links point from one
    // actor's module to the other's. The world fixture goes last, after the actors and the AI
    // services.
    hero->carry->drop_all();
    civilian.reset();
    hero.reset();
    actor_ai.reset();
    world_fixture::TearDown();
  }
  // Asking twice for the same entity gives the same interface, since the factory runs only when
  // the table has none.
  manip_obj_interface* add_object(entity& e) {
    auto* m = static_cast<manip_obj_interface*>(interface_table_get_or_create(
        &e, interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
    m->set_owner(&e);
    return m;
  }
  std::unique_ptr<carrying_actor> hero;
  std::unique_ptr<carrying_actor> civilian;
};

TEST_F(CarryActionsAi, PickingUpAnActorAttachesWhenTheAnimationHasBeenLeft) {
  // Set on the module and not passed to the action, so the empty target below has to fall back on
  // it.
  hero->carry->target_actor = civilian->carry;
  pick_up_ai_action a(hero->body.core, string_hash());
  a.set_target(ai_action_target{});
  EXPECT_EQ(a.target, civilian->body.handle) << "the pending actor";
  event_count begun(civilian->body.handle, h("BEGIN_PICK_UP"));
  a.start();
  EXPECT_EQ(begun.n(), 1u);
  ASSERT_FALSE(hero->anim.layer.requests.empty());
  EXPECT_EQ(hero->anim.layer.requests[0].name, h("Pick_Up_AI"));
  hero->anim.layer.current = h("Pick_Up_AI");
  EXPECT_EQ(a.update(0.1f), 0);
  EXPECT_EQ(civilian->carry->carried_by, nullptr) << "not while it plays";
  // The layer's current name is left as it was, so the change from 0 to 1 comes from the leaving
  // name alone.
  hero->anim.layer.leaving = h("Pick_Up_AI");
  EXPECT_EQ(a.update(0.1f), 1);
  EXPECT_EQ(civilian->carry->carried_by, hero->carry);
  a.stop(false);
}

// With no target given and none pending, the action only plays.
TEST_F(CarryActionsAi, APickUpWithoutTargetOnlyPlays) {
  pick_up_ai_action a(hero->body.core, string_hash());
  a.set_target(ai_action_target{});
  EXPECT_EQ(a.target, 0u);
  a.start();
  // The layer is already leaving at the first update, so the action finishes at once. It must do
  // so without making any link, as there is nobody to attach.
  hero->anim.layer.leaving = h("Pick_Up_AI");
  EXPECT_EQ(a.update(0.1f), 1);
  EXPECT_FALSE(carry_inode_has_links(hero->carry));
  a.stop(false);
}

TEST_F(CarryActionsAi, AnObjectPickUpStoppedEarlyLeavesNoLineAndCarriesNothing) {
  entity thing;
  thing.set_abs_position(vector3d(2.0f, 0.0f, 0.0f));
  manip_obj_interface* manip = add_object(thing);
  hero->carry->target_object = manip;
  // The base layer already shows the pick-up before start(), so the update below finds it playing
  // and returns 0 instead of ending the action.
  hero->anim.base.current = h("Pick_Up_Obj");
  hero->anim.base.current_category = h("Pick_Up_Obj");
  pick_up_obj_action a(hero->body.core, string_hash());
  a.set_target(ai_action_target{});
  EXPECT_EQ(a.target, thing.handle);
  a.start();
  // An assertion and not an expectation, because the next line reads through the pointer.
  ASSERT_NE(a.pull, nullptr);
  polytube* line = a.pull->line;
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(a.update(0.1f), 0);
  // Stopped after a single unfinished update. Attaching belongs to the finished path, so the
  // object must have neither a carrier entry nor a parent afterwards.
  a.stop(true);
  EXPECT_EQ(a.pull, nullptr) << "the line went with the pull";
  EXPECT_FALSE(hero->carry->carried_objects.contains(manip));
  EXPECT_EQ(thing.parent, nullptr);
}

TEST_F(CarryActionsAi, AnObjectPickUpCarriesAtTheEndAndAPutDownLetsGo) {
  entity thing;
  manip_obj_interface* manip = add_object(thing);
  hero->anim.base.current = h("Pick_Up_Obj");
  pick_up_obj_action up(hero->body.core, string_hash());
  // The object is given directly this time. The module's pending object stays unset, so the target
  // can only come from the argument.
  up.set_target(ai_action_target{nullptr, manip});
  up.start();
  EXPECT_EQ(up.update(0.1f), 0);
  // Another animation on the base layer is what ends the pick-up: 0 while it shows Pick_Up_Obj, 1
  // once it shows Idle. The object is carried by that same update, before stop() is called.
  hero->anim.base.current = h("Idle");
  EXPECT_EQ(up.update(0.1f), 1);
  EXPECT_TRUE(hero->carry->carried_objects.contains(manip));
  EXPECT_EQ(thing.parent, &hero->body) << "fixed to the carrier";
  up.stop(false);

  put_down_obj_action down(hero->body.core, string_hash());
  down.set_target(ai_action_target{});
  EXPECT_EQ(down.target, thing.handle) << "the first carried object";
  event_count put(thing.handle, h("PUT_DOWN"));
  down.start();
  // Letting go happens in start(), so the list and the parent are checked before stop().
  EXPECT_FALSE(hero->carry->carried_objects.contains(manip));
  EXPECT_EQ(thing.parent, nullptr);
  down.stop(false);
  EXPECT_EQ(put.n(), 1u);

  // Nothing carried: no target, and the start only plays.
  put_down_obj_action idle(hero->body.core, string_hash());
  idle.set_target(ai_action_target{});
  EXPECT_EQ(idle.target, 0u);
  idle.start();
  idle.stop(false);
  // The counter still listens to the object put down earlier. Staying at 1 shows that the empty
  // put-down sent it no second event.
  EXPECT_EQ(put.n(), 1u);
}

}  // namespace
