#pragma once
// What the pose step asks of a meta instance: its pose for a played stretch,
// written into the track's pose, which the pose job then takes as it is. The
// default evaluates the meta instance itself, with the controller's bone
// table for root motion; tests install their own.

#include <cstdint>

#include "core/base/service_table.h"

struct nalBoneTable;
struct nalPose;
struct nalSkeleton;
namespace als {
class alsAnimInstance;
}

struct animation_pose_services {
  void (*meta_evaluate)(als::alsAnimInstance* instance, float previous_phase, float phase, nalPose* pose,
                        const nalBoneTable* bones);
};
extern service_table<animation_pose_services> animation_pose;

// The bones of a skeleton's key-0 bone table (0 without one).
uint32_t animation_skeleton_bone_count(const nalSkeleton* skeleton);
