/*
 * Prepares, frees and copies pose storage, and walks the keyed record chains of skeletons and
 * animations. A pose either borrows its caller's buffer or owns an aligned block; the owns flag
 * set at init decides whether release frees it.
 */
#include "anim/nal/nal_pose.h"

#include <cstring>

#include "core/memory/heap.h"

const char* const nal_field_names[nal_field_count] = {
    "NAL_POSE_FIELD_FK_POSITION",       "NAL_POSE_FIELD_FK_QUATERNION",  "NAL_POSE_FIELD_FK_AXIS1_ROTATION",
    "NAL_POSE_FIELD_FK_ERROR_CORRECTION", "NAL_POSE_FIELD_FK_TRAJECTORY", "NAL_POSE_FIELD_FLOOR_OFFSET",
    "NAL_POSE_FIELD_CAMERA_DATA",       "NAL_POSE_FIELD_MORPH_SLIDERS",  "NAL_POSE_FIELD_BONE_SCALE",
    "NAL_POSE_FIELD_OMNILIGHT_DATA",    "NAL_POSE_FIELD_SPOTLIGHT_DATA"};

void nalPoseInit(nalPose* pose, const nalPoseLayout* layout, float* buffer) {
  pose->layout = layout;
  pose->owns = 0;
  if (buffer == nullptr) {
    // Rounded up to whole 16-byte blocks: a data_size of 20 allocates 32.
    buffer = static_cast<float*>(aligned_alloc((layout->data_size + 15) & ~15u, 16, 0));
    // A failed allocation leaves data null and owns 0, so release frees nothing.
    pose->owns = buffer != nullptr;
  }
  pose->data = buffer;
  std::memset(pose->valid, 0, sizeof pose->valid);
  if (buffer != nullptr) std::memset(buffer, 0, layout->data_size);
}

void nalPoseRelease(nalPose* pose) {
  if (pose->owns) aligned_free(pose->data);
  pose->data = nullptr;
  pose->owns = 0;
}

void nalPoseCopy(nalPose* dst, const nalPose* src) {
  // The size comes from dst alone, so src must hold at least as much data, and the two buffers
  // must not overlap.
  std::memcpy(dst->data, src->data, dst->layout->data_size);
  std::memcpy(dst->valid, src->valid, sizeof dst->valid);
}

const nalKeyedRecord* nalSkeletonFindTable(const nalSkeleton* skeleton, uint32_t key) {
  for (const nalKeyedRecord* r = skeleton ? skeleton->tables : nullptr; r != nullptr; r = r->next)
    if (r->key == key) return r;
  return nullptr;
}

const nalKeyedRecord* nalAnimFindExtra(const nalAnim* anim, uint32_t kind) {
  for (const nalKeyedRecord* r = anim->extras; r != nullptr; r = r->next)
    if (r->key == kind) return r;
  return nullptr;
}
