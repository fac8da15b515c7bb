/*
 * Runs the trigger manager on small hand-built scenes and checks its lists, counts and entity
 * chains, the events logged in g_events, and the water heights it answers. A detection test places
 * characters and boxes, subscribes with listen, calls frame so the manager tests them, then moves
 * a character and calls frame again. Tests that need characters besides the hero copy
 * world_game(), replace gather and previous_position in the copy and install it. Those
 * replacements are lambdas without captures, so what they hand out has to sit in static variables.
 * The ImageBoxTrigger tests check the boxes made when entity images are loaded and the lookup of
 * triggers by script name.
 */
#include "world/objects/triggers/trigger_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_trigger_services.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/support/debug_capture.h"
#include "script/registry/script_native_classes.h"
#include "world/objects/triggers/trigger_enter_job_type.h"
#include "world/objects/triggers/trigger_test_support.h"
#include "world/objects/triggers/trigger_answers_test_support.h"

namespace {

using namespace trigger_test;

// The handles of a list, head to tail, walking the given links.
std::vector<uint32_t> walk(const trigger_list& list, trigger* trigger::*next) {
  // The link is a parameter because one trigger sits in several lists at once, each through its
  // own pair of pointers. Only the forward links are followed, so a wrong tail, count or backward
  // link does not show here and needs its own check.
  std::vector<uint32_t> out;
  for (trigger* t = list.head; t != nullptr; t = t->*next) out.push_back(t->handle);
  return out;
}

// The entity stores its chain's head as a handle while the triggers link to each other by pointer,
// so only the first step goes through the handle table. The cast is unchecked and relies on
// first_trigger naming nothing but triggers.
std::vector<uint32_t> chain(entity_base* e) {
  std::vector<uint32_t> out;
  keld_base* head = entity_from_handle(e->first_trigger);
  for (auto* t = static_cast<trigger*>(head); t != nullptr; t = t->chain_next) out.push_back(t->handle);
  return out;
}

using TriggerManagerLists = fixture;

TEST_F(TriggerManagerLists, ConstructionRegistersAndQueuesOnceDestructionUnlinksEverywhere) {
  // The constructor alone puts a trigger on both the all list and the refile list; no call on the
  // manager is needed. Both lists append at the tail, so the expected order is a, then b.
  auto a = std::make_unique<trigger>(string_hash("a"));
  auto b = std::make_unique<trigger>(string_hash("b"));
  EXPECT_EQ(walk(manager().all, &trigger::all_next), (std::vector<uint32_t>{a->handle, b->handle}));
  EXPECT_EQ(manager().refile.count, 2u);
  manager().queue_refile(a.get());  // already queued: stays once
  EXPECT_EQ(walk(manager().refile, &trigger::refile_next), (std::vector<uint32_t>{a->handle, b->handle}));
  EXPECT_EQ(manager().find_trigger(string_hash("b").value), b.get());
  EXPECT_EQ(manager().find_trigger(string_hash("c").value), nullptr);

  // Removing the head is the case that touches both ends: b becomes head and tail together, so its
  // backward link has to turn null as well.
  a.reset();
  EXPECT_EQ(walk(manager().all, &trigger::all_next), (std::vector<uint32_t>{b->handle}));
  EXPECT_EQ(walk(manager().refile, &trigger::refile_next), (std::vector<uint32_t>{b->handle}));
  EXPECT_EQ(manager().all.tail, b.get());
  EXPECT_EQ(b->all_prev, nullptr);

  // The pass must clear the queued flag as well as empty the list. If the flag stayed set, the
  // queue_refile below would take b for already queued and the count would stay at 0.
  manager().refile_pending();
  EXPECT_EQ(manager().refile.count, 0u);
  EXPECT_FALSE(b->has_flag(trigger::flag_queued_refile));
  manager().queue_refile(b.get());
  EXPECT_EQ(manager().refile.count, 1u);

  // A trigger that goes counts itself out of the characters' tests.
  admit_everyone(b.get(), true);
  // With true as its second argument admit_everyone raises both counts, the one for any-character
  // triggers and the one for multiple entrance. The destructor has to lower both, otherwise the
  // manager would go on testing all characters for a trigger that no longer exists.
  EXPECT_EQ(manager().any_char_count, 1);
  EXPECT_EQ(manager().multiple_entrance_count, 1);
  b.reset();
  EXPECT_EQ(manager().any_char_count, 0);
  EXPECT_EQ(manager().multiple_entrance_count, 0);
}

// A new trigger goes right behind the head, so the head keeps its place and the later ones stand
// in reverse order of attaching: first; then first, second; then first, third, second.
TEST_F(TriggerManagerLists, AttachInsertsAfterTheHeadDetachMendsTheChain) {
  character owner(vector3d(0, 0, 0));
  trigger first(string_hash("first")), second(string_hash("second")), third(string_hash("third"));
  trigger_attach_to_entity(&first, owner.handle);
  trigger_attach_to_entity(&second, owner.handle);
  trigger_attach_to_entity(&third, owner.handle);
  EXPECT_EQ(chain(&owner), (std::vector<uint32_t>{first.handle, third.handle, second.handle}));
  EXPECT_TRUE(second.has_flag(trigger::flag_attached));
  EXPECT_EQ(second.chain_holder, owner.handle);

  trigger loose(string_hash("loose"));
  // The attached flag decides here, not a search of the chain: a trigger without it is left alone
  // even though the entity named does have a chain.
  trigger_detach_from_entity(&loose, owner.handle);  // never attached: nothing changes
  EXPECT_EQ(chain(&owner), (std::vector<uint32_t>{first.handle, third.handle, second.handle}));

  // The three detaches cover the different places in a chain: third from between two others, then
  // first as the head, which makes second the new head, then second as the only one left, which
  // must set the entity's handle back to 0.
  trigger_detach_from_entity(&third, owner.handle);
  EXPECT_EQ(chain(&owner), (std::vector<uint32_t>{first.handle, second.handle}));
  trigger_detach_from_entity(&first, owner.handle);
  EXPECT_EQ(chain(&owner), (std::vector<uint32_t>{second.handle}));
  EXPECT_EQ(first.chain_next, nullptr);
  EXPECT_EQ(first.chain_holder, 0u);
  EXPECT_FALSE(first.has_flag(trigger::flag_attached));
  trigger_detach_from_entity(&second, owner.handle);
  EXPECT_EQ(owner.first_trigger, 0u);

  // A trigger deleted in the middle of a chain takes itself out of it.
  trigger_attach_to_entity(&first, owner.handle);
  // Since second is attached after this one and goes in directly behind the head, this trigger is
  // the chain's last link when it is deleted. Its destructor must clear the link that second holds
  // to it.
  auto* middle = new trigger(string_hash("middle"));
  trigger_attach_to_entity(middle, owner.handle);
  trigger_attach_to_entity(&second, owner.handle);
  EXPECT_EQ(chain(&owner), (std::vector<uint32_t>{first.handle, second.handle, middle->handle}));
  delete middle;
  EXPECT_EQ(chain(&owner), (std::vector<uint32_t>{first.handle, second.handle}));
  // Attaching an attached trigger moves it instead of linking it twice. With first taken out,
  // second becomes the head, and first then goes in behind it, which gives second, first.
  trigger_attach_to_entity(&first, owner.handle);  // the head again: the chain behind it stays
  EXPECT_EQ(chain(&owner), (std::vector<uint32_t>{second.handle, first.handle}));
  trigger_detach_from_entity(&second, owner.handle);
  trigger_detach_from_entity(&first, owner.handle);
}

// A plain character plays the conglomerate here. The member flag and conglom_owner set by hand are
// enough to send the member's triggers to the other entity's chain, while the member's own
// first_trigger stays 0.
TEST_F(TriggerManagerLists, AMembersTriggerJoinsItsConglomeratesChain) {
  character conglomerate(vector3d(0, 0, 0));
  character member(vector3d(0, 0, 0));
  member.flags |= entity_base::flag_member;
  member.conglom_owner = &conglomerate;
  trigger t(string_hash("t"));
  trigger_attach_to_entity(&t, member.handle);
  EXPECT_EQ(member.first_trigger, 0u);
  EXPECT_EQ(chain(&conglomerate), (std::vector<uint32_t>{t.handle}));
  EXPECT_TRUE(t.has_flag(trigger::flag_chain_on_conglomerate | trigger::flag_attached));
  EXPECT_EQ(trigger_find_for_entity(&member), &t) << "the chain's first when none is the member's own";
  // Constructing a box with an owner handle attaches it as well. The chain is now t, own, and the
  // lookup for the member must pass over the head t to reach the trigger whose owner is the member
  // itself.
  box_trigger own(string_hash("own"), member.handle);
  EXPECT_EQ(trigger_find_for_entity(&member), &own);
  // Neither trigger in the chain is owned by the conglomerate itself, so the lookup falls back to
  // the chain's first.
  EXPECT_EQ(trigger_find_for_entity(&conglomerate), &t);
  trigger_detach_from_entity(&own, member.handle);
  trigger_detach_from_entity(&t, member.handle);
  EXPECT_EQ(conglomerate.first_trigger, 0u);
  EXPECT_EQ(trigger_find_for_entity(&member), nullptr);
  EXPECT_FALSE(t.has_flag(trigger::flag_chain_on_conglomerate));
  // The flag was set by hand and is taken off by hand, so the character is no longer a member when
  // its destructor runs.
  member.flags &= ~entity_base::flag_member;
}

// The rows cover the four combinations of the two arguments. An argument deletes only the triggers
// with its own mark: with true, false the member-marked one goes while the entity-marked one is
// merely unlinked, and the unmarked one outlives all four.
TEST_F(TriggerManagerLists, DroppingAnEntitysTriggersDeletesOnlyTheMarkedOnesAsked) {
  struct row {
    bool delete_member_marked;
    bool delete_entity_marked;
    bool plain_lives, member_marked_lives, entity_marked_lives;
  } rows[] = {
      {false, false, true, true, true},
      {true, false, true, false, true},
      {false, true, true, true, false},
      {true, true, true, false, false},
  };
  for (const row& r : rows) {
    character owner(vector3d(0, 0, 0));
    auto* plain = new trigger(string_hash("plain"));
    auto* member_marked = new trigger(string_hash("member"));
    auto* entity_marked = new trigger(string_hash("entity"));
    member_marked->flags |= trigger::flag_member_mark;
    entity_marked->flags |= trigger::flag_entity_mark;
    // Handles are kept because the drop may delete the objects. Looking a handle up tells whether
    // its trigger still lives without touching a pointer that may dangle.
    uint32_t handles[3] = {plain->handle, member_marked->handle, entity_marked->handle};
    for (trigger* t : {plain, member_marked, entity_marked}) trigger_attach_to_entity(t, owner.handle);

    entity_drop_triggers(&owner, r.delete_member_marked, r.delete_entity_marked);
    EXPECT_EQ(owner.first_trigger, 0u);
    bool lives[3] = {r.plain_lives, r.member_marked_lives, r.entity_marked_lives};
    for (int i = 0; i < 3; ++i) {
      keld_base* object = entity_from_handle(handles[i]);
      EXPECT_EQ(object != nullptr, lives[i]) << "row " << (&r - rows) << " trigger " << i;
      // Survivors come out fully unlinked, with no flag, next link or holder left over, and belong
      // to the test again, which deletes them. The all list being empty after the last row shows
      // that nothing stayed registered.
      if (object == nullptr) continue;
      auto* t = static_cast<trigger*>(object);
      EXPECT_FALSE(t->has_flag(trigger::flag_attached | trigger::flag_chain_on_conglomerate));
      EXPECT_EQ(t->chain_next, nullptr);
      EXPECT_EQ(t->chain_holder, 0u);
      delete t;
    }
  }
  EXPECT_EQ(manager().all.count, 0u);
}

// Deleting an entity drops its chain with the entity mark asked for: the marked box dies with its
// owner, while the script's box is only detached and remains the one registered trigger.
TEST_F(TriggerManagerLists, AnEntityThatGoesTakesTheTriggersMadeFromItsDataAlong) {
  auto* owner = new character(vector3d(0, 0, 0));
  auto* made_from_data = new box_trigger(string_hash("made"), owner->handle);
  made_from_data->flags |= trigger::flag_entity_mark;
  box_trigger script_made(string_hash("script"), owner->handle);
  EXPECT_TRUE(owner->flags & entity_base::flag_has_trigger_box);
  // Read before the delete, because made_from_data dangles once its owner has gone.
  uint32_t made_handle = made_from_data->handle;
  delete owner;
  EXPECT_EQ(entity_from_handle(made_handle), nullptr);
  EXPECT_FALSE(script_made.has_flag(trigger::flag_attached));
  EXPECT_EQ(manager().all.count, 1u);
}

// An entity image with the trigger-box flag carries the box's three
// half-axis vectors after its po: the load makes a box following the entity,
// enabled, marked as made from the entity's data and gone with it.
class ImageBoxTrigger : public entity_test::world_fixture {
 protected:
  // The base fixture is set up first and taken down last, so the manager and its answers are made
  // and destroyed while the entity world still stands.
  void SetUp() override {
    world_fixture::SetUp();
    trigger_manager_create_with_answers();
  }
  void TearDown() override {
    trigger_manager_destroy_with_answers();
    world_fixture::TearDown();
  }
};

// A script's trigger constant links as the handle of the manager's trigger
// of that name while the manager stands, else as 0.
TEST_F(ImageBoxTrigger, TriggerConstantsOfScriptsNameTheManagersTriggers) {
  {
    // The trigger's id is the hash of its name, which is what the script lookup goes by. The inner
    // scope ends its life before the manager's, so the checks below can tell a missing trigger
    // from a missing manager.
    trigger gate(string_hash(compute_string_hash("gate_a")));
    EXPECT_EQ(script_trigger_constant("gate_a"), gate.handle);
    EXPECT_EQ(script_trigger_constant("gate_b"), 0u);
    EXPECT_EQ(script_trigger_constant("NULL"), 0u);
    EXPECT_EQ(script_trigger_constant(nullptr), 0u);
  }
  EXPECT_EQ(script_trigger_constant("gate_a"), 0u) << "gone with its trigger";
  trigger_manager_destroy_with_answers();
  EXPECT_EQ(script_trigger_constant("gate_a"), 0u);
  // TearDown destroys the manager, so one has to be in place again when the test ends.
  trigger_manager_create_with_answers();
}

TEST_F(ImageBoxTrigger, TheLoadMakesTheEntitysBoxFromItsRecord) {
  entity_image_contents c;
  c.id = 0x5150;
  c.flags = entity_base::flag_has_trigger_box;
  c.position[0] = 10.0f;
  c.name = "boxed";
  entity_image_parts parts;
  fixture_buffer image(entity_image_write(c, &parts));
  // The offset is where the frame is written below. An offset of 0 would mean that the image holds
  // no box record, and the copy would then overwrite the start of the image.
  ASSERT_NE(parts.trigger_box, 0u);
  // Three half-axis vectors in a row: 1 along x, 2 along y and 3 along z. Around the entity at x =
  // 10 the box therefore reaches from 9 to 11 in x, -2 to 2 in y and -3 to 3 in z.
  const float frame[9] = {1, 0, 0, 0, 2, 0, 0, 0, 3};
  std::memcpy(image.data() + parts.trigger_box, frame, sizeof(frame));

  entity_base* e = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  auto* t = static_cast<trigger*>(entity_from_handle(e->first_trigger));
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->is_box_trigger());
  auto* box = static_cast<box_trigger*>(t);
  EXPECT_EQ(box->owner, e->handle);
  EXPECT_EQ(box->id, c.id);
  EXPECT_TRUE(box->has_flag(trigger::flag_active));
  EXPECT_TRUE(box->has_flag(trigger::flag_entity_mark));
  EXPECT_FALSE(box->has_flag(trigger::flag_member_mark));
  struct row {
    vector3d p;
    bool inside;
  };
  // The first point is off the centre by 0.5, 1.5 and 2.5, inside all three half sizes. The next
  // two leave by one axis each, 1.5 against 1 in x and 2.5 against 2 in y. The last would lie
  // inside a box left at the origin, so it proves that the entity's position is applied.
  for (const row& r : {row{{10.5f, 1.5f, 2.5f}, true}, row{{11.5f, 0, 0}, false}, row{{10, 2.5f, 0}, false},
                       row{{0.5f, 0, 0}, false}}) {
    SCOPED_TRACE(r.p.x);
    EXPECT_EQ(box->contains_point(r.p), r.inside);
  }
  const uint32_t handle = box->handle;
  // Releasing the entity's members is enough to delete the box; the entity itself need not be
  // deleted first. The handle was saved above because box dangles from here on.
  e->release_members();
  EXPECT_EQ(entity_from_handle(handle), nullptr);
  EXPECT_EQ(g_trigger_manager->all.count, 0u);
}

// A conglomerate's member with the flag gets its box at the load, with the
// conglomerate's id, in the conglomerate's chain, marked as a member's; the
// conglomerate's release deletes it. A member without the flag gets none.
TEST_F(ImageBoxTrigger, TheConglomeratesLoadMakesEachFlaggedMembersBox) {
  conglomerate_image_contents c;
  c.base.id = 0xC0C0;
  conglomerate_image_add_flat_members(c, {{0x11, 1.0f}, {0x22, 2.0f}});
  // Only the second of the two members gets the flag, so a chain of exactly one trigger shows both
  // that the flagged member got its box and that the other did not.
  c.members[1].contents.flags |= entity_base::flag_has_trigger_box;
  fixture_buffer image(conglomerate_image_write(c));
  auto* g = static_cast<conglomerate*>(create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0));
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->is_conglomerate());
  auto* t = static_cast<trigger*>(entity_from_handle(g->first_trigger));
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->is_box_trigger());
  EXPECT_EQ(t->chain_next, nullptr) << "one box, for the flagged member";
  EXPECT_EQ(t->id, c.base.id);
  // Id and owner differ on purpose: the box answers to the conglomerate's id but follows the
  // member, so code that wants the member has to go by the owner.
  EXPECT_EQ(t->get_owner(), g->get_member(1)->handle);
  EXPECT_TRUE(t->has_flag(trigger::flag_member_mark));
  EXPECT_TRUE(t->has_flag(trigger::flag_active));
  const uint32_t handle = t->handle;
  g->release_members();
  EXPECT_EQ(entity_from_handle(handle), nullptr);
}

// A member's box (made by the conglomerate's load) is enabled and marked as
// a member's; without an owner nothing is made.
TEST_F(ImageBoxTrigger, AMembersBoxIsEnabledAndMarkedAsAMembers) {
  trigger_test::character owner(vector3d(0, 0, 0));
  const vector3d frame[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The last argument chooses the mark: true marks the box as a member's. The call returns a
  // handle, 0 when there is no owner to attach to, which the last check relies on.
  const uint32_t made = scene_entity_world().make_box_trigger(0x77, &owner, frame, true);
  auto* t = static_cast<trigger*>(entity_from_handle(made));
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->has_flag(trigger::flag_member_mark));
  EXPECT_TRUE(t->has_flag(trigger::flag_active));
  EXPECT_TRUE(t->contains_point(vector3d(0.5f, 0.5f, 0.5f)));
  EXPECT_EQ(scene_entity_world().make_box_trigger(0x77, nullptr, frame, false), 0u);
}

TEST_F(TriggerManagerLists, ShutDownDeletesTheTriggersStillRegistered) {
  character owner(vector3d(0, 0, 0));
  // Neither box is deleted by the test, since the shut-down does that. One hangs in an entity's
  // chain and one stands alone, so the shut-down must also leave the surviving owner with an empty
  // chain.
  auto* owned = new box_trigger(string_hash("owned"), owner.handle);
  auto* loose = new box_trigger(string_hash("loose"), vector3d(5, 0, 0));
  uint32_t handles[2] = {owned->handle, loose->handle};
  trigger_manager_destroy_with_answers();
  EXPECT_EQ(g_trigger_manager, nullptr);
  for (uint32_t h : handles) EXPECT_EQ(entity_from_handle(h), nullptr);
  EXPECT_EQ(owner.first_trigger, 0u);
  // Puts a manager back so that the fixture ends with one in place.
  trigger_manager_create_with_answers();
}

TEST_F(TriggerManagerLists, TheHitTableStopsAtItsCapacity) {
  character ped(vector3d(0, 0, 0));
  trigger t(string_hash("t"));
  // The same pair is recorded 1,030 times. The table does not look for duplicates, so it fills to
  // 1,024 and the last six calls are turned away. Processing them still puts the trigger on the
  // occupied list only once.
  for (uint32_t i = 0; i < trigger_hit_capacity + 6; ++i) manager().record_hit(&t, &ped);
  EXPECT_EQ(manager().hit_count, static_cast<int32_t>(trigger_hit_capacity));
  manager().process_hits();
  EXPECT_EQ(manager().hit_count, 0);
  EXPECT_EQ(manager().occupied.count, 1u);
}

// More hits than the table holds in one frame: the ones left out are no
// occupants yet, so they enter on the next frame, and nobody enters twice.
TEST_F(TriggerManagerLists, HitsThatDoNotFitEnterOnTheNextFrame) {
  constexpr uint32_t peds = 600;  // 1,200 hits over two triggers
  std::vector<std::unique_ptr<character>> crowd;
  static std::vector<entity_base*> gathered;
  gathered.clear();
  for (uint32_t i = 0; i < peds; ++i) {
    // Twenty to a row over thirty rows, so x runs from 0 to 19 and z from 0 to 29. The two boxes
    // around (10, 0, 15) span -2 to 22 and -3 to 33, so each character stands in both.
    crowd.push_back(std::make_unique<character>(vector3d(static_cast<float>(i % 20), 0, static_cast<float>(i / 20))));
    gathered.push_back(crowd.back().get());
  }
  {
    // Starting from a copy of the services in force keeps the other entries as they are; a fresh
    // struct would lose them.
    world_game_services in_force = world_game();
    in_force.gather = [](entity_base** out, uint32_t capacity) -> uint32_t {
                                  uint32_t n = 0;
                                  for (entity_base* e : gathered)
                                    if (n < capacity) out[n++] = e;
                                  return static_cast<uint32_t>(gathered.size());
                                };
    in_force.previous_position = nullptr;
    world_game.install(in_force);
  }
  std::unique_ptr<box_trigger> a(box_at("a", vector3d(10, 0, 15), 12, 2, 18));
  std::unique_ptr<box_trigger> b(box_at("b", vector3d(10, 0, 15), 12, 2, 18));
  for (trigger* t : {static_cast<trigger*>(a.get()), static_cast<trigger*>(b.get())}) {
    admit_everyone(t, true);
    listen(t);
  }
  // The first frame raises exactly as many events as the table holds, 1,024, and the second the
  // remaining 176. The third must add nothing, which the count of one per pair below confirms.
  frame(nullptr);
  EXPECT_EQ(g_events.size(), trigger_hit_capacity);
  frame(nullptr);
  frame(nullptr);
  std::map<std::pair<uint32_t, uint32_t>, int> enters;
  // Counting per pair of trigger and character catches both failures: a lost entrance makes the
  // map smaller than 1,200, and a repeated one makes a count of 2.
  for (const logged_event& e : g_events) {
    EXPECT_EQ(e.what, "ENTER");
    ++enters[{e.trigger_handle, e.about}];
  }
  EXPECT_EQ(enters.size(), 2 * peds);
  for (const auto& [pair, n] : enters) EXPECT_EQ(n, 1) << pair.first << " " << pair.second;
  EXPECT_EQ(a->occupants->size(), peds);
  EXPECT_EQ(b->occupants->size(), peds);
}

// A crowd larger than the gathering array is cut at it, and said once.
TEST_F(TriggerManagerLists, AnOverfullGatheringIsCutAndReportedOnce) {
  static std::vector<std::unique_ptr<character>> crowd;
  // The vector is static and outlives the test, so it is emptied before filling in case the test
  // runs again in the same process.
  crowd.clear();
  for (uint32_t i = 0; i < trigger_gather_capacity + 76; ++i)
    crowd.push_back(std::make_unique<character>(vector3d(0, 0, 0)));
  {
    world_game_services in_force = world_game();
    in_force.gather = [](entity_base** out, uint32_t capacity) -> uint32_t {
                                  // Fills only the room it is given but returns the full 1,100.
                                  // That returned count above the capacity is how the manager
                                  // learns that the gathering was cut.
                                  for (uint32_t i = 0; i < capacity; ++i) out[i] = crowd[i].get();
                                  return static_cast<uint32_t>(crowd.size());
                                };
    in_force.previous_position = nullptr;
    world_game.install(in_force);
  }
  std::unique_ptr<box_trigger> t(box_at("plaza", vector3d(0, 0, 0), 2, 2, 2));
  admit_everyone(t.get(), false);
  debug_capture capture;
  // Both frames overflow, yet one message is expected, because the manager remembers that it has
  // reported.
  frame(nullptr);
  frame(nullptr);
  EXPECT_EQ(debug_capture::messages(), 1u);
  EXPECT_TRUE(capture.contains("only the first 1024"));
  EXPECT_EQ(t->occupants->size(), trigger_gather_capacity);
  // The trigger goes before the characters it holds as occupants. The crowd is emptied here as
  // well, since a static vector would otherwise destroy its characters only at process exit, long
  // after the fixture.
  t.reset();
  crowd.clear();
}

// ---- enter and leave ----

using TriggerDetection = fixture;

// The door reaches from -2 to 2 in x. The hero at 1 stays inside for five frames and must enter
// just once, because an occupant already listed is no new hit. At 3 it is outside, and the second
// frame there must not raise LEAVE again.
TEST_F(TriggerDetection, TheHeroEntersStaysAndLeavesAHeroOnlyTrigger) {
  character hero(vector3d(20, 0, 0), true);
  std::unique_ptr<box_trigger> t(box_at("door", vector3d(0, 0, 0), 2, 2, 2));
  listen(t.get());
  frame(&hero);
  EXPECT_TRUE(g_events.empty());
  hero.place(vector3d(1, 0, 0));
  for (int i = 0; i < 5; ++i) frame(&hero);
  EXPECT_EQ(g_events, (std::vector<logged_event>{{"ENTER", t->handle, hero.handle}}));
  EXPECT_TRUE(t->has_flag(trigger::flag_occupied));
  hero.place(vector3d(3, 0, 0));
  frame(&hero);
  frame(&hero);
  EXPECT_EQ(g_events, (std::vector<logged_event>{{"ENTER", t->handle, hero.handle}, {"LEAVE", t->handle, hero.handle}}));
  EXPECT_EQ(manager().occupied.count, 0u);
}

// Without multiple entrance the trigger treats its occupants as a group: ENTER names the first one
// in, a, and LEAVE the last one out, b. What b does on entering and a on leaving raises nothing,
// as the trigger is occupied before and after. With it, each character gets its own pair.
TEST_F(TriggerDetection, AnyCharacterTriggerRaisesOnceForAGroupUnlessEachEntranceCounts) {
  for (bool multiple : {false, true}) {
    g_events.clear();
    // Far outside the box for the whole test, so the events come from the gathered characters
    // alone.
    character hero(vector3d(100, 0, 0), true);
    character a(vector3d(50, 0, 0)), b(vector3d(60, 0, 0));
    std::unique_ptr<box_trigger> t(box_at("yard", vector3d(0, 0, 0), 5, 5, 5));
    admit_everyone(t.get(), multiple);
    listen(t.get());
    static entity_base* peds[2];
    peds[0] = &a;
    peds[1] = &b;
    {
      world_game_services in_force = world_game();
      in_force.gather = [](entity_base** out, uint32_t) -> uint32_t {
                                    out[0] = peds[0];
                                    out[1] = peds[1];
                                    return 2;
                                  };
      in_force.previous_position = nullptr;
      world_game.install(in_force);
    }
    a.place(vector3d(1, 0, 0));
    frame(&hero);
    b.place(vector3d(-1, 0, 0));
    frame(&hero);
    a.place(vector3d(50, 0, 0));
    frame(&hero);
    b.place(vector3d(60, 0, 0));
    frame(&hero);
    std::vector<logged_event> expected =
        multiple ? std::vector<logged_event>{{"ENTER", t->handle, a.handle},
                                             {"ENTER", t->handle, b.handle},
                                             {"LEAVE", t->handle, a.handle},
                                             {"LEAVE", t->handle, b.handle}}
                 : std::vector<logged_event>{{"ENTER", t->handle, a.handle}, {"LEAVE", t->handle, b.handle}};
    EXPECT_EQ(g_events, expected) << (multiple ? "multiple entrance" : "once");
    EXPECT_EQ(manager().occupied.count, 0u);
    // The gathered characters end with the loop body, so the entries are put back before a later
    // frame could be handed pointers to them.
    world_game.reset(&world_game_services::gather);
    world_game.reset(&world_game_services::previous_position);
  }
}

// The character never moves, so death alone causes the LEAVE. The third frame checks that a dead
// character standing in the box is not taken in again, and that a trigger which sees the dead
// raises nothing new.
TEST_F(TriggerDetection, ADeadCharacterIsDroppedUnlessTheTriggerSeesTheDead) {
  for (bool sees_dead : {false, true}) {
    g_events.clear();
    character ped(vector3d(0, 0, 0));
    static entity_base* only;
    only = &ped;
    {
      world_game_services in_force = world_game();
      in_force.gather = [](entity_base** out, uint32_t) -> uint32_t {
                                    out[0] = only;
                                    return 1;
                                  };
      in_force.previous_position = nullptr;
      world_game.install(in_force);
    }
    std::unique_ptr<box_trigger> t(box_at("room", vector3d(0, 0, 0), 3, 3, 3));
    admit_everyone(t.get(), false);
    if (sees_dead) t->flags |= trigger::flag_sees_dead_people;
    listen(t.get());
    frame(nullptr);
    ped.alive = false;
    frame(nullptr);
    frame(nullptr);
    std::vector<logged_event> expected{{"ENTER", t->handle, ped.handle}};
    if (!sees_dead) expected.push_back({"LEAVE", t->handle, ped.handle});
    EXPECT_EQ(g_events, expected) << (sees_dead ? "sees dead people" : "the living only");
    world_game.reset(&world_game_services::gather);
    world_game.reset(&world_game_services::previous_position);
  }
}

// Nobody queues the trigger itself. Placing the cart records it as moved, and the frame refiles
// the chain of a moved entity before testing. The box then spans 7 to 11 in x and meets the hero,
// who stood still at 10.
TEST_F(TriggerDetection, ATriggerFollowsItsMovingOwner) {
  character hero(vector3d(10, 0, 0), true);
  character cart(vector3d(0, 0, 0));
  box_trigger t(string_hash("cart"), cart.handle);
  t.set_frame_axes(vector3d(2, 0, 0), vector3d(0, 2, 0), vector3d(0, 0, 2));
  listen(&t);
  frame(&hero);
  EXPECT_TRUE(g_events.empty());
  cart.place(vector3d(9, 0, 0));  // records the cart as moved
  frame(&hero);
  EXPECT_EQ(g_events, (std::vector<logged_event>{{"ENTER", t.handle, hero.handle}}));
  EXPECT_FLOAT_EQ(t.get_abs_position().x, 9.0f);
}

// The wall is only half a unit thick, so no row starts or ends inside it and only a sweep along
// the path can hit. At 29.8 units the square is 888.04, below 900, and the path is swept; at
// exactly 30 it is 900 and already counts as a teleport. The last row stops short of the wall.
TEST_F(TriggerDetection, ASwingAcrossAThinTriggerEntersATeleportDoesNot) {
  struct row {
    float from_x, to_x;
    bool enters;
  } rows[] = {
      {-10, 10, true},     // a 20-unit swing is swept
      {-14.9f, 14.9f, true},
      {-15, 15, false},    // 30 units and more count as a teleport: only the end point is tested
      {-20, 20, false},
      {-10, -5, false},
  };
  static vector3d previous;
  {
    world_game_services in_force = world_game();
    // Without a gathering only the hero is tested, so the wall's events can come from nobody else.
    in_force.gather = nullptr;
    in_force.previous_position = [](entity_base*, vector3d* out) {
                                  *out = previous;
                                  return true;
                                };
    world_game.install(in_force);
  }
  for (const row& r : rows) {
    g_events.clear();
    character hero(vector3d(r.from_x, 0, 0), true);
    std::unique_ptr<box_trigger> wall(box_at("wall", vector3d(0, 0, 0), 0.25f, 5, 5));
    listen(wall.get());
    previous = vector3d(r.from_x, 0, 0);
    // The first frame has equal start and end points and hits nothing. In a swept row both events
    // come from the second frame: the path meets the wall, which raises ENTER, and the hero's end
    // point lies beyond it, which raises LEAVE.
    frame(&hero);
    hero.place(vector3d(r.to_x, 0, 0));
    frame(&hero);
    EXPECT_EQ(g_events.size(), r.enters ? 2u : 0u) << r.from_x << " -> " << r.to_x;  // ENTER, then LEAVE
  }
}

TEST_F(TriggerDetection, ExtendedEventsFollowWithTheEntity) {
  character hero(vector3d(0, 0, 0), true);
  std::unique_ptr<box_trigger> t(box_at("gate", vector3d(0, 0, 0), 1, 1, 1));
  // The flag adds events and replaces none: the extended one comes right after its plain one and
  // names the same entity.
  t->flags |= trigger::flag_extended_events;
  listen(t.get());
  frame(&hero);
  hero.place(vector3d(5, 0, 0));
  frame(&hero);
  EXPECT_EQ(g_events, (std::vector<logged_event>{{"ENTER", t->handle, hero.handle},
                                                 {"EXTENDED_ENTER", t->handle, hero.handle},
                                                 {"LEAVE", t->handle, hero.handle},
                                                 {"EXTENDED_LEAVE", t->handle, hero.handle}}));
}

TEST_F(TriggerDetection, TheWaterHeightComesFromTheWaterBoxesMet) {
  std::unique_ptr<box_trigger> pool(box_at("pool", vector3d(0, -2, 0), 5, 2, 5));  // surface at 0
  pool->flags |= trigger::flag_water;
  std::unique_ptr<box_trigger> dry(box_at("dry", vector3d(0, 0, 0), 6, 6, 6));
  // The 0 here is the answer given while no index exists, and happens to equal the pool's surface.
  // The query at x = 20 after the frame is the one that tells a real search from this early
  // answer.
  EXPECT_EQ(manager().get_water_height(vector3d(1, -1, 1), 0.5f, nullptr), 0.0f) << "before the first frame";
  frame(nullptr);
  EXPECT_FLOAT_EQ(manager().get_water_height(vector3d(1, -1, 1), 0.5f, nullptr), 0.0f);
  EXPECT_FLOAT_EQ(manager().get_water_height(vector3d(20, -1, 0), 0.5f, nullptr), -999999.0f);

  // Asked for a character, only a pool it occupies answers.
  static character* swimmer;
  character in_pool(vector3d(1, -1, 0));
  swimmer = &in_pool;
  // Standing in the pool is not enough: the query with an entity goes by the occupant list, and
  // the swimmer has not been tested yet. The pool must admit everyone and a frame must pass with
  // the swimmer gathered before the same call answers 0.
  EXPECT_FLOAT_EQ(manager().get_water_height(vector3d(1, -1, 0), 0.5f, &in_pool), -999999.0f);
  admit_everyone(pool.get(), false);
  {
    world_game_services in_force = world_game();
    in_force.gather = [](entity_base** out, uint32_t) -> uint32_t {
                                  out[0] = swimmer;
                                  return 1;
                                };
    in_force.previous_position = nullptr;
    world_game.install(in_force);
  }
  frame(nullptr);
  EXPECT_FLOAT_EQ(manager().get_water_height(vector3d(1, -1, 0), 0.5f, &in_pool), 0.0f);

  // A tilted pool: its top face rises by tan(0.2) per unit along x.
  const float c = std::cos(0.2f), s = std::sin(0.2f);
  // The box is turned by 0.2 radians about z, with half sizes 4, 1 and 4. The centre plus its
  // second half axis is the middle of the top face, about (99.80, 0.98). One unit further along x
  // the surface is s / c, about 0.203, higher.
  box_trigger tilted(string_hash("tilted"), vector3d(100, 0, 0));
  tilted.set_frame_axes(vector3d(4 * c, 4 * s, 0), vector3d(-s, c, 0), vector3d(0, 0, 4));
  vector3d face(100 - s, c, 0);
  EXPECT_NEAR(tilted.water_height(vector3d(face.x, 0, 0)), face.y, 1e-5f);
  EXPECT_NEAR(tilted.water_height(vector3d(face.x + 1, 0, 0)), face.y + s / c, 1e-5f);
}

// Two water boxes over the point: the last the index visits gives the
// height, and a dry box alone gives none.
TEST_F(TriggerDetection, OverlappingWaterBoxesAnswerWithTheLastVisited) {
  std::unique_ptr<box_trigger> low(box_at("low", vector3d(0, -3, 0), 5, 2, 5));    // surface at -1
  std::unique_ptr<box_trigger> high(box_at("high", vector3d(1, -1, 1), 5, 2, 5));  // surface at 1
  std::unique_ptr<box_trigger> dry(box_at("dry", vector3d(40, 0, 0), 5, 5, 5));
  low->flags |= trigger::flag_water;
  high->flags |= trigger::flag_water;
  frame(nullptr);
  // Inside both boxes: low covers y from -5 to -1 and high from -3 to 1, and the x and z ranges
  // overlap around 0.5.
  const vector3d point(0.5f, -1.5f, 0.5f);
  std::vector<trigger*> visited;
  // The visiting order belongs to the index, so the test records it with the same kind of visit
  // instead of assuming which box comes last.
  manager().hero_index.visit_sphere_box(point, 0.5f, [&](trigger* t) {
    if (t->flags & trigger::flag_water) visited.push_back(t);
  });
  ASSERT_EQ(visited.size(), 2u);
  float last = static_cast<box_trigger*>(visited.back())->water_height(point);
  // The two surfaces have to differ, -1 against 1; otherwise the check below could not tell the
  // last answer from the first.
  EXPECT_NE(last, static_cast<box_trigger*>(visited.front())->water_height(point));
  EXPECT_FLOAT_EQ(manager().get_water_height(point, 0.5f, nullptr), last);
  EXPECT_FLOAT_EQ(manager().get_water_height(vector3d(40, 0, 0), 0.5f, nullptr), -999999.0f) << "a dry box";
}

// A LEAVE callback that deletes its trigger, and an ENTER callback that
// deletes another trigger whose hit still waits in the table.
TEST_F(TriggerDetection, CallbacksMayDeleteTriggers) {
  character hero(vector3d(0, 0, 0), true);
  box_trigger* first = box_at("first", vector3d(0, 0, 0), 1, 1, 1);
  first->flags |= trigger::flag_extended_events;  // a second event after the one whose callback deletes
  static box_trigger* second;
  second = box_at("second", vector3d(0, 0, 0), 1, 1, 1);
  // Runs while the hit on second still waits in the table. The manager must drop that hit when the
  // trigger goes, or the walk would go on to a deleted object.
  add_event_callback(event_id::ENTER, first->handle,
                     [](event*, uint32_t, uint32_t) {
                       delete second;
                       second = nullptr;
                     },
                     0, true);
  // Deletes the trigger that is raising the event, with its extended LEAVE still due. After the
  // plain event the manager must not touch the trigger without knowing that it still exists.
  add_event_callback(event_id::LEAVE, first->handle,
                     [](event*, uint32_t recipient, uint32_t) { delete entity_from_handle(recipient); }, 0, true);
  listen(first);
  frame(&hero);
  EXPECT_EQ(second, nullptr);
  hero.place(vector3d(5, 0, 0));
  frame(&hero);
  EXPECT_EQ(manager().all.count, 0u);
  EXPECT_EQ(manager().occupied.count, 0u);
}

// A callback of one trigger deletes another trigger of the same walk (its
// hit still waiting, or its LEAVE still to come): the walk goes on past the
// gone trigger, the rest are raised, and the lists hold no trace of it.
TEST_F(TriggerDetection, ACallbackMayDeleteAnotherTriggerOfTheSameWalk) {
  static box_trigger* victim;
  for (bool on_leave : {false, true}) {
    g_events.clear();
    character hero(vector3d(on_leave ? 0.0f : 10.0f, 0, 0), true);
    // The three boxes share one place and are made in this order, so the victim lies between the
    // other two in the walk and its deletion cuts the very link the walk would follow next.
    box_trigger* first = box_at("first", vector3d(0, 0, 0), 1, 1, 1);
    victim = box_at("victim", vector3d(0, 0, 0), 1, 1, 1);
    std::unique_ptr<box_trigger> last(box_at("last", vector3d(0, 0, 0), 1, 1, 1));
    std::unique_ptr<box_trigger> owned_first(first);
    listen(first);
    listen(victim);
    listen(last.get());
    if (on_leave) frame(&hero);  // all three occupied, in order
    g_events.clear();
    add_event_callback(on_leave ? event_id::LEAVE : event_id::ENTER, first->handle,
                       [](event*, uint32_t, uint32_t) {
                         delete victim;
                         victim = nullptr;
                       },
                       0, true);
    hero.place(vector3d(on_leave ? 10.0f : 0.0f, 0, 0));
    frame(&hero);
    const char* what = on_leave ? "LEAVE" : "ENTER";
    EXPECT_EQ(victim, nullptr);
    // The victim was listened to like the others, so its absence from the log shows that nothing
    // was raised for it, and the entry for last shows that the walk did not stop at the gap.
    EXPECT_EQ(g_events, (std::vector<logged_event>{{what, first->handle, hero.handle}, {what, last->handle, hero.handle}}))
        << what;
    EXPECT_EQ(walk(manager().all, &trigger::all_next), (std::vector<uint32_t>{first->handle, last->handle})) << what;
    // After the LEAVE walk nobody is inside. After the ENTER walk first and last are occupied, and
    // the victim must not be counted.
    EXPECT_EQ(manager().occupied.count, on_leave ? 0u : 2u) << what;
    // The next frames raise only what the two left over earn.
    g_events.clear();
    hero.place(vector3d(on_leave ? 0.0f : 10.0f, 0, 0));
    frame(&hero);
    const char* back = on_leave ? "ENTER" : "LEAVE";
    EXPECT_EQ(g_events, (std::vector<logged_event>{{back, first->handle, hero.handle}, {back, last->handle, hero.handle}}))
        << what;
  }
}

// The characters go to the enter jobs in batches of ten, the last one short,
// and every one of them is still tested.
TEST_F(TriggerDetection, TheCharactersAreTestedInBatchesOfTen) {
  static std::vector<uint32_t> batches;
  static std::vector<std::unique_ptr<character>> peds;
  struct row {
    int characters;
    std::vector<uint32_t> batches;
  } rows[] = {{1, {1}}, {10, {10}}, {11, {10, 1}}, {47, {10, 10, 10, 10, 7}}};
  {
    world_game_services in_force = world_game();
    in_force.gather = [](entity_base** out, uint32_t) -> uint32_t {
                                  for (size_t i = 0; i < peds.size(); ++i) out[i] = peds[i].get();
                                  return static_cast<uint32_t>(peds.size());
                                };
    in_force.previous_position = nullptr;
    world_game.install(in_force);
  }
  jq_callback real = trigger_enter_job_type.descriptor.callback;
  trigger_enter_job_type.descriptor.callback = [](jq_job* job) {
    batches.push_back(job->payload[3]);
    trigger_enter_job(job);
  };
  std::unique_ptr<box_trigger> t(box_at("plaza", vector3d(0, 0, 0), 5, 5, 5));
  admit_everyone(t.get(), true);
  for (const row& r : rows) {
    batches.clear();
    peds.clear();
    // The characters of the previous row have just been destroyed. Emptying the occupants drops
    // them, so the size checked below counts this row alone and no LEAVE is due for them.
    t->occupants->clear();
    for (int i = 0; i < r.characters; ++i) peds.push_back(std::make_unique<character>(vector3d(0, 0, 0)));
    // One frame handles the whole row: 47 characters make four batches of ten and one of seven,
    // while exactly ten make a single batch with no empty one after it.
    frame(nullptr);
    EXPECT_EQ(batches, r.batches) << r.characters << " characters";
    EXPECT_EQ(t->occupants->size(), static_cast<size_t>(r.characters)) << r.characters << " characters";
  }
  trigger_enter_job_type.descriptor.callback = real;
  // The trigger goes first because its occupants are the characters cleared next.
  t.reset();
  peds.clear();
}

// The same crowd tested inline (jobs off) and on one and on four job workers
// raises the same events: the workers' order may differ, the log sorted may not.
TEST_F(TriggerDetection, WorkersFindWhatTheInlineTestsFind) {
  constexpr int crowd = 47;  // several batches, the last one short
  static std::vector<std::unique_ptr<character>> peds;
  // Plays the whole scene once with the given number of workers, 0 meaning inline, and returns its
  // log in a form that can be compared between runs.
  auto run = [&](int workers) {
    g_events.clear();
    peds.clear();
    // Everyone starts at x = 100 or beyond, while the last box ends at 34, so an ENTER can come
    // only from the first placing below.
    for (int i = 0; i < crowd; ++i) peds.push_back(std::make_unique<character>(vector3d(100.0f + i, 0, 0)));
    {
      world_game_services in_force = world_game();
      in_force.gather = [](entity_base** out, uint32_t capacity) -> uint32_t {
                                    uint32_t n = 0;
                                    for (auto& p : peds)
                                      if (n < capacity) out[n++] = p.get();
                                    return n;
                                  };
      in_force.previous_position = nullptr;
      world_game.install(in_force);
    }
    std::vector<std::unique_ptr<box_trigger>> boxes;
    std::map<uint32_t, int> box_index;  // handles differ between runs; the box's place does not
    for (int b = 0; b < 4; ++b) {
      boxes.emplace_back(box_at("crowd", vector3d(b * 10.0f, 0, 0), 4, 4, 4));
      admit_everyone(boxes.back().get(), true);
      listen(boxes.back().get());
      box_index[boxes.back()->handle] = b;
    }
    std::map<uint32_t, int> ped_index;
    for (int i = 0; i < crowd; ++i) ped_index[peds[i]->handle] = i;
    bool saved = jobs_enabled;
    if (workers > 0) {
      // The capacities are set before the worker count because setting the count starts the
      // workers. The enter job's type is registered once the queue is up, and at the end the type
      // is taken out before the queue is stopped and shut down.
      jq_init();
      jq_set_job_capacity(64);
      jq_set_job_type_capacity(8);
      jq_set_worker_count(workers);  // starts them
      trigger_enter_job_type.register_type();
    }
    jobs_enabled = workers > 0;
    // The crowd is far below the count at which the tests go to the
    // workers in a game: they go there all the same.
    jq_spread_rules_waived = workers > 0;
    // Character i goes to box i % 4, up to one unit off its centre. For i = 5 that is box 1 with
    // an offset of 1, so x = 11, inside its range of 6 to 14.
    for (int i = 0; i < crowd; ++i) peds[i]->place(vector3d((i % 4) * 10.0f + (i % 3) - 1.0f, 0, 0));
    frame(nullptr);
    // The 24 characters with even numbers go back outside and the 23 others stay, so the second
    // frame should raise leaves only.
    for (int i = 0; i < crowd; i += 2) peds[i]->place(vector3d(100.0f + i, 0, 0));
    frame(nullptr);
    // Both switches are global, so they go back before the queue comes down, and later tests do
    // not try to hand work to workers that have stopped.
    jobs_enabled = saved;
    jq_spread_rules_waived = false;
    if (workers > 0) {
      trigger_enter_job_type.unregister_type();
      jq_stop();
      jq_shutdown();
    }
    // (event, box, ped), sorted.
    std::vector<std::tuple<std::string, int, int>> log;
    // Handles are turned into the box's and the character's place in this run, because new objects
    // get other handles in the next one. Sorting then removes the one difference that is allowed,
    // the order in which workers record hits.
    for (const logged_event& e : g_events) log.emplace_back(e.what, box_index[e.trigger_handle], ped_index[e.about]);
    std::sort(log.begin(), log.end());
    boxes.clear();
    peds.clear();
    world_game.reset(&world_game_services::gather);
    world_game.reset(&world_game_services::previous_position);
    return log;
  };
  // The inline run is checked against the arithmetic of the scene first, 47 enters and 24 leaves.
  // Only then does it serve as the measure for the worker runs, so two runs that are wrong in the
  // same way cannot pass.
  auto inline_log = run(0);
  // Every ped entered the box it stands in; the even ones left it.
  size_t enters = std::count_if(inline_log.begin(), inline_log.end(), [](auto& e) { return std::get<0>(e) == "ENTER"; });
  EXPECT_EQ(enters, static_cast<size_t>(crowd));
  EXPECT_EQ(inline_log.size() - enters, static_cast<size_t>((crowd + 1) / 2));
  for (auto& [what, box, ped] : inline_log) EXPECT_EQ(box, ped % 4) << what << " ped " << ped;
  for (int workers : {1, 4}) EXPECT_EQ(run(workers), inline_log) << workers << " workers";
}

}  // namespace
