#pragma once
// Playback instances: a small record owning the channel decoder of one
// playing animation. Evaluating one at a normalised time blends the two
// frames around it, carries the root motion since the previous evaluation in
// the pose's first trajectory element and mirrors the result on request.

#include "anim/nal/nal_data.h"

// Fills the instance for a checked animation; its decoder is null when it
// could not be allocated (the allocator reports it).
nalAnimInstance* nalAnimInstanceCreate(nalAnimInstance* instance, const nalAnim* anim, uint32_t flags,
                                       const nalTransportDirectory* directory);
// Frees the decoder; the instance's own memory stays its creator's.
void nalAnimInstanceDestroy(nalAnimInstance* instance);

// t and previous_t are normalised times (0..1 a pass; beyond for looping
// playback). bone_table is the key-0 table of the pose's skeleton, or null
// (then no root motion is extracted). Not safe on one instance from two
// threads at once.
void nalAnimInstanceEvaluate(nalAnimInstance* instance, float t, float previous_t, nalPose* pose,
                             const nalBoneTable* bone_table);

// The loop transform of the animation's root record; the identity when it
// has none.
nalTransform nal_anim_loop_transform(const nalAnim* anim);

// Model-space bone matrices (16 floats a bone, row vectors: rows 0-2 the
// rotation, row 3 the translation) for the table's bones from the pose; bones
// the pose leaves invalid take their defaults.
void nalPoseToMatrices(const nalBoneTable* bone_table, const nalPose* pose, float* matrices);

// Transform arithmetic on row vectors. compose applies a first, then b.
constexpr nalTransform nal_transform_identity{{0, 0, 0, 1}, {0, 0, 0, 1}};
void nalTransformCompose(nalTransform* out, const nalTransform* a, const nalTransform* b);
void nalTransformInverse(nalTransform* out, const nalTransform* t);
void nalQuatFromAxisAngle(float* out, const float* axis, float angle);
// The Hamilton product a (x) b, a on the left.
void nal_quat_multiply(float* out, const float* a, const float* b);
// The rows of M(q), three floats each, at a stride of `stride` floats.
void nal_quat_to_rows(const float* q, float* rows, int stride);
