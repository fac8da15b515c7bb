// The move target search of a combat state with 50 damageable actors in its
// radius (7 units, in front of the fighter, filed in the entity grid).
// The reference, "radius_query", is a contrast that does less: the damage
// path's radius query alone on the same actors in the same run. The search
// adds the car rules, the scoring of each candidate and the sort, so the 2x
// it once carried as a goal compared the search with work it does not do.
// The goal that holds is the search within 1.5x of "floor", the steps it
// cannot skip in the same run (the query, each candidate's validity test
// and line of sight, a score, the sort; below): the line of sight to each
// of the 50 candidates is most of either.
//
// Then 64 fighters, each in a combat state of its own, run that search as
// jobs of 8 fighters on the job queue, with 4 workers against 1: the same
// work. Every search holds the one damage lock from its radius query to its
// last candidate, so the searches of the workers queue on it: the figure is
// how much of the work stays serial under that lock. No goal: reported.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/behaviours/target_search/target_validity.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/combat/targets/combat_target_search.h"
#include "ai/teams/ai_team_relations.h"
#include "bench_job_batches.h"
#include "bench_ratio.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "core/jobs/job_type.h"
#include "entity_world_bench_scope.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/interface/hero_globals.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "physics/collision/entities/entity_grid.h"
#include "script/vm/instances/script_ref_table.h"

namespace {

constexpr int target_count = 50;
constexpr int fighter_count = 64;
constexpr int fighters_per_job = 8;
constexpr int searches_per_run = 2000;
constexpr int batches_per_run = 200;
// The fighters' team hates the targets' team, so that the target filter
// passes every target.
constexpr uint32_t fighter_team = 2;
constexpr uint32_t target_team = 1;

class bench_search_state : public combat_state {
  MASH_CLASS(bench_search_state, "bench_search_state", combat_state)

 public:
  bench_search_state() {}
};

struct fighter {
  std::unique_ptr<test_hero> hero;
  std::unique_ptr<state_machine> machine;
  std::unique_ptr<combat_state> state;
  std::vector<target_hit_info> out;
};

struct scene {
  scene() {
    hero_ground_test::bind_rig_classes();
    bind_combo_move_data_class();
    bind_test_state_class<bench_search_state>();
    create_script_ref_table();
    ai_team_set_hates(fighter_team, target_team);
    // The targets: a half disc of radius 6 in front of the origin, each
    // damageable, shown and filed in the grid.
    for (int i = 0; i < target_count; ++i) {
      auto t = std::make_unique<ai_test::ai_actor>(("bench_target_" + std::to_string(i)).c_str(), target_team);
      const float angle = -1.1f + 2.2f * static_cast<float>(i) / static_cast<float>(target_count - 1);
      const float distance = 1.5f + 4.5f * static_cast<float>(i % 5) / 4.0f;
      const vector3d at(distance * std::sin(angle), 0.0f, distance * std::cos(angle));
      t->set_abs_position(at);
      t->flags |= entity_base::flag_visible;
      damage_interface* d = create_damage_interface_on_demand(t.get());
      d->set_owner(t.get());
      d->hit_points.set(100);
      the_entity_grid().place(t.get(), vector3d(at.x - 0.5f, 0.0f, at.z - 0.5f), vector3d(at.x + 0.5f, 2.0f, at.z + 0.5f));
      targets.push_back(std::move(t));
    }
    pack = std::make_unique<hero_ground_test::graph_pack>(">fight: class=bench_search_state\n");
    const state_graph_node* node = pack->graph()->find_node(string_hash("fight").value);
    if (node == nullptr) return;
    // The fighters stand at the origin facing +z and are not filed in the
    // grid: every search meets the same 50 targets.
    for (int i = 0; i < fighter_count; ++i) {
      fighter f;
      test_hero_options o;
      o.id = 0x4F00 + static_cast<uint32_t>(i);
      o.omit_interfaces = {11};
      f.hero = make_test_hero(o);
      if (f.hero == nullptr || f.hero->entity == nullptr || f.hero->ai == nullptr) return;
      f.hero->ai->team = fighter_team;
      f.machine = std::make_unique<state_machine>(f.hero->ai, pack->graph(), pack->key());
      f.state.reset(static_cast<combat_state*>(create_state_from_hash(node->class_hash)));
      if (f.state == nullptr) return;
      f.state->activate(f.machine.get(), node, nullptr, 0);
      f.out.reserve(target_count);
      fighters.push_back(std::move(f));
    }
    move.params().set_int(string_hash("max_targets").value, 4);
    found = fighters.front().state->gather_move_targets(&move, fighters.front().out);
    ok = found == target_count;
  }
  ~scene() {
    the_entity_grid().clear();
    for (fighter& f : fighters) {
      f.state->deactivate(nullptr);
      f.state.reset();
      f.machine.reset();
      f.hero.reset();
    }
    fighters.clear();
    targets.clear();
    pack.reset();
    damage_victim_list_free();
    ai_team_relations_init();
    destroy_script_ref_table();
    reset_hero_globals();
  }
  bool ok = false;
  int32_t found = 0;
  combo_move_data move;
  std::vector<std::unique_ptr<ai_test::ai_actor>> targets;
  std::vector<fighter> fighters;
  std::unique_ptr<hero_ground_test::graph_pack> pack;
};

scene* g_scene = nullptr;

bool ready(benchmark::State& st) {
  if (g_scene != nullptr && g_scene->ok) return true;
  st.SkipWithError(("the scene did not load: " + std::to_string(g_scene != nullptr ? g_scene->found : -1) +
                    " targets found")
                       .c_str());
  return false;
}

void gather_ruvade(benchmark::State& st) {
  if (!ready(st)) return;
  fighter& f = g_scene->fighters.front();
  for (auto _ : st) benchmark::DoNotOptimize(f.state->gather_move_targets(&g_scene->move, f.out));
  st.counters["targets"] = static_cast<double>(f.out.size());
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(gather_ruvade)->Name("gather_move_targets/ruvade")->Iterations(searches_per_run);

void gather_radius_query(benchmark::State& st) {
  if (!ready(st)) return;
  uint32_t n = 0;
  for (auto _ : st) {
    damage_lock_scope lock;
    n = damage_radius_query(vector3d(0.0f, 0.0f, 0.0f), 7.0f, combat_search_query_mask);
    benchmark::DoNotOptimize(n);
  }
  st.counters["targets"] = n;
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(gather_radius_query)->Name("gather_move_targets/radius_query")->Iterations(searches_per_run);

// The floor: the steps the search cannot skip, each in the cheapest form the
// engine offers. The radius query and the copy of its owners under the
// damage lock; for each owner its validity test with the search's filter
// word, the distance band, the line of sight both sight kinds ask for and
// a score; then the sort by score. No car rules, no cone, height or
// elevation tests and no scripts.
void gather_floor(benchmark::State& st) {
  if (!ready(st)) return;
  fighter& f = g_scene->fighters.front();
  entity_base* self = f.hero->entity;
  vector3d eye;
  self->get_abs_position(eye);
  const uint32_t filter = combat_search_filter_word(&g_scene->move);
  const float radius = 7.0f;
  std::vector<entity_base*> owners;
  owners.reserve(target_count);
  std::vector<target_hit_info> out;
  out.reserve(target_count);
  for (auto _ : st) {
    owners.clear();
    out.clear();
    {
      damage_lock_scope lock;
      if (damage_radius_query(eye, radius, combat_search_query_mask) != 0)
        for (damage_interface* di : damage_victim_list())
          if (di != nullptr && di->owner != nullptr) owners.push_back(di->owner);
    }
    for (entity_base* e : owners) {
      if (e == self || !is_valid_target(self, e, filter, 0, 20)) continue;
      vector3d at;
      e->get_abs_position(at);
      const float dx = at.x - eye.x, dz = at.z - eye.z;
      const float d = std::sqrt(dx * dx + dz * dz);
      if (!(d < radius)) continue;
      if (!has_line_of_sight(at, self, e, eye, true, true, false, false)) continue;
      target_hit_info record(e->handle);
      record.value = 1.0f - d / radius;
      out.push_back(record);
    }
    std::sort(out.begin(), out.end(), [](const target_hit_info& a, const target_hit_info& b) { return a.value > b.value; });
    benchmark::DoNotOptimize(out.data());
  }
  st.counters["targets"] = static_cast<double>(out.size());
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(gather_floor)->Name("gather_move_targets/floor")->Iterations(searches_per_run);

void search_job(jq_job* job) {
  const int first = static_cast<int>(job->payload[0]);
  for (int i = first; i < first + fighters_per_job && i < fighter_count; ++i) {
    fighter& f = g_scene->fighters[static_cast<size_t>(i)];
    f.state->gather_move_targets(&g_scene->move, f.out);
  }
}
job_type search_job_type{"combat_search_bench_jqCallback", search_job};

void run_jobs(benchmark::State& st, int32_t workers) {
  if (!ready(st)) return;
  run_job_batches(st, search_job_type, workers, fighter_count, fighters_per_job);
}

void search_jobs_ruvade(benchmark::State& st) { run_jobs(st, 4); }
BENCHMARK(search_jobs_ruvade)->Name("search_jobs/ruvade")->Iterations(batches_per_run)->UseRealTime();

void search_jobs_one_worker(benchmark::State& st) { run_jobs(st, 1); }
BENCHMARK(search_jobs_one_worker)->Name("search_jobs/one_worker")->Iterations(batches_per_run)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return entity_world_bench_main(argc, argv, g_scene, {"radius_query", "floor", "one_worker"});
}
