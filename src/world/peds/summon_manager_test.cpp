// The summon manager over a written progression: the unlocked summons by
// the stages' conditions, availability by its rules, and the summon's life
// through the character slot and the script.

#include "world/peds/summon_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "fixtures/missions/summon_progression_writer.h"
#include "world/peds/spawn_tables/region_spawn_manager.h"
#include "world/peds/spawn_tables/spawn_table_test_support.h"
#include "world/peds/spawn_tables/state_condition.h"

namespace {

// The hero's side: two meters (0..100), controls held by id, a traversal
// flag, and the front end's modal screen.
struct hero_side {
  static inline float meter[2] = {100.0f, 0.0f};
  static inline std::map<int32_t, float> held;
  static inline bool traversing = false;
  static inline bool modal = false;
  static inline entity* hero = nullptr;
  static void reset() {
    meter[0] = 100.0f;
    meter[1] = 0.0f;
    held.clear();
    traversing = modal = false;
  }
  static summon_services services() {
    summon_services s{};
    s.meter_value = [](uint32_t t) { return t < 2 ? meter[t] : 0.0f; };
    s.meter_min = [](uint32_t) { return 0.0f; };
    s.meter_max = [](uint32_t) { return 100.0f; };
    s.set_meter = [](uint32_t t, float v) {
      if (t < 2) meter[t] = v;
    };
    s.add_to_meter = [](uint32_t t, float v) {
      if (t < 2) meter[t] += v;
    };
    s.subtract_from_meter = [](uint32_t t, float v) {
      if (t < 2) meter[t] -= v;
    };
    s.update_control = [](int32_t id, float, float* value) {
      auto it = held.find(id);
      *value = it != held.end() ? it->second : 0.0f;
      return it != held.end();
    };
    s.hero_traversing = [] { return traversing; };
    s.front_end_modal = [] { return modal; };
    return s;
  }
  static region_spawn_services spawn_services() {
    region_spawn_services s{};
    s.hero = [] { return hero; };
    return s;
  }
};

std::shared_ptr<condition_desc> act_is(const char* op, const char* value) { return condition_node("act", value, op); }

// Without a mission manager the act reads 1: "act = 1" holds, "act >= 2"
// does not.
std::shared_ptr<condition_desc> holds() { return act_is("=", "1"); }
std::shared_ptr<condition_desc> fails() { return act_is(">=", "2"); }

summon_desc summon(const char* name) {
  summon_desc d;
  d.name = name;
  d.allow_other = 1;
  return d;
}

class Summons : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    hero_side::reset();
    hero_entity = std::make_unique<entity>(string_hash("summon_hero"), 0);
    hero_entity->set_abs_position(vector3d(0.0f, 50.0f, 0.0f));
    hero_side::hero = hero_entity.get();
  }
  void TearDown() override {
    manager.reset();
    image.reset();
    hero_side::hero = nullptr;
    hero_entity.reset();
    event_registry_shutdown();
    entity_handle_table_free();
  }
  void load(const std::vector<summon_stage_desc>& stages, const std::vector<summon_desc>& summons) {
    manager.reset();
    image = std::make_unique<loaded_spawn_image<summon_progression>>(summon_progression_image(stages, summons),
                                                                      summon_progression_resource_type);
    ASSERT_NE(image->root, nullptr);
    manager = std::make_unique<summon_manager>();
    manager->load_from(image->root);
  }
  static std::string names(const std::vector<summon_descriptor*>& v) {
    std::string out;
    for (const summon_descriptor* d : v) out += (out.empty() ? "" : " ") + std::string(d->name.c_str());
    return out;
  }

  scoped_install<summon_services> game{summon_game, hero_side::services()};
  scoped_install<region_spawn_services> spawn{region_spawn, hero_side::spawn_services()};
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
  EXPECT_EQ(d->levels.data[0]->condition, nullptr);
  // A freshly loaded summon is charged.
  EXPECT_EQ(d->recharge, d->recharge_time);
  EXPECT_EQ(manager->find("a"), d);
  EXPECT_EQ(manager->find("A"), nullptr);
}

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
  EXPECT_EQ(manager->find("a")->level, 1u);
  EXPECT_EQ(manager->find("b")->level, 0u);
}

// One frame of availability with the summon "a" unlocked (and "t", which
// may only be called while traversing, for the forced records).
TEST_F(Summons, AvailabilityFollowsItsRules) {
  struct availability_case {
    const char* what;
    float summon_meter = 100.0f;
    float alignment_meter = 0.0f;
    bool traversing = false;
    float height = 50.0f;
    uint8_t alignment_flag = 0, allow_traversing = 0, allow_low = 0, allow_other = 1;
    float recharge = 10.0f;
    bool enabled = true;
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
  summon_desc t = summon("t");
  t.allow_other = 0;
  t.allow_traversing = 1;
  for (const availability_case& c : cases) {
    SCOPED_TRACE(c.what);
    load({{nullptr, {"a"}, {}}}, {summon("a"), t});
    manager->update_progression();
    summon_descriptor* a = manager->find("a");
    a->recharge_time = 10.0f;
    a->recharge = c.recharge;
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
    manager->update_availability(0.25f);
    EXPECT_EQ(names(manager->available), c.available);
    // The recharge grows by the frame time while below its time.
    EXPECT_EQ(a->recharge, c.recharge < 10.0f ? c.recharge + 0.25f : c.recharge);
  }
}

TEST_F(Summons, ForcedRecordsAccumulateAndTheMissionsResetClearsThem) {
  load({{nullptr, {"a"}, {}}}, {summon("a")});
  manager->force_availability("a", false);
  manager->force_availability("a", false);
  manager->force_availability("ALL", false);
  manager->set_enabled(false);
  ASSERT_EQ(manager->forced.size(), 2u);  // "ALL" sets all_forbidden instead
  EXPECT_EQ(manager->all_forbidden, 1);
  manager->reset_mission_overrides();
  EXPECT_TRUE(manager->forced.empty());
  EXPECT_EQ(manager->all_forbidden, 0);
  EXPECT_TRUE(manager->is_enabled());
  // Without a progression nothing is recorded.
  summon_manager bare;
  bare.force_availability("a", false);
  bare.force_availability("all", false);
  EXPECT_TRUE(bare.forced.empty());
  EXPECT_EQ(bare.all_forbidden, 0);
}

TEST_F(Summons, SelectionMovesOncePerLightPressAndEveryFrameOfAFullOne) {
  load({{nullptr, {"a", "b", "c"}, {}}}, {summon("a"), summon("b"), summon("c")});
  manager->update_progression();
  struct step {
    int32_t control;  // 0: none held
    float value;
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
  manager->summon_meter_on_damage(true, 10);
  EXPECT_EQ(hero_side::meter[0], 50.0f);
  manager->current = manager->find("a");
  manager->summon_meter_on_damage(true, 10);
  EXPECT_EQ(hero_side::meter[0], 55.0f);
  manager->summon_meter_on_damage(false, 10);
  EXPECT_EQ(hero_side::meter[0], 35.0f);
  manager->summon_meter_on_damage(false, 0);
  manager->summon_meter_on_damage(true, -3);
  EXPECT_EQ(hero_side::meter[0], 35.0f);
  manager->current->special_cost = 20.0f;
  manager->deduct_special_cost();
  EXPECT_EQ(hero_side::meter[0], 15.0f);
  manager->current = nullptr;
}

TEST_F(Summons, AScriptsCallInNeedsAKnownNameAndNothingUnderWay) {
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
  manager->end_summon();
  manager->frame_advance(0.1f);
  EXPECT_EQ(manager->current, nullptr);
  EXPECT_EQ(manager->scripted_call, 0);
  EXPECT_EQ(manager->call_pending, 0);
  EXPECT_EQ(manager->find("a")->recharge, 0.0f);
}

}  // namespace
