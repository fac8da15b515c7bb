// The logic systems' frame pass for a crowd: 300 systems, each a base
// machine and two active layer machines, every system changing its base
// state once a second (ten of them each 30 Hz frame), their animations
// started on their controllers and their motion compensators queued; the
// pass runs inline (0 workers) and as `als` jobs on 4 workers. Reported:
// microseconds per frame, per instance, and the share of a 16.6 ms frame.
// The animations are the controller tests' stand-ins, which are not posed.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "anim/als/als_frame_registry.h"
#include "anim/als/als_frame_test_support.h"
#include "anim/jobs/animation_jobs_test_support.h"

namespace {

using namespace als_frame_test;

constexpr int systems = 300;
constexpr int frames_per_second = 30;

void BM_als_frame_pass(benchmark::State& st) {
  animation_job_queue_scope queue(static_cast<int>(st.range(0)));
  frame_world world;
  world.mocomps.known = {h("walker")};
  world.lib.add("idle_anim", 1.0f);
  world.lib.add("walk_anim", 1.2f);
  world.lib.add("arms_anim", 0.8f);
  world.lib.add("head_anim", 2.0f);
  definition d;
  d.base.add("idle", INITIAL_STATE | MEDIUM_BLEND, "idle_anim", h("walker"));
  d.base.add("walk", QUICK_BLEND, "walk_anim", h("walker"));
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
  for (auto _ : st) {
    // One change a second per system: a tenth of a thirtieth each frame.
    for (int i = frame % frames_per_second; i < systems; i += frames_per_second) {
      system_rig& r = *rigs[i];
      r.go(r.state_name() == h("idle") ? "walk" : "idle");
    }
    als::als_frame_pass(dt);
    ++frame;
  }
  st.counters["us_per_frame"] = benchmark::Counter(static_cast<double>(st.iterations()) * 1e-6,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  st.counters["us_per_instance"] = benchmark::Counter(static_cast<double>(st.iterations()) * systems * 1e-6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  st.counters["frame_share_pct"] = benchmark::Counter(static_cast<double>(st.iterations()) * 16.6e-3 / 100.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  rigs.clear();
}
BENCHMARK(BM_als_frame_pass)->ArgName("workers")->Arg(0)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
