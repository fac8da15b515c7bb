/*
 * Builds, copies and resets the aim IK's records and looks up marker bones in a skeleton. Both
 * frame builders read the owner's world matrix and share one routine that squares up the axes,
 * while the rig's bind position search passes its owner to the conglomerate version.
 */
#include "anim/ik/aim/aim_ik_records.h"

#include "anim/jobs/animation_runtime_services.h"
#include "anim/nal/nal_data.h"
#include "anim/nal/nal_lookups.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"

namespace {

// Works on a copy, since normalize changes its vector in place.
vector3d unit(vector3d v) {
  v.normalize();
  return v;
}

// The owner's world matrix, or null.
const matrix4x4* owner_world(const aim_ik_frame& frame) {
  return frame.owner != nullptr ? frame.owner->world_po : nullptr;
}

// Up is only a hint: it fixes side, then is rebuilt square to forward. Forward (0,0,1) with up
// (0,1,0) gives side (-1,0,0). Parallel inputs give a zero cross product and so no usable side.
void frame_from(aim_ik_frame& frame, const vector3d& forward, const vector3d& up) {
  const vector3d side = unit(v3_cross(forward, up));
  frame.forward = unit(forward);
  frame.side = side;
  frame.up = unit(v3_cross(side, frame.forward));
}

}  // namespace

void orthonormal_frame_from_owner(aim_ik_frame& frame) {
  const matrix4x4* m = owner_world(frame);
  if (m == nullptr) return;
  frame_from(frame, po_axis(*m, 2), po_axis(*m, 1));
}

// The owner still matters here, as its y row supplies the up hint; without it the given forward is
// dropped too.
void orthonormal_frame_from_forward(aim_ik_frame& frame, const vector3d& forward) {
  const matrix4x4* m = owner_world(frame);
  if (m == nullptr) return;
  frame_from(frame, forward, po_axis(*m, 1));
}

void ik_joint_record_copy(aim_ik_frame& dst, const aim_ik_frame& src) { dst = src; }

void ik_range_reset(aim_ik_range& range) {
  range.min = -1.0f;
  range.max = 1.0f;
}

// Limits, twist records, remembered directions and marker offsets keep their values.
void ik_rig_reset(aim_ik_rig& rig) {
  for (int16_t& bone : rig.bones) bone = aim_ik_no_bone;
  rig.no_arm_pivots = 1;
  rig.bones_found = 0;
  rig.spare_flags[0] = 0;
  rig.spare_flags[1] = 0;
  rig.owner = nullptr;
}

void ik_limb_record_copy(aim_ik_twist_record& dst, const aim_ik_twist_record& src) { dst = src; }

crawl_surface_frame& ik_target_record(crawl_surface_frame& out, const vector3d& position, float a, float b,
                                      const vector3d& direction_1, const vector3d& direction_2, entity_base* owner) {
  out.position = position;
  out.up = direction_2;
  out.forward = direction_1;
  out.body_height = b;
  // Not clamped: a = 2 and b = 0.5 give 1.5, but b above a gives a negative headroom.
  out.headroom = a - b;
  out.owner = owner;
  return out;
}

bool find_bone_bind_position(const conglomerate* owner, uint32_t name_hash, vector3d* out) {
  if (owner == nullptr) return false;
  const nalBoneTable* table = nal_skeleton_bone_table(static_cast<const nalSkeleton*>(owner->skeleton));
  if (table == nullptr || table->bones == nullptr) return false;
  for (uint32_t i = 0; i < table->bone_count; ++i) {
    const nalBone& bone = table->bones[i];
    // Hashes each bone's text in table order, so the first match wins.
    if (compute_string_hash(nal_key_text(bone.name, bone.name_hash)) != name_hash) continue;
    if (out != nullptr) *out = vector3d(bone.default_position[0], bone.default_position[1], bone.default_position[2]);
    return true;
  }
  return false;
}

bool find_bone_bind_position(const aim_ik_rig& rig, uint32_t name_hash, vector3d* out) {
  return find_bone_bind_position(rig.owner, name_hash, out);
}
