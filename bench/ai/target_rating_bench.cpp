// A target search's rating of 160 candidates: one forced scan step of a
// search module over 160 enemy actors, which tests each against the enemy
// and alive flags, rates its threat by team and sorts the kept candidates,
// against the same 160 bare validity calls and a std::sort of 160 floats in
// the same run: what the module adds is its bookkeeping, the threat rating
// and the sort of whole hits.
//
// Goal: report the figures beside the reference.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ai/behaviours/target_search/target_search_inode.h"
#include "ai/behaviours/target_search/target_validity.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/teams/ai_team_relations.h"
#include "entity_world_bench_scope.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/damage_interface.h"

namespace {

constexpr int candidate_count = 160;
constexpr uint32_t kind = ai_target::TARGET_AI_ENEMY | ai_target::TARGET_ALIVE;

// A search over the scene's candidates, each rated by the validity test and
// a value that varies from one to the next.
class bench_search : public target_search_inode {
 public:
  void start_candidates() override { at = 0; }
  void next_candidate() override { ++at; }
  bool candidates_done() override { return at >= handles.size(); }
  uint32_t current_candidate() override { return at < handles.size() ? handles[at] : 0u; }
  void end_candidates() override { at = handles.size(); }
  float score_candidate(target_hit_info& hit, float, float, float, float, float, float, uint32_t) override {
    entity_base* e = entity_base_from_handle(hit.handle);
    if (!is_valid_target(get_actor(), e, search_kind, 0, ai_team_none)) return -1.0f;
    return values[at];
  }
  std::vector<uint32_t> handles;
  std::vector<float> values;
  size_t at = 0;
};

struct scene {
  scene() {
    ai_team_relations_init();
    ai_team_set_hates(0, 6);
    searcher = std::make_unique<ai_test::ai_actor>("bench_searcher", 0);
    searcher->core->owner = searcher.get();
    search = static_cast<bench_search*>(searcher->core->add_inode(new bench_search()));
    for (int i = 0; i < candidate_count; ++i) {
      auto c = std::make_unique<ai_test::ai_actor>(("bench_enemy_" + std::to_string(i)).c_str(), 6);
      c->interfaces = new entity_interface_table();
      auto* d = new damage_interface();
      interface_table_insert(c->interfaces, d);
      d->owner = c.get();
      d->hit_points.maximum = 100;
      d->hit_points.current = 100;
      // Scattered values: the sort has real work.
      const float value = static_cast<float>((i * 7919) % candidate_count) / candidate_count + 0.01f;
      search->handles.push_back(c->handle);
      search->values.push_back(value);
      candidates.push_back(std::move(c));
    }
    ok = search->scan_now(kind, 0) && search->previous->size() == candidate_count;
  }
  ~scene() {
    candidates.clear();
    searcher.reset();
    ai_team_relations_init();
  }
  bool ok = false;
  std::unique_ptr<ai_test::ai_actor> searcher;
  bench_search* search = nullptr;
  std::vector<std::unique_ptr<ai_test::ai_actor>> candidates;
};

scene* g_scene = nullptr;

bool ready(benchmark::State& st) {
  if (g_scene != nullptr && g_scene->ok) return true;
  st.SkipWithError("the scene's first scan did not rate every candidate");
  return false;
}

void rate_ruvade(benchmark::State& st) {
  if (!ready(st)) return;
  bench_search* s = g_scene->search;
  for (auto _ : st) {
    // A fresh scan each time: clear the target so the best is adopted again.
    s->clear_target();
    benchmark::DoNotOptimize(s->scan_now(kind, 0));
  }
  st.counters["kept"] = static_cast<double>(s->previous->size());
  st.SetItemsProcessed(st.iterations() * candidate_count);
}
BENCHMARK(rate_ruvade)->Name("rate_and_sort_160/ruvade");

void rate_reference(benchmark::State& st) {
  if (!ready(st)) return;
  bench_search* s = g_scene->search;
  entity_base* self = g_scene->searcher.get();
  std::vector<entity_base*> entities;
  for (const auto& c : g_scene->candidates) entities.push_back(c.get());
  std::vector<float> values(candidate_count);
  for (auto _ : st) {
    int valid = 0;
    for (int i = 0; i < candidate_count; ++i)
      valid += is_valid_target(self, entities[static_cast<size_t>(i)], kind, 0, ai_team_none) ? 1 : 0;
    std::copy(s->values.begin(), s->values.end(), values.begin());
    std::sort(values.begin(), values.end(), [](float a, float b) { return a > b; });
    benchmark::DoNotOptimize(valid);
    benchmark::DoNotOptimize(values.data());
  }
  st.SetItemsProcessed(st.iterations() * candidate_count);
}
BENCHMARK(rate_reference)->Name("rate_and_sort_160/std_sort_and_validity");

}  // namespace

int main(int argc, char** argv) {
  return entity_world_bench_main(argc, argv, g_scene, {"std_sort_and_validity"});
}
