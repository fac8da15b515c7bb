#pragma once
// Poses: a layout, 16-byte aligned data of the layout's size and the valid
// mask of its elements.

#include "anim/nal/nal_data.h"

// Takes the buffer, or allocates one (owned) when it is null; clears the mask
// and the data.
void nalPoseInit(nalPose* pose, const nalPoseLayout* layout, float* buffer);
void nalPoseRelease(nalPose* pose);
// The data (the destination layout's size) and the 13 mask words.
void nalPoseCopy(nalPose* dst, const nalPose* src);

// Element e of field k in the pose data.
inline float* nal_pose_element(const nalPose* pose, int field, uint32_t e) {
  const nalPoseLayout* l = pose->layout;
  return reinterpret_cast<float*>(reinterpret_cast<char*>(pose->data) + l->offsets[field]) +
         e * nal_field_slot_floats[field];
}
