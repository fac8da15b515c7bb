// The combat state's frame in the fighting phase: 256 fighters of the hero
// kit, each with its own animation logic playing a looping move of the
// combat category that lands no hit, advance their combat states one frame
// each per iteration (600 iterations a run).
//
// The reference, "bare", is a contrast that does less: the same fighters
// running a bare enhanced_state in the same run, which reads and writes
// none of the combat layer's parameters, runs no move script and asks no
// ground test. The figure is what the combat frame costs a fighter beyond
// the base state's frame, not how near the frame is to its own work: the
// 4x it once carried as a goal compared the frame with work it does not do,
// and about 690 ns a fighter against some 12 ns is what the two passes
// are. The goal that holds is the frame within 1.5x of a floor of its
// required steps (the layer's parameter writes and reads, the move record,
// the move script's call); no such floor is built here yet.
//
// The same combat frames then run as jobs of 4 fighters on the job queue,
// with 4 workers against 1: the same work. The batch's own thread takes jobs
// too, so that is 5 threads against 2, and with 64 runs of 4 fighters the
// busiest of 5 does 13 runs against 32 on 2: at most 2.46x faster. The 2.5x
// once set as the goal is past that bound; the goal is 4 workers at least
// 2x faster than 1 (four-fifths of the bound). The figure needs at least 5
// free cores: pinned to fewer it shows only what the threads take from each
// other.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/framework/combat/combat_state.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/machine/als_state_machine.h"
#include "bench_job_batches.h"
#include "bench_ratio.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "core/jobs/job_type.h"
#include "entity_world_bench_scope.h"
#include "fixtures/ai_data/combat/combo_move_data_writer.h"
#include "fixtures/hero_kit/anims/hero_als.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/interface/hero_globals.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "interfaces/standing/standing_interface.h"
#include "script/vm/instances/script_ref_table.h"

namespace {

constexpr int fighter_count = 256;
constexpr int frames_per_run = 600;
constexpr float frame_time = 1.0f / 30.0f;

// A fighter that asks for no further move: the layer stays in its move.
class bench_combat_state : public combat_state {
  MASH_CLASS(bench_combat_state, "bench_combat_state", combat_state)

 public:
  bench_combat_state() {}
};

class bench_bare_state : public enhanced_state {
  MASH_CLASS(bench_bare_state, "bench_bare_state", enhanced_state)

 public:
  bench_bare_state() {}
};

hero_als_state fight_loop() {
  hero_als_state s;
  s.state = "Fight_Loop";
  s.clip.name = "bench_fight_loop";
  s.clip.length = 1.0f;
  s.clip.loops = true;
  s.category = "Combat";
  combo_move_data_desc d;
  d.params.values.push_back(param_desc::of_int(string_hash("max_targets").value, 1));
  s.combo_move = d;
  return s;
}

hero_als_state ready() {
  hero_als_state s;
  s.state = "Combat";
  s.clip.name = "bench_ready";
  s.clip.length = 1.0f;
  s.clip.loops = true;
  s.category = "Combat";
  return s;
}

struct fighter {
  std::unique_ptr<test_hero> hero;
  std::unique_ptr<hero_als_rig> als;
  std::unique_ptr<state_machine> machine;
  std::unique_ptr<enhanced_state> combat;
  std::unique_ptr<enhanced_state> bare;
};

struct scene {
  scene() {
    hero_ground_test::bind_rig_classes();
    bind_test_state_class<bench_combat_state>();
    bind_test_state_class<bench_bare_state>();
    create_script_ref_table();
    pack = std::make_unique<hero_ground_test::graph_pack>(">fight: class=bench_combat_state\nbare: class=bench_bare_state\n");
    const state_graph_node* fight = pack->graph()->find_node(string_hash("fight").value);
    const state_graph_node* plain = pack->graph()->find_node(string_hash("bare").value);
    if (fight == nullptr || plain == nullptr) return;
    for (int i = 0; i < fighter_count; ++i) {
      fighter f;
      test_hero_options o;
      o.id = 0x4E50 + static_cast<uint32_t>(i);
      o.position = {static_cast<float>(i % 16) * 4.0f, 0.0f, static_cast<float>(i / 16) * 4.0f};
      o.omit_interfaces = {11};  // AI fighters: no player interface
      f.hero = make_test_hero(o);
      if (f.hero == nullptr || f.hero->entity == nullptr || f.hero->als == nullptr) return;
      hero_als_rig_options ao;
      ao.owner = f.hero->entity;
      ao.states = hero_als_states();
      ao.states.push_back(ready());
      ao.states.push_back(fight_loop());
      f.als = std::make_unique<hero_als_rig>(ao);
      f.als->bind(*f.hero->als);
      f.als->frame();
      f.machine = std::make_unique<state_machine>(f.hero->ai, pack->graph(), pack->key());
      f.hero->standing->flags |= standing_interface::flag_allow_manage | standing_interface::flag_standing;
      f.combat.reset(create_state_from_hash(fight->class_hash));
      f.bare.reset(create_state_from_hash(plain->class_hash));
      if (f.combat == nullptr || f.bare == nullptr) return;
      f.combat->activate(f.machine.get(), fight, nullptr, 0);
      f.bare->activate(f.machine.get(), plain, nullptr, 0);
      // Into the fighting phase: the layer enters the move, the state takes
      // it, and from then on the layer plays on with no state entered.
      f.hero->als->request_state(string_hash("Fight_Loop"), 0, 0, false, true, 0);
      f.als->frame(frame_time);
      f.combat->frame_advance(frame_time);
      f.hero->als->get_layer_machine(0)->state_changed = 0;
      fighters.push_back(std::move(f));
    }
    ok = static_cast<bench_combat_state*>(fighters.back().combat.get())->chain_size == 1;
  }
  ~scene() {
    for (fighter& f : fighters) {
      f.combat->deactivate(nullptr);
      f.bare->deactivate(nullptr);
      f.combat.reset();
      f.bare.reset();
      f.machine.reset();
      f.als.reset();
      f.hero.reset();
    }
    fighters.clear();
    pack.reset();
    destroy_script_ref_table();
    reset_hero_globals();
  }
  bool ok = false;
  std::vector<fighter> fighters;
  std::unique_ptr<hero_ground_test::graph_pack> pack;
};

scene* g_scene = nullptr;

void run_serial(benchmark::State& st, bool combat) {
  if (g_scene == nullptr || !g_scene->ok) {
    st.SkipWithError("the fighters did not load");
    return;
  }
  for (auto _ : st) {
    for (fighter& f : g_scene->fighters)
      benchmark::DoNotOptimize((combat ? f.combat : f.bare)->frame_advance(frame_time));
  }
  st.counters["fighters"] = fighter_count;
  st.SetItemsProcessed(st.iterations() * fighter_count);
}

void combat_frame_ruvade(benchmark::State& st) { run_serial(st, true); }
BENCHMARK(combat_frame_ruvade)->Name("combat_frame/ruvade")->Iterations(frames_per_run);

void combat_frame_bare(benchmark::State& st) { run_serial(st, false); }
BENCHMARK(combat_frame_bare)->Name("combat_frame/bare")->Iterations(frames_per_run);

// A job advances a run of fighters: one fighter's frame (a couple of
// microseconds) is too short a job for the queue to pay for its hand-over,
// and too long a run leaves threads idle at the end of the frame. The
// batch's own thread takes jobs too, so 4 workers are 5 threads against 2:
// with 16 runs of 16 the busiest of 5 threads does 4 runs against 8 on 2
// (at most 2x), with 64 runs of 4 it does 13 against 32.
constexpr int fighters_per_job = 4;

void fighter_job(jq_job* job) {
  const int first = static_cast<int>(job->payload[0]);
  for (int i = first; i < first + fighters_per_job && i < fighter_count; ++i)
    g_scene->fighters[static_cast<size_t>(i)].combat->frame_advance(frame_time);
}
job_type fighter_job_type{"combat_bench_jqCallback", fighter_job};

void run_jobs(benchmark::State& st, int32_t workers) {
  if (g_scene == nullptr || !g_scene->ok) {
    st.SkipWithError("the fighters did not load");
    return;
  }
  run_job_batches(st, fighter_job_type, workers, fighter_count, fighters_per_job);
}

void combat_jobs_ruvade(benchmark::State& st) { run_jobs(st, 4); }
BENCHMARK(combat_jobs_ruvade)->Name("combat_jobs/ruvade")->Iterations(frames_per_run)->UseRealTime();

void combat_jobs_one_worker(benchmark::State& st) { run_jobs(st, 1); }
BENCHMARK(combat_jobs_one_worker)->Name("combat_jobs/one_worker")->Iterations(frames_per_run)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, g_scene, {"bare", "one_worker"}); }
