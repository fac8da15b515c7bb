/*
 * Turns a body toward an up and a forward target each frame and re-aims its velocity, leaving its
 * position alone. pre_update either starts over through begin or reads the animation time and
 * refreshes the targets; update refreshes them again, steers the velocity and only then writes the
 * turned transform, so steering uses the facing the frame began with. Once tracking_locked is set
 * it holds until the next begin.
 */
#include "anim/mocomp/combat/combat_swing.h"

#include "anim/als/definition/als_class_names.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "anim/jobs/animation_runtime_services.h"
#include "anim/mocomp/combat/combat_steps.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "core/math/scalar/fast_math.h"
#include "entity/model/entity_names.h"

namespace als {

namespace {

// How far ahead a wall turns the steered velocity along it.
constexpr float wall_reach = 2.5f;

}  // namespace

void swing_attack_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat::bind_and_begin(*this, system, layer_id);
}

void swing_attack_move_and_face::read_signal_times() {
  rotate_begin = combat::start_signal_time(layer, event_id::ROTATE_BEGIN);
  rotate_end = combat::end_signal_time(layer, event_id::ROTATE_END);
}

void swing_attack_move_and_face::begin(float dt) {
  (void)dt;
  // initialize begins before the first pre_update, which may see the state entry and ask again;
  // begun makes that second call do nothing, and begin_or_follow then clears it.
  if (begun) return;
  begun = true;
  anim_time = layer ? layer->get_anim_time() : 0.0f;
  read_signal_times();
  turn_rate = float_param(layer, als_param::turn_rate, 0.0f);
  turn_vel_with_facing = int_param(layer, als_param::turn_vel_with_facing, 1) != 0;
  tracking_dist_min = float_param(layer, als_param::tracking_dist_min, 2.0f);
  tracking_angle_max = float_param(layer, als_param::tracking_angle_max, 180.0f);
  tracking_angle_up_max = float_param(layer, als_param::tracking_angle_up_max, 180.0f);
  tracking_locked = false;
  // The parameters come in degrees and are converted in place, once per read: 360 becomes 6.283
  // radians a second, or 12 degrees in a 1/30 s frame.
  turn_rate *= radians_per_degree;
  tracking_angle_max *= radians_per_degree;
  tracking_angle_up_max *= radians_per_degree;
  // Seeds for update_target, which leaves either axis as it is when it finds no anchor or held
  // vector, so they must be set before that call.
  up = owner_axis(owner, 1);
  forward_target = owner_axis(owner, 2);
  update_target(combat::begin_step);
}

void swing_attack_move_and_face::pre_update(float dt) {
  combat::begin_or_follow(*this, dt, [&] { update_target(dt); });
}

void swing_attack_move_and_face::update_target(float dt) {
  (void)dt;
  const vector3d position = owner_position(owner);
  if (als_owner().has_player_interface(owner)) {
    // Without an attached line the up of the last frame stays.
    vector3d anchor;
    if (als_owner().get_line_anchor_point(owner, &anchor)) up = orientation::unit(v3_sub(anchor, position));
  } else {
    up = owner_axis(owner, 1);
  }
  if (!tracking_locked) {
    const vector3d z = owner_axis(owner, 2);
    // Compared as cosines: for 60 degrees the cone is 0.5, so a target 45 degrees off (0.707) is
    // followed and one straight behind (-1) locks.
    const float cone = fast_cos(tracking_angle_max);
    vector3d v;
    if (held_vector(layer, als_var::DESIRED_DESTINATION, &v)) {
      const vector3d d = v3_sub(v, position);
      if (d.length() < tracking_dist_min) {
        tracking_locked = true;
      } else {
        const vector3d n = orientation::unit(d);
        if (cone > vector3d_dot(n, z))
          tracking_locked = true;
        else
          forward_target = n;
      }
    } else if (held_vector(layer, als_var::DESIRED_FORWARD_VECTOR, &v)) {
      if (cone > vector3d_dot(v, z))
        tracking_locked = true;
      else
        forward_target = v;
    }
  }
  // Done even when locked, because the up can still move and the yaw needs a target across it.
  forward_target =
      orientation::unit(v3_sub(forward_target, v3_scale(up, vector3d_dot(up, forward_target))));
}

void swing_attack_move_and_face::steer_velocity(float dt) {
  (void)dt;
  if (!turn_vel_with_facing || !(rotate_begin <= anim_time && anim_time < rotate_end)) return;
  vector3d velocity;
  if (!als_owner().get_velocity(owner, &velocity)) return;
  const float speed = velocity.length();
  const vector3d z = owner_axis(owner, 2);
  vector3d v = v3_scale(z, speed);
  const vector3d from = owner_position(owner);
  const vector3d to = v3_add(from, v3_scale(z, wall_reach));
  vector3d hit, normal;
  if (als_game_source().check_line(&from, &to, &hit, &normal)) {
    // Along the obstacle, at the same speed.
    const vector3d along = orientation::unit(v3_sub(z, v3_scale(normal, vector3d_dot(z, normal))));
    // With z (0, 0, 1) and normal (-0.6, 0, -0.8) the rest of z is (-0.48, 0, 0.36), of unit
    // (-0.8, 0, 0.6); speed 10 gives (-8, 0, 6).
    v = v3_scale(along, speed);
  }
  als_owner().set_velocity(owner, v);
}

matrix4x4& swing_attack_move_and_face::compute_orientation(matrix4x4& m, float dt) {
  m = *owner->world_po;
  // The tilt goes first so that the yaw turns about an up the body already has. Passing a limit
  // still turns this frame; the lock takes hold at the next update_target.
  if (combat::tilt_toward(m, up, tracking_angle_up_max)) tracking_locked = true;
  if (combat::yaw_toward(m, up, forward_target, tracking_angle_max, turn_rate * dt)) tracking_locked = true;
  return m;
}

void swing_attack_move_and_face::update(float dt) {
  if (!owner || !owner->world_po) return;
  update_target(dt);
  steer_velocity(dt);
  matrix4x4 m;
  compute_orientation(m, dt);
  po_set_position(m, owner_position(owner));
  owner->set_abs_po(m);
}

}  // namespace als
