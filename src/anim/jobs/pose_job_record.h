#pragma once
// The work record of one animation_pose job and the seam through which the
// animation jobs reach the pose job's body and a meta instance's evaluation.
//
// The body belongs to the animation library's playback instances; until it
// installs its own, the default body only resets the bone matrices to the
// identity. TODO(anim): the library's pose job (layers evaluated and blended,
// the trajectory, the bone matrices from the pose) and the meta instances'
// evaluation of a played stretch.

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"

struct nalPose;
struct nalTransform;
struct nalSkeleton;
struct nalAnimInstance;
namespace als {
class alsAnimInstance;
}

inline constexpr uint32_t nal_pose_job_max_layers = 10;

struct nalPoseJobRecord {
  nalPose* output;                                      // 0
  float previous_time[nal_pose_job_max_layers];         // 1-10
  float time[nal_pose_job_max_layers];                  // 11-20
  nalPose* pose[nal_pose_job_max_layers];               // 21-30
  float weight[nal_pose_job_max_layers];                // 31-40 (layer 0's unused)
  uint32_t layer_count;                                 // 41
  nalAnimInstance* instance[nal_pose_job_max_layers];   // 42-51 (null: the pose is used as it is)
  nalTransform* trajectory;                             // 52
  uint8_t skip_matrices;                                // 53
  uint8_t pad_53[3];
  float* bone_matrices;                                 // 54: 16 floats per bone
  uint32_t unread_55;                                   // 55
  const nalSkeleton* skeleton;                          // 56
};
static_assert(sizeof(nalPoseJobRecord) == 57 * 4);
static_assert(offsetof(nalPoseJobRecord, layer_count) == 41 * 4);
static_assert(offsetof(nalPoseJobRecord, instance) == 42 * 4);
static_assert(offsetof(nalPoseJobRecord, trajectory) == 52 * 4);
static_assert(offsetof(nalPoseJobRecord, skip_matrices) == 53 * 4);
static_assert(offsetof(nalPoseJobRecord, bone_matrices) == 54 * 4);
static_assert(offsetof(nalPoseJobRecord, skeleton) == 56 * 4);

struct animation_pose_services {
  // The pose job's body for one record.
  void (*pose_job)(nalPoseJobRecord* record);
  // A meta instance's pose for the stretch (previous phase to phase), written
  // into the pose; the record then uses that pose without evaluation.
  void (*meta_evaluate)(als::alsAnimInstance* instance, float previous_phase, float phase, nalPose* pose);
};
extern service_table<animation_pose_services> animation_pose;

// The bones of a skeleton's key-0 bone table (0 without one).
uint32_t animation_skeleton_bone_count(const nalSkeleton* skeleton);
