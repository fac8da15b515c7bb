// The logic systems' frame pass for a crowd: 300 systems, each a base
// machine and two active layer machines, every system changing its base
// state once a second (ten of them each 30 Hz frame), their animations
// started on their controllers and their motion compensators queued and
// updated. The pass runs three ways in one run:
//   inline     jobs off: every update and every animation callback on the
//              calling thread, the job queue untouched;
//   main_only  the job queue without workers: the jobs go through the queue
//              and run on the calling thread while it waits;
//   ruvade     the job queue with 4 workers.
// Reported: microseconds per frame (the mean, and the median frame, which
// leaves out the frames in which a thread of the pass lost its processor to
// other work on the machine), per instance, and the share of a 16.6 ms
// frame; after the run the 4-worker figures are set against the other two
// (a ratio below 1 is a speed-up of its inverse). The animations are the
// controller tests' stand-ins, which are not posed; the motion compensators
// are the factory's own (als::use_anim_only without an owner moves nothing),
// so that no stand-in's shared counters are part of what is measured.
// References: inline and main_only, the same work. Goal: the 4-worker run at
// most 1x either (what does not pay for the workers runs inline).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/frame/als_frame_test_support.h"
#include "anim/jobs/animation_jobs_test_support.h"
#include "bench_ratio.h"
#include "core/base/process_flags.h"

namespace {

using namespace als_frame_test;

constexpr int systems = 300;
constexpr int frames_per_second = 30;

// workers < 0: jobs off.
void als_frame_pass_crowd(benchmark::State& st, int workers) {
  animation_job_queue_scope queue(workers < 0 ? 0 : workers);
  if (workers < 0) jobs_enabled = false;
  frame_world world;
  const uint32_t mocomp = h("als::use_anim_only");
  world.lib.add("idle_anim", 1.0f);
  world.lib.add("walk_anim", 1.2f);
  world.lib.add("arms_anim", 0.8f);
  world.lib.add("head_anim", 2.0f);
  definition d;
  d.base.add("idle", INITIAL_STATE | MEDIUM_BLEND, "idle_anim", mocomp);
  d.base.add("walk", QUICK_BLEND, "walk_anim", mocomp);
  d.add_layer(1)->add("arms", 0, "arms_anim");
  d.add_layer(2)->add("head", 0, "head_anim");
  int driver = 0;
  std::vector<std::unique_ptr<system_rig>> rigs;
  for (int i = 0; i < systems; ++i) {
    rigs.push_back(std::make_unique<system_rig>(d));
    rigs.back()->handle.controller->external_driver = &driver;
    rigs.back()->system->layers[0]->force_request(h("arms"), 0);
    rigs.back()->system->layers[1]->force_request(h("head"), 0);
  }
  const float dt = 1.0f / frames_per_second;
  als::als_frame_pass(dt);  // every machine started
  int frame = 0;
  std::vector<double> frame_us;
  for (auto _ : st) {
    // One change a second per system: a tenth of a thirtieth each frame.
    for (int i = frame % frames_per_second; i < systems; i += frames_per_second) {
      system_rig& r = *rigs[i];
      r.go(r.state_name() == h("idle") ? "walk" : "idle");
    }
    const auto start = std::chrono::steady_clock::now();
    als::als_frame_pass(dt);
    frame_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    ++frame;
  }
  // The mean frame (the benchmark's time) carries every time a thread of the
  // pass lost its processor to other work on the machine; the median frame
  // is the pass's own cost.
  std::sort(frame_us.begin(), frame_us.end());
  const double median = frame_us.empty() ? 0.0 : frame_us[frame_us.size() / 2];
  st.counters["median_frame_us"] = median;
  st.counters["median_us_per_instance"] = median / systems;
  st.counters["median_frame_share_pct"] = median / 16600.0 * 100.0;
  st.counters["mean_frame_us"] = benchmark::Counter(static_cast<double>(st.iterations()) * 1e-6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  rigs.clear();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string suffix = "/systems:" + std::to_string(systems);
  struct way {
    const char* name;
    int workers;
  } ways[] = {{"inline", -1}, {"main_only", 0}, {"ruvade", 4}};
  for (const way& w : ways) {
    benchmark::RegisterBenchmark(("als_frame_pass/" + std::string(w.name) + suffix).c_str(), als_frame_pass_crowd,
                                 w.workers)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
  }
  return bench_ratio_main(argc, argv, {"inline", "main_only"});
}
