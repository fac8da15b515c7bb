/*
 * Supplies the default pose services, a table built at compile time in which only the meta
 * evaluation is filled in here, and reads a skeleton's bone count, 0 without a skeleton or table.
 */
#include "anim/jobs/animation_pose_seam.h"

#include "anim/als/als_meta_anim_instances.h"
#include "anim/nal/nal_data.h"

namespace {

void evaluate_meta(als::alsAnimInstance* instance, float previous_phase, float phase, nalPose* pose,
                   const nalBoneTable* bones) {
  // The instance takes the current phase first.
  if (instance != nullptr && pose != nullptr) instance->evaluate(phase, previous_phase, pose, bones);
}

constexpr animation_pose_services defaults = [] {
  animation_pose_services s = answering_nothing<animation_pose_services>();
  s.meta_evaluate = evaluate_meta;
  return s;
}();

}  // namespace

constinit service_table<animation_pose_services> animation_pose{defaults};

uint32_t animation_skeleton_bone_count(const nalSkeleton* skeleton) {
  const nalBoneTable* table = skeleton ? nal_skeleton_bone_table(skeleton) : nullptr;
  return table ? table->bone_count : 0;
}
