// A brawl of 32 fighters in 16 facing pairs through the AI frame, 600
// frames a run (each fighter's core ticks its combat state in its own job;
// both of a pair play the combat kit's window move at each other over and
// over): the job queue with 4 workers against the same brawl with 1, in the
// same run. The time is that of the 600 AI frames alone (the fighters'
// animation logic steps between them, on this thread in both cases, are
// left out). Reported beside the times: the attacker/victim pair tries that
// had to be repeated, the hits that landed in a run and per second of AI
// frames.
//
// Goal: 4 workers at least 2.5x faster than 1.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "ai/combat/hits/ai_attack_pairs.h"
#include "ai/combat/hits/combat_brawl_test_support.h"
#include "ai/framework/ai_frame.h"
#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "fixtures/crowd_kit/ai_trace_runner.h"

namespace {

constexpr uint32_t frames_per_run = 600;
constexpr float frame_time = 1.0f / 30.0f;

void run_brawl(benchmark::State& st, int32_t workers) {
  double retries = 0.0;
  double hits = 0.0;
  double seconds = 0.0;
  for (auto _ : st) {
    auto b = std::make_unique<combat_brawl::brawl>(combat_brawl::options{});
    if (!b->ok) {
      st.SkipWithError("the brawl did not load");
      return;
    }
    auto jobs = std::make_unique<ai_jobs_scope>(workers);
    const uint32_t retries_before = ai_attack_pair_retry_count();
    // Only the AI frames are timed: the fighters' logic steps between them
    // run on this thread alike in both cases.
    double run_seconds = 0.0;
    for (uint32_t f = 0; f < frames_per_run; ++f) {
      b->prepare(frame_time);
      const auto start = std::chrono::steady_clock::now();
      ai_frame_advance(frame_time);
      run_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    st.SetIterationTime(run_seconds);
    seconds += run_seconds;
    retries += static_cast<double>(ai_attack_pair_retry_count() - retries_before);
    hits += static_cast<double>(b->hits());
    jobs.reset();
    b.reset();
  }
  const double runs = static_cast<double>(st.iterations());
  st.counters["threads"] = static_cast<double>(workers);
  st.counters["pair_retries"] = retries / runs;
  st.counters["hits_per_s"] = seconds > 0.0 ? hits / seconds : 0.0;
  st.counters["hits"] = hits / runs;
}

void brawl_four_workers(benchmark::State& st) { run_brawl(st, 4); }
BENCHMARK(brawl_four_workers)->Name("combat_brawl/ruvade")->Unit(benchmark::kMillisecond)->UseManualTime();

void brawl_one_worker(benchmark::State& st) { run_brawl(st, 1); }
BENCHMARK(brawl_one_worker)->Name("combat_brawl/one_worker")->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  entity_world_scope world;
  return bench_ratio_interleaved_main(argc, argv, {"one_worker"});
}
