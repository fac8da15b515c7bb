// The AI frame (ai_frame_advance) over 256 AI actors of the crowd kit whose
// own jobs do a small fixed piece of work each (the argument: 400 or 4,000
// steps, about 1 or 10 us), with the job queue's three workers and the main
// thread against the same frame with jobs off, and against a plain loop
// calling each core's ai_core::frame_advance. Then the team lists' rebuild
// with 10^5 hated-team queries against answering the same queries by
// scanning every core, in a street crowd (mostly civilians, a few police
// and one gang) and in a gang war (ten teams, most of whom hate each other).
#include <benchmark/benchmark.h>

#include <memory>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/ai_frame.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/teams/team_lists.h"
#include "bench_ratio.h"
#include "core/base/process_flags.h"
#include "entity/actor/actor_services.h"
#include "entity_world_bench_scope.h"
#include "fixtures/crowd_kit/ai_trace_runner.h"
#include "fixtures/crowd_kit/crowd_kit.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t actor_count = 256;
constexpr float frame_time = 1.0f / 30.0f;
constexpr int queries = 100000;

// A trivial actor's own work in its core's job: a few hundred steps of
// arithmetic on its own value (the path-location driver is advanced by the
// core's frame).
int work_steps = 400;

class busy_driver : public info_node {
 public:
  uint32_t get_class_hash() const override { return mash_name_hash("path_location_inode"); }
  void frame_advance(float dt) override {
    float v = value;
    for (int i = 0; i < work_steps; ++i) v = v * 0.999f + dt;
    value = v;
  }
  float value = 0.0f;
};

struct scene {
  scene() {
    install_actor_ai_services();
    crowd_kit_options o;
    o.count = actor_count;
    o.teams = {1, 2, 6, 7, 8, 9, 11, 14, 18, 3};
    crowd = make_crowd(o);
    for (ai_core* core : crowd->cores) {
      drivers.push_back(std::make_unique<busy_driver>());
      core->path_location = drivers.back().get();
    }
    jobs = std::make_unique<ai_jobs_scope>(3);
  }
  ~scene() {
    for (ai_core* core : crowd->cores) core->path_location = nullptr;
    jobs.reset();
    crowd.reset();
    actor_ai.reset();
  }
  std::unique_ptr<crowd_kit> crowd;
  std::vector<std::unique_ptr<busy_driver>> drivers;
  std::unique_ptr<ai_jobs_scope> jobs;
};

scene& the_scene() {
  static entity_world_scope world;
  static scene s;
  return s;
}

void frame(benchmark::State& state, bool with_jobs) {
  scene& s = the_scene();
  work_steps = static_cast<int>(state.range(0));
  jobs_enabled = with_jobs;
  for (auto _ : state) ai_frame_advance(frame_time);
  jobs_enabled = true;
  benchmark::DoNotOptimize(s.drivers.front()->value);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * actor_count);
}

void ai_frame_parallel(benchmark::State& state) { frame(state, true); }
BENCHMARK(ai_frame_parallel)->Name("ai_frame/ruvade")->Arg(400)->Arg(4000)->UseRealTime();
void ai_frame_serial(benchmark::State& state) { frame(state, false); }
BENCHMARK(ai_frame_serial)->Name("ai_frame/serial")->Arg(400)->Arg(4000)->UseRealTime();
BENCHMARK(ai_frame_serial)->Name("ai_frame_serial/ruvade")->Arg(400)->Arg(4000)->UseRealTime();

// The cores' own frames alone, in list order, as the frame's last batch
// would run them with no queue.
void ai_frame_plain_loop(benchmark::State& state) {
  scene& s = the_scene();
  work_steps = static_cast<int>(state.range(0));
  for (auto _ : state)
    for (ai_core* core : s.crowd->cores) core->frame_advance(frame_time);
  benchmark::DoNotOptimize(s.drivers.front()->value);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * actor_count);
}
BENCHMARK(ai_frame_plain_loop)->Name("ai_frame/plain_loop")->Arg(400)->Arg(4000)->UseRealTime();
BENCHMARK(ai_frame_plain_loop)->Name("ai_frame_serial/plain_loop")->Arg(400)->Arg(4000)->UseRealTime();

// Argument 0, a street: 8 in 10 civilians, 1 in 10 police, 1 in 10 of
// GANG_A; argument 1, a gang war of ten teams.
void give_teams(scene& s, int64_t kind) {
  const uint32_t war[] = {1, 2, 6, 7, 8, 9, 11, 14, 18, 3};
  for (uint32_t i = 0; i < actor_count; ++i) {
    uint32_t street = i % 10 == 0 ? 1u : i % 10 == 5 ? 6u : 3u;
    s.crowd->cores[i]->team = kind == 0 ? street : war[i % 10];
  }
}

// How many members of the teams that core i's team hates: through the team
// lists, rebuilt first, and by scanning every core.
void team_queries_ruvade(benchmark::State& state) {
  scene& s = the_scene();
  give_teams(s, state.range(0));
  uint64_t visited = 0;
  for (auto _ : state) {
    ai_team_lists().rebuild();
    for (int q = 0; q < queries; ++q)
      for (team_lists::team_query it(s.crowd->cores[q % actor_count], false); !it.is_done(); it.next()) ++visited;
  }
  benchmark::DoNotOptimize(visited);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * queries);
}
BENCHMARK(team_queries_ruvade)->Name("team_queries/ruvade")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void team_queries_brute_force(benchmark::State& state) {
  scene& s = the_scene();
  give_teams(s, state.range(0));
  uint64_t visited = 0;
  for (auto _ : state) {
    for (int q = 0; q < queries; ++q) {
      const uint32_t team = s.crowd->cores[q % actor_count]->team;
      for (const ai_core_list* list : {&ai_active_list, &ai_light_list})
        for (const ai_core_link* l = list->head; l != nullptr; l = l->next)
          if (!l->core->is_suspended() && ai_team_hates(team, l->core->team)) ++visited;
    }
  }
  benchmark::DoNotOptimize(visited);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * queries);
}
BENCHMARK(team_queries_brute_force)->Name("team_queries/brute_force")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"serial", "plain_loop", "brute_force"}); }
