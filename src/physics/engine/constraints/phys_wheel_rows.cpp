// The wheel kind's rows: a soft, push-only suspension row at the contact, a
// lateral friction row and, while the wheel drives or brakes, a longitudinal
// row, the two tangential rows held together inside a friction ellipse that
// the suspension impulse scales; a hard stop once the suspension bottoms out.
// After the island's sub-steps the wheel reports its spin, roll angle, shown
// compression, suspension force and whether it slides.

#include <cmath>

#include "physics/engine/solver/phys_rows.h"
#include "physics/engine/constraints/phys_vehicle.h"

namespace {

constexpr float bottom_out_margin = 0.1f;
constexpr float bottom_out_max_speed = 5.0f;
constexpr float free_rolling_strength = 1e-4f;
constexpr float drive_dead_speed = 1e-4f;
constexpr float shown_extension_rate = 1.5f;  // units per second
constexpr float min_lateral_length = 0.001f;

vector4 position_of(const matrix4x4& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0.0f}; }

// The wheel's measures in world axes for poses of the chassis and the ground.
struct wheel_frame {
  vector4 down;  // suspension direction
  vector4 rlow;  // the lowest point of the wheel, relative to the chassis position
  vector4 rB;    // the contact point, relative to the ground body's position
  vector4 pB;    // the contact point
  vector4 n;     // the negated ground normal
};

wheel_frame frame_of(const rbc_wheel* w, const matrix4x4& chassis, const matrix4x4& ground) {
  wheel_frame f;
  f.down = phys_v_to_world(chassis, w->down);
  f.rlow = phys_v_madd(phys_v_to_world(chassis, w->hub), f.down, w->radius);
  f.rB = phys_v_to_world(ground, w->contact_point);
  f.pB = phys_v_add(position_of(ground), f.rB);
  f.n = phys_v_scale(phys_v_to_world(ground, w->ground_normal), -1.0f);
  return f;
}

// ((chassis position + rlow) - pB) . down: how far the wheel's lowest point
// lies below the contact along the suspension.
float compression_of(const wheel_frame& f, const matrix4x4& chassis) {
  return phys_v_dot(phys_v_sub(phys_v_add(position_of(chassis), f.rlow), f.pB), f.down);
}

bool touches(const rbc_wheel* w) { return (w->flags & rbc_wheel_in_contact) && w->a != nullptr && w->b != nullptr; }

}  // namespace

void rbc_wheel_pre_solve(rbc_wheel* w, float) {
  // Rows of an earlier solve lie in an arena that has been reused since.
  w->suspension_row = w->lateral_row = w->longitudinal_row = nullptr;
  if (!touches(w)) return;
  const wheel_frame f = frame_of(w, w->a->predicted, w->b->predicted);
  if (compression_of(f, w->a->predicted) >= w->suspension_travel - bottom_out_margin)
    w->flags |= rbc_wheel_bottomed;
  else
    w->flags &= ~rbc_wheel_bottomed;
}

void rbc_wheel_build_rows(rbc_wheel* w, phys_solver_context& context, float h) {
  w->flags &= ~rbc_wheel_sliding;
  w->longitudinal_inv_mass = 0.0f;
  w->suspension_row = w->lateral_row = w->longitudinal_row = nullptr;
  if (!touches(w)) return;

  rigid_body* A = w->a;
  rigid_body* B = w->b;
  const wheel_frame f = frame_of(w, A->pose, B->pose);
  const vector4 d = phys_v_sub(phys_v_add(phys_body_position(A), f.rlow), f.pB);
  const vector4 zero = phys_v_zero();
  const float T = w->suspension_travel;

  if (w->flags & rbc_wheel_bottomed) {
    // The fully compressed wheel's bottom, T above the lowest point, must not
    // pass below the contact.
    if (solver_row* stop = solver_add_row(context)) {
      solver_row_init(stop, A, phys_v_madd(f.rlow, f.down, -T), B, f.rB, f.n, &w->pulse[0], zero);
      stop->lo = -solver_row_unbounded;
      stop->hi = 0.0f;
      solver_row_separation_bias(stop, h, bottom_out_max_speed);
    }
  }

  // Both levers move along the normal alike: the separation stays.
  const float m = phys_v_dot(f.n, d);
  const vector4 rlow = phys_v_madd(f.rlow, f.n, -m);
  const vector4 rB = phys_v_madd(f.rB, f.n, -m);
  // The rows' torque acts as if applied `lift` higher along the suspension.
  const vector4 o = phys_v_scale(f.down, -w->force_point_lift);

  solver_wheel_rows* group = solver_add_wheel_rows(context);
  if (group == nullptr) return;
  solver_row* suspension = &group->suspension;
  solver_row_init(suspension, A, rlow, B, rB, f.n, &w->pulse[1], o);
  w->suspension_row = suspension;
  suspension->lo = -solver_row_unbounded;
  suspension->hi = 0.0f;  // it only pushes the chassis up
  // A damped spring on the compression, without a position correction.
  const float k = w->suspension_stiffness;
  const float s = 1.0f / (h * w->suspension_damping + h * h * k);
  const float C = solver_row_separation(suspension);
  suspension->e = -C * s * h * k;
  suspension->bias = 0.0f;
  solver_row_add_softness(suspension, s);

  const vector4 axle = phys_v_to_world(A->pose, w->axle);
  const vector4 lateral_dir = phys_v_madd(axle, f.n, -phys_v_dot(f.n, axle));
  const float length = std::sqrt(phys_v_length_squared(lateral_dir));
  if (!(length > min_lateral_length)) return;
  const vector4 tlat = phys_v_scale(lateral_dir, 1.0f / length);
  solver_row* lateral = solver_carve_row(context);
  if (lateral == nullptr) return;
  lateral->next = nullptr;
  group->lateral = lateral;
  w->lateral_row = lateral;
  solver_row_init(lateral, A, rlow, B, rB, tlat, &w->pulse[2], o);
  lateral->e = lateral->bias = lateral->s = 0.0f;

  const vector4 sroll = phys_v_cross(f.n, tlat);
  w->wheel_angular_speed = phys_v_dot(solver_row_point_velocity(suspension), sroll) / w->radius;

  const bool drive = w->mode == rbc_wheel_mode_drive;
  if ((drive && w->drive_strength < free_rolling_strength) || (!drive && w->brake_strength < free_rolling_strength)) {
    // Rolling freely: only sideways friction, limited by the suspension's
    // impulse in every step.
    lateral->flags |= solver_row_coupled;
    lateral->mu = w->lateral_friction;
    lateral->coupled = suspension;
    lateral->lo = lateral->hi = 0.0f;
    return;
  }

  lateral->lo = -solver_row_unbounded;
  lateral->hi = solver_row_unbounded;
  solver_row* longitudinal = solver_wheel_add_third_row(context, group);
  if (longitudinal == nullptr) {
    // Without its partner the bilateral row would hold sideways without
    // limit: it keeps the free-rolling friction instead.
    lateral->flags |= solver_row_coupled;
    lateral->mu = w->lateral_friction;
    lateral->coupled = suspension;
    lateral->lo = lateral->hi = 0.0f;
    return;
  }
  w->longitudinal_row = longitudinal;
  solver_row_init(longitudinal, A, rlow, B, rB, sroll, &w->pulse[3], o);
  if (!drive) {
    longitudinal->e = longitudinal->bias = longitudinal->s = 0.0f;
    longitudinal->lo = -w->brake_strength * h;
    longitudinal->hi = w->brake_strength * h;
  } else {
    const float S = w->drive_strength * w->drive_strength_scale * h;
    solver_row_add_softness(longitudinal, w->radius * w->radius / S);
    const float vt = w->drive_angular_speed * w->drive_speed_scale;
    longitudinal->e = w->radius * vt;  // the rim speed to reach
    longitudinal->bias = 0.0f;
    longitudinal->lo = -solver_row_unbounded;
    longitudinal->hi = solver_row_unbounded;
    if (vt > drive_dead_speed) {
      longitudinal->lo = 0.0f;  // it only pushes forward
    } else if (vt < -drive_dead_speed) {
      longitudinal->hi = 0.0f;  // only backward
    }
  }
  lateral->mu = w->lateral_friction;
  longitudinal->mu = w->longitudinal_friction;
  w->longitudinal_inv_mass = phys_v_dot(solver_row_response(longitudinal), sroll);
}

void rbc_wheel_post_solve(rbc_wheel* w, float dt) {
  float compression = 0.0f;
  if (touches(w)) {
    const wheel_frame f = frame_of(w, w->a->pose, w->b->pose);
    compression = std::fmin(compression_of(f, w->a->pose), w->suspension_travel);
  }
  // The shown suspension extends at a limited rate.
  const float previous = w->shown_compression;
  if (previous > compression) compression = std::fmax(compression, previous - shown_extension_rate * dt);
  w->shown_compression = compression;

  w->suspension_force = w->suspension_row != nullptr ? w->pulse[1].impulse : 0.0f;

  if (solver_row* lateral = w->lateral_row) {
    if (solver_row* longitudinal = w->longitudinal_row) {
      if (longitudinal->flags & solver_row_ellipse_active)
        w->flags |= rbc_wheel_sliding;
      w->wheel_angular_speed += solver_row_predict(longitudinal) * w->longitudinal_inv_mass / w->radius;
    } else if (lateral->flags & solver_row_clamped) {
      w->flags |= rbc_wheel_sliding;
    }
  }
  w->roll_angle += w->wheel_angular_speed * dt;
}
