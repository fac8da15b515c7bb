// The hero's target search over 200 AI fighters, rated by the shared rating
// from his viewpoint (enemy and alive flags, the default search volume):
//
// - the spread search, one step a frame at quota 10, against one exhaustive
//   step over the same candidates in the same run. The figures are the cost
//   of one frame's step (averaged over a whole walk) and the frames a walk
//   takes to its result; goal: a frame's step at most 1/5 of the
//   exhaustive step.
// - the deferred line of sight (the candidates rated without it into a
//   table, then pick_best testing sight on the ranked ones until one
//   passes) against a sight test in every rating. The counters give the
//   line checks each makes; the fighters stand in the entity grid, so every
//   line walks it.
//
// Goal: report the figures beside the references.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/behaviours/target_search/target_rating.h"
#include "ai/behaviours/target_search/target_search_inode.h"
#include "ai/behaviours/target_search/target_validity.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/teams/ai_team_relations.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity_world_bench_scope.h"
#include "interfaces/damage/damage_interface.h"
#include "physics/collision/entities/entity_grid.h"

namespace {

constexpr int fighter_count = 200;
constexpr int32_t spread_quota = 10;
constexpr uint32_t kind = ai_target::TARGET_AI_ENEMY | ai_target::TARGET_ALIVE;
constexpr uint32_t sight = ai_target::TARGET_LOS;
constexpr uint32_t hero_team = 0;
constexpr uint32_t enemy_team = 6;

// The hero's search over the fighters, in the order they were made, each
// rated by the module's own evaluation.
class fighter_search : public target_search_inode {
 public:
  void start_candidates() override { at = 0; }
  void next_candidate() override { ++at; }
  bool candidates_done() override { return at >= handles.size(); }
  bool candidate_is_self() override { return false; }
  uint32_t current_candidate() override { return at < handles.size() ? handles[at] : 0u; }
  void end_candidates() override { at = handles.size(); }
  std::vector<uint32_t> handles;
  size_t at = 0;
};

struct scene {
  scene() {
    ai_team_relations_init();
    hero = std::make_unique<ai_test::ai_actor>("bench_hero", hero_team);
    hero->core->owner = hero.get();
    hero->core->alive = 1;
    hero->set_abs_position(vector3d(0.0f, 0.0f, 0.0f));
    search = static_cast<fighter_search*>(hero->core->add_inode(new fighter_search()));
    for (int i = 0; i < fighter_count; ++i) {
      auto f = std::make_unique<ai_test::ai_actor>(("bench_fighter_" + std::to_string(i)).c_str(), enemy_team);
      f->core->owner = f.get();
      f->interfaces = new entity_interface_table();
      auto* d = new damage_interface();
      interface_table_insert(f->interfaces, d);
      d->owner = f.get();
      d->hit_points.maximum = 100;
      d->hit_points.current = 100;
      // A disc round the hero: about half of them in his 90 degree cone
      // and band, the rest behind or beyond.
      const float angle = static_cast<float>(i) * 2.39996f;
      const float r = 2.0f + static_cast<float>((i * 37) % 40);
      const vector3d at(r * std::sin(angle), 0.0f, r * std::cos(angle));
      f->set_abs_position(at);
      f->flags |= entity_base::flag_visible;
      the_entity_grid().place(f.get(), vector3d(at.x - 0.5f, at.y, at.z - 0.5f),
                              vector3d(at.x + 0.5f, at.y + 2.0f, at.z + 0.5f));
      search->handles.push_back(f->handle);
      fighters.push_back(std::move(f));
    }
    origin = vector3d(0.0f, 1.5f, 0.0f);
    // The frames one spread walk takes to its result.
    search->clear_target();
    search->start_scan(spread_quota, kind);
    while (search->is_scanning() && frames_to_result < 1000) {
      search->scan_step(0.033f, false);
      ++frames_to_result;
    }
    ok = search->has_target() && !search->previous->empty();
    kept = static_cast<int>(search->previous->size());
  }
  ~scene() {
    for (const auto& f : fighters) {
      the_entity_grid().remove(f.get());
      delete f->interfaces;  // with the damage interface it owns
      f->interfaces = nullptr;
    }
    fighters.clear();
    hero.reset();
    the_entity_grid().clear();
    ai_team_relations_init();
  }
  bool ok = false;
  int frames_to_result = 0;
  int kept = 0;
  vector3d origin{0, 0, 0};
  std::unique_ptr<ai_test::ai_actor> hero;
  fighter_search* search = nullptr;
  std::vector<std::unique_ptr<ai_test::ai_actor>> fighters;
};

scene* g_scene = nullptr;

bool ready(benchmark::State& st) {
  if (g_scene != nullptr && g_scene->ok) return true;
  st.SkipWithError("the scene's spread walk found no target");
  return false;
}

// One frame's step; a finished walk starts the next at once.
void spread_step(benchmark::State& st) {
  if (!ready(st)) return;
  fighter_search* s = g_scene->search;
  s->stop_scan();
  for (auto _ : st) {
    if (!s->is_scanning()) {
      s->clear_target();
      s->start_scan(spread_quota, kind);
    }
    benchmark::DoNotOptimize(s->scan_step(0.033f, false));
  }
  st.counters["frames_to_result"] = g_scene->frames_to_result;
  st.counters["kept"] = g_scene->kept;
}
BENCHMARK(spread_step)->Name("hero_scan_200/ruvade");

void exhaustive_step(benchmark::State& st) {
  if (!ready(st)) return;
  fighter_search* s = g_scene->search;
  for (auto _ : st) {
    s->clear_target();
    benchmark::DoNotOptimize(s->scan_now(kind, 1));
  }
  st.counters["frames_to_result"] = 1;
}
BENCHMARK(exhaustive_step)->Name("hero_scan_200/exhaustive");

float rate(target_hit_info& hit, uint32_t flags, target_search_results* table) {
  return target_search_results::collect(&hit, g_scene->hero.get(), g_scene->origin, vector3d(0, 0, 1),
                                        vector3d(0, 1, 0), -2.0f, 30.0f, -10.0f, 10.0f, 0.7071f, 0.7071f, flags,
                                        nullptr, table, hit.handle, target_search_results::no_team);
}

void deferred_sight(benchmark::State& st) {
  if (!ready(st)) return;
  int lines = 0;
  for (auto _ : st) {
    target_search_results table(sight, g_scene->hero.get(), &g_scene->origin);
    for (uint32_t h : g_scene->search->handles) {
      target_hit_info hit(h);
      rate(hit, kind, &table);
    }
    benchmark::DoNotOptimize(table.pick_best());
    if (lines == 0) {
      // The lines pick_best casts: the ranked candidates up to the first in sight.
      target_search_order order;
      table.sorted_order(order);
      for (uint32_t k = 0; k < order.count; ++k) {
        const target_candidate& c = table.candidates[order.index[k]];
        ++lines;
        if (has_line_of_sight(c.aim_point, table.searcher, entity_base_from_handle(c.entity), g_scene->origin, true,
                              false, false, false))
          break;
      }
    }
  }
  st.counters["line_checks"] = lines;
}
BENCHMARK(deferred_sight)->Name("sight_200/ruvade");

void sight_every_candidate(benchmark::State& st) {
  if (!ready(st)) return;
  int lines = 0;
  for (auto _ : st) {
    float best = 0.0f;
    uint32_t best_handle = 0;
    int cast = 0;
    for (uint32_t h : g_scene->search->handles) {
      target_hit_info hit(h);
      if (rate(hit, kind | sight, nullptr) > best) {
        best = hit.value;
        best_handle = h;
      }
      // Every candidate that reached the sight test cast its line.
      cast += (hit.flags & target_hit_bits::elevation) != 0 ? 1 : 0;
    }
    lines = cast;
    benchmark::DoNotOptimize(best_handle);
  }
  st.counters["line_checks"] = lines;
}
BENCHMARK(sight_every_candidate)->Name("sight_200/every_candidate");

}  // namespace

int main(int argc, char** argv) {
  return entity_world_bench_main(argc, argv, g_scene, {"exhaustive", "every_candidate"});
}
