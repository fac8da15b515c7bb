// animation_submit_jobs for 300 controllers of three playing layers each, on
// the benchmarks' 64-bone skeleton (30 frames a second of data, advanced at
// 60 Hz): the controllers' updates and their pose jobs (three layers
// evaluated and blended, bone matrices), run inline and through four
// job-queue workers.

#include <benchmark/benchmark.h>

#include <vector>

#include "anim/controller/animation_controller.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/jobs/animation_jobs_test_support.h"
#include "nal_bench_data.h"

namespace {

constexpr int controllers = 300;

void BM_animation_submit_jobs(benchmark::State& state) {
  static const nal_bench::compressed data = nal_bench::build(nal_bench::motion());
  if (data.anim()->skeleton == nullptr) {
    state.SkipWithError("the animation was refused");
    return;
  }
  const int workers = static_cast<int>(state.range(0));
  animation_job_queue_scope queue(workers);
  std::vector<animation_controller_handle> hs(controllers);
  for (int i = 0; i < controllers; ++i) {
    hs[i].create(nullptr, data.skeleton.at<nalSkeleton>(data.skeleton.record), 0);
    for (uint32_t layer = 0; layer < 3; ++layer)
      hs[i].start_animation(data.anim(), nullptr, 0.1f * static_cast<float>((i + layer) % 17), 0.0f, 0, 0, layer,
                            nullptr, nullptr, 0);
  }
  for (auto _ : state) {
    for (auto& h : hs) animation_manager_add_controller(&h, 1.0f / 60.0f);
    animation_submit_jobs(workers > 0);
  }
  state.SetItemsProcessed(state.iterations() * controllers);
  for (auto& h : hs) h.release();
}
BENCHMARK(BM_animation_submit_jobs)->Arg(0)->Arg(4)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
