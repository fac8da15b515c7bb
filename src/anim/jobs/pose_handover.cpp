#include "anim/jobs/pose_handover.h"

#include <cstring>

#include "anim/controller/animation_controller.h"
#include "anim/nal/nal_data.h"
#include "anim/nal/nal_lookups.h"
#include "core/math/quaternion.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"

namespace {

matrix4x4 identity() {
  matrix4x4 m;
  m.set_identity();
  return m;
}

// A transform as a matrix: its rotation and its position, scale 1.
matrix4x4 transform_matrix(const nalTransform& t) {
  matrix4x4 m;
  quaternion_wxyz q{t.q[3], t.q[0], t.q[1], t.q[2]};
  quaternion_wxyz_to_matrix(m, q);
  m.m[3][0] = t.p[0];
  m.m[3][1] = t.p[1];
  m.m[3][2] = t.p[2];
  m.m[3][3] = 1.0f;
  return m;
}

// The scene member's placement while a scene animation drives the owner:
// the playback record's first word is its scene record, which holds the
// array of member transforms (an index past its count has none).
const nalTransform* scene_member_transform(const animation_controller* c) {
  if (!c->external_driver || c->external_index < 0) return nullptr;
  const auto* scene = *static_cast<const nalSceneAnim* const*>(c->external_driver);
  return nal_scene_placement(scene, c->external_index);
}

const matrix4x4* bone_matrix(const animation_controller* c, uint32_t bone, uint32_t bone_count) {
  const float* b = c->pose_job.bone_matrices;
  if (!b || bone >= bone_count) return nullptr;
  return reinterpret_cast<const matrix4x4*>(b + bone * 16);
}

void move_by_root_motion(const animation_controller_handle* h, actor* owner, float time) {
  if (!owner->local_po) return;
  // The placement itself, not the actor's answer: with a motion record that
  // is where the moved-entity pass last saw it, which this move leaves as is.
  vector3d before;
  owner->entity_base::get_abs_position(before);
  matrix4x4 d;
  als_root_motion_delta(h, d);
  matrix4x4 l;
  matrix4x4_multiply(l, d, *owner->local_po);
  matrix4x4_orthonormalize(l);
  owner->set_rel_po(l);
  vector3d after;
  owner->entity_base::get_abs_position(after);
  owner->apply_relative_translation(v3_sub(after, before), time);
}

// The pose's camera-data element, or null when the pose carries none.
const float* camera_data(const animation_controller_handle* h) {
  const animation_controller* c = h->controller;
  const nalPose* pose = c ? c->pose : nullptr;
  const nalPoseLayout* layout = pose ? pose->layout : nullptr;
  if (!layout || !pose->data || layout->counts[NAL_POSE_FIELD_CAMERA_DATA] == 0) return nullptr;
  if (!nal_mask_test(pose->valid, layout->first_bits[NAL_POSE_FIELD_CAMERA_DATA])) return nullptr;
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(pose->data) +
                                        layout->offsets[NAL_POSE_FIELD_CAMERA_DATA]);
}

}  // namespace

matrix4x4& als_root_motion_delta(const animation_controller_handle* handle, matrix4x4& out) {
  if (!handle || !handle->controller) {
    out.set_identity();
    return out;
  }
  nalTransform t;
  std::memcpy(&t, handle->controller->root_transform, sizeof t);
  out = transform_matrix(t);
  return out;
}

void animation_controller_handle::apply_pose(bool force) {
  animation_controller* c = controller;
  if (!force && (!c || c->pose_apply_skip || c->external_driver || c->update_disabled)) return;
  if (!c || !c->owner) return;
  actor* owner = c->owner;
  const nalBoneTable* table = c->skeleton ? nal_skeleton_bone_table(c->skeleton) : nullptr;
  uint32_t n = table ? table->bone_count : 0;

  matrix4x4 a = identity();
  const nalTransform* member = scene_member_transform(c);
  if (member) {
    matrix4x4 s = transform_matrix(*member);
    const matrix4x4* root = table && table->trajectory_bone >= 0
                                ? bone_matrix(c, static_cast<uint32_t>(table->trajectory_bone), n)
                                : nullptr;
    if (root)
      matrix4x4_multiply(a, *root, s);
    else
      a = s;
  }

  if (!owner->is_conglomerate()) {
    if (member)
      owner->set_rel_po(a);
    else if (!owner->get_als())  // else its motion compensator moves it, once
      move_by_root_motion(this, owner, root_motion_time_actor);
    return;
  }

  auto* g = static_cast<conglomerate*>(owner);
  // Skeleton bones into their slots of the conglomerate's bone matrices.
  const mash_vector<uint16_t>* slots = g->further_u16 ? g->further_u16->table : nullptr;
  uint32_t slot_count = g->bone_matrices.size();
  for (uint32_t i = 0; slots && i < n && i < slots->size(); ++i) {
    auto slot = static_cast<int16_t>(slots->data[i]);
    const matrix4x4* b = bone_matrix(c, i, n);
    if (slot < 0 || !b || static_cast<uint32_t>(slot) >= slot_count) continue;
    g->bone_matrices.data[slot] = *b;
  }
  // The extra matrices, each under its parent slot when it has one.
  const mash_vector<matrix4x4>* extra = g->further_matrices ? g->further_matrices->table : nullptr;
  const mash_vector<uint8_t>* extra_slots = g->further_u8_a ? g->further_u8_a->table : nullptr;
  const mash_vector<uint8_t>* extra_parents = g->further_u8_b ? g->further_u8_b->table : nullptr;
  for (uint32_t k = 0; extra && extra_slots && extra_parents && k < extra->size(); ++k) {
    if (k >= extra_slots->size() || k >= extra_parents->size()) break;
    uint32_t s = extra_slots->data[k];
    uint32_t p = extra_parents->data[k];
    if (s >= slot_count) continue;
    if (p < 255 && p < slot_count) {
      matrix4x4 product;
      matrix4x4_multiply(product, extra->data[k], g->bone_matrices.data[p]);
      g->bone_matrices.data[s] = product;
    } else {
      g->bone_matrices.data[s] = extra->data[k];
    }
  }
  g->update_world_transform();
  // TODO(entity): actor::mark_bones_changed: which of the conglomerate's
  // flag bits are its bone-changed bits, and what reads them, are not known.

  if (member) {
    owner->set_rel_po(a);
    return;
  }
  if (owner->get_als()) return;  // its motion compensator moves it
  move_by_root_motion(this, owner, root_motion_time_conglomerate);
}

float animation_controller_handle::get_camera_fov() const {
  const float* data = controller ? camera_data(this) : nullptr;
  return data ? data[0] : 0.0f;
}

bool animation_controller_handle::get_camera_data(float* a, float* b, float* c) const {
  const float* data = controller ? camera_data(this) : nullptr;
  if (!data) return false;
  *a = data[1];
  *b = data[2];
  *c = data[3];
  return true;
}
