// The upgrade store's availability pass over 1,000 upgrades in 100 chains of
// depth 10, each upgrade needing the one below it in its chain (listed after
// it, so the pass in index order goes down each chain before it can decide),
// measured against a pass in topological order that works each upgrade out
// once from prerequisites already decided. Both start from the same states
// and must end in the same ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/upgrades_writer.h"
#include "interfaces/rpg_interface.h"
#include "resources/mash/mash_object.h"
#include "world/peds/upgrades/rpg_upgrades.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {

constexpr int32_t chains = 100;
constexpr int32_t depth = 10;
constexpr int32_t count = chains * depth;

rpg_interface* g_rpg = nullptr;

// Upgrade i sits at depth 9 - i / 100 of chain i % 100 and needs i + 100;
// the chains' bottoms (the last 100) are purchased.
upgrades_writer chain_list() {
  upgrades_writer w;
  for (int32_t i = 0; i < count; ++i) {
    upgrade_entry e;
    e.name = "UPGRADE_" + std::to_string(i);
    e.kind = i % 3;
    e.cost = 100.0f;
    e.track_order = i;
    if (i + chains < count) e.prerequisites = {i + chains};
    if (i + chains >= count) e.state = upgrade_manager::state_purchased;
    w.upgrades.push_back(e);
  }
  return w;
}

struct scene {
  rpg_interface rpg;
  std::unique_ptr<fixture_buffer> bytes;
  rpg_upgrades* list = nullptr;
  upgrade_manager store;
  std::vector<int32_t> topological;  // prerequisites first
  std::unique_ptr<scoped_install<mission_game_services>> installed;

  scene() {
    for (int i = 0; i < 4; ++i) rpg.stats.push_back(new rpg_stat());
    rpg.experience_pool = 50.0f;
    g_rpg = &rpg;
    mission_game_services s = mission_game();
    s.hero_rpg = [] { return g_rpg; };
    s.hero_exists = [] { return g_rpg != nullptr; };
    installed = std::make_unique<scoped_install<mission_game_services>>(mission_game, s);
    bytes = std::make_unique<fixture_buffer>(chain_list().finish());
    list = mash_fixup_resource<rpg_upgrades>(bytes->data(), bytes->size());
    if (list == nullptr) {
      std::fprintf(stderr, "upgrade_availability_bench: the chain list did not load\n");
      std::abort();
    }
    store.load_from(list, "docks");
    for (int32_t i = count - 1; i >= 0; --i) topological.push_back(i);
  }
  ~scene() {
    list->release_members();
    installed.reset();
    g_rpg = nullptr;
  }
  std::vector<int32_t> states() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(store.get_state(i));
    return out;
  }
};

// The same rules as the store's pass, each upgrade once, in an order that
// has every prerequisite decided before the upgrades that need it.
void topological_pass(upgrade_manager& s, const std::vector<int32_t>& order) {
  for (int32_t i : order) {
    rpg_upgrade* r = s.upgrades[static_cast<size_t>(i)];
    if (r->state == upgrade_manager::state_temporarily_purchased || r->state == upgrade_manager::state_purchased)
      continue;
    if (mission_game().hero_rpg() == nullptr || s.get_kind_stat_number(i) < 0) continue;
    int32_t lowest = upgrade_manager::state_purchased;
    for (uint32_t k = 0; k < r->prerequisites.count; ++k)
      lowest = std::min(lowest, s.upgrades[static_cast<size_t>(r->prerequisites.data[k])]->state);
    const bool locked = (s.check_quests && !s.is_quest_requirement_met(i)) ||
                        (r->prerequisites.count != 0 && lowest <= upgrade_manager::state_available);
    if (locked) {
      r->is_new = 0;
      r->previous_state = r->state;
      r->state = upgrade_manager::state_locked;
      continue;
    }
    if (s.is_purchasable(i)) {
      s.purchase(i, false);
      continue;
    }
    if (r->previous_state != upgrade_manager::state_available)
      r->is_new = r->previous_state == upgrade_manager::state_locked ? 1 : 0;
    r->previous_state = r->state;
    r->state = upgrade_manager::state_available;
  }
}

// Both passes from fresh stores must agree before anything is timed.
bool same_final_states() {
  std::vector<int32_t> a, b;
  {
    scene ours;
    ours.store.dirty = true;
    ours.store.frame(0.0f);
    a = ours.states();
  }
  {
    scene reference;
    topological_pass(reference.store, reference.topological);
    b = reference.states();
  }
  const int32_t available = static_cast<int32_t>(std::count(a.begin(), a.end(), 1));
  if (a != b || available != chains) {
    std::fprintf(stderr, "upgrade_availability_bench: the passes disagree (%d available)\n", available);
    return false;
  }
  return true;
}

void BM_store(benchmark::State& state) {
  if (!same_final_states()) {
    state.SkipWithError("the passes disagree");
    return;
  }
  scene s;
  for (auto _ : state) {
    s.store.dirty = true;
    s.store.frame(0.0f);
    benchmark::DoNotOptimize(s.store.upgrades.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_store)->Name("upgrade_availability/ruvade");

void BM_topological(benchmark::State& state) {
  scene s;
  for (auto _ : state) {
    topological_pass(s.store, s.topological);
    benchmark::DoNotOptimize(s.store.upgrades.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_topological)->Name("upgrade_availability/topological");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"topological"}); }
