/*
 * Turns and moves an attacking owner toward a point or along a direction. begin sets up speeds,
 * limits and the first target; pre_update then refreshes the target through acquire_target, and
 * update applies compute_orientation and compute_position. These share target_point,
 * target_direction and up, which acquire_target leaves for the other two. tracking_locked, set
 * while acquiring or turning, freezes that target and ends the steering for a timed arrival.
 */
#include "anim/mocomp/combat/combat_momentum.h"

#include "anim/als/definition/als_class_names.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "anim/jobs/animation_runtime_services.h"
#include "anim/mocomp/combat/combat_steps.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "anim/mocomp/sync/sync_pair.h"
#include "entity/model/entity_names.h"

namespace als {

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);
const vector3d zero(0.0f, 0.0f, 0.0f);

}  // namespace

momentum_combat_move_and_face::momentum_combat_move_and_face()
    : begun(false),
      stop_on_collision(false),
      align_to_target_up(false),
      preserve_y_facing(false),
      force_target_vec(false),
      target_vector_world(false),
      target_set(false),
      tracking(false),
      tracking_locked(false),
      has_target_point(false),
      target_sync_partner(false),
      blend_vel(false) {}

void momentum_combat_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat::bind_and_begin(*this, system, layer_id);
}

void momentum_combat_move_and_face::read_signal_times() {
  move_begin = combat::start_signal_time(layer, event_id::MOVE_BEGIN);
  move_end = combat::end_signal_time(layer, event_id::MOVE_END);
  rotate_begin = combat::start_signal_time(layer, event_id::ROTATE_BEGIN);
  rotate_end = combat::end_signal_time(layer, event_id::ROTATE_END);
}

void momentum_combat_move_and_face::begin(float dt) {
  // Makes begin run once per start; begun has to be cleared before it can set things up again.
  if (begun) return;
  begun = true;
  read_signal_times();
  if (als_owner().get_velocity(owner, &initial_velocity)) {
    initial_speed = initial_velocity.length();
  } else {
    // Without a velocity the owner's axis 2 still supplies a direction, while the speed stays 0.
    initial_velocity = owner_axis(owner, 2);
    initial_speed = 0.0f;
  }
  target_speed_min = float_param(layer, als_param::target_speed_min, 20.0f);
  target_speed_max = float_param(layer, als_param::target_speed_max, 75.0f);
  tracking_dist_min = float_param(layer, als_param::tracking_dist_min, 1.0f);
  tracking_angle_max = float_param(layer, als_param::tracking_angle_max, 180.0f) * radians_per_degree;
  tracking_angle_up_max = float_param(layer, als_param::tracking_angle_up_max, 180.0f) * radians_per_degree;
  tracking_locked = false;
  blend_vel = int_param(layer, als_param::blend_vel) != 0;
  tracking = int_param(layer, als_param::tracking, 1) != 0;
  target_sync_partner = int_param(layer, als_param::target_sync_partner) != 0;
  force_target_vec = int_param(layer, als_param::force_target_vec) != 0;
  target_vector_world = int_param(layer, als_param::target_vector_world) != 0;
  stop_on_collision = int_param(layer, als_param::stop_on_collision) != 0;
  align_to_target_up = int_param(layer, als_param::align_to_target_up) != 0;
  preserve_y_facing = int_param(layer, als_param::preserve_y_facing) != 0;
  anim_time = layer ? layer->get_anim_time() : 0.0f;
  // A given target_speed is used as it is. Otherwise the starting speed is clamped to the range:
  // with the defaults 20 and 75, a speed of 0 becomes 20, 40 stays and 100 becomes 75.
  if (layer && layer->has_param(als_param::target_speed)) {
    target_speed = float_param(layer, als_param::target_speed, 25.0f);
  } else {
    target_speed = initial_speed;
    if (target_speed < target_speed_min)
      target_speed = target_speed_min;
    else if (target_speed > target_speed_max)
      target_speed = target_speed_max;
  }
  // Seeds the first candidate that acquire_target passes to up_across, so it has to be set before
  // that call.
  up = world_up;
  acquire_target(dt, true);
  // Undoes the mark acquire_target may just have set, so the first pre_update takes the direction
  // once more even with tracking 0.
  target_set = false;
  // Comes after the velocity was read above; cancelling first would lose the initial speed and
  // direction.
  als_owner().cancel_velocity(owner, zero, true);
}

void momentum_combat_move_and_face::pre_update(float dt) {
  combat::begin_or_follow(*this, dt, [&] { acquire_target(dt, false); });
}

void momentum_combat_move_and_face::acquire_target(float dt, bool first) {
  (void)dt;
  if (tracking_locked) return;
  // target_set is raised only for direction targets, so with tracking 0 a point target is still
  // refreshed every frame.
  if (!first && !tracking && target_set) return;
  bool no_direction = true;
  bool may_take_up = true;
  bool across_only = false;  // the direction came with no up of its own: straight to the perpendicular up
  const vector3d position = owner_position(owner);
  if (!force_target_vec) {
    entity_base* a = nullptr;
    entity_base* b = nullptr;
    bool partner_point = false;
    if (target_sync_partner && find_sync_pair(&a, &b)) {
      // The owner may be either one of the pair.
      entity_base* partner = a == owner ? b : a;
      if (align_to_target_up) up = po_axis(*partner->world_po, 1);
      target_point = po_position(*partner->world_po);
      target_direction = v3_sub(target_point, position);
      // The limit is on the squared length, so a partner within 0.01 units counts as already
      // reached. No point is kept then, and DESIRED_DESTINATION is tried next.
      has_target_point = vector3d_length_squared(target_direction) > 0.0001f;
      target_direction.normalize();
      may_take_up = false;
      partner_point = has_target_point;
    }
    vector3d destination;
    if (partner_point) {
      no_direction = false;
    } else if (held_vector(layer, als_var::DESIRED_DESTINATION, &destination)) {
      target_point = destination;
      target_direction = v3_sub(target_point, position);
      const float d2 = vector3d_length_squared(target_direction);
      if (d2 > 0.0001f) {
        has_target_point = true;
        no_direction = false;
        // The distance must be tested before the vector is normalised below, as its length would
        // then be 1. The first call never locks, so an attack that begins close by still gets its
        // target refreshed.
        if (!first && target_direction.length() <= tracking_dist_min) tracking_locked = true;
      } else {
        has_target_point = false;
      }
      target_direction.normalize();
      may_take_up = false;
    } else {
      has_target_point = false;
    }
  } else {
    has_target_point = false;
  }
  // Reached with force_target_vec, or when neither the partner nor the destination gave a usable
  // point. The order is target_vector, DESIRED_FORWARD_VECTOR, then the initial velocity, or the
  // owner's axis 2 when that is nearly zero.
  if (no_direction) {
    vector3d forward;
    if (layer && layer->has_param(als_param::target_vector)) {
      vector3d v;
      layer->get_vector_param_or_default(&v, als_param::target_vector, vector3d(0.0f, 0.0f, 1.0f), nullptr);
      // The parameter is relative to the owner unless target_vector_world is set. It isn't
      // normalised, so its length scales the speed: (0, 0, 2) at a target_speed of 20 moves at 40.
      if (!target_vector_world && owner && owner->world_po) v = po_transform_direction(*owner->world_po, v);
      target_direction = v;
      across_only = true;
    } else if (held_vector(layer, als_var::DESIRED_FORWARD_VECTOR, &forward)) {
      target_direction = forward;
    } else {
      target_direction = initial_velocity;
      if (vector3d_length_squared(target_direction) < 0.0001f) target_direction = owner_axis(owner, 2);
      target_direction.normalize();
      across_only = true;
    }
    target_set = true;
  }
  vector3d desired_up;
  // Only a direction from DESIRED_FORWARD_VECTOR gets this far with both flags right; a point,
  // target_vector or the initial velocity goes to up_across instead.
  if (!across_only && may_take_up && held_vector(layer, als_var::DESIRED_UP_VECTOR, &desired_up)) {
    up = desired_up;
    return;
  }
  up = combat::up_across(target_direction, up, world_up, owner_axis(owner, 1), owner_axis(owner, 0));
}

matrix4x4& momentum_combat_move_and_face::compute_orientation(matrix4x4& m, float dt) {
  (void)dt;
  // Starting from the current placement means that outside the rotate window the owner keeps its
  // orientation.
  m = *owner->world_po;
  const vector3d y = po_axis(m, 1);
  vector3d d = target_direction;
  vector3d u = up;
  vector3d facing;
  // Changes only where the owner faces; target_direction still decides where it moves.
  if (int_param(layer, als_param::force_use_desired_facing) != 0 &&
      held_vector(layer, als_var::DESIRED_FORWARD_VECTOR, &facing)) {
    u = combat::up_across(facing, world_up, up, y, po_axis(m, 0));
    d = orientation::unit(facing);
  }
  // Asks for the up axis the owner already has, overriding the one derived from the target or the
  // desired facing.
  if (preserve_y_facing) u = y;
  // Both bounds are exclusive. The tilt comes first so that the yaw works on the tilted matrix,
  // and either one reporting its limit freezes the target.
  if (rotate_begin < anim_time && anim_time < rotate_end) {
    if (combat::tilt_toward(m, u, tracking_angle_up_max)) tracking_locked = true;
    if (combat::yaw_toward(m, u, d, tracking_angle_max)) tracking_locked = true;
  }
  return m;
}

vector3d& momentum_combat_move_and_face::compute_position(vector3d& p, float dt) {
  const vector3d from = owner_position(owner);
  vector3d v = v3_scale(target_direction, target_speed);
  if (!tracking_locked && has_target_point && anim_time < move_end) {
    // The velocity that reaches the point exactly at MOVE_END (within this
    // frame when that is due now), kept inside the speed range.
    const float left = move_end - anim_time;
    // Normally k / dt is 1 / left: 3 units away with 0.5 s left and a dt of 0.1, k is 0.2 and the
    // speed 6. With practically no time left k is 1, which covers the whole distance in this
    // frame. dt must not be 0 here.
    const float k = left < 0.0001f ? 1.0f : dt / left;
    const vector3d w = v3_scale(v3_sub(target_point, from), k / dt);
    const float s = w.length();
    // Arrival speed matters only when it exceeds target_speed; a slower need keeps target_speed.
    // With a target of 25 and a range of 20 to 75, 6 stays at 25, 40 is used and 100 becomes 75.
    // The minimum applies when target_speed lies below it: target 10, need 15 gives 20.
    if (s > target_speed) {
      if (target_speed_min > s)
        v = v3_scale(w, target_speed_min / s);
      else if (s > target_speed_max)
        v = v3_scale(w, target_speed_max / s);
      else
        v = w;
    }
  }
  // Without blending the owner stands still outside MOVE_BEGIN to MOVE_END. With it, the velocity
  // passes from the initial one to v before MOVE_BEGIN and isn't zeroed after MOVE_END.
  if (!blend_vel) {
    if (anim_time < move_begin || anim_time > move_end) v = zero;
  } else if (anim_time < move_begin) {
    float f = anim_time / move_begin;
    if (f < 0.0f) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    // At 0.1 s with MOVE_BEGIN at 0.4, f is 0.25: three quarters initial velocity, one quarter v.
    v = v3_add(v, v3_scale(v3_sub(initial_velocity, v), 1.0f - f));
  }
  // This may overshoot. The dot product below drops to 0 or less once the step reaches or passes
  // the point: 1 unit away with a step of 1.5 gives 1 * -0.5, and p becomes the point.
  p = v3_add(from, v3_scale(v, dt));
  // Never past the point.
  if (has_target_point && vector3d_dot(v3_sub(target_point, from), v3_sub(target_point, p)) <= 0.0f) p = target_point;
  vector3d hit, normal;
  // Checked last, so the segment tested is the step as finally limited.
  if (stop_on_collision && als_game_source().check_line(&from, &p, &hit, &normal)) {
    // Held at the obstacle for the rest of the state.
    p = hit;
    // The range must be zeroed along with target_speed, or the arrival velocity above would push
    // the owner on; with a maximum of 0 it scales to nothing.
    target_speed = target_speed_min = target_speed_max = 0.0f;
  }
  return p;
}

bool momentum_combat_move_and_face::find_sync_pair(entity_base** first, entity_base** second) {
  // The als:: qualifier picks the free function; the bare name would find this member and recurse.
  return als::find_sync_pair(*this, first, second);
}

void momentum_combat_move_and_face::update(float dt) { combat::turn_then_move(*this, dt); }

void momentum_combat_move_and_face::deactivate() {
  vector3d v;
  // Set only when the read succeeds; otherwise the owner's velocity is left alone.
  if (als_owner().get_velocity(owner, &v)) als_owner().set_velocity(owner, v);
}

}  // namespace als
