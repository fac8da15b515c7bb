/*
 * Turns a playing animation into a pose, and a pose into model-space bone matrices. Create
 * attaches a channel decoder, Evaluate decodes the frames around a time through it, blends them
 * and stores the root's movement since the last call, and Destroy gives the decoder back. The
 * instance keeps the last root between calls, so evaluations have to come in playback order for
 * the movement to add up. The transform helpers share one convention: row vectors, with the left
 * operand applied first.
 */
#include "anim/nal/nal_anim_instance.h"

#include <cstring>

#include "anim/nal/nal_decoder.h"
#include "anim/nal/nal_pose.h"
#include "anim/nal/nal_pose_ops.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/vector4.h"
#include "core/memory/heap.h"

nalAnimInstance* nalAnimInstanceCreate(nalAnimInstance* instance, const nalAnim* anim, uint32_t flags,
                                       const nalTransportDirectory* directory) {
  // The old fields are overwritten unread, so the instance may be raw memory, but a live one must
  // be destroyed first or its decoder leaks.
  instance->directory = directory;
  instance->flags = flags;
  instance->anim = anim;
  instance->next = nullptr;
  // A refused animation has no skeleton and so nothing to decode.
  nalChannelDecoder* decoder = nullptr;
  if (anim != nullptr && anim->skeleton != nullptr)
    decoder = static_cast<nalChannelDecoder*>(aligned_alloc(sizeof(nalChannelDecoder), 16, 0));
  // A decoder that fails to initialise is freed here, so a non-null decoder means an initialised
  // one and Evaluate needs just the null test.
  if (decoder != nullptr && !nalDecoderInit(decoder, anim)) {
    aligned_free(decoder);
    decoder = nullptr;
  }
  instance->decoder = decoder;
  instance->previous_root = nal_transform_identity;
  instance->has_previous_root = 0;
  instance->force_looping = 0;
  return instance;
}

void nalAnimInstanceDestroy(nalAnimInstance* instance) {
  if (instance->decoder != nullptr) {
    nalDecoderRelease(instance->decoder);
    aligned_free(instance->decoder);
    // The null makes a second destroy do nothing, and a late evaluation clears the pose's valid
    // bits instead of using freed memory.
    instance->decoder = nullptr;
  }
}

// For row vectors v . M(a (x) b) is v . M(a) . M(b), so a turns first. The locals allow out to be
// a or b.
void nal_quat_multiply(float* out, const float* a, const float* b) {
  float x = a[0] * b[3] + a[3] * b[0] + a[1] * b[2] - a[2] * b[1];
  float y = a[1] * b[3] + a[3] * b[1] + a[2] * b[0] - a[0] * b[2];
  float z = a[2] * b[3] + a[3] * b[2] + a[0] * b[1] - a[1] * b[0];
  float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

// q must have unit length, as nothing is normalised here. For q = (0, 0, s, s) with s = sqrt(0.5),
// row 1 is (1, 0, 0), so the row vector (0, 2, 0) becomes (2, 0, 0). A stride of 4 leaves a
// matrix's fourth column untouched.
void nal_quat_to_rows(const float* q, float* rows, int stride) {
  float x = q[0], y = q[1], z = q[2], w = q[3];
  float* r0 = rows;
  float* r1 = rows + stride;
  float* r2 = rows + 2 * stride;
  r0[0] = 1 - 2 * (y * y + z * z);
  r0[1] = 2 * (x * y - w * z);
  r0[2] = 2 * (x * z + w * y);
  r1[0] = 2 * (x * y + w * z);
  r1[1] = 1 - 2 * (x * x + z * z);
  r1[2] = 2 * (y * z - w * x);
  r2[0] = 2 * (x * z - w * y);
  r2[1] = 2 * (y * z + w * x);
  r2[2] = 1 - 2 * (x * x + y * y);
}

namespace {

// v . M (row vector times a 3x3 given by its rows).
void row_times(float* out, const float* v, const float* m) {
  // All three sums are finished before out is written, because nalPoseToMatrices passes the same
  // row as v and out.
  float x = v[0] * m[0] + v[1] * m[3] + v[2] * m[6];
  float y = v[0] * m[1] + v[1] * m[4] + v[2] * m[7];
  float z = v[0] * m[2] + v[1] * m[5] + v[2] * m[8];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

}  // namespace

void nalTransformCompose(nalTransform* out, const nalTransform* a, const nalTransform* b) {
  float m[9];
  nal_quat_to_rows(b->q, m, 3);
  // Built aside because Evaluate passes the same transform as input and output. The fourth
  // position float is simply added, so callers that need a fixed value there must set it again.
  nalTransform r;
  nal_quat_multiply(r.q, a->q, b->q);
  row_times(r.p, a->p, m);
  r.p[0] += b->p[0];
  r.p[1] += b->p[1];
  r.p[2] += b->p[2];
  r.p[3] = a->p[3] + b->p[3];
  *out = r;
}

void nalTransformInverse(nalTransform* out, const nalTransform* t) {
  const float* q = t->q;
  float n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  // Dividing the conjugate by the squared length inverts a quaternion of other than unit length
  // too. A zero quaternion stays zero, which avoids the division, and its rows come out as the
  // identity.
  float s = n > 0.0f ? 1.0f / n : 0.0f;
  nalTransform r;
  r.q[0] = -q[0] * s;
  r.q[1] = -q[1] * s;
  r.q[2] = -q[2] * s;
  r.q[3] = q[3] * s;
  float m[9];
  nal_quat_to_rows(r.q, m, 3);
  // Undoing "turn, then move" means turning -p by the inverse rotation: with q = (0, 0, s, s), s =
  // sqrt(0.5), p = (1, 2, 3) gives (2, -1, -3).
  float minus_p[3] = {-t->p[0], -t->p[1], -t->p[2]};
  row_times(r.p, minus_p, m);
  r.p[3] = -t->p[3];
  *out = r;
}

void nalQuatFromAxisAngle(float* out, const float* axis, float angle) {
  // Converts an angle to its half, counted in full turns: pi / 2 becomes 0.125, whose cosine is
  // 0.707. The minus sign on the sine makes row vectors turn by +angle about the axis.
  constexpr float quarter_turn_scale = 1.0f / (4.0f * pi);
  // cos((pi + a) / 2) = -sin(a / 2) in the first three lanes.
  vector4 c = vector4_cos(vector4(pi + angle, pi + angle, pi + angle, angle),
                          vector4(quarter_turn_scale, quarter_turn_scale, quarter_turn_scale, quarter_turn_scale));
  out[0] = axis[0] * c.x;
  out[1] = axis[1] * c.y;
  out[2] = axis[2] * c.z;
  out[3] = c.w;
}

nalTransform nal_anim_loop_transform(const nalAnim* anim) {
  auto* root = reinterpret_cast<const nalAnimRootRecord*>(nalAnimFindExtra(anim, nal_extra_root));
  // Without a root record the animation ends where it starts.
  return root != nullptr ? root->loop_transform : nal_transform_identity;
}

namespace {

// The count is tested first, since an index past it would read the bit of another field. It also
// lets a loop use this test as its end.
bool element_valid(const nalPose* pose, int field, uint32_t e) {
  const nalPoseLayout* l = pose->layout;
  return e < l->counts[field] && nal_mask_test(pose->valid, l->first_bits[field] + e);
}

// Whether the animation carries the root motion the target table asks for:
// its own skeleton has a bone table and provides both of its root elements.
bool root_motion_active(const nalAnim* anim, const nalBoneTable* target, const nalPoseLayout* pose_layout) {
  if (target == nullptr || target->trajectory_bone == -1 || anim->skeleton == nullptr) return false;
  const nalBoneTable* own = nal_skeleton_bone_table(anim->skeleton);
  if (own == nullptr) return false;
  const nalPoseLayout* l = anim->skeleton->layout;
  // Ranges come before the mask tests for the same reason: first bit plus an oversized index would
  // land on some other element's bit.
  if (own->root_position_element >= l->counts[NAL_POSE_FIELD_FK_POSITION] ||
      own->root_quaternion_element >= l->counts[NAL_POSE_FIELD_FK_QUATERNION])
    return false;
  if (!nal_mask_test(anim->provided, l->first_bits[NAL_POSE_FIELD_FK_POSITION] + own->root_position_element) ||
      !nal_mask_test(anim->provided, l->first_bits[NAL_POSE_FIELD_FK_QUATERNION] + own->root_quaternion_element))
    return false;
  // The pose must hold the target's root and a trajectory element to carry it.
  return target->root_position_element < pose_layout->counts[NAL_POSE_FIELD_FK_POSITION] &&
         target->root_quaternion_element < pose_layout->counts[NAL_POSE_FIELD_FK_QUATERNION] &&
         pose_layout->counts[NAL_POSE_FIELD_FK_TRAJECTORY] > 0;
}

// Neither this nor write_root checks the element indices; root_motion_active has to have accepted
// the table and the pose's layout.
nalTransform read_root(const nalPose* pose, const nalBoneTable* r) {
  nalTransform t;
  std::memcpy(t.q, nal_pose_element(pose, NAL_POSE_FIELD_FK_QUATERNION, r->root_quaternion_element), sizeof t.q);
  std::memcpy(t.p, nal_pose_element(pose, NAL_POSE_FIELD_FK_POSITION, r->root_position_element), sizeof t.p);
  return t;
}

void write_root(nalPose* pose, const nalBoneTable* r, const nalTransform& t) {
  std::memcpy(nal_pose_element(pose, NAL_POSE_FIELD_FK_QUATERNION, r->root_quaternion_element), t.q, sizeof t.q);
  std::memcpy(nal_pose_element(pose, NAL_POSE_FIELD_FK_POSITION, r->root_position_element), t.p, sizeof t.p);
}

}  // namespace

void nalAnimInstanceEvaluate(nalAnimInstance* instance, float t, float previous_t, nalPose* pose,
                             const nalBoneTable* bone_table) {
  const nalAnim* anim = instance->anim;
  if (anim == nullptr || instance->decoder == nullptr) {
    // Nothing to decode (a refused animation): no element of the pose is valid.
    std::memset(pose->valid, 0, sizeof pose->valid);
    return;
  }
  bool loop = instance->force_looping != 0 || (anim->flags & nal_anim_looping) != 0;
  // t goes in by address and nalFrameSelect uses what is left in it, so this call comes first.
  // Going from 0.875 to 1.125 counts one pass, and going back counts -1.
  int32_t passes = nalFrameTimes(anim, previous_t, &t, loop);
  int32_t a, b;
  float f = nalFrameSelect(anim, t, loop, &a, &b);

  alignas(16) float buffer_a[nal_max_pose_bytes / sizeof(float)];
  alignas(16) float buffer_b[nal_max_pose_bytes / sizeof(float)];
  nalPose first, second;
  nalPose* holding_b = nullptr;
  bool blend = false;
  // Within a hundredth of a frame the nearer frame is taken alone, which saves a decode and a
  // blend.
  if (f < 0.01f) {
    nalAnimInstanceEvaluateFrame(instance, static_cast<uint32_t>(a), pose);
  } else if (f > 0.99f) {
    nalAnimInstanceEvaluateFrame(instance, static_cast<uint32_t>(b), pose);
    holding_b = pose;
  } else {
    nalPoseInit(&first, pose->layout, buffer_a);
    nalPoseInit(&second, pose->layout, buffer_b);
    nalAnimInstanceEvaluateFrame(instance, static_cast<uint32_t>(a), &first);
    nalAnimInstanceEvaluateFrame(instance, static_cast<uint32_t>(b), &second);
    holding_b = &second;
    blend = true;
  }

  bool root_motion = root_motion_active(anim, bone_table, pose->layout);
  nalTransform loop_transform = root_motion ? nal_anim_loop_transform(anim) : nal_transform_identity;
  // Frame b below frame a means the pair spans the loop's end. With roots at x = 4 and x = 1 and a
  // loop transform of 4, b moves to 5, so halfway gives 4.5 rather than 2.5. This must precede the
  // blend.
  if (root_motion && b < a && holding_b != nullptr) {
    // B lies in the next pass: bring its root into this pass's frame.
    nalTransform root_b = read_root(holding_b, bone_table);
    nalTransformCompose(&root_b, &loop_transform, &root_b);
    root_b.p[3] = 1.0f;
    write_root(holding_b, bone_table, root_b);
  }
  if (blend) nalPoseBlend(pose, f, &first, &second);

  if (root_motion) {
    nalTransform current = read_root(pose, bone_table);
    nalTransform step;
    // With no earlier root to compare, playback from the start reports the whole root transform,
    // while a start further in reports no movement, so the actor doesn't jump.
    if (instance->has_previous_root == 0) {
      step = previous_t <= 0.0001f ? current : nal_transform_identity;
    } else {
      nalTransform inverse_previous;
      nalTransformInverse(&inverse_previous, &instance->previous_root);
      // A forward wrap puts the loop transform between the new root and the old one's inverse:
      // from x = 4.5 to 1.5 with a loop of 4, the step is 1.5 + 4 - 4.5 = 1. It goes in once
      // however many passes were crossed; backward playback takes the plain difference.
      if (passes > 0) nalTransformCompose(&inverse_previous, &loop_transform, &inverse_previous);
      nalTransformCompose(&step, &current, &inverse_previous);
    }
    const nalPoseLayout* l = pose->layout;
    nal_mask_set(pose->valid, l->first_bits[NAL_POSE_FIELD_FK_TRAJECTORY]);
    std::memcpy(nal_pose_element(pose, NAL_POSE_FIELD_FK_TRAJECTORY, 0), &step, sizeof step);
    instance->previous_root = current;
    instance->has_previous_root = 1;
  }
  // Mirroring comes last, so previous_root is kept unmirrored and the next difference compares
  // like with like.
  if (instance->flags & 1u) nalPoseMirror(instance, pose);
}

void nalPoseToMatrices(const nalBoneTable* r, const nalPose* pose, float* matrices) {
  uint32_t bones = r->bone_count;
  const nalPoseLayout* l = pose->layout;
  // Two flags a bone: has position, has rotation (a table holds at most
  // 0xFFFF bones, checked at load).
  if (bones > 0xFFFF) bones = 0xFFFF;
  // 2048 words of 32 bits hold 65536 flags, enough for the 0xFFFF bones allowed above.
  uint32_t has_position[2048], has_rotation[2048];
  std::memset(has_position, 0, ((bones + 31) / 32) * 4);
  std::memset(has_rotation, 0, ((bones + 31) / 32) * 4);
  auto row = [&](uint32_t bone, int i) { return matrices + bone * 16 + i * 4; };

  for (uint32_t e = 0; e < l->counts[NAL_POSE_FIELD_FK_POSITION]; ++e) {
    if (!element_valid(pose, NAL_POSE_FIELD_FK_POSITION, e)) continue;
    uint32_t bone = r->position_bones[e];
    if (bone >= bones) continue;
    std::memcpy(row(bone, 3), nal_pose_element(pose, NAL_POSE_FIELD_FK_POSITION, e), 4 * sizeof(float));
    nal_mask_set(has_position, bone);
  }
  for (uint32_t e = 0; e < l->counts[NAL_POSE_FIELD_FK_AXIS1_ROTATION]; ++e) {
    if (!element_valid(pose, NAL_POSE_FIELD_FK_AXIS1_ROTATION, e)) continue;
    uint32_t bone = r->axis_bones[e];
    if (bone >= bones) continue;
    const nalBone& b = r->bones[bone];
    float q[4], rotation[4];
    nalQuatFromAxisAngle(q, b.axis, *nal_pose_element(pose, NAL_POSE_FIELD_FK_AXIS1_ROTATION, e));
    // The base rotation is the left operand, so it applies before the turn about the axis.
    nal_quat_multiply(rotation, b.base_rotation, q);
    nal_quat_to_rows(rotation, row(bone, 0), 4);
    nal_mask_set(has_rotation, bone);
  }
  // Runs after the axis rotations, so a bone listed in both takes its quaternion.
  for (uint32_t e = 0; e < l->counts[NAL_POSE_FIELD_FK_QUATERNION]; ++e) {
    if (!element_valid(pose, NAL_POSE_FIELD_FK_QUATERNION, e)) continue;
    uint32_t bone = r->quaternion_bones[e];
    if (bone >= bones) continue;
    nal_quat_to_rows(nal_pose_element(pose, NAL_POSE_FIELD_FK_QUATERNION, e), row(bone, 0), 4);
    nal_mask_set(has_rotation, bone);
  }
  // Stops at the first invalid element instead of skipping it, so corrections must be packed from
  // element 0. They follow the positions because they replace them.
  for (uint32_t e = 0; element_valid(pose, NAL_POSE_FIELD_FK_ERROR_CORRECTION, e); ++e) {
    const float* c = nal_pose_element(pose, NAL_POSE_FIELD_FK_ERROR_CORRECTION, e);
    uint32_t bone;
    // The fourth float's bytes are an integer bone id, hence the byte copy here and the zero
    // written to the row below.
    std::memcpy(&bone, c + 3, sizeof bone);
    // An id naming no bone of this table corrects nothing.
    if (bone >= bones) continue;
    float* t = row(bone, 3);
    t[0] = c[0];
    t[1] = c[1];
    t[2] = c[2];
    t[3] = 0.0f;
    nal_mask_set(has_position, bone);
  }
  for (uint32_t bone = 0; bone < bones; ++bone) {
    const nalBone& b = r->bones[bone];
    // The flags decide this, not the matrix contents, so the caller's buffer needs no clearing.
    if (!nal_mask_test(has_position, bone)) std::memcpy(row(bone, 3), b.default_position, 4 * sizeof(float));
    if (!nal_mask_test(has_rotation, bone)) nal_quat_to_rows(b.base_rotation, row(bone, 0), 4);
    // The rotation rows' fourth column is not used; keep it zero.
    row(bone, 0)[3] = row(bone, 1)[3] = row(bone, 2)[3] = 0.0f;
  }
  for (uint32_t bone = 0; bone < bones; ++bone) {
    // Going up in index order means the parent's row is already in model space when a child reads
    // it. Roots keep their local transform.
    int32_t p = r->bones[bone].parent;
    // Parents precede their children (checked at load).
    if (p < 0 || static_cast<uint32_t>(p) >= bone) continue;
    float parent[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) parent[i * 3 + j] = row(p, i)[j];
    // Child rotation times parent rotation, row by row in place.
    for (int i = 0; i < 3; ++i) row_times(row(bone, i), row(bone, i), parent);
    float* t = row(bone, 3);
    // The local offset is turned by the parent before the parent's position is added: (0, 2, 0)
    // under a root at (1, 0, 0) with the quarter turn above ends at (3, 0, 0).
    row_times(t, t, parent);
    const float* pt = row(p, 3);
    t[0] += pt[0];
    t[1] += pt[1];
    t[2] += pt[2];
  }
}
