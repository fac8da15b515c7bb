/*
 * Hands a played stretch to a meta instance, swapping the phases into the order it takes, and
 * reads a skeleton's bone count, 0 without a table.
 */
#include "anim/jobs/animation_pose_step.h"

#include "anim/als/meta/als_meta_anim_instances.h"
#include "anim/nal/nal_data.h"

void animation_pose_meta_evaluate(als::alsAnimInstance* instance, float previous_phase, float phase, nalPose* pose,
                                  const nalBoneTable* bones) {
  if (instance != nullptr && pose != nullptr) instance->evaluate(phase, previous_phase, pose, bones);
}

uint32_t animation_skeleton_bone_count(const nalSkeleton* skeleton) {
  const nalBoneTable* table = skeleton ? nal_skeleton_bone_table(skeleton) : nullptr;
  return table ? table->bone_count : 0;
}
