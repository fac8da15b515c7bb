/*
 * Checks single combat target records and the pass that a target list makes over them: ranges,
 * disabling, dropping of dead or gone entities, vehicle records, HUD tracker requests and the
 * threat ping. Tests of one record build it on the stack from an entity handle, while pass tests
 * give heap records to a list. Two lists are in play: the scene's own `list`, and the singleton,
 * where the record held for the hero's threat lands. Time advances by the seconds given to step,
 * record_pass or frame_update, and range is mostly set by moving actors along z away from the
 * origin.
 */
#include "hero/cameras/targets/combat_target_record.h"

#include <gtest/gtest.h>

#include <cmath>

#include <thread>

#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/civilian/car/action_ai_vehicles.h"
#include "ai/traffic/evil_car_list.h"
#include "core/base/service_table.h"
#include "entity/model/entity_names.h"
#include "entity/events/event.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/cameras/targets/combat_target_test_support.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/occupant_interface.h"

namespace {

using combat_target_test::g_effects_count;
using combat_target_test::scene;

// gtest wants one fixture class per suite, so each suite here derives its own from the scene.
class CombatTargetRecord : public scene {};

TEST_F(CombatTargetRecord, SetKindGivesEachKindItsWeightLevelAndRanges) {
  struct row {
    int32_t kind;
    bool ignore_los;
    float weight;
    int32_t level;
    float far_range;
  };
  // Kind 3 alone weighs 1.0; kind 4 alone ignores line of sight and reaches out to 400. Kinds 4
  // and 7 have level 0, the other rows level 2.
  const row rows[] = {{0, false, 0.0f, 2, 250.0f}, {1, false, 0.0f, 2, 250.0f}, {2, false, 0.0f, 2, 250.0f},
                      {3, false, 1.0f, 2, 250.0f}, {4, true, 0.4f, 0, 400.0f},  {7, false, 0.0f, 0, 250.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    combat_target_record rec(hostile(0)->handle);
    // The ranges and the boost start at values no row expects, so a match afterwards proves that
    // set_kind wrote them.
    rec.near_range = rec.far_range = 1.0f;
    rec.priority_boost = 0.7f;
    rec.set_kind(r.kind, true);
    EXPECT_EQ(rec.ignore_line_of_sight, r.ignore_los);
    EXPECT_FLOAT_EQ(rec.weight, r.weight);
    EXPECT_EQ(rec.level, r.level);
    EXPECT_FLOAT_EQ(rec.priority_boost, 0.0f);
    EXPECT_FLOAT_EQ(rec.near_range, 50.0f);
    EXPECT_FLOAT_EQ(rec.far_range, r.far_range);
  }
  combat_target_record kept(hostile(0)->handle);
  kept.set_ranges(3.0f, 4.0f);
  // Kind 4 would bring a far range of 400; with false as the second argument the 4.0 set by hand
  // must survive.
  kept.set_kind(4, false);
  EXPECT_FLOAT_EQ(kept.far_range, 4.0f) << "without apply_ranges the ranges stay";
}

TEST_F(CombatTargetRecord, SetFarRangeBelowZeroRestoresTheKindsDefaults) {
  combat_target_record rec(hostile(0)->handle);
  // The kind is set without its ranges, so the 50 and 400 expected at the end can come only from
  // the negative far range looking them up by kind.
  rec.set_kind(4, false);
  rec.set_ranges(5.0f, 6.0f);
  rec.set_far_range(9.0f);
  EXPECT_FLOAT_EQ(rec.near_range, 5.0f);
  EXPECT_FLOAT_EQ(rec.far_range, 9.0f);
  rec.set_far_range(-1.0f);
  EXPECT_FLOAT_EQ(rec.near_range, 50.0f);
  EXPECT_FLOAT_EQ(rec.far_range, 400.0f);
  rec.set_priority_boost(3.0f);
  EXPECT_FLOAT_EQ(rec.priority_boost, 1.0f);
  // The boost of 3 is clamped to 1 and then takes 0.5 off: 0.5 - 0.4 - 0.5 gives -0.4.
  EXPECT_FLOAT_EQ(rec.selection_bias(), 0.5f - 0.4f - 0.5f) << "kind 4's weight 0.4, the full boost";
}

// Distance-clip class 0 gives 40 and 50: entering needs closer than 40,
// staying only closer than 50; with use_far entering needs only 50.
TEST_F(CombatTargetRecord, RangeHysteresisEntersAtNearAndStaysToFar) {
  struct step {
    float distance;
    bool use_far;
    bool in_range;
  };
  // The order matters, as 49 gets a different answer by history: true after 39, false after 51,
  // true again with use_far, and still true without it because the record is then inside. At
  // exactly 50 the record is out.
  const step steps[] = {
      {41.0f, false, false}, {39.0f, false, true},  {49.0f, false, true}, {51.0f, false, false},
      {49.0f, false, false}, {49.0f, true, true},   {49.0f, false, true}, {50.0f, false, false},
  };
  // One record serves all the steps, because its in_range flag is the memory that the hysteresis
  // needs.
  combat_target_record rec(hostile(0)->handle);
  const vector3d point{0.0f, 0.0f, 0.0f};
  for (const step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.distance << (s.use_far ? " far" : ""));
    put(hostile(0), vector3d{0.0f, 0.0f, s.distance});
    EXPECT_EQ(rec.is_in_range(point, s.use_far), s.in_range);
    EXPECT_EQ(rec.in_range, s.in_range);
  }
}

TEST_F(CombatTargetRecord, ADisabledOrGoneRecordIsNeverInRange) {
  combat_target_record rec(hostile(0)->handle);
  put(hostile(0), vector3d{0.0f, 0.0f, 5.0f});
  // At distance 5 the actor is well inside the near distance, so a false answer can come only from
  // disabled_time: first the negative value, then a running countdown.
  rec.disabled_time = -1.0f;
  EXPECT_FALSE(rec.is_in_range(vector3d{0, 0, 0}, true));
  rec.disabled_time = 0.25f;
  EXPECT_FALSE(rec.is_in_range(vector3d{0, 0, 0}, true));
  EXPECT_TRUE(rec.is_disabled());
  rec.step(0.1f, false);
  EXPECT_FLOAT_EQ(rec.disabled_time, 0.15f);
  // 0.15 - 1.0 would give -0.85, and a negative value also disables. Stopping at 0 is what lets
  // the record come back, as the next range test shows.
  rec.step(1.0f, false);
  EXPECT_FLOAT_EQ(rec.disabled_time, 0.0f) << "the countdown stops at 0";
  EXPECT_TRUE(rec.is_in_range(vector3d{0, 0, 0}, false));
  // A stale handle: the ranges fall back to the record's own, but an entity
  // that is gone is never in range.
  combat_target_record stale(hostile(0)->handle ^ entity_handle_generation_step);
  EXPECT_EQ(stale.get_entity(), nullptr);
  // These are the record's own 50 and 250, not the 40 and 50 that a live entity's clip class
  // gives.
  EXPECT_FLOAT_EQ(stale.near_radius(), 50.0f);
  EXPECT_FLOAT_EQ(stale.far_radius(), 250.0f);
  EXPECT_FALSE(stale.is_in_range(vector3d{0, 0, 0}, true));
}

TEST_F(CombatTargetRecord, StepRefreshesPositionClearsBoostAndSetsSpringRates) {
  combat_target_record rec(hostile(0)->handle);
  EXPECT_FLOAT_EQ(rec.position.z, target_kit_layout::hostile_at[0].z) << "the position from the entity at once";
  put(hostile(0), vector3d{1.0f, 0.0f, 2.0f});
  rec.set_priority_boost(0.5f);
  // A boost lasts only until the next step, which clears it. The flag picks the score's spring
  // rates: true gives the soft set 0.5, 1 and 10, false the stiff set 50, 5 and 5.
  rec.step(0.1f, true);
  EXPECT_FLOAT_EQ(rec.position.x, 1.0f);
  EXPECT_FLOAT_EQ(rec.priority_boost, 0.0f);
  EXPECT_FLOAT_EQ(rec.score.stiffness, 0.5f);
  EXPECT_FLOAT_EQ(rec.score.damping, 1.0f);
  EXPECT_FLOAT_EQ(rec.score.friction, 10.0f);
  rec.step(0.1f, false);
  EXPECT_FLOAT_EQ(rec.score.stiffness, 50.0f);
  EXPECT_FLOAT_EQ(rec.score.damping, 5.0f);
  EXPECT_FLOAT_EQ(rec.score.friction, 5.0f);
  // With -1 as the second argument the score jumps: value and target are both 3 at once and no
  // reset is left pending.
  rec.set_score(3.0f, -1.0f);
  EXPECT_FLOAT_EQ(rec.score.value, 3.0f);
  EXPECT_FLOAT_EQ(rec.score.target, 3.0f);
  EXPECT_EQ(rec.score.reset_pending, 0);
}

TEST_F(CombatTargetRecord, ACarryLinkDisablesTheRecordForAMoment) {
  combat_target_record rec(hostile(0)->handle);
  // A null inode stays null through the static_cast, so the asserts below still catch a fighter
  // without a carry inode.
  auto* carry = static_cast<std_carry_inode*>(kit->hostile_ai[0]->get_inode(ai_inode_carry));
  auto* other = static_cast<std_carry_inode*>(kit->hostile_ai[1]->get_inode(ai_inode_carry));
  ASSERT_NE(carry, nullptr);
  ASSERT_NE(other, nullptr);
  carry->link_actor(other);
  // The step itself finds the link and sets the 0.1 s; nothing tells the record about the carry.
  rec.step(0.016f, false);
  EXPECT_FLOAT_EQ(rec.disabled_time, 0.1f);
  combat_target_record carried(hostile(1)->handle);
  carried.step(0.016f, false);
  EXPECT_FLOAT_EQ(carried.disabled_time, 0.1f) << "the carried one too";
  carry->drop_all();
  // With the link gone nothing renews the countdown, and 0.2 s is more than the 0.1 s left.
  rec.step(0.2f, false);
  EXPECT_FLOAT_EQ(rec.disabled_time, 0.0f);
}

// ---- the record pass ----

class CombatTargetPass : public scene {
 protected:
  // The list takes over the heap record and may delete it in a later pass, so the returned pointer
  // is good only while the record stays listed.
  combat_target_record* record_of(actor* a, int32_t kind) {
    auto* r = new combat_target_record(a->handle);
    r->set_kind(kind, true);
    list.add(r);
    return r;
  }
  // Zero hit points alone would not count as death here, since the scene's is_alive reads the
  // core's alive byte; so both are written. A failed assert leaves only this helper, not the
  // calling test.
  void kill(int i) {
    damage_interface* d = damage_interface_of(hostile(i));
    ASSERT_NE(d, nullptr);
    d->set_hit_points(0, false, nullptr, nullptr);
    kit->hostile_ai[static_cast<size_t>(i)]->alive = 0;  // as the AI frame reads the hit points
  }
};

TEST_F(CombatTargetPass, DeadEnemiesGoWoundedOnesStayTheRestAreCounted) {
  als_stand_in::scripted_system logic;
  auto* als = static_cast<als_inode*>(kit->hostile_ai[1]->get_inode(ai_inode_als));
  ASSERT_NE(als, nullptr);
  als->system = &logic.system;
  // The pass tells a wounded enemy from a dead one by the name of its current ALS state, which the
  // scripted system lets the test choose.
  logic.base.current = string_hash("Wounded").value;
  record_of(hostile(0), 1);
  combat_target_record* wounded = record_of(hostile(1), 1);
  combat_target_record* friendly = record_of(kit->friendly, 2);
  list.tracked_point = vector3d{0, 0, 0};
  list.record_pass(0.016f);
  EXPECT_EQ(list.records.size(), 3u);
  EXPECT_EQ(list.engaged_count, 3);
  EXPECT_EQ(list.top_level, 2);

  kill(0);
  // Both hostiles are now equally dead by hit points and alive byte; only the ALS state of hostile
  // 1 can keep its record.
  kill(1);
  list.record_pass(0.016f);
  ASSERT_EQ(list.records.size(), 2u) << "the dead enemy's record is dropped";
  EXPECT_EQ(list.records[0], wounded) << "the wounded one stays while its entity is there";
  EXPECT_EQ(list.records[1], friendly);
  EXPECT_TRUE(wounded->updated && wounded->refreshed);

  logic.base.current = string_hash("Dead").value;
  list.record_pass(0.016f);
  ASSERT_EQ(list.records.size(), 1u);
  EXPECT_EQ(list.records[0], friendly) << "a friendly's record does not test life";
  // `logic` ends with this test body, while the actor lives on until TearDown, so the inode must
  // let go of it first.
  als->system = nullptr;
}

TEST_F(CombatTargetPass, AGoneEntityIsDroppedAndAScriptDisabledRecordKeepsItsScore) {
  combat_target_record* r = record_of(hostile(0), 1);
  record_of(hostile(1), 1)->entity ^= entity_handle_generation_step;  // its entity is gone
  // The entity is still there, so the record stays listed; being disabled only keeps it out of
  // range and out of the count, and the pass leaves its score at 4.
  r->disabled_time = -1.0f;
  r->snap_score(4.0f);
  list.record_pass(0.016f);
  ASSERT_EQ(list.records.size(), 1u);
  EXPECT_EQ(list.engaged_count, 0) << "a disabled record is not counted";
  EXPECT_FALSE(r->in_range);
  EXPECT_FLOAT_EQ(r->score.value, 4.0f);
}

TEST_F(CombatTargetPass, TheFocusTimerTestsEveryRecordWithItsFarDistance) {
  // 45 lies between the near 40 and the far 50: a plain pass does not let the record in, but the
  // pass after focus() does.
  put(hostile(0), vector3d{0, 0, 45});
  combat_target_record* r = record_of(hostile(0), 1);
  list.record_pass(0.016f);
  EXPECT_FALSE(r->in_range);
  list.focus();
  list.record_pass(0.016f);
  EXPECT_TRUE(r->in_range);
}

class CombatTargetVehicle : public scene {
 protected:
  // SetUp asks this while it builds the arena. It runs after construction, so the virtual call
  // reaches this override.
  bool with_vehicle() const override { return true; }
};

TEST_F(CombatTargetVehicle, AVehicleGoesOnceNoHostileRidesUnlessHeld) {
  ASSERT_NE(arena->vehicle, nullptr);
  ASSERT_EQ(arena->occupants.size(), 2u);
  EXPECT_TRUE(has_hostile_occupant(arena->vehicle, target_kit_layout::hero_team));
  EXPECT_FALSE(has_hostile_occupant(arena->vehicle, target_kit_layout::hostile_team)) << "its own team";
  EXPECT_FALSE(has_hostile_occupant(arena->vehicle, 20)) << "nobody hates no team";
  action_ai_vehicles_add(arena->vehicle->handle);
  list.register_hostile_vehicles();
  // The list of action vehicles is shared by the whole program, so it is emptied again once the
  // registration has read it.
  action_ai_vehicles_clear();
  ASSERT_EQ(list.records.size(), 1u);
  combat_target_record* car = list.records[0];
  EXPECT_EQ(car->kind, 0);
  EXPECT_EQ(car->level, 2);
  EXPECT_FLOAT_EQ(car->far_range, 250.0f);

  occupant_interface* seats = occupant_interface_of(arena->vehicle);
  ASSERT_NE(seats, nullptr);
  seats->remove_occupant(arena->occupants[0], 0);
  list.record_pass(0.016f);
  ASSERT_EQ(list.records.size(), 1u) << "one hostile still rides";
  // Set before the last rider leaves, so that from then on this flag alone keeps the record.
  car->held_by_hero = true;
  seats->remove_occupant(arena->occupants[1], 1);
  list.record_pass(0.016f);
  ASSERT_EQ(list.records.size(), 1u) << "held for the hero's lock";
  car->held_by_hero = false;
  // With no rider and no hold the pass drops the record, and `car` must not be read after this.
  list.record_pass(0.016f);
  EXPECT_TRUE(list.records.empty());
}

std::vector<std::pair<entity_handle, int32_t>> g_trackers_asked;

// The camera's frame asks the HUD for the tracker of every car a criminal
// rides in, with kind 2, and stops once nobody evil rides.
TEST_F(CombatTargetVehicle, TheFrameAsksForATrackerOfKindTwoForEveryEvilCar) {
  g_trackers_asked.clear();
  // A copy of the current table with one entry replaced: the other HUD services go on as before,
  // and scoped_install puts the old table back when the test ends.
  hero_hud_services t = hero_hud();
  t.get_or_create_tracker = [](entity_handle h, int32_t kind) -> entity_tracker* {
    g_trackers_asked.emplace_back(h, kind);
    return nullptr;
  };
  scoped_install<hero_hud_services> trackers(hero_hud, t);
  evil_car_list_clear();
  list.frame_update(0.016f);
  EXPECT_TRUE(g_trackers_asked.empty()) << "not listed";

  // What the car module does when a rider gets in.
  update_evil_car_list(arena->vehicle);
  ASSERT_EQ(evil_car_list_snapshot().size(), 1u);
  list.frame_update(0.016f);
  list.frame_update(0.016f);
  const std::pair<entity_handle, int32_t> ask{arena->vehicle->handle, 2};
  EXPECT_EQ(g_trackers_asked, (std::vector<std::pair<entity_handle, int32_t>>{ask, ask})) << "asked every frame";

  occupant_interface* seats = occupant_interface_of(arena->vehicle);
  ASSERT_NE(seats, nullptr);
  seats->remove_occupant(arena->occupants[0], 0);
  seats->remove_occupant(arena->occupants[1], 1);
  // The log is emptied after both riders are out, so anything in it below comes from a frame
  // without them.
  g_trackers_asked.clear();
  list.frame_update(0.016f);
  EXPECT_TRUE(g_trackers_asked.empty()) << "nobody evil rides";
  evil_car_list_clear();
}

// ---- the threat ping ----

class CombatTargetPing : public scene {};

TEST_F(CombatTargetPing, AfterFiveQuietSecondsTheFirstEnemyInRangePingsOnce) {
  auto* r = new combat_target_record(hostile(0)->handle);
  r->set_kind(1, true);
  put(hostile(0), vector3d{0, 0, 60});  // out of range
  list.add(r);
  for (int i = 0; i < 50; ++i) list.record_pass(0.1f);  // 5.0 s, not yet more
  put(hostile(0), vector3d{0, 0, 10});
  // A pass of 0 s brings the enemy into range without adding idle time, so the ping is decided at
  // the 5 s mark itself.
  list.record_pass(0.0f);
  EXPECT_EQ(played("threat_enemy_nearby"), 0) << "idle for 5 s exactly is not more than 5 s";
  put(hostile(0), vector3d{0, 0, 60});
  list.record_pass(0.0f);  // the engaged pass above resets the idle time
  // 51 passes of 0.1 s make 5.1 s, just over the limit.
  for (int i = 0; i < 51; ++i) list.record_pass(0.1f);
  put(hostile(0), vector3d{0, 0, 10});
  list.record_pass(0.1f);
  EXPECT_EQ(played("threat_enemy_nearby"), 1);
  // 4 s is longer than the ping's cool-down of 2 s, so the silence comes from staying engaged and
  // not from the cool-down.
  for (int i = 0; i < 40; ++i) list.record_pass(0.1f);
  EXPECT_EQ(played("threat_enemy_nearby"), 1) << "once: the hero stays engaged";
  EXPECT_EQ(hero->player->combat_target, hostile(0)->handle) << "the hero keeps the threat";
  // This is the kind of the ping, not the record's kind 1. It is kept with 3.0, where an incoming
  // attack gets 0.5.
  EXPECT_EQ(hero->player->combat_target_kind, 0);
  EXPECT_FLOAT_EQ(hero->player->combat_target_value, 3.0f);
}

// The ping in the pass gives the hero a new threat, whose old held record
// leaves the list ahead of the one being looked at: the pass still reaches
// every record behind it.
TEST_F(CombatTargetPing, APingThatDropsTheOldThreatsRecordLeavesThePassWhole) {
  // set_soft_target puts the held record into the singleton, so the pass has to run there and not
  // on the scene's `list`.
  combat_target_list& the_list = combat_target_list::instance();
  put(hostile(1), vector3d{0, 0, 60});
  // Done before the other records are added, so that the held one sits at index 0, ahead of the
  // one that will ping.
  hero->player->set_soft_target(hostile(1)->handle, 0);  // the old threat, held
  ASSERT_EQ(the_list.records.size(), 1u);
  ASSERT_TRUE(the_list.records[0]->held_by_hero);
  for (int i : {0, 2}) {
    put(hostile(i), vector3d{static_cast<float>(i), 0, 60});
    auto* r = new combat_target_record(hostile(i)->handle);
    r->set_kind(1, true);
    the_list.add(r);
  }
  for (int i = 0; i < 51; ++i) the_list.record_pass(0.1f);
  put(hostile(0), vector3d{0, 0, 10});
  put(hostile(2), vector3d{2, 0, 10});
  // Hostile 0 pings at index 1, which removes index 0 and moves hostile 2 from index 2 to 1. A
  // pass that simply went on to index 2 would miss it, and engaged_count would be 1.
  the_list.record_pass(0.1f);
  EXPECT_EQ(played("threat_enemy_nearby"), 1);
  EXPECT_EQ(the_list.find(hostile(1)->handle), nullptr) << "the old threat's held record left";
  EXPECT_EQ(the_list.records.size(), 2u);
  EXPECT_EQ(the_list.engaged_count, 2) << "the record behind the pinging one is still counted";
}

// The same in the whole frame, with the old threat's record met in range
// just before the ping takes it away: the scoring after the pass must not
// reach the deleted record (the sanitizer build sees it if it does) and
// still scores the new threat.
TEST_F(CombatTargetPing, TheFrameScoresNothingAPingHasDeleted) {
  combat_target_list& the_list = combat_target_list::instance();
  put(kit->friendly, vector3d{0, 0, 60});
  for (int i = 0; i < 3; ++i) put(hostile(i), vector3d{static_cast<float>(i), 0, 60});
  hero->player->set_soft_target(kit->friendly->handle, 0);  // the old threat, held
  for (int i = 0; i < 52; ++i) the_list.frame_update(0.1f);
  ASSERT_EQ(played("threat_enemy_nearby"), 0);
  // The friendly's held record plus the three hostiles, which the frame lists by itself; the test
  // adds none of them.
  ASSERT_EQ(the_list.records.size(), 4u);
  ASSERT_EQ(the_list.records[0]->entity, kit->friendly->handle);
  put(kit->friendly, vector3d{0, 0, 10});
  put(hostile(0), vector3d{1, 0, 10});
  // The friendly is met in range and counted first. Then hostile 0 pings and replaces it as the
  // threat, which deletes a record already passed; hence two engaged although one of them is gone.
  the_list.frame_update(0.1f);
  EXPECT_EQ(played("threat_enemy_nearby"), 1);
  EXPECT_EQ(the_list.find(kit->friendly->handle), nullptr) << "the old threat's held record left";
  EXPECT_EQ(the_list.engaged_count, 2) << "both were met in range";
  const combat_target_record* threat = the_list.find(hostile(0)->handle);
  ASSERT_NE(threat, nullptr);
  EXPECT_GT(threat->score.target, 0.0f) << "scored all the same";
}

TEST_F(CombatTargetPing, ACoolDownOfTwoSecondsAndAnEffectByKind) {
  struct step {
    float wait;
    int32_t kind;
    const char* effect;  // null: none plays
  };
  // The first ping starts 2 s of cool-down, so 1.9 s later 0.1 s is left and kind 2 is silent.
  // After 0.2 s more kind 5 gets through: it has no effect, yet it starts the cool-down again,
  // which is why kind 2 is silent 1.0 s later. Another 1.1 s frees kind 3, and 2.1 s after that
  // kind 2 plays.
  const step steps[] = {
      {0.0f, 1, "threat_attack_incoming"}, {1.9f, 2, nullptr},           {0.2f, 5, nullptr},
      {1.0f, 2, nullptr},                  {1.1f, 3, "threat_ped_in_danger"}, {2.1f, 2, "threat_friendly"},
  };
  int total = 0;
  for (const step& s : steps) {
    SCOPED_TRACE(s.kind);
    list.record_pass(s.wait);  // the pass runs the cool-down down
    const int before = g_effects_count();
    // Handle 0 names no entity; the effect plays all the same.
    list.trigger_threat_ping(0, s.kind);
    if (s.effect != nullptr) {
      ++total;
      EXPECT_EQ(played(s.effect), 1);
    }
    EXPECT_EQ(g_effects_count() - before, s.effect != nullptr ? 1 : 0);
  }
  EXPECT_EQ(g_effects_count(), total);
}

TEST_F(CombatTargetPing, TheEffectTurnsFromTheHeroTowardsTheThreat) {
  int events = 0;
  // The callback is added to the threat, not the hero, as the event goes to the entity warned of.
  // Its data is one 32-bit word carrying the counter's address, which relies on pointers of that
  // size.
  hostile(2)->add_callback(event_id::THREAT_PING_ACTIVATED,
                           [](event*, uint32_t, uint32_t data) { ++*reinterpret_cast<int*>(data); },
                           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&events)), false);
  place_hero(vector3d{0, 0, 0}, vector3d{0, 0, 1});
  put(hostile(2), vector3d{10, 5, 0});  // to the hero's side and above
  list.trigger_threat_ping(hostile(2)->handle, 1);
  EXPECT_EQ(events, 1);
  ASSERT_EQ(played("threat_attack_incoming"), 1);
  const matrix4x4& o = combat_target_test::g_effects.last_orientation;
  // Row 2 of the matrix is the facing. From (0,0,0) to (10,5,0) the height is left out before
  // normalising, giving (1,0,0); with it, x would be about 0.89 and y about 0.45.
  EXPECT_NEAR(o.m[2][0], 1.0f, 1e-5f) << "facing the threat across the ground";
  EXPECT_NEAR(o.m[2][1], 0.0f, 1e-5f);
  EXPECT_NEAR(o.m[1][1], 1.0f, 1e-5f) << "upright";
  EXPECT_EQ(hero->player->combat_target, hostile(2)->handle);
  EXPECT_FLOAT_EQ(hero->player->combat_target_value, 0.5f) << "an incoming attack is kept for 0.5 s";
  // The hero holds a record for the entity it was warned of.
  combat_target_record* held = combat_target_list::instance().find(hostile(2)->handle);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->held_by_hero);
}

// The combat states ping from their AI jobs: two at once play one warning.
TEST_F(CombatTargetPing, TwoJobsPingingAtOncePlayOneWarning) {
  for (int round = 0; round < 50; ++round) {
    // Clearing the cool-down opens each round afresh; without this only the first round could play
    // anything.
    list.ping_timer = 0.0f;
    const int before = g_effects_count();
    std::atomic<bool> go{false};
    // Both jobs spin on `go` so that they reach the ping as close together as possible. Kinds 0
    // and 1 both have an effect, so one sound is due whichever job wins.
    auto job = [&](int32_t kind) {
      while (!go.load()) {
      }
      list.trigger_threat_ping(0, kind);
      // A lookup follows at once, so that it can overlap the other job's ping.
      list.find(hostile(0)->handle);
    };
    std::thread a(job, 0), b(job, 1);
    go = true;
    // Both threads must have ended before the count and the timer are read.
    a.join();
    b.join();
    ASSERT_EQ(g_effects_count() - before, 1) << "round " << round;
    EXPECT_FLOAT_EQ(list.ping_timer, 2.0f);
  }
}

// Disabled by script (-1) or for a moment (0.1 s) both count; a NaN
// countdown counts as enabled, as 0 does.
TEST_F(CombatTargetRecord, AnyNonZeroCountdownDisablesButNaNDoesNot) {
  combat_target_record rec(hostile(0)->handle);
  const struct {
    float time;
    bool disabled;
  } rows[] = {{-1.0f, true}, {0.1f, true}, {0.0f, false}, {-0.0f, false}, {std::nanf(""), false}};
  // -0.0 equals 0 and so is enabled. NaN is unequal to everything, so a plain `!= 0` would call it
  // disabled; below zero or above zero are both false for it, which gives the answer wanted here.
  for (const auto& r : rows) {
    rec.disabled_time = r.time;
    EXPECT_EQ(rec.is_disabled(), r.disabled) << r.time;
  }
}

}  // namespace
