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
#include "fixtures/nal_writer.h"

namespace {

constexpr int bones = 64;
constexpr int frames = 60;  // two seconds at 30 frames a second
// Twice the number of frames, so the play position moves half a frame a step.
constexpr int steps = 120;  // the same two seconds at 60 Hz
constexpr float position_scale = 1.0f / 1024.0f;
constexpr float rotation_scale = 1.0f / 16384.0f;

struct sample {
  std::vector<float> positions;  // [frame][bone][4]
  std::vector<float> rotations;  // [frame][bone][4], unit quaternions
};

sample motion() {
  sample s;
  s.positions.resize(frames * bones * 4);
  s.rotations.resize(frames * bones * 4);
  for (int f = 0; f < frames; ++f)
    for (int b = 0; b < bones; ++b) {
      float t = 6.2831853f * f / frames;
      float* p = &s.positions[(f * bones + b) * 4];
      p[0] = std::sin(t + b) * 0.5f;
      p[1] = 1.0f + 0.1f * b + std::cos(2 * t + b) * 0.2f;
      p[2] = std::sin(3 * t + 0.5f * b) * 0.3f;
      p[3] = 0.0f;
      float angle = 0.8f * std::sin(t + 0.3f * b), half = 0.5f * angle;
      // ax and ay are the sine and cosine of one angle, so n is always about sqrt(1 + 0.25) =
      // 1.118 and the divisions below never meet zero. The unit axis times sin(half), with
      // cos(half) last, makes a unit quaternion.
      float ax = std::sin(0.7f * b), ay = std::cos(0.7f * b), az = 0.5f;
      float n = std::sqrt(ax * ax + ay * ay + az * az);
      float* q = &s.rotations[(f * bones + b) * 4];
      q[0] = ax / n * std::sin(half);
      q[1] = ay / n * std::sin(half);
      q[2] = az / n * std::sin(half);
      q[3] = std::cos(half);
    }
  return s;
}

// Keeps the two images together, because the bound animation refers to its skeleton and the pose
// layout is reached through the skeleton image.
struct compressed {
  nal_memory_image skeleton, anims;
  nalAnim* anim() const { return anims.at<nalAnim>(anims.record); }
  const nalPoseLayout* layout() const { return skeleton.at<nalSkeleton>(skeleton.record)->layout; }
};

compressed build(const sample& s) {
  nal_skeleton_desc d;
  d.name = "bench_skel";
  d.bones.resize(bones);
  for (int b = 0; b < bones; ++b) {
    d.bones[b].name = "bone" + std::to_string(b);
    // Bone 0 gets parent -1 and becomes the root; each later bone hangs from the one before, so
    // the skeleton is a single chain 64 deep.
    d.bones[b].parent = b - 1;
  }
  // These scales must be the ones given to nal_quantise below, as the integer channels mean
  // nothing without the step they were made with.
  d.scales[0].assign(bones, position_scale);
  d.scales[1].assign(bones, rotation_scale);
  nal_layout_shape shape = nal_layout_of(d);
  nal_anim_desc a;
  a.name = "bench_walk";
  a.skeleton_name = d.name;
  a.looping = true;
  a.duration = 2.0f;
  a.provided.assign(shape.total, true);
  a.constant.assign(shape.total, false);
  for (int f = 0; f < frames; ++f) {
    std::vector<int32_t> channels;
    for (int b = 0; b < bones; ++b)
      for (int c = 0; c < 3; ++c) channels.push_back(nal_quantise(s.positions[(f * bones + b) * 4 + c], position_scale));
    for (int b = 0; b < bones; ++b)
      for (int c = 0; c < 4; ++c) channels.push_back(nal_quantise(s.rotations[(f * bones + b) * 4 + c], rotation_scale));
    a.frames.push_back(channels);
  }
  compressed out{nal_write_skeleton(d), nal_write_anims(d, {a})};
  nalSkeleton* skeleton = out.skeleton.at<nalSkeleton>(out.skeleton.record);
  nal_anim_bind_checked(out.anim(), skeleton, {out.anims.data(), out.anims.size});
  return out;
}

void nal_evaluate_ruvade(benchmark::State& state) {
  // Static, so the clip is made and encoded once, however often the library calls this function,
  // and outside the timed loop.
  static const compressed data = build(motion());
  // A failed bind shows as a null skeleton; the run is then reported as an error before an
  // instance is made from the clip.
  if (data.anim()->skeleton == nullptr) {
    state.SkipWithError("the animation was refused");
    return;
  }
  nalAnimInstance instance{};
  nalAnimInstanceCreate(&instance, data.anim(), 0, nullptr);
  nalPose pose;
  nalPoseInit(&pose, data.layout(), nullptr);
  for (auto _ : state) {
    // Both times are fractions of the clip, the new one first: step 0 passes 1/120 and 0, step 119
    // passes 1 and 119/120.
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
  // 512 floats: the blended positions fill the first 256, the rotations start at bones * 4 = 256.
  std::vector<float> out(bones * 8);
  for (auto _ : state) {
    for (int i = 0; i < steps; ++i) {
      float t = float(i + 1) / steps;
      // Step 0 gives x = 0.5, so frames 0 and 1 are mixed half and half. Step 118 gives x = 59.5,
      // where b wraps from 60 to frame 0. At the last step t is 1, its fraction is 0, and frame 0
      // is read again.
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
        // Copying the bytes needs quaternion to be laid out as four floats in the stored order, x,
        // y, z, w.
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

// The word given here is the last part of the second benchmark's name, so the two must be renamed
// together.
int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"uncompressed"}); }
