#pragma once
// What the pose step asks of a meta instance and of a skeleton.

#include <cstdint>

struct nalBoneTable;
struct nalPose;
struct nalSkeleton;
namespace als {
class alsAnimInstance;
}

// A meta instance's pose for a played stretch (previous, then current
// phase), written into the track's pose, which the pose job then takes as it
// is; the controller's bone table serves its root motion. Nothing without an
// instance or a pose.
void animation_pose_meta_evaluate(als::alsAnimInstance* instance, float previous_phase, float phase, nalPose* pose,
                                  const nalBoneTable* bones);

// The bones of a skeleton's key-0 bone table (0 without one).
uint32_t animation_skeleton_bone_count(const nalSkeleton* skeleton);
