// animation_submit_jobs for 300 controllers of three playing layers each
// (64-bone skeletons), run inline and through four job-queue workers.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_test_support.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/jobs/animation_jobs_test_support.h"
#include "anim/nal/nal_data.h"

using namespace controller_test;

namespace {


constexpr int controllers = 300;
constexpr uint32_t bones = 64;

void BM_animation_submit_jobs(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  scoped_install<controller_anim_services> anims{controller_anim, fakes()};
  animation_job_queue_scope queue(workers);

  nalBoneTable table{};
  table.bone_count = bones;
  table.trajectory_bone = -1;
  nalSkeleton skeleton{};
  skeleton.tables = reinterpret_cast<nalKeyedRecord*>(&table);
  std::vector<fake_anim> clips(7);
  for (size_t i = 0; i < clips.size(); ++i) {
    clips[i].duration = 0.6f + 0.2f * static_cast<float>(i);
    clips[i].loops = true;
  }
  std::vector<animation_controller_handle> hs(controllers);
  for (int i = 0; i < controllers; ++i) {
    hs[i].create(nullptr, &skeleton, 0);
    for (uint32_t layer = 0; layer < 3; ++layer)
      hs[i].start_animation(as_nal(clips[(i + layer) % clips.size()]), nullptr, 0.0f, 0.0f, 0, 0, layer, nullptr,
                            nullptr, 0);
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
