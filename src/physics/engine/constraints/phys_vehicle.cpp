/*
 * Fills in wheel records and turns the driver's inputs into the values they carry into the solve.
 * A new wheel starts in brake mode with strength 0, and add_wheel puts it into the next slot of
 * its vehicle. update_steering writes axles and drive scales while apply_inputs writes mode, speed
 * and strengths, so neither undoes the other's work. Both loop over the first wheel_count slots
 * without a null check, so those slots must be filled. Contact is separate state, set or cleared
 * per wheel once its probe segment has been cast.
 */
#include "physics/engine/constraints/phys_vehicle.h"

#include <cmath>
#include <cstring>

#include "physics/engine/solver/phys_rows.h"

namespace {

// Chassis +x. Steered axles are kept on this same side, so an axle does not flip when the steering
// passes through zero.
const vector4 straight_axle{1.0f, 0.0f, 0.0f, 0.0f};

float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// ---- wheels ----

bool rbc_wheel_setup(rbc_wheel* w, const vector4& hub, const vector4& down, const vector4& axle,
                     const rbc_wheel_settings& settings) {
  // The drive scales and the spin divide by the radius.
  if (w == nullptr || !(settings.radius > 0.0f) || !std::isfinite(settings.radius)) return false;
  // The radius test above is written as a negation so that NaN, which fails every comparison, is
  // refused too.
  w->hub = hub;
  w->down = down;
  w->axle = axle;
  w->radius = settings.radius;
  w->longitudinal_friction = settings.longitudinal_friction;
  w->lateral_friction = settings.lateral_friction;
  w->suspension_stiffness = settings.suspension_stiffness;
  w->suspension_damping = settings.suspension_damping;
  w->suspension_travel = settings.suspension_travel;
  w->force_point_lift = settings.force_point_lift;
  w->drive_speed_scale = 1.0f;
  w->drive_strength_scale = 1.0f;
  w->brake_strength = 0.0f;
  w->wheel_angular_speed = 0.0f;
  w->longitudinal_inv_mass = 0.0f;
  w->roll_angle = 0.0f;
  w->shown_compression = 0.0f;
  w->suspension_force = 0.0f;  // a pool record is not cleared
  // drive_angular_speed and drive_strength are not reset here; rbc_wheel_set_drive writes both
  // whenever it selects drive mode.
  w->mode = rbc_wheel_mode_brake;
  w->flags = 0;
  w->suspension_row = nullptr;
  w->lateral_row = nullptr;
  w->longitudinal_row = nullptr;
  return true;
}

void rbc_wheel_set_drive(rbc_wheel* w, float angular_speed, float strength) {
  w->mode = rbc_wheel_mode_drive;
  w->drive_angular_speed = angular_speed;
  w->drive_strength = strength;
}

void rbc_wheel_set_brake(rbc_wheel* w, float strength) {
  w->mode = rbc_wheel_mode_brake;
  w->brake_strength = strength;
}

void rbc_wheel_set_contact(rbc_wheel* w, rigid_body* ground, const vector4& point, const vector4& normal) {
  w->flags |= rbc_wheel_in_contact;
  w->b = ground;
  w->contact_point = point;
  w->ground_normal = normal;
}

void rbc_wheel_clear_contact(rbc_wheel* w) {
  // The last contact point and normal stay in the record, so the flag tells whether they still
  // apply.
  w->flags &= ~rbc_wheel_in_contact;
  w->b = nullptr;
}

void rbc_wheel_probe_segment(const rbc_wheel* w, const matrix4x4& chassis_pose, vector4& out_start,
                             vector4& out_end) {
  // phys_v_to_world only rotates, so the hub, a point, gets the pose's translation added by hand;
  // down is a direction and must not.
  const vector4 hub = phys_v_to_world(chassis_pose, w->hub);
  const vector4 h{hub.x + chassis_pose.m[3][0], hub.y + chassis_pose.m[3][1], hub.z + chassis_pose.m[3][2], 1.0f};
  const vector4 d = phys_v_to_world(chassis_pose, w->down);
  out_start = phys_v_madd(h, d, -w->radius);
  out_end = phys_v_madd(h, d, w->radius);
  out_start.w = out_end.w = 1.0f;
}

// ---- the vehicle ----

void phys_vehicle::init(float handbrake, float foot_brake, float angular_speed, float strength, float coast_brake,
                        float radius, float max_angle, float rate, const vector4& point, float base) {
  // Points into this same object: a plain copy of the vehicle would still refer to the source's
  // slots. wheel_count is not touched here, so a record that was not zeroed needs clear_wheels
  // before its first add_wheel.
  wheels = slots;
  handbrake_strength = handbrake;
  foot_brake_strength = foot_brake;
  drive_angular_speed = angular_speed;
  drive_strength = strength;
  coast_brake_strength = coast_brake;
  reference_radius = radius;
  max_steering_angle = max_angle;
  steering_rate = rate;
  reference_point = point;
  wheelbase = base;
  steering_angle = 0.0f;
  steering_input[0] = steering_input[1] = 0.0f;
  inputs = 0;
}

void phys_vehicle::clear_wheels() {
  for (rbc_wheel*& s : slots) s = nullptr;
  wheels = slots;
  wheel_count = 0;
}

rbc_wheel* phys_vehicle::add_wheel(rigid_body* chassis, const vector4& hub, const vector4& down, const vector4& axle,
                                   const rbc_wheel_settings& settings, uint32_t setup_bits, float shown_compression,
                                   bool may_fail) {
  if (wheel_count < 0 || wheel_count >= phys_vehicle_max_wheels) return nullptr;
  // Same test as in rbc_wheel_setup, made before the allocation so that a refusal takes no record
  // from the pool. It is also why the result of the set-up call below can be ignored.
  if (!(settings.radius > 0.0f) || !std::isfinite(settings.radius)) return nullptr;
  rbc_wheel* w = phys_pool_alloc_rbc_wheel(chassis, nullptr, may_fail);
  if (w == nullptr) return nullptr;
  rbc_wheel_setup(w, hub, down, axle, settings);
  // Must follow the set-up, which zeroes both the flags and the shown compression. The mask keeps
  // callers from setting the solver's own low bits.
  w->flags |= setup_bits & (rbc_wheel_steerable | rbc_wheel_driven | rbc_wheel_handbrake | rbc_wheel_foot_brake);
  w->shown_compression = shown_compression;
  wheels = slots;
  slots[wheel_count++] = w;
  return w;
}

void phys_vehicle::apply_inputs() {
  for (int32_t i = 0; i < wheel_count; ++i) {
    rbc_wheel* w = slots[i];
    // The first matching rule wins, judged per wheel by its own bits. With handbrake and forward
    // both held, a driven wheel that lacks the handbrake bit still drives.
    if ((inputs & phys_vehicle_input_handbrake) && (w->flags & rbc_wheel_handbrake)) {
      rbc_wheel_set_brake(w, handbrake_strength);
    } else if ((inputs & phys_vehicle_input_foot_brake) && (w->flags & rbc_wheel_foot_brake)) {
      rbc_wheel_set_brake(w, foot_brake_strength);
    } else if ((inputs & phys_vehicle_input_forward) && (w->flags & rbc_wheel_driven)) {
      rbc_wheel_set_drive(w, drive_angular_speed, drive_strength);
    } else if ((inputs & phys_vehicle_input_reverse) && (w->flags & rbc_wheel_driven)) {
      rbc_wheel_set_drive(w, -drive_angular_speed, drive_strength);
    } else {
      // Undriven wheels also end here while the throttle is held, so the coast brake bit slows
      // them even then.
      rbc_wheel_set_brake(w, (inputs & phys_vehicle_input_coast_brake) ? coast_brake_strength : 0.0f);
    }
  }
}

void phys_vehicle::update_steering(float dt) {
  const float s = clamp(steering_input[0] + steering_input[1], -1.0f, 1.0f);
  // The largest change this call may make, in either direction. It must not be negative, or the
  // limits passed to clamp would swap.
  const float step = steering_rate * dt;
  steering_angle += clamp(max_steering_angle * s - steering_angle, -step, step);

  // Without a wheelbase there is no turning centre: straight ahead.
  if (!(std::fabs(steering_angle) > phys_vehicle_straight_angle) || !(wheelbase > 0.0f)) {
    for (int32_t i = 0; i < wheel_count; ++i) {
      rbc_wheel* w = slots[i];
      w->axle = straight_axle;
      // Makes scale times radius equal for all wheels: with a reference of 0.35, a 0.5 wheel gets
      // 0.7. The axle is reset on unsteered wheels too, so a different axle given to add_wheel
      // does not survive this branch.
      w->drive_speed_scale = w->drive_strength_scale = reference_radius / w->radius;
    }
    return;
  }

  const float L = wheelbase;
  // Signed distance from the reference point sideways to the turning centre, negative for a
  // negative angle. The early return keeps the tangent away from zero: with L = 2.6, R stays
  // within about 520 for small angles.
  const float R = L / std::tan(steering_angle);
  const float cx = reference_point.x + R;
  const float cz = reference_point.z - L;
  // Distance from the reference point to the turning centre; not zero, since L is positive here.
  const float D = std::sqrt(R * R + L * L);
  const float sign = steering_angle < 0.0f ? -1.0f : 1.0f;
  float ratios[phys_vehicle_max_wheels] = {};
  float sum = 0.0f;
  for (int32_t i = 0; i < wheel_count; ++i) {
    rbc_wheel* w = slots[i];
    const float ex = cx - w->hub.x, ez = cz - w->hub.z;
    const float d = std::sqrt(ex * ex + ez * ez);
    // Unit vector along the line to the centre. For a negative angle the centre lies towards -x
    // and sign turns the vector back to +x. A hub within 0.001 of the centre has no usable
    // direction.
    const vector4 towards = d > 0.001f ? vector4(ex * (sign / d), 0.0f, ez * (sign / d), 0.0f) : straight_axle;
    if (w->flags & rbc_wheel_steerable) w->axle = towards;
    // Path length relative to the reference point's, corrected for radius. With L = 2.6, angle 0.3
    // and equal radii, a front wheel at x = -0.8 has d = 9.57 against D = 8.80, giving 1.09; the
    // one at x = 0.8 gets 0.91.
    ratios[i] = reference_radius * d / (w->radius * D);
    sum += ratios[i];
  }
  for (int32_t i = 0; i < wheel_count; ++i) {
    rbc_wheel* w = slots[i];
    // The strength scales are the same ratios divided by their mean, so they add up to wheel_count
    // and steering shifts strength between wheels without changing the total.
    w->drive_speed_scale = ratios[i];
    // Every wheel at the turning centre shares nothing: keep the strength.
    w->drive_strength_scale = sum > 0.0f ? ratios[i] * float(wheel_count) / sum : 1.0f;
  }
}

void phys_vehicle::get_wheel_pose(int32_t i, matrix4x4& out) const {
  out.set_identity();
  if (i < 0 || i >= wheel_count || slots[i] == nullptr) return;
  const rbc_wheel* w = slots[i];
  const float c = std::cos(w->roll_angle), s = std::sin(w->roll_angle);
  const vector4 u{0.0f, 1.0f, 0.0f, 0.0f};
  const vector4& a = w->axle;
  // Completes the frame: axle x and up y give q = z. The rows are orthonormal only while the axle
  // is a unit vector with no y part, as update_steering leaves it.
  const vector4 q = phys_v_cross(a, u);
  const vector4 row1 = phys_v_add(phys_v_scale(u, c), phys_v_scale(q, s));
  const vector4 row2 = phys_v_sub(phys_v_scale(q, c), phys_v_scale(u, s));
  // Minus, because compression moves the wheel against down, towards the chassis.
  const vector4 p = phys_v_madd(w->hub, w->down, -w->shown_compression);
  const vector4* rows[3] = {&a, &row1, &row2};
  for (int r = 0; r < 3; ++r) {
    out.m[r][0] = rows[r]->x;
    out.m[r][1] = rows[r]->y;
    out.m[r][2] = rows[r]->z;
    out.m[r][3] = 0.0f;
  }
  out.m[3][0] = p.x;
  out.m[3][1] = p.y;
  out.m[3][2] = p.z;
  out.m[3][3] = 1.0f;
}
