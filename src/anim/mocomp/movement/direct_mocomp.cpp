/*
 * Steers the owner from four fields that capture_desired_motion refills from the layer's
 * variables, once at initialize and again at the start of each update. adjust_delta moves the
 * owner by them, and get_desired_orientation hands out the captured facing. Capturing before the
 * base update keeps that facing from lagging a frame.
 */
#include "anim/mocomp/movement/direct_mocomp.h"

#include "anim/als/als_variable_names.h"
#include "anim/mocomp/orientation/orientation_variant_support.h"

namespace als {

void direct_mocomp::initialize(animation_logic_system* system, uint32_t layer_id) {
  simple_orientation::initialize(system, layer_id);
  capture_desired_motion(0.0001f);
}

void direct_mocomp::update(float dt) {
  capture_desired_motion(dt);
  simple_orientation::update(dt);
}

void direct_mocomp::get_desired_orientation(animation_logic_system*, state_machine*, vector3d& forward,
                                            vector3d& up) {
  forward = desired_forward;
  up = desired_up;
}

void direct_mocomp::adjust_delta(float dt, matrix4x4& po) {
  (void)po;
  if (!owner || !owner->world_po) return;
  owner->set_abs_position(v3_add(owner_position(owner), v3_scale(movement_dir, speed * dt)));
}

void direct_mocomp::capture_desired_motion(float dt) {
  (void)dt;
  movement_dir = held_vector_or(layer, als_var::DESIRED_MOVEMENT_DIR, owner_axis(owner, 2));
  // Must follow the movement_dir read, its fallback: with only a direction of (0, 0, 3) held,
  // desired_forward is (0, 0, 3) too.
  desired_forward = held_vector_or(layer, als_var::DESIRED_FORWARD_VECTOR, movement_dir);
  desired_up = held_vector_or(layer, als_var::DESIRED_UP_VECTOR, owner_axis(owner, 1));
  speed = held_number_or(layer, als_var::DESIRED_SPEED, 1.0f);
}

}  // namespace als
