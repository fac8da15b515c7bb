#include "entity/model/services/game_state.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "script/events/script_event_raise.h"
#include "script/vm/instances/script_instance.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/tables/spawn_table_images.h"

namespace {

entity*& g_manager_hero = g_game_state.hero;  // the record's, while a test runs
std::vector<float>* g_despawned = nullptr;
std::vector<float>* g_completed = nullptr;

float number_of(event* e) {
  script_event_parameter_bytes p = script_event_parameters(e);
  float n = -1.0f;
  if (p.bytes != nullptr && p.size >= sizeof(float)) std::memcpy(&n, p.bytes, sizeof(float));
  return n;
}
void note_despawned(event* e, uint32_t, uint32_t) { g_despawned->push_back(number_of(e)); }
void note_completed(event* e, uint32_t, uint32_t) { g_completed->push_back(number_of(e)); }

// A live item that is ready at once and goes by its reserved position alone
// (the base form), with a script instance the test names.
struct ready_item : active_spawn_item {
  bool try_activate() override { return ready; }
  bool release(bool) override {
    if (owner != nullptr) owner->on_active_item_ended(position);
    position = nullptr;
    ++*released;
    return true;
  }
  void add_entity(uint32_t) override {}
  void collect_flag_sets(std::vector<mString>*) const override {}
  bool ready = true;
  int* released = nullptr;
};

// The manager alone, a hero at the origin facing +z (so the reference point
// lies 48 ahead, at z = 48), and a pacing table of 2 to 10 items.
class SpawnTableManager : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    add_global_event_callback(compute_string_hash("CITY_LIFE_DESPAWNED"), note_despawned, 0, false);
    add_global_event_callback(compute_string_hash("CITY_LIFE_COMPLETED"), note_completed, 0, false);
    g_despawned = &despawned;
    g_completed = &completed;
    hero = std::make_unique<entity>(string_hash("stm_hero"), 0);
    hooks = std::make_unique<scoped_game_state>(g_game_state);
    g_manager_hero = hero.get();
    table.min_count = 2;
    table.max_count = 10;
    table.spawn_interval = 0.0f;
    table.ramp_time = 10.0f;
    table.hold_time = 5.0f;
    table.rest_time = 8.0f;
    table.completions_to_rest = 4;
    m.selection.tables = reinterpret_cast<spawn_table_interface*>(&table_words);
    m.selection.current_pacing_table = &table;
    // Items give their positions back through the manager's pointer.
    saved_manager = g_spawn_table_manager;
    g_spawn_table_manager = &m;
  }
  void TearDown() override {
    m.selection.live_items.clear();
    m.selection.new_items.clear();
    for (ready_item* i : items) delete i;
    while (!m.owned_positions.empty()) m.release_position(m.owned_positions.front());
    for (spawn_respawn_record* r : m.selection.respawn_records) delete r;
    m.selection.respawn_records.clear();
    g_spawn_table_manager = saved_manager;
    m.selection.tables = nullptr;
    m.selection.current_pacing_table = nullptr;
    hooks.reset();
    hero.reset();
    event_registry_shutdown();
    entity_handle_table_free();
  }

  ready_item* live_at(float x, float z, static_spawn_item* owner) {
    auto* at = new reserved_spawn_position{};
    at->position = vector3d(x, 7.0f, z);
    m.owned_positions.push_back(at);
    auto* item = new ready_item();
    item->position = at;
    item->owner = owner;
    item->released = &released;
    m.selection.live_items.push_back(item);
    return item;
  }
  // Runs the pacing `frames` frames at 1/30 s.
  void pace(int frames) {
    for (int i = 0; i < frames; ++i) m.update_pacing(1.0f / 30.0f);
  }
  void succeed(int n) {
    for (int i = 0; i < n; ++i) m.record_city_life_success(instance);
  }

  spawn_table_manager m;
  mission_manager missions_between;
  spawn_pacing_table table{};
  uint32_t table_words[16] = {};
  std::unique_ptr<entity> hero;
  std::unique_ptr<scoped_game_state> hooks;
  std::vector<float> despawned, completed;
  std::vector<ready_item*> items;
  int released = 0;
  spawn_table_manager* saved_manager = nullptr;
  // Only its name hash is read (the respawn record keeps it).
  alignas(8) uint8_t instance_bytes[sizeof(script_instance)] = {};
  script_instance* instance = reinterpret_cast<script_instance*>(instance_bytes);
};

TEST_F(SpawnTableManager, PacingRestsBuildsUpHoldsThePressureAndRestsAgainOverCompletions) {
  scripted_spawn_item owner;
  active_scripted_spawn_item runner;
  runner.owner = &owner;
  runner.set_script_instance(instance);
  m.selection.live_items.push_back(&runner);
  spawn_table_selection& s = m.selection;

  pace(1);  // rest first, at the minimum
  EXPECT_EQ(s.pacing_state, 2u);
  EXPECT_EQ(s.total_wanted, 2u);
  EXPECT_EQ(s.wanted_ambient, 2u);
  pace(8 * 30);  // the rest's 8 s pass
  EXPECT_EQ(s.pacing_state, 0u);
  pace(5 * 30);  // half the ramp
  EXPECT_EQ(s.pacing_state, 0u);
  EXPECT_NEAR(static_cast<double>(s.total_wanted), 6.0, 1.0);
  pace(5 * 30 + 2);  // the ramp is over: pressure at the maximum
  EXPECT_EQ(s.pacing_state, 1u);
  EXPECT_EQ(s.total_wanted, 10u);
  EXPECT_EQ(s.completions, 0u);
  pace(10 * 30);  // held at the maximum: the hold never ends it
  EXPECT_EQ(s.pacing_state, 1u);

  // Each success takes a quarter of the span off, until the minimum rests.
  const uint32_t expected[] = {8, 6, 4};
  for (uint32_t want : expected) {
    succeed(1);
    pace(30);
    EXPECT_EQ(s.total_wanted, want);
    EXPECT_EQ(s.pacing_state, 1u);
  }
  succeed(1);
  pace(1);
  EXPECT_EQ(s.pacing_state, 2u);
  EXPECT_EQ(s.total_wanted, 2u);
  EXPECT_EQ(s.completions, 0u);
  EXPECT_EQ(completed.size(), 4u);
  EXPECT_EQ(completed[0], static_cast<float>(runner.serial));
  EXPECT_TRUE(runner.is_despawn_requested());
  // The 3000 frames of a whole run end where the pacing leads again.
  pace(3000 - (1 + 240 + 150 + 152 + 300 + 90 + 1));
  EXPECT_LE(s.total_wanted, 10u);
  EXPECT_GE(s.total_wanted, 2u);
  m.selection.live_items.clear();
}

TEST_F(SpawnTableManager, TwoSuccessesInOneFramePastTheMinimumRestAtTheMinimum) {
  table.completions_to_rest = 2;
  spawn_table_selection& s = m.selection;
  s.pacing_state = 1;
  s.completions = 1;
  pace(1);
  EXPECT_EQ(s.total_wanted, 6u);
  // Three of two: the total would fall below 0, which an unsigned sum
  // would have taken for the maximum.
  s.completions = 3;
  pace(1);
  EXPECT_EQ(s.pacing_state, 2u);
  EXPECT_EQ(s.total_wanted, 2u);
}

TEST_F(SpawnTableManager, ARampOfNoTimeIsOverAtOnceAndNoCompletionsToRestNeverLowerThePressure) {
  spawn_table_selection& s = m.selection;
  table.ramp_time = 0.0f;
  s.pacing_state = 0;
  pace(1);
  EXPECT_EQ(s.pacing_state, 1u);
  EXPECT_EQ(s.total_wanted, 10u);
  EXPECT_EQ(s.completions, 0u);

  table.ramp_time = 10.0f;
  table.completions_to_rest = 0;
  s.completions = 3;
  pace(1);
  EXPECT_EQ(s.pacing_state, 1u);
  EXPECT_EQ(s.total_wanted, 10u);
}

TEST_F(SpawnTableManager, ALongFrameLeavesBuildUpAtTheTopOfTheRamp) {
  spawn_table_selection& s = m.selection;
  s.pacing_state = 0;
  m.update_pacing(15.0f);  // half again the ramp in one frame
  EXPECT_EQ(s.pacing_state, 1u);
  EXPECT_EQ(s.completions, 0u);  // not 4 - 6, wrapped
  EXPECT_EQ(s.total_wanted, 10u);
}

int g_long_time_raised = 0;
void note_long_time(event*, uint32_t, uint32_t) { ++g_long_time_raised; }

// While the game is paused the timed pacing stands still; between missions
// 75 s of it without a success raise LONG_TIME_LAST_CITY_LIFE once and start
// the timer again.
TEST_F(SpawnTableManager, PausedPacingStandsStillAndSeventyFiveSecondsWithoutASuccessAreRaised) {
  missions_between.state = ms_between_missions;
  mission_manager* saved = g_mission_manager;
  g_mission_manager = &missions_between;
  g_long_time_raised = 0;
  add_global_event_callback(compute_string_hash("LONG_TIME_LAST_CITY_LIFE"), note_long_time, 0, false);
  spawn_table_selection& s = m.selection;
  {
    game_state_record paused = g_game_state;
    paused.paused = true;
    scoped_game_state pause(paused);
    m.update_pacing(100.0f);
    EXPECT_EQ(s.city_life_timer, 0.0f);
    EXPECT_EQ(s.ramp_timer, 0.0f);
    EXPECT_EQ(g_long_time_raised, 0);
  }
  m.update_pacing(74.0f);
  EXPECT_EQ(g_long_time_raised, 0);
  m.update_pacing(1.0f);
  EXPECT_EQ(g_long_time_raised, 1);
  EXPECT_EQ(s.city_life_timer, 0.0f);
  g_mission_manager = saved;
}

TEST_F(SpawnTableManager, TheDespawnPassUsesTheOrdinaryFriendlyAndPackLeavingRadii) {
  scripted_spawn_item plain;
  friendly_spawn_item friendly;  // uses_default_despawn_distance false
  // From the reference point (0, 0, 48): each just inside and just outside.
  struct row {
    static_spawn_item* owner;
    float distance;
    bool leaving, goes;
  };
  const row rows[] = {
      {&plain, 299.0f, false, false}, {&plain, 301.0f, false, true},       {&friendly, 149.0f, false, false},
      {&friendly, 151.0f, false, true}, {&plain, 74.0f, true, false},      {&plain, 76.0f, true, true},
  };
  std::vector<ready_item*> made;
  std::vector<float> want;  // the serials of those that go, in order
  for (const row& r : rows) {
    ready_item* item = live_at(r.distance, 48.0f, r.owner);
    item->pack_leaving = r.leaving ? 1 : 0;
    made.push_back(item);
    if (r.goes) want.push_back(static_cast<float>(item->serial));
  }
  m.despawn_far_items();
  for (size_t i = 0; i < made.size(); ++i) {
    const bool still = std::find(m.selection.live_items.begin(), m.selection.live_items.end(), made[i]) !=
                       m.selection.live_items.end();
    EXPECT_EQ(!still, rows[i].goes) << i;
    if (still) items.push_back(made[i]);
  }
  EXPECT_EQ(despawned, want);
  EXPECT_EQ(released, 3);
}

TEST_F(SpawnTableManager, WithoutAHeroNothingDespawnsAndNothingIsFilled) {
  scripted_spawn_item plain;
  items.push_back(live_at(5000.0f, 0.0f, &plain));
  g_manager_hero = nullptr;
  m.despawn_far_items();
  EXPECT_EQ(m.selection.live_items.size(), 1u);
  m.fill_quotas(1.0f);
  EXPECT_TRUE(m.selection.new_items.empty());
}

// Spawns a ready item at the position it is given.
struct respawning_item : scripted_spawn_item {
  active_spawn_item* spawn(reserved_spawn_position* at) override {
    auto* item = new ready_item();
    item->position = at;
    item->released = released;
    made.push_back(item);
    return item;
  }
  int* released = nullptr;
  std::vector<ready_item*> made;
};

TEST_F(SpawnTableManager, ARequeuedItemLeavesARespawnRecordThatRespawnsWithin300OrTimesOutAfter5s) {
  respawning_item owner;
  owner.released = &released;
  owner.requeue_on_despawn = 1;
  instance->name_hash = compute_string_hash("cl_requeued");
  ready_item* item = live_at(400.0f, 48.0f, &owner);
  item->script = instance;
  m.despawn_far_items();
  ASSERT_EQ(m.selection.respawn_records.size(), 1u);
  spawn_respawn_record* record = m.selection.respawn_records[0];
  EXPECT_EQ(record->item, &owner);
  EXPECT_EQ(record->instance_name, compute_string_hash("cl_requeued"));
  EXPECT_EQ(record->position_was_borrowed, 0);
  EXPECT_TRUE(m.owned_positions.empty());  // the record holds it now

  // Far from it the record waits, then times out after 5 s.
  m.update_respawn_records(4.9f);
  EXPECT_EQ(m.selection.respawn_records.size(), 1u);
  m.update_respawn_records(0.2f);
  EXPECT_TRUE(m.selection.respawn_records.empty());

  // A success is not queued again.
  ready_item* done = live_at(400.0f, 48.0f, &owner);
  done->script = instance;
  done->set_despawn_requested(true);
  m.despawn_far_items();
  EXPECT_TRUE(m.selection.respawn_records.empty());

  // Within 300 of the reference point (0, 0, 48) it comes back at the same
  // position, counted again, waiting for its start.
  ready_item* back = live_at(320.0f, 48.0f, &owner);
  back->script = instance;
  back->counted_as_quest = 1;
  reserved_spawn_position* held = back->position;
  m.despawn_far_items();
  ASSERT_EQ(m.selection.respawn_records.size(), 1u);
  m.update_respawn_records(0.1f);
  EXPECT_EQ(m.selection.respawn_records.size(), 1u);  // 320 away: it waits
  held->position.x = 299.0f;
  m.update_respawn_records(0.1f);
  EXPECT_TRUE(m.selection.respawn_records.empty());
  ASSERT_EQ(owner.made.size(), 1u);
  ASSERT_EQ(m.selection.new_items, (std::vector<active_spawn_item*>{owner.made[0]}));
  EXPECT_EQ(owner.made[0]->position, held);
  EXPECT_EQ(owner.made[0]->counted_as_quest, 1);
  EXPECT_EQ(m.selection.active_quest, 1u);
  EXPECT_EQ(m.owned_positions, (std::vector<reserved_spawn_position*>{held}));
  items.push_back(owner.made[0]);
}

TEST_F(SpawnTableManager, ARespawnThatKeepsFailingKeepsItsPositionUntilItTimesOut) {
  // A scripted item whose start fails (no pack manager), at the hero's feet.
  scripted_spawn_item owner;
  owner.requeue_on_despawn = 1;
  owner.script_name = mString("cl_fails");
  auto* at = new reserved_spawn_position{};
  at->position = vector3d(0.0f, 0.0f, 48.0f);
  auto* record = new spawn_respawn_record();
  record->position = at;
  record->item = &owner;
  m.selection.respawn_records.push_back(record);
  for (int i = 0; i < 4; ++i) {
    m.update_respawn_records(1.0f);
    ASSERT_EQ(m.selection.respawn_records.size(), 1u);
    EXPECT_EQ(record->position, at);
    EXPECT_TRUE(m.owned_positions.empty());
    EXPECT_TRUE(m.selection.new_items.empty());
  }
  EXPECT_EQ(owner.live_count, 0u);
  // The manager made it, so the time-out frees it (no list holds it).
  m.update_respawn_records(1.0f);
  EXPECT_TRUE(m.selection.respawn_records.empty());
  EXPECT_TRUE(m.owned_positions.empty());
}

TEST_F(SpawnTableManager, QuotasFillOnlyWhileThePackManagerIsIdleOrSuspendedAndTheMemoryServiceIsNotLoading) {
  respawning_item pooled;
  pooled.released = &released;
  m.selection.ambient_pool = {&pooled};
  m.selection.wanted_ambient = 1;
  region_pack_manager packs;
  mission_memory_manager memory;
  region_pack_manager* saved_packs = g_region_pack_manager;
  mission_memory_manager* saved_memory = g_mission_memory_manager;
  g_region_pack_manager = &packs;
  g_mission_memory_manager = &memory;
  struct row {
    int32_t state;
    uint8_t suspended;
    int32_t in_flight;
    bool fills;
  };
  const row rows[] = {
      {region_pack_manager::state_idle, 0, 0, true},     {region_pack_manager::state_load_lists, 0, 0, false},
      {region_pack_manager::state_load_lists, 1, 0, true}, {region_pack_manager::state_idle, 0, 1, false},
      {region_pack_manager::state_unload, 1, 1, false},
  };
  for (const row& r : rows) {
    packs.state = r.state;
    packs.suspended = r.suspended;
    memory.in_flight = r.in_flight;
    m.selection.active_ambient = 0;
    const size_t before = pooled.made.size();
    m.fill_quotas(1.0f / 30.0f);
    EXPECT_EQ(pooled.made.size() - before, r.fills ? 1u : 0u) << r.state << " " << int{r.suspended} << " " << r.in_flight;
  }
  memory.in_flight = 0;
  g_region_pack_manager = saved_packs;
  g_mission_memory_manager = saved_memory;
  for (ready_item* i : pooled.made) items.push_back(i);
  m.selection.ambient_pool.clear();
}

// Stars mode and the distance override have no switch, and the base count,
// the street percent and the limit of active items have no reader: a run
// with other values paces exactly as one with the first ones.
TEST_F(SpawnTableManager, TheUnreadFiguresChangeNothingAndStarsModeNeverStarts) {
  spawn_table_manager other;
  other.selection.tables = m.selection.tables;
  other.selection.current_pacing_table = &table;
  other.pacing = 3;
  other.street_percent = 0.9f;
  other.street_percent_override = 1;
  other.selection.max_active_spawn_items = 1;
  for (int frame = 0; frame < 3000; ++frame) {
    m.frame_advance(1.0f / 30.0f);
    other.update_pacing(1.0f / 30.0f);
    ASSERT_EQ(m.selection.total_wanted, other.selection.total_wanted) << frame;
    ASSERT_EQ(m.selection.pacing_state, other.selection.pacing_state) << frame;
  }
  EXPECT_EQ(m.selection.stars_mode, 0);
  EXPECT_EQ(m.stars_damage_enabled, 0);
  EXPECT_EQ(m.distance_override_enabled, 0);
  other.selection.tables = nullptr;
  other.selection.current_pacing_table = nullptr;
}

TEST_F(SpawnTableManager, StartedItemsArePromotedInOrderAndTheOthersWait) {
  scripted_spawn_item owner;
  auto* a = new ready_item();
  auto* b = new ready_item();
  auto* c = new ready_item();
  b->ready = false;
  for (ready_item* i : {a, b, c}) {
    i->released = &released;
    items.push_back(i);
    m.selection.new_items.push_back(i);
  }
  m.promote_started_items();
  EXPECT_EQ(m.selection.live_items, (std::vector<active_spawn_item*>{a, c}));
  EXPECT_EQ(m.selection.new_items, (std::vector<active_spawn_item*>{b}));
}

TEST_F(SpawnTableManager, ResetDespawnsEverythingAndRestoresTheFiguresAScriptChanged) {
  scripted_spawn_item plain;
  live_at(10.0f, 48.0f, &plain);
  m.selection.active_ambient = 1;
  m.spawn_min_distance = 10.0f;
  m.spawn_max_distance = 20.0f;
  m.despawn_distance = 30.0f;
  m.lookahead_distance = 4.0f;
  m.collectibles_disabled = 1;
  m.selection.set_pacing_override(true, 1, 2, 3.0f, 4.0f, 5.0f, 6);
  m.selection.mission_categories["m_test"].push_back(mission_category_record{});
  region_pack_manager packs;
  region_pack_manager* saved_packs = g_region_pack_manager;
  g_region_pack_manager = &packs;
  packs.set_quest_giver_lock(true);
  packs.swap_request = 0;
  m.reset();
  g_region_pack_manager = saved_packs;
  EXPECT_TRUE(m.selection.mission_categories.empty());
  EXPECT_EQ(packs.giver_lock, 0) << "the mission's lock on the quest giver is lifted";
  EXPECT_EQ(packs.swap_request, 1);
  EXPECT_TRUE(m.selection.live_items.empty());
  EXPECT_EQ(released, 1);
  EXPECT_EQ(m.selection.active_ambient, 0u);
  EXPECT_EQ(m.spawn_min_distance, 90.0f);
  EXPECT_EQ(m.spawn_max_distance, 200.0f);
  EXPECT_EQ(m.despawn_distance, 300.0f);
  EXPECT_EQ(m.lookahead_distance, 24.0f);
  EXPECT_EQ(m.collectibles_disabled, 0);
  EXPECT_EQ(m.selection.pacing_override, nullptr);
}

// ---- persistence of spawn item scripts ----

// A number that counts its destruction, to see which records go.
struct counted_num : persistence_num {
  counted_num(float v, int* gone) : persistence_num(v), gone(gone) {}
  ~counted_num() override { ++*gone; }
  int* gone;
};

TEST_F(SpawnTableManager, ASaveHandedToTheRespawnRecordIsReadByTheRespawnedInstance) {
  respawning_item owner;
  owner.released = &released;
  owner.requeue_on_despawn = 1;
  const uint32_t name = compute_string_hash("cl_saver0");
  instance->name_hash = name;
  ready_item* item = live_at(320.0f, 48.0f, &owner);
  item->script = instance;
  reserved_spawn_position* held = item->position;
  m.despawn_far_items();
  ASSERT_EQ(m.selection.respawn_records.size(), 1u);

  // The script's save: the second value of a name wins.
  m.selection.persistence_start_save(name, 9.0f);
  m.selection.persistence_save_value(name, "stage", new persistence_num(3.0f));
  m.selection.persistence_save_value(name, "stage", new persistence_num(4.0f));
  m.selection.persistence_end_save(name);
  EXPECT_TRUE(m.selection.pending_saves.empty());
  spawn_persistence_record* saved = m.selection.respawn_records[0]->saved_state;
  ASSERT_NE(saved, nullptr);
  // Its number is the time-out: 5 s no longer ends the wait.
  m.update_respawn_records(6.0f);
  ASSERT_EQ(m.selection.respawn_records.size(), 1u);

  held->position.x = 10.0f;
  m.update_respawn_records(0.1f);
  ASSERT_EQ(owner.made.size(), 1u);
  ready_item* back = owner.made[0];
  EXPECT_EQ(m.selection.saved_state_by_item.at(back->serial), saved);

  alignas(8) uint8_t other_bytes[sizeof(script_instance)] = {};
  auto* respawned = reinterpret_cast<script_instance*>(other_bytes);
  respawned->name_hash = compute_string_hash("cl_saver1");
  back->script = respawned;
  EXPECT_TRUE(m.selection.persistence_has_data(respawned));
  EXPECT_FALSE(m.selection.persistence_has_data(instance));
  persistence_data_base* stage = m.selection.persistence_get_value(respawned, "stage");
  ASSERT_NE(stage, nullptr);
  ASSERT_TRUE(stage->is_num());
  EXPECT_EQ(static_cast<persistence_num*>(stage)->value, 4.0f);
  // A name never saved has no value, and is entered.
  EXPECT_EQ(m.selection.persistence_get_value(respawned, "never"), nullptr);
  EXPECT_EQ(saved->values.count(mString("never")), 1u);
  EXPECT_EQ(m.selection.persistence_get_value(instance, "stage"), nullptr);

  // Its removal (which destroys the item) destroys the record.
  m.despawn_all();
  EXPECT_TRUE(m.selection.saved_state_by_item.empty());
}

TEST_F(SpawnTableManager, AnItemUnlistedByThePackManagerLeavesNoSavedStateForTheNextItem) {
  scripted_spawn_item plain;
  const uint32_t name = compute_string_hash("cl_unlisted0");
  instance->name_hash = name;
  ready_item* item = live_at(10.0f, 48.0f, &plain);
  item->script = instance;
  int gone = 0;
  auto* record = new spawn_persistence_record();
  record->values[mString("n")] = new counted_num(1.0f, &gone);
  m.selection.saved_state_by_item[item->serial] = record;
  m.selection.persistence_start_save(name, 5.0f);
  m.selection.persistence_save_value(name, "p", new counted_num(2.0f, &gone));

  region_pack_unlist_live_item(item);  // destroys it
  EXPECT_TRUE(m.selection.live_items.empty());
  EXPECT_TRUE(m.selection.saved_state_by_item.empty());
  EXPECT_TRUE(m.selection.pending_saves.empty());
  EXPECT_EQ(gone, 2);

  // The next item, wherever it is allocated, finds nothing.
  ready_item* next = live_at(10.0f, 48.0f, &plain);
  items.push_back(next);
  next->script = instance;
  EXPECT_FALSE(m.selection.persistence_has_data(instance));
}

TEST_F(SpawnTableManager, ASecondEndOfSaveReplacesAndDestroysTheSavedStateItFinds) {
  auto* respawn = new spawn_respawn_record();
  const uint32_t name = compute_string_hash("cl_twice0");
  respawn->instance_name = name;
  m.selection.respawn_records.push_back(respawn);
  int gone = 0;
  m.selection.persistence_start_save(name, 5.0f);
  m.selection.persistence_save_value(name, "a", new counted_num(1.0f, &gone));
  m.selection.persistence_end_save(name);
  spawn_persistence_record* first = respawn->saved_state;
  ASSERT_NE(first, nullptr);
  // A start before any end replaces the pending record, destroying it.
  m.selection.persistence_start_save(name, 6.0f);
  m.selection.persistence_save_value(name, "b", new counted_num(2.0f, &gone));
  m.selection.persistence_start_save(name, 7.0f);
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(m.selection.pending_saves.size(), 1u);
  // The second end replaces the first saved state and destroys it.
  m.selection.persistence_end_save(name);
  EXPECT_EQ(gone, 2);
  ASSERT_NE(respawn->saved_state, nullptr);
  EXPECT_EQ(respawn->saved_state->number, 7.0f);
  EXPECT_TRUE(m.selection.pending_saves.empty());
  delete respawn->saved_state;
  respawn->saved_state = nullptr;
}

TEST_F(SpawnTableManager, AnEndOfSaveWithoutARespawnRecordLeavesItPendingUntilTheInstanceIsReleased) {
  scripted_spawn_item plain;
  const uint32_t name = compute_string_hash("cl_pending0");
  instance->name_hash = name;
  ready_item* item = live_at(10.0f, 48.0f, &plain);
  item->script = instance;
  int gone = 0;
  m.selection.persistence_start_save(name, 5.0f);
  m.selection.persistence_save_value(name, "a", new counted_num(1.0f, &gone));
  m.selection.persistence_end_save(name);
  EXPECT_EQ(m.selection.pending_saves.count(name), 1u);
  // Without a pending record a value is freed, not kept.
  m.selection.persistence_save_value(compute_string_hash("cl_nobody"), "x", new counted_num(0.0f, &gone));
  EXPECT_EQ(gone, 1);

  m.despawn_all();  // destroys the item
  EXPECT_TRUE(m.selection.pending_saves.empty());
  EXPECT_EQ(gone, 2);
}

}  // namespace
