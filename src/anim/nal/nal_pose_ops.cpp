/*
 * Blends, remaps and mirrors whole poses. Blending and remapping loop over the fields and leave
 * the work on each to its entry in nal_field_interfaces, with blending first turning the two valid
 * masks into a pair of weights per element. Mirroring instead edits quaternions, axis angles and
 * positions directly, led by the bone table's partner list.
 */
#include "anim/nal/nal_pose_ops.h"

#include <cstring>
#include <utility>

#include "anim/nal/nal_pose.h"
#include "anim/nal/nal_field_interfaces.h"
#include "core/math/quaternion.h"

void nalPoseBlend(nalPose* dst, float t, const nalPose* a_in, const nalPose* b_in) {
  const nalPoseLayout* layout = dst->layout;
  // dst may be A or B: the inputs' masks are read from copies, taken before
  // dst's mask becomes their union.
  const nalPose a_view = *a_in, b_view = *b_in;
  const nalPose* a = &a_view;
  const nalPose* b = &b_view;
  // Data is not copied as the masks are: a and b still point at the callers' buffers, so with dst
  // as A each field's blend reads and writes the same memory.
  for (int w = 0; w < nal_mask_words; ++w) dst->valid[w] = a->valid[w] | b->valid[w];
  float wa[nal_max_elements], wb[nal_max_elements];
  // The clamp keeps the loop inside the two weight arrays.
  uint32_t total = layout->total < nal_max_elements ? layout->total : nal_max_elements;
  for (uint32_t i = 0; i < total; ++i) {
    bool in_a = nal_mask_test(a->valid, i), in_b = nal_mask_test(b->valid, i);
    // An element held by one pose keeps its full value whatever t is. With t = 0.25, one held by
    // both weighs 0.75 and 0.25, one only in A weighs 1 and 0, and one in neither weighs 0 and 0.
    wa[i] = in_a ? (in_b ? 1.0f - t : 1.0f) : 0.0f;
    wb[i] = in_b ? (in_a ? t : 1.0f) : 0.0f;
  }
  for (int k = 0; k < nal_field_count; ++k) {
    if (layout->counts[k] == 0) continue;
    uint32_t first = layout->first_bits[k];
    // Overrides the weights computed above, so B's floor offset is taken even at t = 0 or when B's
    // bit is clear.
    if (k == NAL_POSE_FIELD_FLOOR_OFFSET) {
      wa[first] = 0.0f;
      wb[first] = 1.0f;
    }
    nal_field_interfaces[k]->blend(k, dst, t, a, b, wa + first, wb + first);
  }
}

// Neither reads nor writes the valid masks; the caller must know that both trajectories hold data.
void nalPoseBlendTrajectory(nalPose* dst, float t, const nalPose* a, const nalPose* b) {
  if (dst->layout->counts[NAL_POSE_FIELD_FK_TRAJECTORY] == 0) return;
  const float* ta = nal_pose_element(a, NAL_POSE_FIELD_FK_TRAJECTORY, 0);
  const float* tb = nal_pose_element(b, NAL_POSE_FIELD_FK_TRAJECTORY, 0);
  float* o = nal_pose_element(dst, NAL_POSE_FIELD_FK_TRAJECTORY, 0);
  quaternion qa, qb;
  // Both rotations are copied out before anything is written, so dst may be either input. The loop
  // below is also fine in place, as component c reads only component c.
  std::memcpy(&qa, ta, 16);
  std::memcpy(&qb, tb, 16);
  quaternion q = quaternion_slerp(1.0f - t, t, qa, qb);
  for (int c = 4; c < 8; ++c) o[c] = ta[c] * (1.0f - t) + tb[c] * t;
  std::memcpy(o, &q, 16);
}

const nalSkeleton* nalDirectoryFindTransport(const nalTransportDirectory* directory, uint32_t key_hash) {
  if (directory == nullptr) return nullptr;
  for (uint32_t i = 0; i < directory->count; ++i)
    if (directory->skeletons[i] != nullptr && directory->skeletons[i]->key_hash == key_hash)
      return directory->skeletons[i];
  return nullptr;
}

void nalPoseRemap(const nalAnimInstance* instance, const nalPose* src, nalPose* dst) {
  // Looked up by the layout src really has; the skeleton found supplies one map per field.
  const nalSkeleton* transport = nalDirectoryFindTransport(instance->directory, src->layout->key_hash);
  if (transport == nullptr) {
    std::memset(dst->valid, 0, sizeof dst->valid);
    return;
  }
  for (int k = 0; k < nal_field_count; ++k)
    nal_field_interfaces[k]->remap(k, dst, src, transport->transport_maps[k], src->layout);
}

namespace {

void mirror_quaternion(float* out, const float* q) {
  // All four components are read first because out and q may be the same element. Applying this
  // twice gives the rotation back.
  float x = q[0], y = q[1], z = q[2], w = q[3];
  out[0] = -x, out[1] = y, out[2] = -z, out[3] = w;
}

// Each element of the field in element order, with its bone and its
// partner's element; elements of bones without a partner element are skipped.
template <class Visit>
void for_each_mirrored(const nalBoneTable* table, const nalPose* pose, int field, const uint16_t* bones,
                       const int16_t* partner_elements, Visit visit) {
  if (bones == nullptr || partner_elements == nullptr || table->mirror_partners == nullptr) return;
  for (uint32_t i = 0; i < pose->layout->counts[field]; ++i) {
    uint16_t b = bones[i];
    uint16_t p = table->mirror_partners[b];
    // The partner must be tested before it is used as an index, and it must have an element in
    // this same field.
    if (p == nal_no_partner || partner_elements[p] == -1) continue;
    visit(i, b, p, static_cast<uint32_t>(partner_elements[p]));
  }
}

}  // namespace

// The steps only move values and flip signs, so a second call restores the data exactly. The valid
// mask is neither consulted nor changed.
void nalPoseMirror(const nalAnimInstance* instance, nalPose* pose) {
  const nalBoneTable* table = nal_skeleton_bone_table(instance->anim->skeleton);
  if (table == nullptr) return;
  for_each_mirrored(table, pose, NAL_POSE_FIELD_FK_QUATERNION, table->quaternion_bones, table->quaternion_elements,
                    [&](uint32_t i, uint16_t b, uint16_t p, uint32_t j) {
                      float* q = nal_pose_element(pose, NAL_POSE_FIELD_FK_QUATERNION, i);
                      if (p == b) {
                        // The root is tested before the keep flags, so a flag on it has no effect.
                        // Its (x, y, z, w) becomes (y, x, w, z).
                        if (b == table->root_bone) {
                          float x = q[0], y = q[1], z = q[2], w = q[3];
                          q[0] = y, q[1] = x, q[2] = w, q[3] = z;
                        } else if (table->keep_flags == nullptr || table->keep_flags[b] == 0) {
                          mirror_quaternion(q, q);
                        }
                        return;
                      }
                      // One visit exchanges the whole pair, so a pair should be named from one
                      // side only: if both bones name each other, the second visit swaps them
                      // back.
                      float* other = nal_pose_element(pose, NAL_POSE_FIELD_FK_QUATERNION, j);
                      float mine[4];
                      mirror_quaternion(mine, q);
                      mirror_quaternion(q, other);
                      std::memcpy(other, mine, 16);
                    });
  for_each_mirrored(table, pose, NAL_POSE_FIELD_FK_AXIS1_ROTATION, table->axis_bones, table->axis_elements,
                    [&](uint32_t i, uint16_t b, uint16_t p, uint32_t j) {
                      float* angle = nal_pose_element(pose, NAL_POSE_FIELD_FK_AXIS1_ROTATION, i);
                      // A bone that is its own partner flips its angle; paired bones trade angles
                      // with their signs kept.
                      if (p == b)
                        *angle = -*angle;
                      else
                        std::swap(*angle, *nal_pose_element(pose, NAL_POSE_FIELD_FK_AXIS1_ROTATION, j));
                    });
  for_each_mirrored(table, pose, NAL_POSE_FIELD_FK_POSITION, table->position_bones, table->position_elements,
                    [&](uint32_t i, uint16_t b, uint16_t p, uint32_t j) {
                      float* v = nal_pose_element(pose, NAL_POSE_FIELD_FK_POSITION, i);
                      if (p == b) {
                        // The root and the trajectory bone mirror along x, other self-paired bones
                        // along y.
                        bool root = b == table->root_bone || static_cast<int32_t>(b) == table->trajectory_bone;
                        v[root ? 0 : 1] = -v[root ? 0 : 1];
                        return;
                      }
                      float* other = nal_pose_element(pose, NAL_POSE_FIELD_FK_POSITION, j);
                      // Paired positions trade places with x negated: (3, 6, 9, 12) and (4, 8, 12,
                      // 16) become (-4, 8, 12, 16) and (-3, 6, 9, 12).
                      float mine[4] = {-v[0], v[1], v[2], v[3]};
                      v[0] = -other[0], v[1] = other[1], v[2] = other[2], v[3] = other[3];
                      std::memcpy(other, mine, 16);
                    });
}
