/*
 * Checks how a trigger's flags, occupants and events change through its setters, on a manager the
 * fixture builds afresh for each test. The occupant tests put characters inside a box, run frames
 * so the manager finds them, then call a setter and compare the occupant list with the logged
 * events. The log is shared, so it is emptied before the step under test. The gather service holds
 * raw pointers to characters local to a test, so it is reset before they go out of scope.
 */
#include "world/objects/triggers/trigger.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "entity/handles/entity_id.h"
#include "world/objects/triggers/trigger_test_support.h"

namespace {

using namespace trigger_test;

class TriggerNotices : public fixture {};

TEST_F(TriggerNotices, ABaseTriggerIsActiveAtTheOriginWithTheMarkItWasMadeWith) {
  for (bool mark : {false, true}) {
    trigger t(string_hash("plain"), mark);
    // The manager queues every new trigger for filing.
    EXPECT_EQ(t.flags & ~trigger::flag_queued_refile, trigger::flag_active | (mark ? trigger::flag_construction_mark : 0u)) << mark;
    EXPECT_EQ(t.id, string_hash("plain").value);
    EXPECT_EQ(t.last_entity, 0u);
    EXPECT_EQ(t.occupants, nullptr);
    const vector3d at = t.get_abs_position();
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.y, 0.0f);
    EXPECT_EQ(at.z, 0.0f);
  }
}

// A trigger made with an id its family issued gives the id back when it
// goes, so the family hands it out again.
TEST_F(TriggerNotices, ADeletedTriggerGivesAFamilyIdBack) {
  uint32_t id = 0;
  make_unique_entity_id(&id, "trigger_test");
  // The trigger is made with the issued id and deleted at once, so its destructor is what returns
  // the id.
  delete new trigger(string_hash(id), false);
  uint32_t again = 0;
  make_unique_entity_id(&again, "trigger_test");
  EXPECT_EQ(again, id);
  // While the id is still held through again, the family must issue a different one; this shows
  // that the reuse above came from the release.
  uint32_t fresh = 0;
  make_unique_entity_id(&fresh, "trigger_test");
  EXPECT_NE(fresh, id);
  // No trigger took over these two ids, so the test hands them back itself.
  entity_id_registry_remove(&again);
  entity_id_registry_remove(&fresh);
}

// The extended events carry the entity that entered or left; without the
// flag only ENTER and LEAVE are raised.
TEST_F(TriggerNotices, EnterAndLeaveAreFollowedByTheExtendedEventsOnlyWithTheirFlag) {
  struct row {
    bool extended;
    std::vector<std::string> events;
  } rows[] = {{false, {"ENTER", "LEAVE"}}, {true, {"ENTER", "EXTENDED_ENTER", "LEAVE", "EXTENDED_LEAVE"}}};
  for (const row& r : rows) {
    g_events.clear();
    trigger t(string_hash("gate"));
    if (r.extended) t.flags |= trigger::flag_extended_events;
    // Set by hand because no frame runs here. The log reads it from the trigger for ENTER and
    // LEAVE, while the extended events carry it in their parameter bytes, so both routes must
    // yield 0x1234.
    t.last_entity = 0x1234;
    listen(&t);
    trigger_raise_enter(t);
    trigger_raise_leave(t);
    std::vector<std::string> seen;
    for (const logged_event& e : g_events) {
      seen.push_back(e.what);
      EXPECT_EQ(e.trigger_handle, t.handle);
      EXPECT_EQ(e.about, 0x1234u) << e.what;
    }
    EXPECT_EQ(seen, r.events) << r.extended;
  }
}

class TriggerSetters : public fixture {
 protected:
  // The characters the manager tests besides the hero.
  void crowd(std::vector<entity_base*> peds) {
    // The gather lambda captures nothing, so it reads the characters from this static. The
    // pointers stay in it after the test's characters are gone, which is why callers reset the
    // service when they finish.
    static std::vector<entity_base*> g_peds;
    g_peds = std::move(peds);
    {
      world_game_services in_force = world_game();
      in_force.gather = [](entity_base** out, uint32_t capacity) -> uint32_t {
                                    // Writes no more than capacity entries and returns the number
                                    // written: three characters with a capacity of two give 2.
                                    uint32_t n = 0;
                                    for (entity_base* e : g_peds)
                                      if (n < capacity) out[n++] = e;
                                    return n;
                                  };
      in_force.previous_position = nullptr;
      world_game.install(in_force);
    }
  }
  // A trigger without an occupant list reads as an empty one, so tests can compare either state in
  // the same way.
  std::vector<uint32_t> occupants(const trigger& t) { return t.occupants ? *t.occupants : std::vector<uint32_t>{}; }
};

TEST_F(TriggerSetters, TheScriptLockBlocksTheFiveScriptSetters) {
  using setter = std::function<void(trigger&)>;
  // Each row moves a setting away from its starting value, so a call that gets through is sure to
  // change a flag. Active starts on and is turned off; the others start off and are turned on.
  struct row {
    const char* what;
    setter set;
  } rows[] = {
      {"active off", [](trigger& t) { t.set_active(false); }},
      {"any character on", [](trigger& t) { t.set_use_any_char(true); }},
      {"multiple entrance on", [](trigger& t) { t.set_multiple_entrance(true); }},
      {"sees dead people on", [](trigger& t) { t.set_sees_dead_people(true); }},
      {"extended events on", [](trigger& t) { t.set_uses_extended_events(true); }},
  };
  for (const row& r : rows) {
    std::unique_ptr<box_trigger> t(box_at("locked", vector3d(0, 0, 0), 1, 1, 1));
    t->set_script_locked(true);
    // Taken after locking, so the lock's own bit is part of the value that must not change.
    const uint32_t before = t->flags;
    r.set(*t);
    EXPECT_EQ(t->flags, before) << r.what;
    EXPECT_EQ(t->occupants, nullptr) << r.what;
    EXPECT_EQ(manager().any_char_count, 0) << r.what;
    EXPECT_EQ(manager().multiple_entrance_count, 0) << r.what;
    // Unlocked, the same call changes the trigger.
    t->set_script_locked(false);
    r.set(*t);
    // The lock bit is masked out on both sides; otherwise unlocking alone would make the values
    // differ and the check would pass without the setter doing anything.
    EXPECT_NE(t->flags & ~trigger::flag_script_locked, before & ~trigger::flag_script_locked) << r.what;
  }
  // The loaders' own marks are not script setters.
  box_trigger t(string_hash("marks"), vector3d(0, 0, 0));
  t.set_script_locked(true);
  t.set_water(true);
  t.set_member_mark(true);
  t.set_entity_mark(true);
  EXPECT_TRUE(t.has_flag(trigger::flag_water));
  EXPECT_TRUE(t.has_flag(trigger::flag_member_mark));
  EXPECT_TRUE(t.has_flag(trigger::flag_entity_mark));
}

TEST_F(TriggerSetters, MultipleEntranceTurnsAnyCharacterOnAndClearingItLeavesItOn) {
  box_trigger t(string_hash("gate"), vector3d(0, 0, 0));
  t.set_multiple_entrance(true);
  EXPECT_TRUE(t.has_flag(trigger::flag_use_any_char));
  EXPECT_NE(t.occupants, nullptr);
  EXPECT_EQ(manager().any_char_count, 1);
  EXPECT_EQ(manager().multiple_entrance_count, 1);
  // Setting it again counts nothing twice.
  t.set_multiple_entrance(true);
  t.set_use_any_char(true);
  EXPECT_EQ(manager().any_char_count, 1);
  EXPECT_EQ(manager().multiple_entrance_count, 1);
  t.set_multiple_entrance(false);
  EXPECT_FALSE(t.has_flag(trigger::flag_multiple_entrance));
  EXPECT_TRUE(t.has_flag(trigger::flag_use_any_char));
  // The two counts move separately: any character is still on and stays counted, while multiple
  // entrance falls back to 0.
  EXPECT_EQ(manager().any_char_count, 1);
  EXPECT_EQ(manager().multiple_entrance_count, 0);
}

TEST_F(TriggerSetters, ClearingSeesDeadPeopleDropsOnlyTheDead) {
  for (bool multiple : {false, true}) {
    g_events.clear();
    character dead(vector3d(1, 0, 0)), living(vector3d(-1, 0, 0));
    crowd({&dead, &living});
    std::unique_ptr<box_trigger> t(box_at("morgue", vector3d(0, 0, 0), 3, 3, 3));
    admit_everyone(t.get(), multiple);
    // Turned on before the character dies, so the second frame keeps it as an occupant and the
    // setter below has someone to drop.
    t->set_sees_dead_people(true);
    listen(t.get());
    frame(nullptr);
    dead.alive = false;
    frame(nullptr);
    ASSERT_EQ(occupants(*t), (std::vector<uint32_t>{dead.handle, living.handle})) << multiple;
    g_events.clear();
    t->set_sees_dead_people(false);
    EXPECT_EQ(occupants(*t), std::vector<uint32_t>{living.handle}) << multiple;
    // The dropped character becomes the last entity in both modes, even when no LEAVE is raised
    // for it.
    EXPECT_EQ(t->last_entity, dead.handle);
    // Without multiple entrance the trigger is still occupied: no LEAVE.
    std::vector<logged_event> expected;
    if (multiple) expected.push_back({"LEAVE", t->handle, dead.handle});
    EXPECT_EQ(g_events, expected) << multiple;
    world_game.reset(&world_game_services::gather);
    world_game.reset(&world_game_services::previous_position);
  }
}

TEST_F(TriggerSetters, DeactivatingDropsTheOccupantsAndLeavesTheOccupiedList) {
  for (bool multiple : {false, true}) {
    g_events.clear();
    character a(vector3d(1, 0, 0)), b(vector3d(-1, 0, 0));
    crowd({&a, &b});
    std::unique_ptr<box_trigger> t(box_at("hall", vector3d(0, 0, 0), 3, 3, 3));
    admit_everyone(t.get(), multiple);
    listen(t.get());
    frame(nullptr);
    ASSERT_TRUE(t->has_flag(trigger::flag_occupied));
    g_events.clear();
    t->set_active(false);
    EXPECT_FALSE(t->has_flag(trigger::flag_occupied | trigger::flag_active));
    EXPECT_EQ(manager().occupied.count, 0u);
    EXPECT_TRUE(occupants(*t).empty());
    // With multiple entrance each occupant gets its own LEAVE, in list order. Without it the
    // trigger empties as a whole and raises a single LEAVE, about a, the first character gathered.
    std::vector<logged_event> expected =
        multiple ? std::vector<logged_event>{{"LEAVE", t->handle, a.handle}, {"LEAVE", t->handle, b.handle}}
                 : std::vector<logged_event>{{"LEAVE", t->handle, a.handle}};
    EXPECT_EQ(g_events, expected) << multiple;
    // Inactive, the trigger is unfiled and detects nothing.
    g_events.clear();
    frame(nullptr);
    frame(nullptr);
    EXPECT_TRUE(g_events.empty()) << multiple;
    EXPECT_FALSE(t->has_flag(trigger::flag_in_any_char_index | trigger::flag_in_hero_index));
    // On again, the characters still inside enter again.
    t->set_active(true);
    frame(nullptr);
    ASSERT_FALSE(g_events.empty()) << multiple;
    // Only the first event is compared, which holds for both modes however many ENTERs follow.
    EXPECT_EQ(g_events.front().what, "ENTER");
    world_game.reset(&world_game_services::gather);
    world_game.reset(&world_game_services::previous_position);
  }
}

TEST_F(TriggerSetters, ClearingAnyCharacterKeepsOnlyTheHero) {
  // The hero reaches the manager through the frame call and the other character through gather.
  // Both stand within the half size of 3, so the trigger starts with two occupants.
  character hero(vector3d(0, 0, 1), true), ped(vector3d(1, 0, 0));
  crowd({&ped});
  std::unique_ptr<box_trigger> t(box_at("square", vector3d(0, 0, 0), 3, 3, 3));
  admit_everyone(t.get(), true);
  listen(t.get());
  frame(&hero);
  ASSERT_EQ(occupants(*t).size(), 2u);
  g_events.clear();
  t->set_use_any_char(false);
  EXPECT_EQ(occupants(*t), std::vector<uint32_t>{hero.handle});
  EXPECT_EQ(g_events, (std::vector<logged_event>{{"LEAVE", t->handle, ped.handle}}));
  EXPECT_EQ(manager().any_char_count, 0);
  world_game.reset(&world_game_services::gather);
  world_game.reset(&world_game_services::previous_position);
}

// A LEAVE callback that deletes its trigger ends the setter's walk there.
TEST_F(TriggerSetters, ALeaveCallbackMayDeleteTheTriggerMidWalk) {
  character a(vector3d(1, 0, 0)), b(vector3d(-1, 0, 0));
  crowd({&a, &b});
  // A raw pointer, because the callback deletes the trigger; an owning pointer would delete it a
  // second time at the end of the test.
  box_trigger* t = box_at("trap", vector3d(0, 0, 0), 3, 3, 3);
  admit_everyone(t, true);
  frame(nullptr);
  static int leaves;
  // A static is initialised once per process, so it is set back here for tests that run
  // repeatedly.
  leaves = 0;
  add_event_callback(
      event_id::LEAVE, t->handle,
      [](event*, uint32_t recipient, uint32_t) {
        ++leaves;
        delete entity_from_handle(recipient);
      },
      0, false);
  // Saved before the setter runs, since t dangles once the callback has deleted the trigger.
  const uint32_t h = t->handle;
  t->set_active(false);
  // Two occupants with multiple entrance would give two LEAVEs on a full walk; a count of 1 shows
  // that the walk stopped after the deletion.
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(entity_from_handle(h), nullptr);
  world_game.reset(&world_game_services::gather);
  world_game.reset(&world_game_services::previous_position);
}

}  // namespace
