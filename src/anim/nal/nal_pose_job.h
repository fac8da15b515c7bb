#pragma once
// The animation_pose job: evaluates up to ten layers' instances, blends the
// layers into one pose, hands out its root motion and turns it into
// model-space bone matrices.

#include <cstddef>
#include <cstdint>

#include "anim/nal/nal_data.h"

struct jq_job;

constexpr uint32_t nal_pose_job_max_layers = 10;

// The work record of one pose job (32-bit words).
struct nalPoseJobRecord {
  nalPose* output;  // the target skeleton's layout
  float previous_time[nal_pose_job_max_layers];
  float time[nal_pose_job_max_layers];
  nalPose* pose[nal_pose_job_max_layers];
  float weight[nal_pose_job_max_layers];  // layer 0's is not used
  uint32_t layer_count;                   // more than 10: the first 10 are used
  nalAnimInstance* instance[nal_pose_job_max_layers];  // null: the layer's pose as it is
  nalTransform* trajectory;                            // may be null
  uint8_t skip_matrices;
  uint8_t pad_213[3];
  float* bone_matrices;  // 16 floats a bone of the target's bone table; may be null
  uint32_t unread_55;
  const nalSkeleton* skeleton;
};
static_assert(sizeof(nalPoseJobRecord) == 57 * 4);
static_assert(offsetof(nalPoseJobRecord, layer_count) == 41 * 4 && offsetof(nalPoseJobRecord, instance) == 42 * 4);
static_assert(offsetof(nalPoseJobRecord, trajectory) == 52 * 4 && offsetof(nalPoseJobRecord, skip_matrices) == 53 * 4);
static_assert(offsetof(nalPoseJobRecord, bone_matrices) == 54 * 4 && offsetof(nalPoseJobRecord, skeleton) == 56 * 4);

// The job body on a record; also run inline by callers without a queue.
void nal_pose_job_run(nalPoseJobRecord* record);
// The job queue's callback: payload word 0 points to the record.
void nal_animation_pose_job(jq_job* job);
