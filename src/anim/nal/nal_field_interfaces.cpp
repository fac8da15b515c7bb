/*
 * Carries out the per-field work on animation poses: finishing decoded elements, blending two
 * poses and copying a pose into another layout. The table is filled once during static
 * initialisation and its objects hold no state, so each call works only on its arguments.
 * Position, quaternion and axis fields handle their elements one by one, correction and scale
 * fields merge lists sorted by id, and the trajectory is taken whole from one pose. Remaps also
 * renew the destination's valid bits; among the blends only the sparse one writes them.
 */
#include "anim/nal/nal_field_interfaces.h"

#include <cmath>
#include <cstring>
#include <new>

#include "anim/nal/nal_pose.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/quaternion.h"

// Zero-filled before any constructor runs, so the initialiser's entries are not overwritten later.
// A static initialiser in another source file may still find null slots here.
nalFieldTypeInterface* nal_field_interfaces[nal_field_interface_count] = {};

namespace {
// Lives for the process: the objects are never deleted, as the slots are read
// until exit.
struct field_interfaces_initialiser {
  field_interfaces_initialiser() {
    // The position in this sequence is the field number: moving or dropping a line hands the later
    // fields to the wrong object. The number of lines has to match nal_field_interface_count.
    nalFieldTypeInterface** slot = nal_field_interfaces;
    *slot++ = new nalFieldPositionInterface;
    *slot++ = new nalFieldQuaternionInterface;
    *slot++ = new nalFieldAxis1AngleInterface;
    *slot++ = new nalFieldFKCorrectionInterface;
    *slot++ = new nalFieldFKTrajectoryInterface;
    *slot++ = new nalFieldDefaultInterface;
    *slot++ = new nalFieldDefaultInterface;
    *slot++ = new nalFieldDefaultInterface;
    *slot++ = new nalFieldScaleInterface;
    *slot++ = new nalFieldDefaultInterface;
    *slot++ = new nalFieldDefaultInterface;
  }
};
field_interfaces_initialiser initialiser;

// The id occupies the element's fourth float as raw bits, so it is copied and not converted: id 1
// is stored as the bits 0x00000001, not as 1.0f.
uint32_t id_of(const float* element) {
  uint32_t id;
  std::memcpy(&id, element + 3, 4);
  return id;
}
void set_id(float* element, uint32_t id) { std::memcpy(element + 3, &id, 4); }

// The fields share one mask, each from its own first bit: with a first bit of 20, element 3 is bit
// 23. Callers keep e below the field's count, or the bit would lie outside the field.
bool element_valid(const nalPose* pose, int field, uint32_t e) {
  return nal_mask_test(pose->valid, pose->layout->first_bits[field] + e);
}

// A map entry naming a source element that exists; a damaged map entry counts
// as none.
bool maps_to_source(const uint32_t* map, uint32_t i, int field, const nalPose* src) {
  return map[i] != 0xFFFFFFFFu && map[i] < src->layout->counts[field];
}

// Position, quaternion and axis fields: mapped copies of whole elements;
// elements without a source keep their values.
void mapped_copy(int field, nalPose* dst, const nalPose* src, const uint32_t* map) {
  uint32_t floats = nal_field_slot_floats[field];
  uint32_t count = dst->layout->counts[field];
  // Without a map, elements pair up by index as far as the shorter field reaches: with 5
  // destination and 3 source elements, 0 to 2 are copied and 3 and 4 are left alone.
  if (map == nullptr) {
    uint32_t common = count < src->layout->counts[field] ? count : src->layout->counts[field];
    for (uint32_t i = 0; i < common; ++i)
      std::memcpy(nal_pose_element(dst, field, i), nal_pose_element(src, field, i), floats * 4);
  } else {
    for (uint32_t i = 0; i < count; ++i)
      if (maps_to_source(map, i, field, src))
        std::memcpy(nal_pose_element(dst, field, i), nal_pose_element(src, field, map[i]), floats * 4);
  }
  // The copies above ignore the source's valid bits; this call decides which of the copied
  // elements count.
  nalFieldUpdateValidBits(field, dst, src, map);
}

// Pairs the animated elements with the animation's id list by position: elements {0, 1} and ids
// {4, 9} give element 0 id 4 and element 1 id 9. Blends and remaps later match on these ids.
void sparse_post_decode(nalPose* pose, const nalAnim* anim, int field, uint32_t count, const uint16_t* elements) {
  auto* root = reinterpret_cast<const nalAnimRootRecord*>(nalAnimFindExtra(anim, nal_extra_root));
  if (root == nullptr) return;
  uint32_t ids = field == NAL_POSE_FIELD_FK_ERROR_CORRECTION ? root->correction_id_count : root->scale_id_count;
  const uint32_t* list = field == NAL_POSE_FIELD_FK_ERROR_CORRECTION ? root->correction_ids : root->scale_ids;
  if (ids == 0) return;
  // Animated elements beyond the end of the id list keep the fourth word they were decoded with.
  for (uint32_t i = 0; i < count && i < ids; ++i) set_id(nal_pose_element(pose, field, elements[i]), list[i]);
}

// The valid run of a sparse field from element 0, copied out so that the
// destination may be one of the sources.
uint32_t sparse_collect(const nalPose* pose, int field, float (*out)[4]) {
  uint32_t n = 0;
  // Stops at the first clear bit, so a valid element behind a gap is not collected. The buffer
  // needs room for the field's whole count.
  while (n < pose->layout->counts[field] && element_valid(pose, field, n)) {
    std::memcpy(out[n], nal_pose_element(pose, field, n), 16);
    ++n;
  }
  return n;
}

// Merges two lists in ascending id order, which relies on both being sorted. With ids {2, 5} in a
// and {2, 7} in b, the result is 2 blended, then 5 and 7 copied. A full destination ends the merge
// and drops the highest ids.
void sparse_blend(int field, nalPose* dst, float t, const nalPose* a, const nalPose* b) {
  float ea[nal_max_elements][4], eb[nal_max_elements][4];
  uint32_t na = sparse_collect(a, field, ea), nb = sparse_collect(b, field, eb);
  uint32_t ia = 0, ib = 0, out = 0, count = dst->layout->counts[field];
  while (out < count && (ia < na || ib < nb)) {
    nal_mask_set(dst->valid, dst->layout->first_bits[field] + out);
    float* o = nal_pose_element(dst, field, out);
    // A finished list reports the highest possible id, so the other list is drained through the
    // copying branches.
    uint32_t ida = ia < na ? id_of(ea[ia]) : 0xFFFFFFFFu;
    uint32_t idb = ib < nb ? id_of(eb[ib]) : 0xFFFFFFFFu;
    uint32_t id;
    if (ida == idb) {
      for (int c = 0; c < 3; ++c) o[c] = ea[ia][c] * (1.0f - t) + eb[ib][c] * t;
      id = ida;
      ++ia, ++ib;
    } else if (ida < idb) {
      // An id found on one side only is copied at full strength, not faded by t.
      std::memcpy(o, ea[ia++], 12);
      id = ida;
    } else {
      std::memcpy(o, eb[ib++], 12);
      id = idb;
    }
    set_id(o, id);
    ++out;
  }
}

// Inserts the source's mapped ids into the destination in ascending order.
// The map is indexed by the source's id.
void sparse_remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map) {
  uint32_t count = dst->layout->counts[field];
  uint32_t first = dst->layout->first_bits[field];
  // The bits are cleared before the source is read, so source and destination have to be different
  // poses. Without a map the field simply ends up empty.
  for (uint32_t i = 0; i < count; ++i) nal_mask_clear(dst->valid, first + i);
  if (map == nullptr) return;
  uint32_t inserted = 0;
  for (uint32_t s = 0; s < src->layout->counts[field] && element_valid(src, field, s) && inserted < count; ++s) {
    const float* from = nal_pose_element(src, field, s);
    // Unlike in the dense remaps, the map's value is the destination id to store; 0xFFFFFFFF drops
    // the element.
    uint32_t id = map[id_of(from)];
    if (id == 0xFFFFFFFFu) continue;
    uint32_t at = inserted;
    // Insertion sort, needed because mapping can change the order: if mapped ids arrive as 7 then
    // 3, the 7 moves to element 1 and 3 takes element 0. Equal ids keep their source order.
    while (at > 0 && id < id_of(nal_pose_element(dst, field, at - 1))) {
      std::memcpy(nal_pose_element(dst, field, at), nal_pose_element(dst, field, at - 1), 16);
      --at;
    }
    float* to = nal_pose_element(dst, field, at);
    std::memcpy(to, from, 12);
    set_id(to, id);
    // Marks the end of the run, not the insertion point, since shifting extends the run there by
    // one.
    nal_mask_set(dst->valid, first + inserted);
    ++inserted;
  }
}

}  // namespace

void nalFieldUpdateValidBits(int field, nalPose* dst, const nalPose* src, const uint32_t* map) {
  uint32_t first = dst->layout->first_bits[field];
  uint32_t source_count = src->layout->counts[field];
  for (uint32_t i = 0; i < dst->layout->counts[field]; ++i) {
    // The range test comes before the bit test so that no bit outside the source field is read.
    // With two valid source elements, the map {1, 0xFFFFFFFF, 5} yields valid, clear, clear.
    bool valid = map != nullptr ? maps_to_source(map, i, field, src) && element_valid(src, field, map[i])
                                : i < source_count && element_valid(src, field, i);
    if (valid)
      nal_mask_set(dst->valid, first + i);
    else
      nal_mask_clear(dst->valid, first + i);
  }
}

void nalFieldDefaultInterface::blend(int field, nalPose* dst, float, const nalPose* a, const nalPose* b,
                                     const float* wa, const float* wb) const {
  int floats = nal_field_slot_floats[field];
  // The weights are used as given, without normalising: values 2 and 6 with weights 0.75 and 0.25
  // give 3. The count comes from a, so b, dst and both weight arrays must cover as many elements.
  for (uint32_t e = 0; e < a->layout->counts[field]; ++e) {
    const float* pa = nal_pose_element(a, field, e);
    const float* pb = nal_pose_element(b, field, e);
    float* o = nal_pose_element(dst, field, e);
    for (int c = 0; c < floats; ++c) o[c] = pb[c] * wb[e] + pa[c] * wa[e];
  }
}

void nalFieldDefaultInterface::remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
                                     const nalPoseLayout*) const {
  // Values are copied by index even when a map is passed; the map affects only the valid bits.
  uint32_t common = dst->layout->counts[field] < src->layout->counts[field] ? dst->layout->counts[field]
                                                                           : src->layout->counts[field];
  for (uint32_t i = 0; i < common; ++i)
    std::memcpy(nal_pose_element(dst, field, i), nal_pose_element(src, field, i), nal_field_slot_floats[field] * 4);
  nalFieldUpdateValidBits(field, dst, src, map);
}

void nalFieldPositionInterface::post_decode(nalPose* pose, const nalAnim*, uint32_t count,
                                            const uint16_t* elements) const {
  for (uint32_t i = 0; i < count; ++i) nal_pose_element(pose, NAL_POSE_FIELD_FK_POSITION, elements[i])[3] = 0.0f;
}

void nalFieldPositionInterface::remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
                                      const nalPoseLayout*) const {
  mapped_copy(field, dst, src, map);
}

void nalFieldQuaternionInterface::post_decode(nalPose* pose, const nalAnim*, uint32_t count,
                                              const uint16_t* elements) const {
  for (uint32_t i = 0; i < count; ++i) {
    float* q = nal_pose_element(pose, NAL_POSE_FIELD_FK_QUATERNION, elements[i]);
    // Scales the decoded quaternion to unit length, for example (0, 0, 0, 2) to (0, 0, 0, 1).
    float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int c = 0; c < 4; ++c) q[c] /= length;
  }
}

void nalFieldQuaternionInterface::blend(int field, nalPose* dst, float, const nalPose* a, const nalPose* b,
                                        const float* wa, const float* wb) const {
  for (uint32_t e = 0; e < a->layout->counts[field]; ++e) {
    quaternion qa, qb;
    std::memcpy(&qa, nal_pose_element(a, field, e), 16);
    std::memcpy(&qb, nal_pose_element(b, field, e), 16);
    quaternion q = quaternion_slerp(wa[e], wb[e], qa, qb);
    std::memcpy(nal_pose_element(dst, field, e), &q, 16);
  }
}

void nalFieldQuaternionInterface::remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
                                        const nalPoseLayout*) const {
  mapped_copy(field, dst, src, map);
}

void nalFieldAxis1AngleInterface::blend(int field, nalPose* dst, float, const nalPose* a, const nalPose* b,
                                        const float* wa, const float* wb) const {
  for (uint32_t e = 0; e < a->layout->counts[field]; ++e) {
    float x = *nal_pose_element(a, field, e), y = *nal_pose_element(b, field, e);
    // Across pi rather than through 0: the nearer way round.
    float xa = y - x > pi ? x + two_pi : x;
    // For x = 3 and y = -3 the gap of 6 exceeds pi, so y becomes about 3.283 and equal weights
    // give about 3.142 instead of 0. The result is not folded back and may exceed pi.
    float yb = x - y > pi ? y + two_pi : y;
    *nal_pose_element(dst, field, e) = yb * wb[e] + xa * wa[e];
  }
}

void nalFieldAxis1AngleInterface::remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
                                        const nalPoseLayout*) const {
  mapped_copy(field, dst, src, map);
}

void nalFieldFKCorrectionInterface::post_decode(nalPose* pose, const nalAnim* anim, uint32_t count,
                                                const uint16_t* elements) const {
  sparse_post_decode(pose, anim, NAL_POSE_FIELD_FK_ERROR_CORRECTION, count, elements);
}

void nalFieldFKCorrectionInterface::blend(int field, nalPose* dst, float t, const nalPose* a, const nalPose* b,
                                          const float*, const float*) const {
  // Uses the single t, because elements are matched by id and per-element weights go by index.
  sparse_blend(field, dst, t, a, b);
}

void nalFieldFKCorrectionInterface::remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
                                          const nalPoseLayout*) const {
  sparse_remap(field, dst, src, map);
}

void nalFieldScaleInterface::post_decode(nalPose* pose, const nalAnim* anim, uint32_t count,
                                         const uint16_t* elements) const {
  sparse_post_decode(pose, anim, NAL_POSE_FIELD_BONE_SCALE, count, elements);
}

void nalFieldScaleInterface::blend(int field, nalPose* dst, float t, const nalPose* a, const nalPose* b,
                                   const float*, const float*) const {
  sparse_blend(field, dst, t, a, b);
}

void nalFieldScaleInterface::remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
                                   const nalPoseLayout*) const {
  sparse_remap(field, dst, src, map);
}

void nalFieldFKTrajectoryInterface::blend(int field, nalPose* dst, float, const nalPose*, const nalPose* b,
                                          const float*, const float* wb) const {
  // No interpolation: b's eight floats replace the destination's once its weight passes the
  // threshold; otherwise the destination keeps what it held.
  if (wb[0] > 0.0001f) std::memcpy(nal_pose_element(dst, field, 0), nal_pose_element(b, field, 0), 32);
}

void nalFieldFKTrajectoryInterface::remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
                                          const nalPoseLayout*) const {
  // The block is copied only if both layouts have the field, and the map plays no part in the
  // copy.
  if (dst->layout->counts[field] > 0 && src->layout->counts[field] > 0)
    std::memcpy(nal_pose_element(dst, field, 0), nal_pose_element(src, field, 0), 32);
  nalFieldUpdateValidBits(field, dst, src, map);
}
