/*
 * Fills the pose job's service table with a stand-alone default that resets the bone matrices, and
 * counts a skeleton's bones for it, a null skeleton or table giving 0.
 */
#include "anim/jobs/pose_job_record.h"

#include "anim/nal/nal_data.h"

uint32_t animation_skeleton_bone_count(const nalSkeleton* skeleton) {
  const nalBoneTable* table = skeleton ? nal_skeleton_bone_table(skeleton) : nullptr;
  return table ? table->bone_count : 0;
}

namespace {

// Until the library's pose job is installed the bones stay at the identity.
void identity_matrices(nalPoseJobRecord* r) {
  if (r->skip_matrices || !r->bone_matrices) return;
  uint32_t bones = animation_skeleton_bone_count(r->skeleton);
  for (uint32_t b = 0; b < bones; ++b) {
    float* m = r->bone_matrices + b * 16;
    // The diagonal of a 4x4 matrix sits at k = 0, 5, 10 and 15, the multiples of 5.
    for (int k = 0; k < 16; ++k) m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
  }
}

// Only pose_job is replaced; meta_evaluate keeps what answering_nothing gave it.
constexpr animation_pose_services defaults = [] {
  animation_pose_services s = answering_nothing<animation_pose_services>();
  s.pose_job = identity_matrices;
  return s;
}();

}  // namespace

constinit service_table<animation_pose_services> animation_pose{defaults};
