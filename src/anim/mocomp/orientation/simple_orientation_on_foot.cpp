/*
 * Turns the owner about a foot instead of its origin by replacing the rotate_step that the base's
 * turn step calls; windows, rate and alignment stay with the base. The foot members are resolved
 * at initialize, while lock_foot is reread at activate, so a compensator kept for another state
 * picks up the new lock. pivot_on_foot settles whether it can act before it moves anything, so on
 * false rotate_step can hand the untouched owner to the base turn.
 */
#include "anim/mocomp/orientation/simple_orientation_on_foot.h"

#include <cmath>

#include "anim/als/definition/als_class_names.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/mocomp/orientation/simple_orientation_support.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"

namespace als {

using namespace orientation;

namespace {

// The default bone name stands unless the state's hash parameter replaces it, and also when
// machine is null. The conglomerate check must come before the cast.
uint16_t foot_member(actor* owner, const state_machine* machine, uint32_t param, const char* default_name) {
  if (!owner || !owner->is_conglomerate()) return mocomp_no_member;
  uint32_t name = compute_string_hash(default_name);
  if (machine) machine->get_hash_param_or_default(&name, param, name, nullptr);
  return static_cast<uint16_t>(static_cast<conglomerate*>(owner)->find_member_index(name));
}

}  // namespace

void simple_orientation_on_foot::initialize(animation_logic_system* system, uint32_t layer_id) {
  simple_orientation::initialize(system, layer_id);
  r_foot_index = foot_member(owner, layer, als_param::r_foot_id, "BIP01 R FOOT");
  l_foot_index = foot_member(owner, layer, als_param::l_foot_id, "BIP01 L FOOT");
}

void simple_orientation_on_foot::activate() {
  simple_orientation::activate();
  lock_foot = int_param(layer, als_param::lock_foot, -1);
}

void simple_orientation_on_foot::rotate_step(matrix4x4& po, float dt, float angle, const vector3d& up,
                                             const vector3d& forward, const vector3d& desired_up,
                                             const vector3d& desired_forward) {
  // Both feet must be known even when one is locked, because pivot_on_foot reads both positions
  // before choosing.
  if (r_foot_index != mocomp_no_member && l_foot_index != mocomp_no_member &&
      pivot_on_foot(dt, angle, forward, desired_up))
    return;
  simple_orientation::rotate_step(po, dt, angle, up, forward, desired_up, desired_forward);
}

bool simple_orientation_on_foot::pivot_on_foot(float dt, float angle, const vector3d& forward,
                                               const vector3d& desired_up) {
  if (!owner || !owner->is_conglomerate() || !owner->world_po) return false;
  const conglomerate* body = static_cast<const conglomerate*>(owner);
  vector3d right, left;
  if (!body->get_member_abs_position(static_cast<int16_t>(r_foot_index), right) ||
      !body->get_member_abs_position(static_cast<int16_t>(l_foot_index), left))
    return false;

  // A copy taken before the move: it is both the arm's start and the point the reported
  // displacement is measured from.
  const vector3d origin = po_position(*owner->world_po);
  matrix4x4 inverse;
  matrix4x4_orthonormal_inverse(inverse, *owner->world_po);
  // Each foot's height along the owner's own up (the owner's world y added
  // to both leaves their difference as it is).
  const float right_height = po_transform_direction(inverse, v3_sub(right, origin)).y + origin.y;
  const float left_height = po_transform_direction(inverse, v3_sub(left, origin)).y + origin.y;

  bool on_right;
  // Other values, such as -1 or 2, leave the choice to the foot heights.
  if (lock_foot == 0 || lock_foot == 1) {
    on_right = lock_foot == 0;
  } else {
    if (std::fabs(right_height - left_height) <= 0.025f) return false;  // level feet: turn about the origin
    on_right = left_height > right_height;
  }
  const vector3d pivot = on_right ? right : left;

  // The frame and its offset from the foot turn together about the foot.
  matrix4x4 rotation;
  rotation.set_rotation_about_axis(desired_up, angle);
  matrix4x4 frame;
  // The frame's position is the arm from foot to origin, so the multiplication swings the arm
  // along with the axes. Adding the pivot back gives the origin's new place on the arc.
  frame.set_from_facing_up(forward, desired_up, v3_sub(origin, pivot));
  matrix4x4_multiply(frame, frame, rotation);
  const vector3d moved = v3_add(po_position(frame), pivot);
  matrix4x4_orthonormalize(frame);
  po_set_position(frame, moved);
  owner->set_abs_po(frame);
  report_displacement(owner, origin, dt);
  return true;
}

}  // namespace als
