// Playing a compressed animation against playing the same frames stored
// uncompressed: a 64-bone skeleton whose positions and rotations all move,
// 30 frames a second of data evaluated 60 times a second (every other call
// falls between two frames and blends), one full pass a benchmark iteration.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/nal/nal_anim_instance.h"
#include "anim/nal/nal_checks.h"
#include "anim/nal/nal_pose.h"
#include "bench_ratio.h"
#include "core/math/quaternion.h"
#include "fixtures/anim_data/nal_writer.h"
#include "nal_bench_data.h"

namespace {

using namespace nal_bench;

constexpr int steps = 120;  // the same two seconds at 60 Hz

void nal_evaluate_ruvade(benchmark::State& state) {
  static const compressed data = build(motion());
  if (data.anim()->skeleton == nullptr) {
    state.SkipWithError("the animation was refused");
    return;
  }
  nalAnimInstance instance{};
  nalAnimInstanceCreate(&instance, data.anim(), 0, nullptr);
  nalPose pose;
  nalPoseInit(&pose, data.layout(), nullptr);
  for (auto _ : state) {
    for (int i = 0; i < steps; ++i)
      nalAnimInstanceEvaluate(&instance, float(i + 1) / steps, float(i) / steps, &pose, nullptr);
    benchmark::DoNotOptimize(pose.data[0]);
  }
  nalPoseRelease(&pose);
  nalAnimInstanceDestroy(&instance);
  state.SetItemsProcessed(state.iterations() * steps);
}

// The same frames as floats, interpolated as the engine blends poses:
// positions linearly, rotations by the engine's slerp; both frames read from
// memory every call.
void nal_evaluate_uncompressed(benchmark::State& state) {
  static const sample s = motion();
  std::vector<float> out(bones * 8);
  for (auto _ : state) {
    for (int i = 0; i < steps; ++i) {
      float t = float(i + 1) / steps;
      float x = (t - std::floor(t)) * frames;
      int a = static_cast<int>(x) % frames, b = (a + 1) % frames;
      float f = x - std::floor(x);
      const float* pa = &s.positions[a * bones * 4];
      const float* pb = &s.positions[b * bones * 4];
      const float* qa = &s.rotations[a * bones * 4];
      const float* qb = &s.rotations[b * bones * 4];
      for (int k = 0; k < bones * 4; ++k) out[k] = pa[k] + (pb[k] - pa[k]) * f;
      for (int bone = 0; bone < bones; ++bone) {
        quaternion p, q;
        std::memcpy(&p, qa + bone * 4, sizeof p);
        std::memcpy(&q, qb + bone * 4, sizeof q);
        quaternion r = quaternion_slerp(1.0f - f, f, p, q);
        std::memcpy(&out[bones * 4 + bone * 4], &r, sizeof r);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * steps);
}

}  // namespace

BENCHMARK(nal_evaluate_ruvade)->Name("nal_evaluate/ruvade");
BENCHMARK(nal_evaluate_uncompressed)->Name("nal_evaluate/uncompressed");

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"uncompressed"}); }
