/*
 * Checks who is in the registry and in what order, when a civilian may be chosen, how its victim
 * record changes, and where aggressors' cursors go when a civilian leaves. Tests often write
 * record fields directly to reach a state in one step, then call the method under test. The two
 * table tests build a fresh civilian for each row, so one row's change cannot leak into the next.
 * The event log and the hospital switch are shared globals, so a test sets them before relying on
 * them.
 */
#include "ai/civilian/registry/ai_civilian_inode.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ai/civilian/registry/civilian_registry_fixture_test_support.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "entity/model/entity_names.h"

namespace {

using civilian_test::aggressor;
using civilian_test::civilian;

// Must give the same key as compute_string_hash in the module code, or the parameters set here
// would never be found there.
uint32_t h(const char* s) { return string_hash(s).value; }

// Follows next links only, so tail, prev and count need checks of their own. It takes no lock and
// suits tests that run on one thread.
std::vector<ai_civilian_inode*> registry_order() {
  std::vector<ai_civilian_inode*> out;
  for (ai_civilian_inode* c = ai_civilians.head; c != nullptr; c = c->next) out.push_back(c);
  return out;
}

class CivilianRegistry : public civilian_test::fixture {};

TEST_F(CivilianRegistry, LinksAtTheTailAndLeavesOnceOnReleaseThenDestroy) {
  // The exact counts below hold only if nothing is linked at the start.
  ASSERT_EQ(ai_civilians.count, 0);
  // Built without an owner or actor: linking is the constructor's work and needs neither.
  auto* first = new ai_civilian_inode();
  auto* second = new ai_civilian_inode();
  EXPECT_EQ(registry_order(), (std::vector<ai_civilian_inode*>{first, second}));
  EXPECT_EQ(ai_civilians.tail, second);
  EXPECT_EQ(second->prev, first);
  EXPECT_EQ(ai_civilians.count, 2);

  // Takes out the head, so the second module has to become both ends of the list and lose its prev
  // link.
  first->release_members();
  EXPECT_EQ(ai_civilians.head, second);
  EXPECT_EQ(ai_civilians.tail, second);
  EXPECT_EQ(second->prev, nullptr);
  EXPECT_EQ(first->list, nullptr);
  EXPECT_EQ(ai_civilians.count, 1);
  delete first;  // the second removal finds it unlinked
  EXPECT_EQ(ai_civilians.count, 1);
  EXPECT_EQ(ai_civilians.head, second);
  // Deleted without a release first, so here the destructor itself does the unlinking and has to
  // empty both ends.
  delete second;
  EXPECT_EQ(ai_civilians.count, 0);
  EXPECT_EQ(ai_civilians.head, nullptr);
  EXPECT_EQ(ai_civilians.tail, nullptr);
}

// A loaded module's link words and record are the pack's bytes: the fix-up
// ignores them, links it at the tail and clears the record.
TEST_F(CivilianRegistry, ALoadedModuleJoinsAtTheTailWithAFreeRecord) {
  civilian first("first"), loaded("loaded");
  // Unlinked before its links are overwritten; otherwise the list itself would run through the
  // made-up pointers below.
  loaded.module->unregister();
  // These addresses must never be followed. They stand for leftover bytes that post_unmash has to
  // replace before it links the module.
  loaded.module->next = reinterpret_cast<ai_civilian_inode*>(0x1234);
  loaded.module->prev = reinterpret_cast<ai_civilian_inode*>(0x5678);
  loaded.module->list = reinterpret_cast<civilian_registry*>(0x9abc);
  // Three values that differ from a fresh record, so the checks below fail if the fix-up leaves
  // one of them behind.
  loaded.module->victim_state = CIV_ABDUCTED;
  loaded.module->aggressor = 3;
  loaded.module->resume_wander = 1;
  loaded.module->post_unmash();
  EXPECT_EQ(registry_order(), (std::vector<ai_civilian_inode*>{first.module, loaded.module}));
  EXPECT_EQ(loaded.module->list, &ai_civilians);
  EXPECT_EQ(ai_civilians.count, 2);
  EXPECT_EQ(loaded.module->victim_state, CIV_FREE);
  EXPECT_EQ(loaded.module->aggressor, 0u);
  EXPECT_EQ(loaded.module->resume_wander, 0);
}

TEST_F(CivilianRegistry, BindingMarksTheCoreCivilianForGood) {
  civilian c;
  EXPECT_TRUE(c.a.core->is_civilian());
  // Release takes the module out of the registry, but the mark set_owner put on the core has to
  // outlast it.
  c.module->release_members();
  EXPECT_TRUE(c.a.core->is_civilian());
}

// Each row changes one thing of a free, shown, living, placed civilian.
TEST_F(CivilianRegistry, AvailabilityTable) {
  // Lives outside the loop because rows borrow it: its carry module is the far end of the carry
  // links, and its handle names an existing entity for the car row.
  civilian other("other");
  auto* other_carry = static_cast<std_carry_inode*>(other.a.core->add_inode(new std_carry_inode()));
  struct row {
    const char* what;
    std::function<void(civilian&)> change;
    bool available;
  };
  // Builds a change that writes the state directly, so no event, mark or aggressor comes along
  // with it.
  auto state = [](int32_t s) { return [s](civilian& c) { c.module->victim_state = s; }; };
  const std::vector<row> rows = {
      {"free", [](civilian&) {}, true},
      {"wandering", state(CIV_WANDERING), true},
      {"medical emergency", state(CIV_MEDICAL_EMERGENCY), false},
      {"hostage approached", state(CIV_HOSTAGE_APPROACHED), false},
      {"hostage held", state(CIV_HOSTAGE_HELD), false},
      {"beat-up approached", state(CIV_BEAT_UP_APPROACHED), false},
      {"beaten", state(CIV_BEATEN), false},
      {"abduction approached", state(CIV_ABDUCTION_APPROACHED), false},
      {"abducted", state(CIV_ABDUCTED), false},
      {"harassment approached", state(CIV_HARASSMENT_APPROACHED), false},
      {"harassed", state(CIV_HARASSED), false},
      {"not visible", [](civilian& c) { c.a.flags &= ~entity_base::flag_visible; }, false},
      {"suspended", [](civilian& c) { c.a.flags2 |= entity_base::flags2_suspended; }, false},
      {"animation driven", [](civilian& c) { c.a.flags2 |= entity_base::flags2_animation_driven; }, false},
      {"dead", [](civilian& c) { c.a.core->alive = 0; }, false},
      {"in limbo", [](civilian& c) { c.a.flags |= entity_base::flag_in_limbo; }, false},
      {"no region", [](civilian& c) { c.a.remove_region(c.a.regions[0]); }, false},
      {"puppet in service",
       [](civilian& c) {
         // Only this flag is set, and the next row sets only the other one, so each is shown to
         // block by itself. The idle puppet row shows that the module's presence does not.
         c.a.core->add_inode(new std_puppet_inode())->params().set_int(h("puppet_generic_in_service"), 1);
       },
       false},
      {"puppet combat reaction",
       [](civilian& c) {
         c.a.core->add_inode(new std_puppet_inode())->params().set_int(h("combat_react_in_service"), 1);
       },
       false},
      {"idle puppet", [](civilian& c) { c.a.core->add_inode(new std_puppet_inode()); }, true},
      {"carried",
       [other_carry](civilian& c) {
         auto* carry = static_cast<std_carry_inode*>(c.a.core->add_inode(new std_carry_inode()));
         // The other civilian's carry links to this one, which makes this civilian the one
         // carried.
         other_carry->link_actor(carry);
       },
       false},
      {"carrying",
       [other_carry](civilian& c) {
         auto* carry = static_cast<std_carry_inode*>(c.a.core->add_inode(new std_carry_inode()));
         // The same link the other way round: now this civilian does the carrying, which has to
         // block as well.
         carry->link_actor(other_carry);
       },
       false},
      {"off the floor", [](civilian& c) { c.add_standing(0); }, false},
      {"on the floor", [](civilian& c) { c.add_standing(standing_interface::flag_standing); }, true},
      {"perception off",
       [](civilian& c) {
         static_cast<ai_wander_inode*>(c.a.core->add_inode(new ai_wander_inode()))
             ->set_bits(wander_flag::PERCEPTION_OFF);
       },
       false},
      {"in a car", [](civilian& c) { static_cast<ai_car_inode*>(c.a.core->add_inode(new ai_car_inode()))->in_car = 1; },
       false},
      {"a car chosen",
       [&other](civilian& c) {
         // in_car is left alone, so the handle has to block by itself.
         static_cast<ai_car_inode*>(c.a.core->add_inode(new ai_car_inode()))->car = other.a.handle;
       },
       false},
  };
  for (const row& r : rows) {
    civilian c;
    r.change(c);
    // Asked before the aggressor is written, so this is the answer for an unbound civilian.
    EXPECT_EQ(c.module->is_available(), r.available) << r.what;
    // Bound to an aggressor, any civilian is available to it.
    c.module->aggressor = 77;
    // The state is not touched by the binding. In the "dead" row 77 still gets its victim while 78
    // is refused; in the "free" row both are accepted.
    EXPECT_TRUE(c.module->is_available_to(77)) << r.what;
    EXPECT_EQ(c.module->is_available_to(78), r.available) << r.what;
    // Carry links go before the modules do.
    if (auto* carry = ai_carry_of(c.a.core)) carry->drop_all();
    // This module outlives the row, so a link left on it would carry over into the rows that
    // follow.
    other_carry->drop_all();
  }
}

TEST_F(CivilianRegistry, RespawningPuppetsAreUnengagedButNotAvailable) {
  struct row {
    const char* what;
    int32_t state;
    bool in_service, respawning, carried;
    bool unengaged, available;
  };
  // Respawning changes one answer only: a free civilian in service becomes unengaged but stays
  // unavailable. It does not help a beaten one, because the victim state is tested as well.
  const row rows[] = {
      {"plain", CIV_FREE, false, false, false, true, true},
      {"wandering", CIV_WANDERING, false, false, false, true, true},
      {"a victim", CIV_HOSTAGE_HELD, false, false, false, false, false},
      {"in service", CIV_FREE, true, false, false, false, false},
      {"in service, respawning", CIV_FREE, true, true, false, true, false},
      {"a victim, respawning", CIV_BEATEN, true, true, false, false, false},
      {"carried", CIV_FREE, false, false, true, false, false},
  };
  for (const row& r : rows) {
    civilian c;
    civilian carrier("carrier");
    c.module->victim_state = r.state;
    // Puppet and carry modules are added in each row, so the plain row also shows that idle
    // modules do not count as engagement.
    info_node* puppet = c.a.core->add_inode(new std_puppet_inode());
    puppet->params().set_int(h("puppet_generic_in_service"), r.in_service ? 1 : 0);
    puppet->params().set_int(h("allow_respawning"), r.respawning ? 1 : 0);
    auto* carry = static_cast<std_carry_inode*>(c.a.core->add_inode(new std_carry_inode()));
    auto* carrying = static_cast<std_carry_inode*>(carrier.a.core->add_inode(new std_carry_inode()));
    // Linked from the carrier's side, so the civilian under test is the one being carried.
    if (r.carried) carrying->link_actor(carry);
    EXPECT_EQ(c.module->is_unengaged(), r.unengaged) << r.what;
    EXPECT_EQ(c.module->is_available(), r.available) << r.what;
    // Drops the link while both carry modules still exist; the two civilians are destroyed at the
    // end of the row.
    carrying->drop_all();
  }
}

// The callback is a plain function and cannot capture a local, so the log lives at namespace
// scope.
std::vector<uint32_t> g_events;
void note_event(event*, uint32_t, uint32_t id) { g_events.push_back(id); }

void listen(civilian& c) {
  // Starts the log afresh, so a test sees only what was raised after its latest call to listen.
  g_events.clear();
  for (uint32_t e : {event_id::MEDICAL_EMERGENCY_ENTERED, event_id::MEDICAL_EMERGENCY_EXITED})
    c.a.add_callback(e, note_event, e, false);
}

TEST_F(CivilianRegistry, ReleaseRaisesTheEmergencyExitOnlyForAnEmergency) {
  const int32_t states[] = {CIV_FREE,         CIV_WANDERING,          CIV_MEDICAL_EMERGENCY, CIV_HOSTAGE_APPROACHED,
                            CIV_HOSTAGE_HELD, CIV_BEAT_UP_APPROACHED, CIV_BEATEN,            CIV_ABDUCTED,
                            CIV_HARASSED};
  for (int32_t s : states) {
    civilian c;
    listen(c);
    c.module->victim_state = s;
    // Aggressor and beaten mark are set for each state, even those that would not normally have
    // them, to show that release clears both whatever the state was.
    c.module->aggressor = 55;
    c.damage->flags |= 0x200;
    c.module->release();
    // One exit event for the emergency and an empty log for the other states; comparing whole
    // lists also catches an event raised twice.
    const std::vector<uint32_t> want =
        s == CIV_MEDICAL_EMERGENCY ? std::vector<uint32_t>{event_id::MEDICAL_EMERGENCY_EXITED} : std::vector<uint32_t>{};
    EXPECT_EQ(g_events, want) << "state " << s;
    EXPECT_EQ(c.module->victim_state, CIV_FREE);
    EXPECT_EQ(c.module->aggressor, 0u);
    EXPECT_EQ(c.damage->flags & 0x200, 0u) << "the beaten mark goes";
  }
}

TEST_F(CivilianRegistry, TheEmergencyIsEnteredOnceAndNeedsAHospital) {
  civilian c;
  listen(c);
  // Decides what the hospital question answers, and so which branch enter_medical_emergency takes.
  civilian_test::g_hospital = true;
  c.module->enter_medical_emergency(9);
  // The emergency is already on, so no second event may follow, yet the binding moves from 9 to
  // 12.
  c.module->enter_medical_emergency(12);
  EXPECT_EQ(g_events, std::vector<uint32_t>{event_id::MEDICAL_EMERGENCY_ENTERED});
  EXPECT_EQ(c.module->victim_state, CIV_MEDICAL_EMERGENCY);
  EXPECT_EQ(c.module->aggressor, 12u);

  // Without a hospital a victim is let go instead, and a free civilian
  // stays as it is.
  civilian_test::g_hospital = false;
  civilian victim("victim");
  // Clears the entry event logged above, so the empty log at the end speaks for this victim alone.
  listen(victim);
  victim.module->victim_state = CIV_HOSTAGE_HELD;
  victim.module->aggressor = 4;
  victim.module->enter_medical_emergency(4);
  EXPECT_EQ(victim.module->victim_state, CIV_FREE);
  EXPECT_EQ(victim.module->aggressor, 0u);
  // The first call has already freed the record, so this one matches neither branch and must
  // change nothing.
  victim.module->enter_medical_emergency(4);
  EXPECT_EQ(victim.module->victim_state, CIV_FREE);
  // The hostage was let go through release, which raises the exit event only for an emergency.
  EXPECT_TRUE(g_events.empty());
}

TEST_F(CivilianRegistry, WanderingEndsAnyOtherStateAndBeatingKeepsTheAggressor) {
  civilian c;
  c.module->victim_state = CIV_BEAT_UP_APPROACHED;
  c.module->aggressor = 31;
  // Replaces the approach state but not the binding, so 31 must still be there afterwards.
  c.module->mark_beaten();
  EXPECT_EQ(c.module->victim_state, CIV_BEATEN);
  EXPECT_EQ(c.module->aggressor, 31u);
  EXPECT_NE(c.damage->flags & 0x200, 0u);

  // Beaten is neither free nor wandering, so this goes through release: the aggressor drops from
  // 31 to 0 and the mark is cleared before the wandering state is written.
  c.module->set_wandering();
  EXPECT_EQ(c.module->victim_state, CIV_WANDERING);
  EXPECT_EQ(c.module->aggressor, 0u);
  EXPECT_EQ(c.damage->flags & 0x200, 0u);
}

// Cursors standing on a civilian that leaves step to the next one, whether
// their search still runs or the civilian has no actor; other cursors stay.
TEST_F(CivilianRegistry, LeavingMovesEveryCursorStandingOnTheCivilian) {
  // Built in this order, so the registry runs first, second, third, and the cursor moves below can
  // be predicted.
  civilian first("first"), second("second"), third("third");
  aggressor searching_a("a"), searching_b("b"), elsewhere("c"), finished("d");
  // Three aggressors claim a search; the fourth never does and keeps a null cursor throughout.
  ASSERT_TRUE(searching_a.module->claim_victim_search(AGGRESSION_HOSTAGE, 2));
  ASSERT_TRUE(searching_b.module->claim_victim_search(AGGRESSION_BEAT_UP, 2));
  ASSERT_TRUE(elsewhere.module->claim_victim_search(AGGRESSION_HOSTAGE, 2));
  // Placed by hand, so the test does not depend on where a claim starts its cursor.
  searching_a.module->cursor = second.module;
  searching_b.module->cursor = second.module;
  elsewhere.module->cursor = first.module;
  ASSERT_EQ(finished.module->cursor, nullptr);

  // Two cursors stand on the same module, so the step has to go through the whole aggressor list
  // and not stop at the first match.
  second.module->release_members();
  EXPECT_EQ(searching_a.module->cursor, third.module);
  EXPECT_EQ(searching_b.module->cursor, third.module);
  EXPECT_EQ(elsewhere.module->cursor, first.module);
  EXPECT_EQ(finished.module->cursor, nullptr);

  // The tail leaves: the cursors reach the end.
  third.module->release_members();
  // The third had no successor, so stepping past it gives null, which the search reads as having
  // no candidates left.
  EXPECT_EQ(searching_a.module->cursor, nullptr);
  EXPECT_TRUE(searching_a.module->candidates_done());

  // Only the first civilian is still linked, so this one joins behind it as the tail. It has no
  // actor and leaves through its destructor, and the cursor on it must still step on, here to
  // null.
  auto* unowned = new ai_civilian_inode();
  elsewhere.module->cursor = unowned;
  delete unowned;
  EXPECT_EQ(elsewhere.module->cursor, nullptr);
}

}  // namespace
