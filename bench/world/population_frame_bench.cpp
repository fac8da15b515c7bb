// The spawn table manager's whole frame (pacing, the despawn pass, the quota
// fill and the promotion of started items) while the population turns over:
// a pacing table of 10 to 10 items, ambient and quest pools whose items
// stand round the hero, the region pack manager idle and the memory service
// not loading. A warm-up fills the quotas; each timed frame then sends two
// live items away (forced despawns), and the same frame's quota fill makes
// two again, so every frame despawns two and spawns two.
// Reference, a contrast: the same frame with every quota met ("steady"),
// which spawns and despawns nothing; what the turnover frame costs beyond
// it is the two despawns and two spawns, the spawners' own allocations
// included. There is no floor: the figure shows how the frame's cost grows
// with the work it has to do.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/tables/spawn_table_images.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

constexpr uint32_t quota = 10;

// A live item that is ready at once and goes by its reserved position.
struct standing_item : active_spawn_item {
  bool try_activate() override { return true; }
  bool release(bool) override {
    if (owner != nullptr) owner->on_active_item_ended(position);
    position = nullptr;
    return true;
  }
  void add_entity(uint32_t) override {}
  void collect_flag_sets(std::vector<mString>*) const override {}
};

// Makes its live items at positions of its own round the hero, inside every
// despawn radius, so none goes while the frames are timed.
struct standing_spawner : scripted_spawn_item {
  active_spawn_item* spawn(reserved_spawn_position*) override {
    auto* at = new reserved_spawn_position{};
    const float a = static_cast<float>(made.size()) * 0.7f;
    at->position = vector3d(20.0f * std::cos(a), 0.0f, 40.0f + 20.0f * std::sin(a));
    manager->owned_positions.push_back(at);
    auto* item = new standing_item();
    item->position = at;
    item->owner = this;
    // Items the frame despawns are the manager's to delete; only those
    // that stand for good are kept here for the clean-up.
    if (keeps_items) made.push_back(item);
    ++spawned;
    return item;
  }
  spawn_table_manager* manager = nullptr;
  std::vector<standing_item*> made;
  bool keeps_items = true;
  uint64_t spawned = 0;
};

// Live items the churn case sends away each frame (forced despawns), which
// the same frame's quota fill makes again.
constexpr uint32_t churn_per_frame = 2;

void population_frame(benchmark::State& state, bool churn) {
  entity_handle_table_init();
  event_registry_setup();
  srand(1);
  auto hero = std::make_unique<entity>(string_hash("bench_hero"), 0);
  game_state_record with_hero = g_game_state;
  with_hero.hero = hero.get();
  auto game = std::make_unique<scoped_game_state>(with_hero);

  spawn_table_manager m;
  spawn_pacing_table table{};
  table.min_count = quota;
  table.max_count = quota;
  table.spawn_interval = 0.0f;
  table.ramp_time = 10.0f;
  table.hold_time = 5.0f;
  table.rest_time = 8.0f;
  table.completions_to_rest = 4;
  uint32_t table_words[16] = {};
  m.selection.tables = reinterpret_cast<spawn_table_interface*>(&table_words);
  m.selection.current_pacing_table = &table;
  spawn_table_manager* saved_manager = g_spawn_table_manager;
  g_spawn_table_manager = &m;
  region_pack_manager packs;
  mission_memory_manager memory;
  region_pack_manager* saved_packs = g_region_pack_manager;
  mission_memory_manager* saved_memory = g_mission_memory_manager;
  g_region_pack_manager = &packs;
  g_mission_memory_manager = &memory;
  standing_spawner ambient, quest;
  ambient.manager = &m;
  quest.manager = &m;
  ambient.keeps_items = quest.keeps_items = !churn;
  m.selection.ambient_pool = {&ambient};
  m.selection.quest_pool = {&quest};

  for (int frame = 0; frame < 60; ++frame) m.frame_advance(1.0f / 30.0f);
  const size_t live = m.selection.live_items.size();
  if (m.selection.active_ambient + m.selection.active_quest != m.selection.total_wanted || live == 0) {
    char why[160];
    std::snprintf(why, sizeof why, "quotas not full after the warm-up: %u ambient + %u quest of %u wanted, %zu live",
                  m.selection.active_ambient, m.selection.active_quest, m.selection.total_wanted, live);
    state.SkipWithError(why);
  } else {
    const uint64_t spawned_before = ambient.spawned + quest.spawned;
    uint64_t sent = 0;
    for (auto _ : state) {
      if (churn) {
        uint32_t n = 0;
        for (active_spawn_item* item : m.selection.live_items) {
          if (n == churn_per_frame) break;
          if (item->forced_despawn != 0) continue;
          item->forced_despawn = 1;
          ++n;
        }
        sent += n;
      }
      m.frame_advance(1.0f / 30.0f);
      benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["despawned_per_frame"] = static_cast<double>(sent) / frames;
    state.counters["spawned_per_frame"] = static_cast<double>(ambient.spawned + quest.spawned - spawned_before) / frames;
    if (churn && ambient.spawned + quest.spawned == spawned_before)
      state.SkipWithError("the churn case spawned nothing while timed");
  }
  state.counters["live_items"] = static_cast<double>(m.selection.live_items.size());
  state.counters["wanted"] = static_cast<double>(m.selection.total_wanted);

  // The churn's live items (and their positions) go the way a despawn takes
  // them; the standing ones are deleted from the spawners' lists.
  if (churn) m.despawn_all();
  m.selection.live_items.clear();
  m.selection.new_items.clear();
  for (standing_item* i : ambient.made) delete i;
  for (standing_item* i : quest.made) delete i;
  while (!m.owned_positions.empty()) m.release_position(m.owned_positions.front());
  for (spawn_respawn_record* r : m.selection.respawn_records) delete r;
  m.selection.respawn_records.clear();
  m.selection.ambient_pool.clear();
  m.selection.quest_pool.clear();
  m.selection.tables = nullptr;
  m.selection.current_pacing_table = nullptr;
  g_region_pack_manager = saved_packs;
  g_mission_memory_manager = saved_memory;
  g_spawn_table_manager = saved_manager;
  game.reset();
  hero.reset();
  event_registry_shutdown();
  entity_handle_table_free();
}
// Every quota met: what city life costs a frame in its steady state.
void BM_PopulationFrameAtFullQuotas(benchmark::State& state) { population_frame(state, false); }
// The population turning over: each frame sends two live items away and
// the quota fill makes two again.
void BM_PopulationFrameWithChurn(benchmark::State& state) { population_frame(state, true); }
BENCHMARK(BM_PopulationFrameWithChurn)->Name("population_frame/ruvade/frame")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PopulationFrameAtFullQuotas)->Name("population_frame/steady/frame")->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"steady"}); }
