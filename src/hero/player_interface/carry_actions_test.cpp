// The carry and grab requests: each prepare as (control state, processor and
// carry state, target) -> result and pending field; the starts and what they
// queue; the carry test; dropping a combat target.

#include "hero/player_interface/carry_actions.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/register_mash_classes.h"

namespace {

using ai_actor_list_test::fake_actor;

// A fresh press has the pressed and down bits together, a held control only the down bit. The
// prepares must accept the first and refuse the second, which keeps a long hold from repeating the
// request.
constexpr uint16_t pressed = game_control::flag_pressed | game_control::flag_down;
constexpr uint16_t held = game_control::flag_down;
constexpr uint16_t let_go_early = game_control::flag_let_go_early;

// An actor whose core has the modules asked for.
struct ai_actor {
  // The parameters hide the members of the same name, so this-> is required: without it the new
  // module would be assigned to the bool and the member would stay null. Modules not asked for
  // keep their null pointer. The combat-target module is added in every case, whatever the
  // arguments.
  explicit ai_actor(bool processor, bool carry, bool als) : body({0, 0, 0}, true) {
    // The grab prepare refuses a target that is not alive, so actors start out alive and a test
    // kills one explicitly.
    body.core->alive = 1;
    if (processor) this->processor = static_cast<ai_action_processor_inode*>(body.core->add_inode(new ai_action_processor_inode()));
    if (carry) this->carry = static_cast<std_carry_inode*>(body.core->add_inode(new std_carry_inode()));
    if (als) this->als = static_cast<als_inode*>(body.core->add_inode(new als_inode()));
    combat = static_cast<combat_target_inode*>(body.core->add_inode(new combat_target_inode()));
  }
  ~ai_actor() {
    // The system belongs to the test fixture, not to the module, so the link is cut before the
    // body and its core are destroyed.
    if (als != nullptr) als->system = nullptr;
  }
  ai_core& core() { return *body.core; }
  fake_actor body;
  ai_action_processor_inode* processor = nullptr;
  std_carry_inode* carry = nullptr;
  als_inode* als = nullptr;
  combat_target_inode* combat = nullptr;
};

// Wires a player interface to a hero with all modules and to a living civilian as actor target.
// With a press of the grab command this is a situation in which the civilian grab succeeds; each
// test then changes one thing. The table tests also call TearDown and SetUp themselves to get
// fresh actors per row.
class CarryActions : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    install_actor_ai_services();
    // The control arrays are fixture members and outlive a TearDown called by hand, so flags set
    // by an earlier row have to be cleared here.
    for (auto& c : base) c.clear();
    for (auto& c : logical) c.clear();
    hero = std::make_unique<ai_actor>(true, true, true);
    hero->als->system = &anim.system;
    // Also carried over between rows: the row with the carry layer running leaves this true.
    anim.layer.running = false;
    civilian = std::make_unique<ai_actor>(true, true, true);
    pi.owner = &hero->body;
    pi.base_controls = base;
    pi.logical_controls = logical;
    // Standing is the state in which an object can be put down without a button.
    pi.state_id = hero_state_standing;
    pi.actor_target = civilian->body.handle;
    pi.object_target = 0;
  }
  void TearDown() override {
    // The interface outlives the hero, so its pointers are cleared before the actors go. The
    // actors in turn go before the objects, the AI services and the world.
    pi.owner = nullptr;
    pi.base_controls = pi.logical_controls = nullptr;
    hero.reset();
    civilian.reset();
    objects.clear();
    actor_ai.reset();
    world_fixture::TearDown();
  }
  game_control& grab_civ() { return logical[player_command_combat_grab_civ]; }
  game_control& grab_obj() { return logical[player_command_combat_grab_obj]; }
  // A queued action on the hero's processor.
  void make_busy() { hero->processor->add_action(nullptr, new put_down_obj_action(nullptr, string_hash())); }
  // An entity with a manipulable-object interface.
  manip_obj_interface* add_object(uint32_t manip_flags) {
    // The fixture owns the entity, so the returned interface pointer holds until TearDown clears
    // the list. Growing the vector moves only the unique_ptrs, not the entities they point to.
    objects.push_back(std::make_unique<entity>());
    // The downcast holds because the entity is new and the factory passed here creates exactly
    // this class.
    auto* m = static_cast<manip_obj_interface*>(interface_table_get_or_create(
        objects.back().get(), interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
    m->manip_flags = manip_flags;
    return m;
  }

  game_control base[player_base_controls];
  game_control logical[player_logical_controls];
  // The 9 matches the layer index the grab prepare asks for, so anim.layer.running is what it sees
  // as the carry layer's state.
  als_stand_in::scripted_system anim{9};
  std::unique_ptr<ai_actor> hero;
  std::unique_ptr<ai_actor> civilian;
  std::vector<std::unique_ptr<entity>> objects;
  player_interface pi;
  std_carry_inode sentinel;  // what a pending field held before the call
};

// The pending field tells how far the call got: the civilian's carry module means success, null a
// refusal after the clearing, the sentinel a refusal before it.
TEST_F(CarryActions, PrepareGrabCivilian) {
  // Each value names one departure from the fixture's successful setup, so a refusal has a single
  // cause.
  enum class change {
    none,
    busy,
    carry_layer_running,
    carrying,
    held_by_another,
    target_dead,
    target_not_grabbable,
    target_without_carry,
    target_a_slave,
    no_target,
  };
  struct row {
    const char* what;
    uint16_t control;
    change c;
    bool result;
    bool pending_cleared;  // when false (and no result) the sentinel stays
  };
  // The table follows the order of checks in the prepare. Held, disabled, busy and carry layer
  // running stop before the clearing and keep the sentinel; from "already carrying" on, the
  // pending civilian is already null when the refusal comes.
  const row rows[] = {
      {"pressed", pressed, change::none, true, true},
      {"let go inside the press delay", let_go_early, change::none, true, true},
      {"pressed while suppressed", pressed | game_control::flag_suppressed, change::none, true, true},
      {"held since an earlier frame", held, change::none, false, false},
      {"disabled", pressed | game_control::flag_disabled, change::none, false, false},
      {"disabled (second bit)", pressed | game_control::flag_disabled_2, change::none, false, false},
      {"processor busy", pressed, change::busy, false, false},
      {"carry layer running", pressed, change::carry_layer_running, false, false},
      {"already carrying", pressed, change::carrying, false, true},
      {"held by another", pressed, change::held_by_another, false, true},
      {"target dead", pressed, change::target_dead, false, true},
      {"target not grabbable", pressed, change::target_not_grabbable, false, true},
      {"target without a carry module", pressed, change::target_without_carry, false, true},
      {"target already a slave", pressed, change::target_a_slave, false, true},
      {"no target", pressed, change::no_target, false, true},
  };
  for (const row& r : rows) {
    // The framework has called SetUp once before the loop and calls TearDown once after it, so
    // this order keeps the pairs balanced for each row.
    TearDown();
    SetUp();
    grab_civ().flags = r.control;
    std_carry_inode other;
    std_carry_inode carrier;
    switch (r.c) {
      case change::none: break;
      case change::busy: make_busy(); break;
      case change::carry_layer_running: anim.layer.running = true; break;
      case change::carrying: hero->carry->link_actor(&other); break;
      case change::held_by_another: hero->carry->carried_by = &carrier; break;
      case change::target_dead: civilian->core().alive = 0; break;
      case change::target_not_grabbable: civilian->core().flags |= ai_core_flags::not_grabbable; break;
      case change::target_without_carry:
        // Replacing the civilian destroys the old one, so the target handle must be taken again;
        // with the old handle the row would test a missing target instead of a missing module.
        civilian = std::make_unique<ai_actor>(true, false, true);
        pi.actor_target = civilian->body.handle;
        break;
      case change::target_a_slave: civilian->core().flags |= ai_core_flags::slave; break;
      case change::no_target: pi.actor_target = 0; break;
    }
    hero->carry->target_actor = &sentinel;
    EXPECT_EQ(player_interface_prepare_grab_civilian(pi), r.result) << r.what;
    // For a successful row pending_cleared is not consulted.
    std_carry_inode* expected = r.result ? civilian->carry : (r.pending_cleared ? nullptr : &sentinel);
    EXPECT_EQ(hero->carry->target_actor, expected) << r.what;
    // A prepare must not queue anything: the one action in the busy row is the one make_busy put
    // there.
    EXPECT_EQ(hero->processor->queued().size(), r.c == change::busy ? 1u : 0u) << r.what;
    hero->carry->drop_all();
    hero->carry->carried_by = nullptr;
  }
}

TEST_F(CarryActions, WithoutAModuleNothingIsPreparedOrStartedAndNothingChanges) {
  grab_civ().flags = pressed;
  grab_obj().flags = pressed;
  manip_obj_interface* object = add_object(manip_obj_interface::flag_allow_putdown);
  pi.object_target = object->get_owner()->handle;
  // The index picks the module left out: 0 the processor, 1 the carry module, 2 the animation
  // module. For example, missing = 1 builds ai_actor(true, false, true). Controls and object
  // target are valid throughout, so the missing module is the cause of each refusal.
  for (int missing = 0; missing < 3; ++missing) {
    ai_actor partial(missing != 0, missing != 1, missing != 2);
    pi.owner = &partial.body;
    if (partial.carry != nullptr) {
      // Both pending fields start out filled, so an unwanted clearing would show below.
      partial.carry->target_actor = &sentinel;
      partial.carry->target_object = object;
    }
    EXPECT_FALSE(player_interface_prepare_grab_civilian(pi)) << missing;
    EXPECT_FALSE(player_interface_prepare_pick_up_object(pi)) << missing;
    // The starts need no animation module.
    if (missing != 2) {
      // With only the animation module missing, both starts would be ready, find a filled pending
      // field and queue an action, so they are left out for that case.
      EXPECT_FALSE(player_interface_start_pick_up_civilian(pi)) << missing;
      EXPECT_FALSE(player_interface_start_pick_up_object(pi)) << missing;
    }
    if (partial.carry != nullptr) {
      EXPECT_EQ(partial.carry->target_actor, &sentinel) << missing;
      EXPECT_EQ(partial.carry->target_object, object) << missing;
    }
    if (partial.processor != nullptr) {
      EXPECT_TRUE(partial.processor->queued().empty()) << missing;
    }
  }
  // An owner that is no actor has no AI at all.
  entity plain;
  // Exercises the null-core path: the lookups must pass the null along and the functions answer
  // false. The grab command is still pressed, so the civilian put-down gets past its control check
  // and fails on the missing carry module.
  pi.owner = &plain;
  EXPECT_FALSE(player_interface_prepare_put_down_civilian(pi));
  EXPECT_FALSE(player_interface_prepare_put_down_object(pi));
  EXPECT_FALSE(player_interface_start_put_down_object(pi));
  EXPECT_FALSE(player_interface_is_carrying(pi));
}

// No control is set anywhere in this test, which shows that the object pick-up does not depend on
// a press.
TEST_F(CarryActions, PreparePickUpObject) {
  enum class change { none, no_target, gone, busy, carrying, no_manip, thrown };
  struct row {
    const char* what;
    change c;
    bool result;
    bool pending_cleared;
  };
  // The first refusals come before the clearing and keep the old pending object; "already
  // carrying" and those after it find the field cleared.
  const row rows[] = {
      {"resting object", change::none, true, true},
      {"no object target", change::no_target, false, false},
      {"object target gone", change::gone, false, false},
      {"processor busy", change::busy, false, false},
      {"already carrying", change::carrying, false, true},
      {"no manipulable-object interface", change::no_manip, false, true},
      // The thrown object is refused after the pending object was cleared.
      {"thrown object", change::thrown, false, true},
  };
  for (const row& r : rows) {
    TearDown();
    SetUp();
    manip_obj_interface* object = add_object(0);
    // Plays the sentinel's part for objects: a second valid object that is never the target, so
    // old value, new value and null stay distinguishable.
    manip_obj_interface* before = add_object(0);
    pi.object_target = object->get_owner()->handle;
    entity bare;
    switch (r.c) {
      case change::none: break;
      case change::no_target: pi.object_target = 0; break;
      case change::gone: {
        // The entity dies at the end of this block while the target keeps its handle. The prepare
        // then has a non-zero handle that resolves to nothing, unlike the zero handle of the row
        // before.
        auto gone = std::make_unique<entity>();
        pi.object_target = gone->handle;
        break;
      }
      case change::busy: make_busy(); break;
      // A carried object blocks the pick-up just as a carried civilian blocks the grab.
      case change::carrying: hero->carry->link_object(before); break;
      // The entity resolves but has no interface of the requested type, so the lookup fails rather
      // than the handle.
      case change::no_manip: pi.object_target = bare.handle; break;
      case change::thrown: manip_set_join(object, manip_set_c); break;
    }
    hero->carry->target_object = before;
    EXPECT_EQ(player_interface_prepare_pick_up_object(pi), r.result) << r.what;
    manip_obj_interface* expected = r.result ? object : (r.pending_cleared ? nullptr : before);
    EXPECT_EQ(hero->carry->target_object, expected) << r.what;
    hero->carry->drop_all();
  }
}

TEST_F(CarryActions, PreparePutDownCivilianParksTheFirstThatAllowsIt) {
  ai_actor first(false, true, false);
  ai_actor second(false, true, false);
  ai_actor third(false, true, false);
  // Only the second and third allow a put-down. Parking the second therefore proves both that a
  // refusing civilian is skipped and that the search stops at the first match.
  second.core().params.set_int(string_hash("allow_putdown").value, 1);
  third.core().params.set_int(string_hash("allow_putdown").value, 1);
  hero->carry->link_actor(first.carry);
  grab_civ().flags = pressed;
  // Only the first is carried, and it does not allow it.
  hero->carry->target_actor = &sentinel;
  EXPECT_FALSE(player_interface_prepare_put_down_civilian(pi));
  // The press was accepted, so the field was cleared before the search found nobody.
  EXPECT_EQ(hero->carry->target_actor, nullptr);
  hero->carry->link_actor(second.carry);
  hero->carry->link_actor(third.carry);
  EXPECT_TRUE(player_interface_prepare_put_down_civilian(pi));
  EXPECT_EQ(hero->carry->target_actor, second.carry);
  // Without a press nothing is looked at.
  grab_civ().flags = held;
  EXPECT_FALSE(player_interface_prepare_put_down_civilian(pi));
  // Still the result of the previous call: without a press the prepare returns before its
  // clearing.
  EXPECT_EQ(hero->carry->target_actor, second.carry);
  // The three civilians are locals and go before the fixture's hero, so the hero has to let go of
  // them here.
  hero->carry->drop_all();
}

TEST_F(CarryActions, PreparePutDownObjectByStateAndButton) {
  constexpr uint32_t put_down = manip_obj_interface::flag_allow_putdown;
  constexpr uint32_t automatic = manip_obj_interface::flag_allow_auto_putdown;
  // Has the automatic flag but not the put-down flag, so it must be skipped in each row although
  // it comes first in the carried list.
  manip_obj_interface* fixed = add_object(automatic);  // never: no put-down
  manip_obj_interface* by_button = add_object(put_down);
  manip_obj_interface* by_itself = add_object(put_down | automatic);
  struct row {
    int32_t state;
    uint16_t control;
    manip_obj_interface* parked;
  };
  // Traced for the first row: fixed is skipped for lack of permission, by_button has neither the
  // automatic flag nor a press, and by_itself passes. In the second row the press already
  // qualifies by_button, so the search ends one entry earlier.
  const row rows[] = {
      {hero_state_standing, 0, by_itself},            // standing: the automatic one without a button
      {hero_state_standing, pressed, by_button},      // a press takes the first that allows put-down
      {hero_state_combat, 0, nullptr},                // elsewhere only by button
      {hero_state_combat, let_go_early, by_button},
      {hero_state_combat, pressed | game_control::flag_disabled, nullptr},
  };
  for (const row& r : rows) {
    hero->carry->drop_all();
    // Linked afresh per row because the carried order decides the result.
    for (manip_obj_interface* o : {fixed, by_button, by_itself}) hero->carry->link_object(o);
    pi.state_id = r.state;
    grab_obj().flags = r.control;
    // An object that can never be the answer serves as the old value, so finding it afterwards
    // would mean the field was not cleared.
    hero->carry->target_object = fixed;
    EXPECT_EQ(player_interface_prepare_put_down_object(pi), r.parked != nullptr) << r.state << " " << r.control;
    EXPECT_EQ(hero->carry->target_object, r.parked) << r.state << " " << r.control;
  }
  hero->carry->drop_all();
  // With nothing carried the loop has no entry to look at and the answer is false.
  EXPECT_FALSE(player_interface_prepare_put_down_object(pi));
}

// Runs through one processor's life: nothing pending, a civilian pick-up, refusals while it is
// queued, an object pick-up after cancelling, then a put-down.
TEST_F(CarryActions, StartsQueueTheirActionOnlyWithATargetAndAFreeProcessor) {
  ai_action_processor_inode& p = *hero->processor;
  std_carry_inode& carry = *hero->carry;
  manip_obj_interface* object = add_object(0);
  // The queued pick-up is later expected to name this entity by its handle.
  object->set_owner(objects.back().get());

  // The processor is free here, so these refusals come from the empty pending fields and, for the
  // put-down, the empty carried list.
  EXPECT_FALSE(player_interface_start_pick_up_civilian(pi));
  EXPECT_FALSE(player_interface_start_pick_up_object(pi));
  EXPECT_FALSE(player_interface_start_put_down_object(pi));
  EXPECT_TRUE(p.queued().empty());

  // Both fields are filled so that the civilian start can be seen to clear its own field and leave
  // the other.
  carry.target_actor = civilian->carry;
  carry.target_object = object;
  ASSERT_TRUE(player_interface_start_pick_up_civilian(pi));
  ASSERT_EQ(p.queued().size(), 1u);
  auto* pick_civ = dynamic_cast<pick_up_ai_action*>(p.queued()[0]);
  ASSERT_NE(pick_civ, nullptr);
  // The start passed a carry module; the action holds the handle of the actor behind it.
  EXPECT_EQ(pick_civ->target, civilian->body.handle);
  EXPECT_EQ(pick_civ->owner, hero->body.core.get());
  EXPECT_NE(pick_civ->id, string_hash()) << "an empty name takes an automatic id";
  EXPECT_EQ(pick_civ->active, 1) << "queued and started";
  EXPECT_EQ(carry.target_actor, nullptr);
  EXPECT_EQ(carry.target_object, object);

  // A queued action blocks every start and keeps the pending fields.
  carry.target_actor = civilian->carry;
  EXPECT_FALSE(player_interface_start_pick_up_civilian(pi));
  EXPECT_FALSE(player_interface_start_pick_up_object(pi));
  EXPECT_FALSE(player_interface_start_put_down_object(pi));
  EXPECT_EQ(p.queued().size(), 1u);
  EXPECT_EQ(carry.target_actor, civilian->carry);
  EXPECT_EQ(carry.target_object, object);
  carry.target_actor = nullptr;

  // Once it has left the queue the next start goes ahead.
  const string_hash first = pick_civ->id;
  ASSERT_TRUE(p.cancel_action(&first, true));
  ASSERT_TRUE(player_interface_start_pick_up_object(pi));
  ASSERT_EQ(p.queued().size(), 1u);
  auto* pick_obj = dynamic_cast<pick_up_obj_action*>(p.queued()[0]);
  ASSERT_NE(pick_obj, nullptr);
  EXPECT_EQ(pick_obj->target, objects.back()->handle);
  EXPECT_EQ(carry.target_object, nullptr);

  const string_hash second = pick_obj->id;
  ASSERT_TRUE(p.cancel_action(&second, true));
  // The pending object is null by now, so the put-down can only go ahead on the strength of the
  // carried list.
  carry.link_object(object);
  ASSERT_TRUE(player_interface_start_put_down_object(pi));
  ASSERT_EQ(p.queued().size(), 1u);
  EXPECT_NE(dynamic_cast<put_down_obj_action*>(p.queued()[0]), nullptr);
  // The list is already empty when the call returns, since the action starts as it is queued.
  EXPECT_TRUE(carry.carried_objects.empty()) << "the put-down's start lets it go";
  carry.drop_all();
}

TEST_F(CarryActions, CarryingMeansACarriedActorOrBeingHeld) {
  EXPECT_FALSE(player_interface_is_carrying(pi));
  // A carried object alone must not count as carrying.
  hero->carry->link_object(add_object(0));
  EXPECT_FALSE(player_interface_is_carrying(pi));
  hero->carry->link_actor(civilian->carry);
  EXPECT_TRUE(player_interface_is_carrying(pi));
  // The actor is released first, so the next true answer can only come from carried_by.
  hero->carry->drop_all();
  std_carry_inode carrier;
  hero->carry->carried_by = &carrier;
  EXPECT_TRUE(player_interface_is_carrying(pi));
  // The carrier is a local and goes before the hero, so the pointer to it is cleared.
  hero->carry->carried_by = nullptr;
}

TEST_F(CarryActions, DropCombatTargetUnlinksOnlyTheEntitysModule) {
  // Although it has none of the optional modules, this actor still gets the combat-target module
  // the list needs.
  ai_actor bystander(false, false, false);
  combat_target_inode& list = *hero->combat;
  list.add_hostile(civilian->combat);
  list.add_hostile(bystander.combat);
  player_interface_drop_combat_target(pi, &civilian->body);
  ASSERT_EQ(list.hostile_count(), 1u);
  // Checks which entry survived, since the count alone would also fit removing the wrong one.
  EXPECT_EQ(list.hostiles[0], bystander.combat);
  // Not listed, not an actor, or nothing: no change.
  ai_actor stranger(false, false, false);
  entity plain;
  // Three different ways to change nothing: the stranger has a module that is not in the list, the
  // plain entity is no actor, and null stops at the first check.
  player_interface_drop_combat_target(pi, &stranger.body);
  player_interface_drop_combat_target(pi, &plain);
  player_interface_drop_combat_target(pi, nullptr);
  EXPECT_EQ(list.hostile_count(), 1u);
}

}  // namespace
