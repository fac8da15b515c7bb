#pragma once
// Whole-pose operations, field by field through the field interfaces:
// blending two poses, blending only the trajectory, copying a pose into
// another skeleton's layout, and mirroring left for right.

#include "anim/nal/nal_data.h"

// A, B and dst share one layout; dst may be A or B. The floor offset always
// comes from B.
void nalPoseBlend(nalPose* dst, float t, const nalPose* a, const nalPose* b);
// Only the first trajectory element.
void nalPoseBlendTrajectory(nalPose* dst, float t, const nalPose* a, const nalPose* b);
// src has the instance's animation's layout, dst another one; the instance's
// transport directory names the skeleton whose maps carry one to the other.
// Without a directory or a matching skeleton, dst keeps its values and loses
// its valid bits.
void nalPoseRemap(const nalAnimInstance* instance, const nalPose* src, nalPose* dst);
// In place, a pose of the instance's skeleton; nothing without a bone table.
void nalPoseMirror(const nalAnimInstance* instance, nalPose* pose);

// The directory's skeleton whose key hash is this, or null.
const nalSkeleton* nalDirectoryFindTransport(const nalTransportDirectory* directory, uint32_t key_hash);
