// animation_submit_jobs for 300 controllers of three playing layers each, on
// a 64-bone skeleton whose positions and rotations all move (30 frames a
// second of data, advanced at 60 Hz): the controllers' updates and their pose
// jobs (three layers evaluated and blended, bone matrices), run inline and
// through four job-queue workers.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/controller/animation_controller.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/jobs/animation_jobs_test_support.h"
#include "anim/nal/nal_checks.h"
#include "fixtures/nal_writer.h"

namespace {

// Each iteration is one frame: every controller handle is queued again with
// animation_manager_add_controller, then animation_submit_jobs works through them. build makes the
// skeleton and the looping animation once, binds the two, and the benchmark keeps them in a
// static, so both worker counts play the same data. The handles are created and started before the
// timed loop and released after it, while the job queue scope declared ahead of them is still
// alive.
constexpr int controllers = 300;
constexpr int bones = 64;
constexpr int frames = 60;
// Both scales are used twice, in the skeleton's scale tables and to quantise the channels, so the
// two uses have to agree.
constexpr float position_scale = 1.0f / 1024.0f;
constexpr float rotation_scale = 1.0f / 16384.0f;

struct library {
  nal_memory_image skeleton_image, anims_image;
  nalSkeleton* skeleton() const { return skeleton_image.at<nalSkeleton>(skeleton_image.record); }
  nalAnim* anim() const { return anims_image.at<nalAnim>(anims_image.record); }
};

library build() {
  nal_skeleton_desc d;
  d.name = "jobs_bench_skel";
  d.bones.resize(bones);
  for (int b = 0; b < bones; ++b) {
    d.bones[b].name = "bone" + std::to_string(b);
    // Bone 0 gets parent -1 and each later bone hangs from the one before, so the skeleton is a
    // single chain 64 bones deep.
    d.bones[b].parent = b - 1;
  }
  d.scales[0].assign(bones, position_scale);
  d.scales[1].assign(bones, rotation_scale);
  nal_layout_shape shape = nal_layout_of(d);
  nal_anim_desc a;
  a.name = "jobs_bench_walk";
  a.skeleton_name = d.name;
  a.looping = true;
  a.duration = 2.0f;
  a.provided.assign(shape.total, true);
  a.constant.assign(shape.total, false);
  for (int f = 0; f < frames; ++f) {
    // Positions of all the bones come first, then all the rotations: 64 x 3 + 64 x 4 = 448 values
    // a frame.
    std::vector<int32_t> channels;
    // One full turn over the 60 frames. The curves use whole multiples of t, so frame 60 would
    // equal frame 0 and the loop has no jump.
    float t = 6.2831853f * f / frames;
    for (int b = 0; b < bones; ++b) {
      channels.push_back(nal_quantise(std::sin(t + b) * 0.5f, position_scale));
      channels.push_back(nal_quantise(1.0f + 0.1f * b + std::cos(2 * t + b) * 0.2f, position_scale));
      channels.push_back(nal_quantise(std::sin(3 * t + 0.5f * b) * 0.3f, position_scale));
    }
    for (int b = 0; b < bones; ++b) {
      float half = 0.4f * std::sin(t + 0.3f * b);
      float ax = std::sin(0.7f * b), ay = std::cos(0.7f * b), az = 0.5f;
      // The axis is scaled to unit length so that the quaternion is too. The sine and cosine parts
      // contribute 1 and az 0.25, so n is about 1.118 for each bone.
      float n = std::sqrt(ax * ax + ay * ay + az * az);
      channels.push_back(nal_quantise(ax / n * std::sin(half), rotation_scale));
      channels.push_back(nal_quantise(ay / n * std::sin(half), rotation_scale));
      channels.push_back(nal_quantise(az / n * std::sin(half), rotation_scale));
      channels.push_back(nal_quantise(std::cos(half), rotation_scale));
    }
    a.frames.push_back(channels);
  }
  library out{nal_write_skeleton(d), nal_write_anims(d, {a})};
  nal_anim_bind_checked(out.anim(), out.skeleton(), {out.anims_image.data(), out.anims_image.size});
  return out;
}

void BM_animation_submit_jobs(benchmark::State& state) {
  static const library data = build();
  // A null skeleton pointer is the sign that the bind was refused. It is tested before any queue
  // or handle exists, so the early return has nothing to release.
  if (data.anim()->skeleton == nullptr) {
    state.SkipWithError("the animation was refused");
    return;
  }
  const int workers = static_cast<int>(state.range(0));
  animation_job_queue_scope queue(workers);
  std::vector<animation_controller_handle> hs(controllers);
  for (int i = 0; i < controllers; ++i) {
    hs[i].create(nullptr, data.skeleton(), 0);
    // The third argument runs from 0.0 to 1.6, below the 2.0 duration, and differs between a
    // controller's layers: controller 16 passes 1.6, 0.0 and 0.1.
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
