// The summon manager over a written progression: the unlocked summons by
// the stages' conditions, availability by its rules, and the summon's life
// through the character slot and the script.

#include "entity/model/services/game_state.h"
#include "world/peds/summon_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <cstring>

#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "fixtures/missions/summon_progression_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "resources/packs/pack_test_support.h"
#include "script/script_scene_test_support.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_test_support.h"
#include "world/peds/spawn_tables/tables/state_condition.h"

namespace {

// The hero's side: two meters (0..100), controls held by id, a traversal
// flag, and the front end's modal screen.
struct hero_side {
  // Index 0 is the summon meter and index 1 the alignment meter, as the availability cases fill
  // them. The state is static because the service lambdas below capture nothing and can reach it
  // in no other way.
  static inline float meter[2] = {100.0f, 0.0f};
  // Control id to its value. An id that is absent counts as not held, so clearing the map releases
  // everything.
  static inline std::map<int32_t, float> held;
  static inline bool traversing = false;
  static inline bool modal = false;
  // This is a reference to the global record's pointer, so assigning hero_side::hero changes what
  // the game code sees. reset() leaves it alone; the fixtures set it and clear it around the hero
  // entity's life.
  static inline entity*& hero = g_game_state.hero;  // the record's, while a test runs
  static void reset() {
    meter[0] = 100.0f;
    meter[1] = 0.0f;
    held.clear();
    traversing = modal = false;
  }
  static mission_game_services services() {
    // Starts from a copy of the table in force, so a service not replaced below keeps its current
    // behaviour.
    mission_game_services s = mission_game();
    // Meter ids from 2 up read 0 here, and the setters below ignore them, so a stray id cannot
    // index past the two-element array.
    s.meter_value = [](uint32_t t) { return t < 2 ? meter[t] : 0.0f; };
    s.meter_min = [](uint32_t) { return 0.0f; };
    s.meter_max = [](uint32_t) { return 100.0f; };
    s.set_meter = [](uint32_t t, float v) {
      if (t < 2) meter[t] = v;
    };
    s.add_to_meter = [](uint32_t t, float v) {
      if (t < 2) meter[t] += v;
    };
    // There is no clamp to meter_min. A drain larger than what is left goes negative, and the test
    // of a meter run dry relies on that when it expects -100.
    s.subtract_from_meter = [](uint32_t t, float v) {
      if (t < 2) meter[t] -= v;
    };
    // The value is written even when the control is not held, so a caller that ignores the
    // returned flag still reads 0. The two float arguments play no part.
    s.update_control = [](int32_t id, float, float* value) {
      auto it = held.find(id);
      *value = it != held.end() ? it->second : 0.0f;
      return it != held.end();
    };
    s.hero_traversing = [] { return traversing; };
    s.front_end_modal = [] { return modal; };
    return s;
  }
  // A copy of the current record with no hero in it. Each fixture installs its own hero later,
  // once the entity exists.
  static game_state_record spawn_state() {
    game_state_record s = g_game_state;
    s.hero = nullptr;
    return s;
  }
};

// Takes the operator before the value so that a call reads like the condition, then hands them to
// condition_node in its own order: name, value, operator.
std::shared_ptr<condition_desc> act_is(const char* op, const char* value) { return condition_node("act", value, op); }

// Without a mission manager the act reads 1: "act = 1" holds; no act
// reaches 99.
std::shared_ptr<condition_desc> holds() { return act_is("=", "1"); }
std::shared_ptr<condition_desc> fails() { return act_is(">=", "99"); }

// Sets allow_other because the fixtures' hero stands at height 50 and is not traversing, which is
// neither the traversing nor the low case. Without the flag such a summon would not be offered in
// the default situation.
summon_desc summon(const char* name) {
  summon_desc d;
  d.name = name;
  d.allow_other = 1;
  return d;
}

// Joins the names in list order, so one string comparison checks membership, order and duplicates
// together. An empty list gives an empty string.
std::string names(const std::vector<summon_descriptor*>& v) {
  std::string out;
  for (const summon_descriptor* d : v) out += (out.empty() ? "" : " ") + std::string(d->name.c_str());
  return out;
}

// Builds a summon_manager directly, with no region pack manager or script machine behind it. That
// is enough for progression, availability, selection and meter rules; the call-in through the
// character slot has its own fixture further down.
class Summons : public ::testing::Test {
 protected:
  // The handle table and the event registry come up before the hero entity is made. TearDown goes
  // through the same things in reverse, so the entity is gone before either of them is.
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    hero_side::reset();
    hero_entity = std::make_unique<entity>(string_hash("summon_hero"), 0);
    hero_entity->set_abs_position(vector3d(0.0f, 50.0f, 0.0f));
    hero_side::hero = hero_entity.get();
  }
  void TearDown() override {
    // The manager goes before the image because its progression, name map and lists point at
    // descriptors inside the loaded data.
    manager.reset();
    image.reset();
    // The global pointer is cleared before the entity is destroyed, so it does not dangle in
    // between.
    hero_side::hero = nullptr;
    hero_entity.reset();
    event_registry_shutdown();
    entity_handle_table_free();
  }
  // May be called several times in one test. The old manager is dropped before its image is
  // replaced, and a descriptor pointer obtained from an earlier load is dead afterwards. Tests
  // that need unlocked summons call update_progression themselves.
  void load(const std::vector<summon_stage_desc>& stages, const std::vector<summon_desc>& summons) {
    manager.reset();
    image = std::make_unique<loaded_spawn_image<summon_progression>>(summon_progression_image(stages, summons),
                                                                      summon_progression_resource_type);
    ASSERT_NE(image->root, nullptr);
    manager = std::make_unique<summon_manager>();
    manager->load_from(image->root);
  }

  // Declared first, so it is destroyed last: the replaced services and game state stay in place
  // for the whole life of the entity, the image and the manager below.
  scoped_install<mission_game_services> game{mission_game, hero_side::services()};
  scoped_game_state spawn{hero_side::spawn_state()};
  std::unique_ptr<entity> hero_entity;
  std::unique_ptr<loaded_spawn_image<summon_progression>> image;
  std::unique_ptr<summon_manager> manager;
};

TEST_F(Summons, TheProgressionReadsBackItsStagesAndSummons) {
  summon_desc a = summon("a");
  a.recharge_time = 4.0f;
  a.drain_rate = 2.5f;
  a.special_cost = 30.0f;
  a.allow_low = 1;
  a.levels = {{"first", nullptr}, {"second", holds()}};
  summon_stage_desc stage{fails(), {"a"}, {"b", "c"}};
  // Called before the live count is read, so any strings it creates belong to the baseline and not
  // to the eight counted later.
  spawn_table_classes_ready();
  const int live = mString::live_count();
  load({stage}, {a});
  const summon_progression* p = image->root;
  ASSERT_EQ(p->stages.count, 1u);
  ASSERT_NE(p->stages.data[0]->condition, nullptr);
  EXPECT_FALSE(p->stages.data[0]->condition->evaluate());
  ASSERT_EQ(p->stages.data[0]->add.count, 1u);
  EXPECT_STREQ(p->stages.data[0]->add.data[0]->c_str(), "a");
  ASSERT_EQ(p->stages.data[0]->remove.count, 2u);
  EXPECT_STREQ(p->stages.data[0]->remove.data[1]->c_str(), "c");
  ASSERT_EQ(p->descriptors.count, 1u);
  const summon_descriptor* d = p->descriptors.data[0];
  EXPECT_STREQ(d->name.c_str(), "a");
  EXPECT_EQ(d->recharge_time, 4.0f);
  EXPECT_EQ(d->drain_rate, 2.5f);
  EXPECT_EQ(d->special_cost, 30.0f);
  EXPECT_EQ(d->allow_low, 1);
  EXPECT_EQ(d->allow_other, 1);
  ASSERT_EQ(d->levels.count, 2u);
  EXPECT_STREQ(d->levels.data[1]->name.c_str(), "second");
  // The first level was written without a condition and must come back as null, which counts as
  // holding, and not as an empty condition object.
  EXPECT_EQ(d->levels.data[0]->condition, nullptr);
  // A freshly loaded summon is charged.
  EXPECT_EQ(d->recharge, d->recharge_time);
  // find hands back the descriptor in place in the loaded data, not a copy, which is why other
  // tests can change a summon's numbers through it. The lookup respects letter case.
  EXPECT_EQ(manager->find("a"), d);
  EXPECT_EQ(manager->find("A"), nullptr);
  // The summon's name and its two levels', the stage's three names, and
  // the two conditions' subjects.
  EXPECT_EQ(mString::live_count(), live + 8);
  manager.reset();
  image.reset();
  EXPECT_EQ(mString::live_count(), live);
}

// The third case shows why order matters: the first stage gives "a b", the second removes b and
// then adds b and c, giving "a b c". With adds before removes, b would be refused as a duplicate
// and then removed, leaving "a c".
TEST_F(Summons, TheUnlockedSummonsFollowTheStagesWhoseConditionsHold) {
  struct progression_case {
    const char* what;
    std::vector<summon_stage_desc> stages;
    const char* unlocked;
  } cases[] = {
      {"adds in order, each once, unknown names ignored", {{nullptr, {"b", "zz", "a", "b"}, {}}}, "b a"},
      {"a failing stage is skipped", {{nullptr, {"a"}, {}}, {fails(), {"b"}, {}}}, "a"},
      {"removes come before the stage's adds", {{nullptr, {"a", "b"}, {}}, {holds(), {"b", "c"}, {"b"}}}, "a b c"},
      {"a remove takes every summon of the name", {{nullptr, {"a", "b"}, {}}, {nullptr, {}, {"a"}}}, "b"},
      {"ALL empties the list and ends it", {{nullptr, {"a", "b"}, {}}, {nullptr, {"c"}, {"ALL", "c"}}}, "c"},
      {"all in lower case is only a name", {{nullptr, {"a", "b"}, {}}, {nullptr, {}, {"all", "All"}}}, "a b"},
  };
  for (const progression_case& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.stages, {summon("a"), summon("b"), summon("c")});
    // Planted so that a rebuild which only appended would show: the first case would then read "c
    // b a" instead of "b a".
    manager->unlocked.push_back(manager->find("c"));  // what a rebuild forgets
    manager->update_progression();
    EXPECT_EQ(names(manager->unlocked), c.unlocked);
  }
}

TEST_F(Summons, EachUnlockedSummonTakesItsLastLevelThatHolds) {
  summon_desc a = summon("a");
  a.levels = {{"l0", nullptr}, {"l1", holds()}, {"l2", fails()}};
  summon_desc b = summon("b");
  b.levels = {{"l0", fails()}};
  load({{nullptr, {"a", "b"}, {}}}, {a, b});
  manager->update_progression();
  // Level 0 has no condition and level 1 holds, while level 2 fails, so the last index that holds
  // is 1.
  EXPECT_EQ(manager->find("a")->level, 1u);
  // No level of b holds, and the result is still 0. A level of 0 therefore does not prove that the
  // first level's condition holds.
  EXPECT_EQ(manager->find("b")->level, 0u);
}

// One frame of availability with the summon "a" unlocked (and "t", which
// may only be called while traversing, for the forced records).
TEST_F(Summons, AvailabilityFollowsItsRules) {
  // The defaults describe a summon that is offered, and each row changes what it tests. Rows are
  // positional, so a new field must go at the end or every row has to be changed with it.
  struct availability_case {
    const char* what;
    float summon_meter = 100.0f;
    float alignment_meter = 0.0f;
    bool traversing = false;
    float height = 50.0f;
    uint8_t alignment_flag = 0, allow_traversing = 0, allow_low = 0, allow_other = 1;
    float recharge = 10.0f;
    bool enabled = true;
    // Applied in this order, which matters: with everything forbidden, "a" then "t" offers a
    // before t is refused, while "t" then "a" stops at t and offers nothing.
    std::vector<std::pair<const char*, bool>> forced;
    const char* available = "a";
  } cases[] = {
      {"meter full, any other case"},
      {"meter not full", 99.0f, 0.0f, false, 50.0f, 0, 0, 0, 1, 10.0f, true, {}, ""},
      {"alignment differs", 100.0f, 3.0f, false, 50.0f, 0, 0, 0, 1, 10.0f, true, {}, ""},
      {"alignment matches", 100.0f, 3.0f, false, 50.0f, 1, 0, 0, 1, 10.0f, true, {}, "a"},
      {"traversing is not the other case", 100.0f, 0.0f, true, 50.0f, 0, 0, 0, 1, 10.0f, true, {}, ""},
      {"traversing allowed", 100.0f, 0.0f, true, 50.0f, 0, 1, 0, 0, 10.0f, true, {}, "a"},
      {"low allowed at 5.0", 100.0f, 0.0f, false, 5.0f, 0, 0, 1, 0, 10.0f, true, {}, "a"},
      {"low is not the other case", 100.0f, 0.0f, false, 4.0f, 0, 0, 0, 1, 10.0f, true, {}, ""},
      {"still recharging", 100.0f, 0.0f, false, 50.0f, 0, 0, 0, 1, 9.5f, true, {}, ""},
      {"switched off by script", 100.0f, 0.0f, false, 50.0f, 0, 0, 0, 1, 10.0f, false, {}, ""},
      {"forced off", 100.0f, 0.0f, false, 50.0f, 0, 0, 0, 1, 10.0f, true, {{"a", false}}, ""},
      {"forced off in other letters", 100.0f, 0.0f, false, 50.0f, 0, 0, 0, 1, 10.0f, true, {{"A", false}}, "a"},
      {"forced off then on: the forced pass offers it",
       100.0f, 0.0f, false, 50.0f, 0, 0, 0, 1, 10.0f, true, {{"a", false}, {"a", true}}, "a"},
      {"all forbidden", 100.0f, 0.0f, false, 50.0f, 0, 0, 0, 1, 10.0f, true, {{"ALL", false}}, ""},
      {"a listed summon the situation refuses ends the forced pass",
       100.0f, 0.0f, false, 50.0f, 0, 0, 0, 1, 10.0f, true, {{"All", false}, {"t", true}, {"a", true}}, ""},
      {"all forbidden, forced on in order", 100.0f, 0.0f, false, 50.0f, 0, 0, 0, 1, 10.0f, true,
       {{"all", false}, {"a", true}, {"t", true}}, "a"},
      {"forced records need a full meter", 99.0f, 0.0f, false, 50.0f, 0, 0, 0, 1, 10.0f, true,
       {{"all", false}, {"a", true}}, ""},
  };
  // In the progression but in no stage's add list, so it is never unlocked here and only a forced
  // record can bring it up. The hero is not traversing in the rows that name it, so it is refused
  // there.
  summon_desc t = summon("t");
  t.allow_other = 0;
  t.allow_traversing = 1;
  for (const availability_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reloaded for every row, since forced records pile up in the manager and the recharge is kept
    // in the loaded descriptor. Either would otherwise leak into the next row.
    load({{nullptr, {"a"}, {}}}, {summon("a"), t});
    manager->update_progression();
    summon_descriptor* a = manager->find("a");
    a->recharge_time = 10.0f;
    a->recharge = c.recharge;
    // The flag is compared with a test on the alignment meter: at 0 the summon needs flag 0, and
    // at 3 it needs flag 1.
    a->alignment_flag = c.alignment_flag;
    a->allow_traversing = c.allow_traversing;
    a->allow_low = c.allow_low;
    a->allow_other = c.allow_other;
    hero_side::meter[0] = c.summon_meter;
    hero_side::meter[1] = c.alignment_meter;
    hero_side::traversing = c.traversing;
    hero_entity->set_abs_position(vector3d(0.0f, c.height, 0.0f));
    manager->set_enabled(c.enabled);
    for (const auto& [name, allowed] : c.forced) manager->force_availability(name, allowed);
    // For the recharging row this takes 9.5 to 9.75, still short of 10, so nothing is offered. The
    // rows at 10 stay at 10. These values are exact in binary, so the check below can compare
    // floats for equality.
    manager->update_availability(0.25f);
    EXPECT_EQ(names(manager->available), c.available);
    // The recharge grows by the frame time while below its time.
    EXPECT_EQ(a->recharge, c.recharge < 10.0f ? c.recharge + 0.25f : c.recharge);
  }
}

TEST_F(Summons, ForcedRecordsAccumulateAndTheMissionsResetClearsThem) {
  load({{nullptr, {"a"}, {}}}, {summon("a")});
  // The same name twice makes two records; they are not merged. The count of 2 further down rests
  // on this.
  manager->force_availability("a", false);
  manager->force_availability("a", false);
  manager->force_availability("ALL", false);
  // Switched off so that the reset has something to undo: it clears the forced records and the ban
  // on everything, and it also turns summoning back on.
  manager->set_enabled(false);
  ASSERT_EQ(manager->forced.size(), 2u);  // "ALL" sets all_forbidden instead
  EXPECT_EQ(manager->all_forbidden, 1);
  manager->reset_mission_overrides();
  EXPECT_TRUE(manager->forced.empty());
  EXPECT_EQ(manager->all_forbidden, 0);
  EXPECT_TRUE(manager->is_enabled());
  // Without a progression nothing is recorded.
  summon_manager bare;
  // This manager was never given a progression, so its pointer is still null and both calls must
  // leave it unchanged, the "all" form included.
  bare.force_availability("a", false);
  bare.force_availability("all", false);
  EXPECT_TRUE(bare.forced.empty());
  EXPECT_EQ(bare.all_forbidden, 0);
}

TEST_F(Summons, SelectionMovesOncePerLightPressAndEveryFrameOfAFullOne) {
  load({{nullptr, {"a", "b", "c"}, {}}}, {summon("a"), summon("b"), summon("c")});
  manager->update_progression();
  // One frame per step. A frame with nothing held releases the latch, so the next light press at
  // 0.3 counts again, while 0.7 moves without a release.
  struct step {
    int32_t control;  // 0: none held
    float value;
    // The expected selection after the frame. It wraps both ways over three summons: next takes 2
    // to 0, and previous takes 0 to 2.
    int32_t selected;
  } steps[] = {
      {summon_manager::control_next_id, 0.3f, 1},  {summon_manager::control_next_id, 0.3f, 1},  // held: once
      {0, 0.0f, 1},                                 {summon_manager::control_next_id, 0.3f, 2},
      {0, 0.0f, 2},                                 {summon_manager::control_next_id, 0.3f, 0},  // wraps
      {summon_manager::control_next_id, 0.7f, 1},  {summon_manager::control_next_id, 0.7f, 2},  // every frame
      {0, 0.0f, 2},                                 {summon_manager::control_previous_id, 0.9f, 1},
      {summon_manager::control_previous_id, 0.9f, 0}, {summon_manager::control_previous_id, 0.9f, 2},
  };
  int i = 0;
  for (const step& s : steps) {
    SCOPED_TRACE(i++);
    hero_side::held.clear();
    if (s.control != 0) hero_side::held[s.control] = s.value;
    manager->frame_advance(0.1f);
    EXPECT_EQ(manager->selected, s.selected);
  }
  // With one summon available both directions stay on it.
  load({{nullptr, {"a"}, {}}}, {summon("a")});
  manager->update_progression();
  // A step either way from 0 in a list of one has to wrap back to 0, even with the control fully
  // pressed.
  for (int32_t control : {summon_manager::control_next_id, summon_manager::control_previous_id}) {
    hero_side::held = {{control, 1.0f}};
    manager->frame_advance(0.1f);
    EXPECT_EQ(manager->selected, 0);
  }
}

TEST_F(Summons, DamageMovesTheMeterOnlyWhileASummonIsCurrent) {
  summon_desc a = summon("a");
  a.meter_per_damage_dealt = 0.5f;
  a.meter_per_damage_taken = 2.0f;
  load({{nullptr, {"a"}, {}}}, {a});
  hero_side::meter[0] = 50.0f;
  // No summon is current yet, so the meter stays at 50 although the damage is positive.
  manager->summon_meter_on_damage(true, 10);
  EXPECT_EQ(hero_side::meter[0], 50.0f);
  // Set by hand, without a pack or a script, because the damage rule looks at the current summon
  // alone.
  manager->current = manager->find("a");
  // Damage dealt adds 10 x 0.5, giving 55. Damage taken then subtracts 10 x 2, giving 35.
  manager->summon_meter_on_damage(true, 10);
  EXPECT_EQ(hero_side::meter[0], 55.0f);
  manager->summon_meter_on_damage(false, 10);
  EXPECT_EQ(hero_side::meter[0], 35.0f);
  // Amounts of zero or less change nothing in either direction. A negative amount must not turn a
  // gain into a loss.
  manager->summon_meter_on_damage(false, 0);
  manager->summon_meter_on_damage(true, -3);
  EXPECT_EQ(hero_side::meter[0], 35.0f);
  manager->current->special_cost = 20.0f;
  // Takes the current summon's special_cost off the meter: 35 - 20 leaves 15.
  manager->deduct_special_cost();
  EXPECT_EQ(hero_side::meter[0], 15.0f);
  // Put back to null so that TearDown destroys a manager with no summon under way.
  manager->current = nullptr;
}

TEST_F(Summons, AScriptsCallInNeedsAKnownNameAndNothingUnderWay) {
  // There are no stages, so neither summon is unlocked. A script's call-in needs a name known to
  // the progression and does not ask whether the summon is unlocked.
  load({}, {summon("a"), summon("b")});
  manager->call_in_summon("nobody");
  EXPECT_EQ(manager->current, nullptr);
  EXPECT_TRUE(manager->can_summon());
  manager->call_in_summon("a");
  EXPECT_EQ(manager->current, manager->find("a"));
  EXPECT_EQ(manager->scripted_call, 1);
  EXPECT_EQ(manager->call_pending, 1);
  EXPECT_FALSE(manager->can_summon());
  EXPECT_TRUE(manager->is_summon_summoned("a"));
  EXPECT_FALSE(manager->is_summon_summoned("b"));
  manager->call_in_summon("b");  // one under way already
  EXPECT_EQ(manager->current, manager->find("a"));
  // Ending it (no pack manager: the slot is never busy) gives the summon
  // a fresh recharge.
  manager->find("a")->recharge_time = 3.0f;
  // This only records the request. The summon stays current until the next frame_advance acts on
  // it, which is why a frame follows before the checks.
  manager->end_summon();
  manager->frame_advance(0.1f);
  EXPECT_EQ(manager->current, nullptr);
  EXPECT_EQ(manager->scripted_call, 0);
  EXPECT_EQ(manager->call_pending, 0);
  EXPECT_EQ(manager->find("a")->recharge, 0.0f);
}

// Global because the callback is a plain function with no state of its own. Tests clear it before
// they register, since it outlives them.
std::vector<std::string> g_summon_events;
// The last argument carries the number given at registration, so one function serves three events:
// 1 for available, 2 for unavailable, anything else for activated.
void note_summon_event(event*, uint32_t, uint32_t data) {
  g_summon_events.push_back(data == 1 ? "available" : data == 2 ? "unavailable" : "activated");
}

TEST_F(Summons, EveryFiveSecondsAnEventSaysWhetherASummonIsAvailable) {
  g_summon_events.clear();
  add_global_event_callback(compute_string_hash("SUMMON_AVAILABLE"), note_summon_event, 1, false);
  add_global_event_callback(compute_string_hash("SUMMON_UNAVAILABLE"), note_summon_event, 2, false);
  load({{nullptr, {"a"}, {}}}, {summon("a")});
  manager->update_progression();
  // Five frames of 1 s bring the timer to exactly 5.0, which is not past the period. The sixth
  // frame passes it and sends the event.
  for (int i = 0; i < 5; ++i) manager->frame_advance(1.0f);
  EXPECT_TRUE(g_summon_events.empty()) << "the timer must pass 5.0";
  manager->frame_advance(1.0f);
  EXPECT_EQ(g_summon_events, (std::vector<std::string>{"available"}));
  // A meter at 10 of 100 is not full, so nothing can be offered. Six more seconds must then give
  // exactly one more event, of the other kind.
  hero_side::meter[0] = 10.0f;
  for (int i = 0; i < 6; ++i) manager->frame_advance(1.0f);
  EXPECT_EQ(g_summon_events, (std::vector<std::string>{"available", "unavailable"}));
}

// ---- the call-in through the character slot ----

// The ally's script: its constructor records the level it was given, its
// end 7 and its special move 9.
constexpr const char* ally_source = R"asm(
executable ally
native record 0 2
object SUMMON_OBJECT size=4
function SUMMON_OBJECT(num) args=8 ctor
  push.1 local -4
  call_native native record
  return
function SUMMON_END() args=4
  push.1 num 7
  call_native native record
  return
function SUMMON_SPECIAL_MOVE() args=4
  push.1 num 9
  call_native native record
  return
)asm";

// The executable carries the expected name but has no SUMMON_OBJECT, so the pack and the script
// can be found and the call still fails when the ally's object is looked up.
constexpr const char* objectless_source = R"asm(
executable ally
object SOMETHING_ELSE size=4
function SOMETHING_ELSE() args=4 ctor
  return
)asm";

// The packs of partitions 3 and 10 over a real table of contents with the
// memory service over them, the ally's pack "ally" naming its script
// executable, the region spawn manager's three managers, and a script
// machine with the ally's source.
class SummonCallIn : public pack_test::system_test {
 protected:
  // Sets up the packs and the managers only. The script machine, event registry, hero and
  // progression wait for start(), because each test picks its own script source and drain rate.
  void SetUp() override {
    system_test::SetUp();
    hero_side::reset();
    g_mission_memory_manager = &memory;
    saved_missions = g_mission_manager;
    missions.state = ms_between_missions;
    g_mission_manager = &missions;
    toc_layout layout;
    for (uint32_t i : {3u, 10u}) {
      layout.partitions[i].kind = 2;
      layout.partitions[i].slot_size[0] = 0x20000;
      layout.partitions[i].slot_count = 8;
    }
    pack_writer base;
    base.add("note.TXT", 3, text_resource_image("base"));
    root_.add_pack("sm_base", base.build(), 3, "");
    pack_writer ally;
    std::vector<uint8_t> block(2 * sizeof(mash_header), 0);
    const uint32_t object_offset = sizeof(mash_header);
    // Stores at byte 4 of the first header the offset of the second one, so the object begins
    // directly after the header. It is copied as bytes because the block is a byte vector.
    std::memcpy(block.data() + 4, &object_offset, 4);
    // The entry has the same name as the pack, because a summon's single name is used both for its
    // pack and for its script executable.
    ally.add_hashed(compute_string_hash("ally"), 9, block);
    root_.add_pack("ally", ally.build(), 3, "sm_base");
    root_.toc.layouts.push_back(layout);
    root_.toc.pool_size[0] = layout_pool_size(layout);
    // The layout and pool size must be in the table before it is written, and the file must exist
    // before the resource system starts.
    ASSERT_TRUE(root_.write_toc());
    resource_system_start();
    spawn_manager = std::make_unique<region_spawn_manager>();
    g_region_spawn_manager = spawn_manager.get();
    // The region spawn manager's constructor has to set these pointers; the test creates neither
    // manager itself.
    ASSERT_NE(g_summon_manager, nullptr);
    ASSERT_NE(g_region_pack_manager, nullptr);
    g_region_pack_manager->layout_request = 0;
    g_region_pack_manager->swap_request = 0;
  }
  void TearDown() override {
    // A summon still there takes its script down with the manager, while
    // the machine stands.
    spawn_manager.reset();
    g_region_spawn_manager = nullptr;
    // The two flags cover a test that failed before start() had brought these up, so TearDown
    // stops only what was started.
    if (scene_started) scene.stop();
    // Released after the spawn manager, whose summon manager pointed into this data.
    image.reset();
    hero_side::hero = nullptr;
    hero_entity.reset();
    if (events_up) event_registry_shutdown();
    g_mission_manager = saved_missions;
    system_test::TearDown();
    // Cleared last, so the memory service can still be reached through its pointer while
    // system_test::TearDown runs.
    g_mission_memory_manager = nullptr;
  }
  // Call it once per test. It leaves a charged, unlocked ally and a hero at height 50, but no
  // availability has been worked out yet; that takes a frame.
  void start(const char* source, float drain_rate) {
    ASSERT_EQ(scene.start(source, "ally"), "");
    scene_started = true;
    event_registry_setup();
    events_up = true;
    hero_entity = std::make_unique<entity>(string_hash("summon_hero"), 0);
    hero_entity->set_abs_position(vector3d(0.0f, 50.0f, 0.0f));
    hero_side::hero = hero_entity.get();
    summon_desc a = summon("ally");
    a.drain_rate = drain_rate;
    a.recharge_time = 1.0f;
    // Null conditions hold whatever the act reads, so the last level that holds is index 1. That
    // is the 1 which the ally's constructor must record.
    a.levels = {{"l0", nullptr}, {"l1", nullptr}, {"l2", fails()}};
    image = std::make_unique<loaded_spawn_image<summon_progression>>(
        summon_progression_image({{nullptr, {"ally"}, {}}}, {a}), summon_progression_resource_type);
    ASSERT_NE(image->root, nullptr);
    summons().load_from(image->root);
    summons().update_progression();
  }
  // One population frame of the two managers, the streaming behind it and
  // one frame of the script machine.
  void frame(float dt = 0.5f) {
    // The summon manager goes first, so a request it makes is seen by the pack manager in the same
    // frame. The script machine goes last, so a script function started here has run by the time
    // frame() returns: after a dismissal, one frame is enough to see the 7.
    summons().frame_advance(dt);
    g_region_pack_manager->frame_advance(dt);
    EXPECT_TRUE(pump_until([this] { return !memory.is_loading(); }));
    script_machine::frames(1);
  }
  // Frames until the test holds; false when it never did.
  template <class F>
  bool frames_until(F test, int limit = 40) {
    for (int i = 0; i < limit; ++i) {
      if (test()) return true;
      frame();
    }
    return test();
  }
  summon_manager& summons() { return *g_summon_manager; }
  bool held(const char* name) { return memory.is_pack_held(name); }

  scoped_install<mission_game_services> game{mission_game, hero_side::services()};
  scoped_game_state spawn{hero_side::spawn_state()};
  mission_memory_manager memory;
  mission_manager missions;
  mission_manager* saved_missions = nullptr;
  std::unique_ptr<region_spawn_manager> spawn_manager;
  script_test_scene scene;
  bool scene_started = false;
  bool events_up = false;
  std::unique_ptr<entity> hero_entity;
  std::unique_ptr<loaded_spawn_image<summon_progression>> image;
};

TEST_F(SummonCallIn, TheCallLoadsThePackThroughTheCharacterSlotRunsTheAllyAndItsEndGivesTheSlotBack) {
  start(ally_source, 10.0f);
  g_summon_events.clear();
  add_global_event_callback(compute_string_hash("SUMMON_ACTIVATED"), note_summon_event, 3, false);
  frame();
  ASSERT_EQ(names(summons().available), "ally");
  hero_side::held = {{summon_manager::control_call_id, 0.25f}};  // not past 0.25 yet
  frame();
  EXPECT_EQ(summons().current, nullptr);
  hero_side::held = {{summon_manager::control_call_id, 1.0f}};
  frame();
  // Released at once because the same control asks for the special move once the ally is there.
  // Left held, it could add a 9 to the recorded numbers.
  hero_side::held.clear();
  EXPECT_EQ(g_summon_events, (std::vector<std::string>{"activated"}));
  summon_descriptor* ally = summons().find("ally");
  ASSERT_EQ(summons().current, ally);
  // Stays set while the pack is loading and drops once the script instance exists, as checked
  // below.
  EXPECT_EQ(summons().call_pending, 1);
  ASSERT_TRUE(frames_until([&] { return summons().instance != nullptr; }));
  EXPECT_TRUE(summons().available.empty()) << "nothing is offered while a summon is current";
  EXPECT_EQ(g_region_pack_manager->summon_current, ally);
  EXPECT_TRUE(held("ally"));
  EXPECT_EQ(summons().call_pending, 0);
  // The constructor was given the summon's level.
  EXPECT_EQ(script_test_recorded_numbers(), (std::vector<float>{1.0f}));

  // Present: the meter drains by drain_rate per second.
  const float before = hero_side::meter[0];
  // 10 per second over 0.5 s takes 5 from the meter.
  frame(0.5f);
  EXPECT_FLOAT_EQ(hero_side::meter[0], before - 5.0f);

  // The special move needs its cost and then waits 3 s.
  ally->special_cost = 20.0f;
  hero_side::held = {{summon_manager::control_call_id, 1.0f}};
  // The control is held for two frames, 1 s in all, yet only one 9 is recorded, because the 3 s
  // cooldown is still running on the second.
  frame(0.5f);
  frame(0.5f);
  hero_side::held.clear();
  EXPECT_EQ(script_test_recorded_numbers(), (std::vector<float>{1.0f, 9.0f}));
  EXPECT_GT(summons().special_cooldown, 0.0f);

  // Dismissed with meter left: its end runs and the meter keeps its value.
  const float left = hero_side::meter[0];
  hero_side::held = {{summon_manager::control_dismiss_id, 1.0f}};
  frame(0.5f);
  hero_side::held.clear();
  EXPECT_EQ(hero_side::meter[0], left);
  // Dismissing only starts the script's SUMMON_END. The summon is not finished until end_summon is
  // called, which this script does not do, so the test does it below.
  EXPECT_EQ(summons().ending, 1);
  EXPECT_EQ(script_test_recorded_numbers(), (std::vector<float>{1.0f, 9.0f, 7.0f}));

  // Its script ends the summon: the slot is given back and the pack goes.
  ally->recharge_time = 100.0f;
  summons().end_summon();
  ASSERT_TRUE(frames_until([&] { return g_region_pack_manager->summon_current == nullptr && !held("ally"); }));
  EXPECT_EQ(summons().current, nullptr);
  EXPECT_EQ(summons().instance, nullptr);
  EXPECT_EQ(summons().executable, nullptr);
  // The wait above lasts at most 20 s of game time, so a recharge time of 100 s cannot have been
  // reached again. With the 1 s given by start() the ally might already be recharged and the check
  // would prove nothing.
  EXPECT_LT(ally->recharge, ally->recharge_time) << "ending restarts the recharge";
}

TEST_F(SummonCallIn, AMeterRunDryEndsTheSummonThroughItsEnd) {
  start(ally_source, 400.0f);
  summons().call_in_summon("ally");  // by script: no drain
  ASSERT_TRUE(frames_until([&] { return summons().instance != nullptr; }));
  frame(0.5f);
  EXPECT_EQ(hero_side::meter[0], 100.0f);
  EXPECT_EQ(summons().ending, 0);
  // Clearing the flag makes the meter drain apply. One frame then costs 400 x 0.5 = 200, which
  // takes the meter from 100 to -100 and starts the ending.
  summons().scripted_call = 0;  // as a called-in one
  frame(0.5f);
  EXPECT_EQ(hero_side::meter[0], -100.0f) << "the last drain is kept";
  EXPECT_EQ(summons().ending, 1);
  EXPECT_EQ(script_test_recorded_numbers(), (std::vector<float>{1.0f, 7.0f}));
}

TEST_F(SummonCallIn, ACutSceneOrTheFrontEndsModalScreenEndsAPresentSummon) {
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "cut scene" : "modal screen");
    // Only the first pass starts the scene; the second reuses the same script machine, hero and
    // progression.
    if (which == 0) start(ally_source, 1.0f);
    summons().call_in_summon("ally");
    ASSERT_TRUE(frames_until([&] { return summons().instance != nullptr; }));
    cut_scene_player scenes;
    cut_scene_player* saved_scenes = g_cut_scene_player;
    if (which == 0) {
      scenes.playing = true;
      g_cut_scene_player = &scenes;
    } else {
      hero_side::modal = true;
    }
    frame();
    // One frame is enough: the summon and its script are gone at once, unlike a dismissal, which
    // waits for SUMMON_END. These are EXPECTs so that the lines restoring the global player still
    // run when a check fails.
    EXPECT_EQ(summons().current, nullptr);
    EXPECT_EQ(summons().instance, nullptr);
    // Must happen in the same pass, since the player is a local that ends with it.
    g_cut_scene_player = saved_scenes;
    hero_side::modal = false;
    // Waits until the slot and the pack are both free, so that the second pass begins with a real
    // load.
    ASSERT_TRUE(frames_until([&] { return g_region_pack_manager->summon_current == nullptr && !held("ally"); }));
  }
}

TEST_F(SummonCallIn, NearAQuestGiverNothingIsOfferedUnlessTheGiverLockIsSet) {
  start(ally_source, 1.0f);
  quest_giver_record giver;
  // At the hero's height and straight ahead, so the distance is simply 199, just inside
  // giver_radius of 200. The later 201 is just outside it.
  giver.cached_position = vector3d(0.0f, 50.0f, 199.0f);
  g_spawn_table_manager->selection.nearest_quest_giver = &giver;
  frame();
  EXPECT_EQ(summons().near_giver, 1);
  EXPECT_TRUE(summons().available.empty());
  EXPECT_FALSE(summons().can_summon());
  giver.cached_position = vector3d(0.0f, 50.0f, 201.0f);
  frame();
  EXPECT_EQ(names(summons().available), "ally");
  giver.cached_position = vector3d(0.0f, 50.0f, 10.0f);
  g_region_pack_manager->giver_lock = 1;
  frame();
  EXPECT_EQ(names(summons().available), "ally") << "a locked giver does not count";
  g_region_pack_manager->giver_lock = 0;
  // The giver is a local, and the managers live on until TearDown, so the pointer to it must not
  // be left behind.
  g_spawn_table_manager->selection.nearest_quest_giver = nullptr;
}

TEST_F(SummonCallIn, ThePackManagerReleasesTheAllyBeforeItsPackGoes) {
  start(ally_source, 1.0f);
  summons().call_in_summon("ally");
  ASSERT_TRUE(frames_until([&] { return summons().instance != nullptr; }));
  g_region_pack_manager->retire_all(true);  // the slot is taken back
  // Written out instead of using frames_until because the instance has to be checked in the very
  // frame in which the pack disappears. A check after the loop could not tell which of the two
  // went first.
  for (int i = 0; i < 40 && held("ally"); ++i) {
    frame();
    if (!held("ally")) {
      EXPECT_EQ(summons().instance, nullptr) << "the pack went under a running script";
    }
  }
  EXPECT_FALSE(held("ally"));
  EXPECT_EQ(summons().current, nullptr);
  EXPECT_EQ(summons().executable, nullptr);
}

TEST_F(SummonCallIn, WithoutASpecialMoveTheCallDoesNothingAndStartsNoCooldown) {
  start(R"asm(
executable ally
object SUMMON_OBJECT size=4
function SUMMON_OBJECT(num) args=8 ctor
  return
)asm",
        0.0f);
  // With a drain rate of 0 and a scripted call, the meter cannot end the summon while the missing
  // special move is tried.
  summons().call_in_summon("ally");
  ASSERT_TRUE(frames_until([&] { return summons().instance != nullptr; }));
  hero_side::held = {{summon_manager::control_call_id, 1.0f}};
  frame();
  // The cooldown starts only when a special move was really started. The instance must survive the
  // failed attempt too.
  EXPECT_EQ(summons().special_cooldown, 0.0f);
  EXPECT_NE(summons().instance, nullptr);
}

TEST_F(SummonCallIn, AnAllyScriptWithoutItsObjectEndsTheCallSoSummonsComeBack) {
  start(objectless_source, 10.0f);
  summons().call_in_summon("ally");
  // The manager gives up the call by itself; no end_summon is needed. A summon left current here
  // would block every later call-in.
  ASSERT_TRUE(frames_until([&] { return summons().current == nullptr; }));
  EXPECT_EQ(summons().instance, nullptr);
  EXPECT_EQ(summons().call_pending, 0);
  // The failure is also reported, and the message names the object that was not found.
  EXPECT_TRUE(capture_.text().find("SUMMON_OBJECT") != std::string::npos) << capture_.text();
  ASSERT_TRUE(frames_until([&] { return g_region_pack_manager->summon_current == nullptr && !held("ally"); }));
  // Recharged again, it is offered once more.
  ASSERT_TRUE(frames_until([&] { return names(summons().available) == "ally"; }));
}

}  // namespace
