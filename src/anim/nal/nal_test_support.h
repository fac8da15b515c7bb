#pragma once
// Test helpers: a small skeleton and its animations, written by the NAL
// writer and bound as the loader would.

#include <array>
#include <random>
#include <vector>

#include "anim/nal/nal_anim_instance.h"
#include "anim/nal/nal_checks.h"
#include "anim/nal/nal_data.h"
#include "fixtures/anim_data/nal_writer.h"

namespace nal_test {

// Five bones: a root carrying root motion, a spine mirrored onto itself, and
// a left and right arm paired from the left; one floor offset, one morph
// slider, two error corrections.
inline nal_skeleton_desc five_bone_skeleton() {
  nal_skeleton_desc s;
  s.name = "test_skel";
  s.bones.resize(5);
  const char* names[5] = {"root", "spine", "arm_l", "arm_r", "head"};
  int parents[5] = {-1, 0, 1, 1, 1};
  for (int b = 0; b < 5; ++b) {
    s.bones[b].name = names[b];
    s.bones[b].parent = parents[b];
    s.bones[b].default_position = {float(b), 0.5f * b, 0, 0};
  }
  s.bones[0].mirror_partner = "root";
  s.bones[1].mirror_partner = "spine";
  s.bones[2].mirror_partner = "arm_r";
  s.bones[4].mirror_partner = "head";
  s.bones[4].keep = true;
  s.bones[2].axis_rotation = true;
  s.bones[3].axis_rotation = true;
  s.counts[NAL_POSE_FIELD_FK_ERROR_CORRECTION] = 2;
  s.counts[NAL_POSE_FIELD_FK_TRAJECTORY] = 1;
  s.counts[NAL_POSE_FIELD_FLOOR_OFFSET] = 1;
  s.counts[NAL_POSE_FIELD_MORPH_SLIDERS] = 1;
  s.trajectory_bone = 0;
  s.root_bone = 0;
  return s;
}

struct bound_skeleton {
  nal_memory_image image;
  nalSkeleton* skeleton() const { return image.at<nalSkeleton>(image.record); }
  const nalPoseLayout* layout() const { return skeleton()->layout; }
};

// Two bones, a root carrying root motion and a child below it, with one
// trajectory element; positions quantised to 1/1024.
inline nal_skeleton_desc two_bone_skeleton(const char* name, int32_t trajectory_bone = 0,
                                           std::array<float, 4> child_default_position = {0, 0, 0, 0}) {
  nal_skeleton_desc s;
  s.name = name;
  s.bones.resize(2);
  s.bones[0].name = "root";
  s.bones[1].name = "child";
  s.bones[1].parent = 0;
  s.bones[1].default_position = child_default_position;
  s.counts[NAL_POSE_FIELD_FK_TRAJECTORY] = 1;
  s.trajectory_bone = trajectory_bone;
  s.scales[NAL_POSE_FIELD_FK_POSITION] = {1.0f / 1024, 1.0f / 1024};
  return s;
}

inline bound_skeleton write_skeleton(const nal_skeleton_desc& desc) {
  bound_skeleton s{nal_write_skeleton(desc)};
  return s;
}

inline nal_resource_extent extent_of(const nal_memory_image& image) { return {image.data(), image.size}; }

// Every element of every field provided and animated, except the trajectory
// (which stores no channels).
inline nal_anim_desc all_animated(const nal_skeleton_desc& s, const char* name) {
  nal_layout_shape shape = nal_layout_of(s);
  nal_anim_desc a;
  a.name = name;
  a.skeleton_name = s.name;
  a.provided.assign(shape.total, true);
  a.constant.assign(shape.total, false);
  return a;
}

// Random walks; channel 1 passes 2^31 (it wraps, and its residuals are small
// only in 32-bit arithmetic), channel 2 swings by more than 16 bits a frame.
inline std::vector<std::vector<int32_t>> random_frames(uint32_t channels, uint32_t frames, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<int32_t>> out(frames, std::vector<int32_t>(channels));
  for (uint32_t c = 0; c < channels; ++c) {
    int32_t v = int32_t(rng() % 2000) - 1000, step = 0;
    for (uint32_t f = 0; f < frames; ++f) {
      if (c == 1) {
        // Wraps: the second-order residuals stay small only in 32-bit arithmetic.
        out[f][c] = int32_t(uint32_t(0x3FFFFF00u) * uint32_t(f + 1) + uint32_t(f * f));
        continue;
      }
      if (c == 2) {
        out[f][c] = (f % 2) ? 600000 : -600000;
        continue;
      }
      step += int32_t(rng() % 41) - 20;
      v += step;
      if (c % 5 == 4) v = 0;  // a channel that never moves
      out[f][c] = v;
    }
  }
  return out;
}

struct bound_anims {
  nal_memory_image image;
  std::vector<nal_anim_encoding> encodings;
  nalAnim* anim(size_t i = 0) const { return image.at<nalAnim>(image.records[i]); }
};

inline bound_anims write_and_bind(const nal_skeleton_desc& desc, const bound_skeleton& skeleton,
                                  const std::vector<nal_anim_desc>& anims) {
  bound_anims out;
  out.image = nal_write_anims(desc, anims, &out.encodings);
  for (size_t i = 0; i < anims.size(); ++i) nal_anim_bind_checked(out.anim(i), skeleton.skeleton(), extent_of(out.image));
  return out;
}

struct instance_holder {
  nalAnimInstance instance{};
  explicit instance_holder(const nalAnim* anim, const nalTransportDirectory* directory = nullptr) {
    nalAnimInstanceCreate(&instance, anim, 0, directory);
  }
  ~instance_holder() { nalAnimInstanceDestroy(&instance); }
  instance_holder(const instance_holder&) = delete;
  instance_holder& operator=(const instance_holder&) = delete;
};

}  // namespace nal_test
