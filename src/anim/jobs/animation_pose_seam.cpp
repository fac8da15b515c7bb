#include "anim/jobs/animation_pose_seam.h"

#include "anim/nal/nal_data.h"

constinit service_table<animation_pose_services> animation_pose{answering_nothing<animation_pose_services>()};

uint32_t animation_skeleton_bone_count(const nalSkeleton* skeleton) {
  const nalBoneTable* table = skeleton ? nal_skeleton_bone_table(skeleton) : nullptr;
  return table ? table->bone_count : 0;
}
