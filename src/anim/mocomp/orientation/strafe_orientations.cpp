/*
 * Supplies the translation step of the strafing classes and the choice of facing and up for the
 * relative and vertical ones. Both read held variables and parameters through the mocomp's layer
 * and fall back to the owner's axes; the first also moves the owner and edits the caller's delta.
 */
#include "anim/mocomp/orientation/strafe_orientations.h"

#include <cmath>

#include "anim/als/definition/als_class_names.h"
#include "anim/als/als_variable_names.h"
#include "anim/mocomp/orientation/orientation_variant_support.h"

namespace als {

void strafe_adjust_delta(simple_orientation& mocomp, float dt, matrix4x4& po) {
  actor* owner = mocomp.owner;
  if (!owner || !owner->world_po) return;
  const vector3d dir =
      orientation::unit(held_vector_or(mocomp.layer, als_var::DESIRED_MOVEMENT_DIR, owner_axis(owner, 2)));
  const float h = std::sqrt(po.m[3][0] * po.m[3][0] + po.m[3][2] * po.m[3][2]);
  float distance = h;
  if (h < 0.0001f) {
    const float speed = held_number_or(mocomp.layer, als_var::DESIRED_SPEED, 1.0f);
    distance = orientation::float_param(mocomp.layer, als_param::movement_speed, speed) * dt;
  }
  // The direction keeps its vertical part: a strafe along a slope climbs it.
  owner->set_abs_position(v3_add(owner_position(owner), v3_scale(dir, distance)));
  // The owner has already moved, so a horizontal step left here could be applied a second time.
  po.m[3][0] = 0.0f;
  po.m[3][2] = 0.0f;
}

void relative_desired_orientation(const simple_orientation& mocomp, bool vertical, vector3d& forward, vector3d& up) {
  const state_machine* layer = mocomp.layer;
  const bool inverse = orientation::int_param(layer, als_param::inverse_facing, 0) != 0;
  const bool use_x = orientation::int_param(layer, als_param::use_x_facing, 0) != 0;
  forward = vertical ? vector3d(0.0f, 1.0f, 0.0f)
                     : held_vector_or(layer, als_var::DESIRED_FORWARD_VECTOR, owner_axis(mocomp.owner, 2));
  up = held_vector_or(layer, als_var::DESIRED_UP_VECTOR, owner_axis(mocomp.owner, 1));
  // Done before the negation, so both flags together give minus x: forward (0, 1, 0) and up (1, 0,
  // 0) yield (0, 0, 1), then (0, 0, -1).
  if (use_x) {
    matrix4x4 m;
    m.set_from_facing_up(forward, up, vector3d(0.0f, 0.0f, 0.0f));
    forward = po_axis(m, 0);
  }
  if (inverse) forward = vector3d(-forward.x, -forward.y, -forward.z);
}

}  // namespace als
