/*
 * Turns an actor toward a desired facing and up while applying its animation's motion. Signal
 * callbacks count movement and rotation events between updates; window_step spends those counts to
 * decide whether turning is allowed. orient_and_move then fetches the animation delta, turns the
 * owner at once or by a rate-limited step, lets adjust_delta change the delta, applies it and
 * reports the displacement. Derived classes replace single stages such as rotate_step or
 * adjust_delta. initialize must come before activate, which reads the switches, and deactivate
 * removes the callbacks.
 */
#include "anim/mocomp/orientation/simple_orientation.h"

#include <cmath>

#include "anim/als/definition/als_class_names.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "anim/mocomp/mocomp_math.h"
#include "anim/mocomp/orientation/simple_orientation_support.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4_identity.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"


namespace als {

using namespace orientation;

namespace orientation {

vector3d unit(const vector3d& v) {
  const vector4 u = vector4_normalize3(vector4(v));
  return vector3d(u.x, u.y, u.z);
}

// A negative result means that no such signal lies ahead; without a machine the answer is -1 as
// well.
float signal_seconds_ahead(const state_machine* machine, uint32_t signal) {
  return machine ? machine->get_time_to_event(signal, nullptr, true, nullptr) : -1.0f;
}

void report_displacement(actor* owner, const vector3d& from, float dt) {
  owner->apply_relative_translation(v3_sub(po_position(*owner->world_po), from), dt);
}

// An identity delta is not applied, but the displacement is still reported: adjust_delta may have
// moved the owner directly and left nothing in the delta.
void apply_frame_delta(motion_compensator& mocomp, float dt, matrix4x4& po, const vector3d& from) {
  if (!matrix4x4_equal(po, matrix4x4_identity)) mocomp.apply_delta_to_entity(mocomp.owner, po);
  report_displacement(mocomp.owner, from, dt);
}

}  // namespace orientation

namespace {

// Compared with squared lengths, so vectors shorter than 0.01 count as missing.
constexpr float min_length_squared = 0.0001f;

inline float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length_squared(const vector3d& v) { return dot(v, v); }
// a - n (a . n): a without its part along n.
inline vector3d across(const vector3d& a, const vector3d& n) { return v3_sub(a, v3_scale(n, dot(a, n))); }

}  // namespace

void simple_orientation::post_unmash() {
  move_begin_ref = {};
  move_end_ref = {};
  rotate_begin_ref = {};
  rotate_end_ref = {};
}

void simple_orientation::initialize(animation_logic_system* system, uint32_t layer_id) {
  motion_compensator::initialize(system, layer_id);
  turn_rate = 0.0f;
  turning = 0;
  // Without an owner no callback is registered, so the counts stay at zero and a movement window
  // never opens.
  if (!owner) return;
  move_begin_ref.add(owner->handle, event_id::MOVE_BEGIN, event_count_callback, 0);
  move_end_ref.add(owner->handle, event_id::MOVE_END, event_count_callback, 0);
  rotate_begin_ref.add(owner->handle, event_id::ROTATE_BEGIN, event_count_callback, 0);
  rotate_end_ref.add(owner->handle, event_id::ROTATE_END, event_count_callback, 0);
}

void simple_orientation::deactivate() {
  const uint32_t handle = owner ? owner->handle : 0;
  move_begin_ref.remove(handle, event_id::MOVE_BEGIN);
  move_end_ref.remove(handle, event_id::MOVE_END);
  rotate_begin_ref.remove(handle, event_id::ROTATE_BEGIN);
  rotate_end_ref.remove(handle, event_id::ROTATE_END);
}

// The switches are read once here, so a parameter changed later has no effect until the next
// activation. Signals counted since initialize are dropped.
void simple_orientation::activate() {
  use_movement_window = int_param(layer, als_param::use_movement_window, 0) > 0;
  use_accel_decel_mode = int_param(layer, als_param::use_accel_decel_mode, 0) > 0;
  use_instant_facing = int_param(layer, als_param::use_instant_facing, 0) != 0;
  in_movement_window = 0;
  ramp_window_open = 0;
  clear_signal_counts();
}

void simple_orientation::clear_signal_counts() {
  move_begin_ref.count = 0;
  move_end_ref.count = 0;
  rotate_begin_ref.count = 0;
  rotate_end_ref.count = 0;
}

// The window ends at the matching end signal, else at the other one, else at the end of the
// animation. Opened at 0.4 s with the end signal 0.3 s ahead, it runs from 0.4 to 0.7.
void simple_orientation::open_window(uint32_t end_signal, uint32_t other_end_signal) {
  window_start = layer ? layer->get_anim_time() : 0.0f;
  float t = signal_seconds_ahead(layer, end_signal);
  if (t < 0.0f && other_end_signal != 0) t = signal_seconds_ahead(layer, other_end_signal);
  window_end = t >= 0.0f ? window_start + t : (layer ? layer->get_anim_length() : 0.0f);
}

void simple_orientation::update(float dt) {
  if (!owner || !owner->world_po) return;
  orient_and_move(dt, window_step(), true);
}

bool simple_orientation::window_step() {
  if (use_movement_window) {
    if (move_begin_ref.count > 0 || rotate_begin_ref.count > 0) {
      in_movement_window = 1;
      const bool move = move_begin_ref.count > 0;
      open_window(move ? event_id::MOVE_END : event_id::ROTATE_END, move ? event_id::ROTATE_END : event_id::MOVE_END);
    }
    // A window opened and closed in the same frame stays closed.
    if (move_end_ref.count > 0 || rotate_end_ref.count > 0) in_movement_window = 0;
  } else {
    in_movement_window = 0;
  }
  // Cleared even when the window is not in use, so a signal counts for one update only.
  clear_signal_counts();
  ramp_window_open = in_movement_window;
  return !use_movement_window || in_movement_window;
}

void simple_orientation::orient_and_move(float dt, bool may_turn, bool adjust, const matrix4x4* axes) {
  matrix4x4 po;
  po.set_identity();
  get_animation_delta(po);

  if (!may_turn) {
    // Dropping the rate makes the ramp start from zero again when turning is next allowed.
    turn_rate = 0.0f;
    turning = 0;
  } else if (use_instant_facing) {
    face_instantly();
  } else {
    turn_step(po, dt, axes);
  }

  // The displacement is measured from after the turn.
  const vector3d from = po_position(*owner->world_po);
  if (adjust) adjust_delta(dt, po);
  apply_frame_delta(*this, dt, po, from);
}

void simple_orientation::turn_step(matrix4x4& po, float dt, const matrix4x4* axes) {
  if (!owner || !owner->world_po) return;
  // A caller can have the turn measured from another frame, as the wall sprint does with its wall
  // frame; the owner's axes are the default.
  const matrix4x4& current = axes ? *axes : *owner->world_po;
  const vector3d F = unit(po_axis(current, 2));
  const vector3d U = unit(po_axis(current, 1));

  vector3d D, DU;
  get_desired_orientation(als, layer, D, DU);
  DU = length_squared(DU) < min_length_squared ? U : unit(DU);
  D = length_squared(D) < min_length_squared ? F : unit(D);

  // Scales how much of the change of up is taken: 1 takes all, 0 keeps the current up. With 0.25,
  // from (0, 1, 0) toward (1, 0, 0), the result is (0.25, 0.75, 0).
  const float r = float_param(layer, als_param::reorient_to_vertical_speed, 1.0f);
  if (r > 0.0f && r < 1.0f)
    DU = v3_add(U, v3_scale(v3_sub(DU, U), r));  // not renormalised
  else if (r == 0.0f)
    DU = U;

  D = across(D, DU);
  if (length_squared(D) < min_length_squared) return;  // the desired forward lies along the up
  D = unit(D);
  vector3d Fp = across(F, DU);
  // When the current forward lies along the new up it has no heading left to turn from, so the
  // desired one is used and only the up changes.
  Fp = length_squared(Fp) < min_length_squared ? D : unit(Fp);

  float c = dot(Fp, D);
  const float u = dot(U, DU);
  // The thresholds decide only whether a turn starts. Once begun, it runs until a step completes
  // it; otherwise it would stop short as soon as it came within the threshold.
  if (!turning && get_facing_threshold() < c && get_up_threshold() < u) {
    turn_rate = 0.0f;  // aligned
    return;
  }

  matrix4x4 frame;
  frame.set_from_facing_up(Fp, DU, vector3d(0.0f, 0.0f, 0.0f));
  const vector3d X = po_axis(frame, 0);
  turning = 1;

  // Keeps the cosine inside the arc sine's domain when rounding pushes it past 1 in size; half pi
  // minus the arc sine is then the angle between the headings.
  c = c < -0.999999f ? -0.999999f : (c > 0.999999f ? 0.999999f : c);
  float theta = half_pi - fast_asin(c);
  if (dot(D, X) > 0.0f) theta = -theta;  // a positive angle turns toward -X

  // Forces the way round: with -1, an angle of -30 degrees becomes 330, and with 1, an angle of 30
  // becomes -330. Other values take the shorter way.
  const int32_t direction = int_param(layer, als_param::turn_direction, 0);
  if (direction == -1 && theta < 0.0f)
    theta += two_pi;
  else if (direction == 1 && theta > 0.0f)
    theta -= two_pi;

  const float rate = get_turn_rate(dt, als, layer);
  float step = rate * dt;
  if (theta < 0.0f) step = -step;
  // Limits the step to the remaining angle so the turn cannot overshoot: at 90 degrees a second
  // and 0.1 s, the 9 degree step shrinks to 4 when only 4 remain.
  if (std::fabs(step) > std::fabs(theta)) {
    step = theta;  // the turn completes this frame
    turning = 0;
  }
  rotate_step(po, dt, step, U, Fp, DU, D);
}

float simple_orientation::get_turn_rate(float dt, animation_logic_system* system, state_machine* machine) {
  (void)system;
  float held = 0.0f;
  const float multiplier = held_number(machine, als_var::TURN_RATE_MULTIPLIER, &held) ? std::fabs(held) : 1.0f;
  // The TURN_RATE variable is only the default for the "turn_rate" parameter, which wins when
  // present; a variable that is missing or not positive gives 720 degrees a second.
  float base_rate = held_number(machine, als_var::TURN_RATE, &held) ? held : 0.0f;
  if (base_rate <= 0.0001f) base_rate = 720.0f;
  const float R = float_param(machine, als_param::turn_rate, base_rate) * radians_per_degree * multiplier;

  // The hero gets the full rate at once, in either mode.
  if (owner && owner->is_hero()) {
    turn_rate = R;
    return turn_rate;
  }

  if (!use_accel_decel_mode) {
    // Ramp up toward R; a rate above R is left as it is.
    if (R - 0.0001f > turn_rate) {
      const float accel_time = held_number(machine, als_var::TURN_RATE_ACCEL_TIME, &held)
                                   ? std::fabs(held)
                                   : float_param(machine, als_param::turn_accel_time, 0.25f);
      if (accel_time > 0.01f) {
        // For 90 degrees a second with 0.25 s of acceleration, a frame of 0.05 s adds 18, so the
        // full rate is reached after five frames.
        const float next = turn_rate + (R / accel_time) * dt;
        turn_rate = next < R ? next : R;
      } else {
        turn_rate = R;
      }
    }
    return turn_rate;
  }

  // Up over the first quarter of the window, held to its middle, down over
  // its second half. The multiplier is not applied again here.
  const float default_degrees = R > 0.0001f ? R * degrees_per_float_pi_radian : 720.0f;
  const float R2 = float_param(machine, als_param::turn_rate, default_degrees) * radians_per_degree;
  // Without an open window (or with an empty one) there is no progress to
  // ramp by: the full rate.
  if (!ramp_window_open || !(window_end > window_start) || !machine) {
    turn_rate = R2;
    return turn_rate;
  }
  // The window's progress: from 1.0 to 2.0 s, a time of 1.1 gives 0.1 and 40 percent of the rate,
  // while 1.75 gives 0.75 and half of it.
  const float p = (machine->get_anim_time() - window_start) / (window_end - window_start);
  if (p < 0.25f)
    turn_rate = (p / 0.25f) * R2;
  else if (p > 0.5f)
    turn_rate = (1.0f - (p - 0.5f) / (1.0f - 0.5f)) * R2;
  else
    turn_rate = R2;
  return turn_rate;
}

void simple_orientation::get_desired_orientation(animation_logic_system* system, state_machine* machine,
                                                 vector3d& forward, vector3d& up) {
  (void)system;
  const bool inverse = int_param(machine, als_param::inverse_facing, 0) != 0;
  const bool use_x = int_param(machine, als_param::use_x_facing, 0) != 0;
  const matrix4x4& world = *owner->world_po;
  const vector3d position = po_position(world);

  // The switch is looked up only when there is a destination to face.
  vector3d destination;
  // A destination wins over DESIRED_FORWARD_VECTOR, and the owner's own forward comes last. A
  // destination at the owner's position is passed over because it gives no direction.
  if (held_vector(machine, als_var::DESIRED_DESTINATION, &destination) && vector3d_not_equal(destination, position) &&
      int_param(machine, als_param::use_destination_facing, 0) != 0)
    forward = unit(v3_sub(destination, position));
  else if (!held_vector(machine, als_var::DESIRED_FORWARD_VECTOR, &forward))
    forward = po_axis(world, 2);

  if (!held_vector(machine, als_var::DESIRED_UP_VECTOR, &up)) {
    // Only an owner whose interface table has a player is asked whether it keeps its current up;
    // for others the default is the world's +y.
    const bool holds_up = interface_table_has_player(owner) &&
                          (als_owner().holds_current_up_1(owner) ||
                           als_owner().holds_current_up_2(owner));
    up = holds_up ? po_axis(world, 1) : vector3d(0.0f, 1.0f, 0.0f);
  }

  if (use_x) {
    matrix4x4 frame;
    frame.set_from_facing_up(forward, up, vector3d(0.0f, 0.0f, 0.0f));
    forward = po_axis(frame, 0);
  }
  // Done last, so it also reverses a facing that was just replaced by the side axis.
  if (inverse) forward = vector3d(-forward.x, -forward.y, -forward.z);
}

void simple_orientation::rotate_step(matrix4x4& po, float dt, float angle, const vector3d& up,
                                     const vector3d& forward, const vector3d& desired_up,
                                     const vector3d& desired_forward) {
  (void)po;
  (void)dt;
  (void)up;
  (void)desired_forward;
  // The frame is built around the desired up, so the up is reached in this one step and only the
  // heading is paced by the angle. A derived class can override this to turn something other than
  // the owner.
  owner->set_abs_po(turned_facing_frame(forward, desired_up, angle));
}

matrix4x4 simple_orientation::turned_facing_frame(const vector3d& forward, const vector3d& up, float angle) const {
  matrix4x4 rotation;
  rotation.set_rotation_about_axis(up, angle);
  const vector3d turned = po_transform_direction(rotation, forward);
  matrix4x4 frame;
  frame.set_from_facing_up(turned, up, po_position(*owner->world_po));
  return frame;
}

void simple_orientation::face_instantly() {
  matrix4x4 world;
  if (desired_facing_frame(world)) owner->set_abs_po(world);
}

bool simple_orientation::desired_facing_frame(matrix4x4& out) {
  if (!owner || !owner->world_po) return false;
  vector3d D, DU;
  get_desired_orientation(als, layer, D, DU);
  // For unit vectors this means a sine below 0.0001, too close to parallel to define a side axis.
  // `out` is not written then, and face_instantly leaves the owner alone.
  if (length_squared(v3_cross(D, DU)) < 1e-8f) return false;  // along the up, or zero
  out.set_from_facing_up(D, DU, po_position(*owner->world_po));
  return true;
}

// As angles, a turn starts beyond about 0.8 degrees for the hero and about 8 degrees for other
// actors.
float simple_orientation::get_facing_threshold() const { return owner && owner->is_hero() ? 0.9999f : 0.99f; }
float simple_orientation::get_up_threshold() const { return get_facing_threshold(); }

}  // namespace als
