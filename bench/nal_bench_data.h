/*
 * Builds one looping clip in two forms that hold the same motion. motion() computes the float
 * frames from sines and cosines; build() takes that sample, turns each frame into integer channels
 * and has the writer make a skeleton image and an animation image. build() then binds the
 * animation to the skeleton, so a caller reaches the clip through anim() and its pose layout
 * through layout(). Both functions index the float arrays as (frame * bones + bone) * 4, so a
 * change to that order has to be made in both.
 */
#pragma once
// The animation data the animation benchmarks play: a 64-bone skeleton whose
// positions and rotations all move, 30 frames a second over two seconds, as
// plain frames and encoded by the library's writer.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/nal/nal_checks.h"
#include "fixtures/anim_data/nal_writer.h"

namespace nal_bench {

constexpr int bones = 64;
constexpr int frames = 60;  // two seconds at 30 frames a second
constexpr float position_scale = 1.0f / 1024.0f;
constexpr float rotation_scale = 1.0f / 16384.0f;

struct sample {
  std::vector<float> positions;  // [frame][bone][4]
  std::vector<float> rotations;  // [frame][bone][4], unit quaternions
};

inline sample motion() {
  sample s;
  s.positions.resize(frames * bones * 4);
  s.rotations.resize(frames * bones * 4);
  for (int f = 0; f < frames; ++f)
    for (int b = 0; b < bones; ++b) {
      // t makes one full turn over the clip and is multiplied only by whole numbers below, so a
      // frame 60 would equal frame 0 and the loop closes without a jump.
      float t = 6.2831853f * f / frames;
      float* p = &s.positions[(f * bones + b) * 4];
      p[0] = std::sin(t + b) * 0.5f;
      p[1] = 1.0f + 0.1f * b + std::cos(2 * t + b) * 0.2f;
      p[2] = std::sin(3 * t + 0.5f * b) * 0.3f;
      p[3] = 0.0f;
      float angle = 0.8f * std::sin(t + 0.3f * b), half = 0.5f * angle;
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

struct compressed {
  nal_memory_image skeleton, anims;
  nalAnim* anim() const { return anims.at<nalAnim>(anims.record); }
  const nalPoseLayout* layout() const { return skeleton.at<nalSkeleton>(skeleton.record)->layout; }
};

inline compressed build(const sample& s) {
  nal_skeleton_desc d;
  d.name = "bench_skel";
  d.bones.resize(bones);
  for (int b = 0; b < bones; ++b) {
    d.bones[b].name = "bone" + std::to_string(b);
    d.bones[b].parent = b - 1;
  }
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
    // A frame lists the positions of all bones first, then all rotations: 64 * 3 + 64 * 4 = 448
    // channels. The fourth position float is always zero and is left out.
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

}  // namespace nal_bench
