/*
 * Turns the point and hinge records into solver rows, and keeps the state around a solve: which
 * hinge limits are active and how hard a point pulled. The hinge's pre-solve works on predicted
 * poses and leaves its decision in the flags; row building then uses current poses and trusts
 * those flags, so it must run afterwards. Each row is given a pulse slot inside the joint's own
 * record.
 */
#include "physics/engine/constraints/phys_joints.h"

void rbc_point_build_rows(rbc_point* c, phys_solver_context& context, float h) {
  const vector4 rA = phys_v_to_world(c->a->pose, c->pivot_a);
  const vector4 rB = phys_v_to_world(c->b->pose, c->pivot_b);
  solver_add_point_row(context, c->a, rA, c->b, rB, &c->pulse[0], h, c->soft != 0, c->stiffness, c->damping);
}

void rbc_point_post_solve(rbc_point* c, float dt) {
  // Whatever their stamps: the values are the last stored forces.
  float sum = 0.0f;
  // Impulses of 3, 4 and 0 give 25; the root is left to the reader of the value.
  for (const phys_pulse_sum& p : c->pulse) sum += p.impulse * p.impulse;
  c->force_squared = sum;
}

void rbc_hinge_pre_solve(rbc_hinge* c, float dt) {
  if (c->flags & rbc_hinge_limits_off) {
    // Row building looks at the active bits and not at limits_off, so bits left from an earlier
    // step must be cleared here.
    c->flags &= ~(rbc_hinge_lower_active | rbc_hinge_upper_active);
    return;
  }
  const vector4 u = phys_v_to_world(c->a->predicted, c->limit_reference_a);
  const vector4 w1 = phys_v_to_world(c->b->predicted, c->lower_limit_b);
  const vector4 w2 = phys_v_to_world(c->b->predicted, c->upper_limit_b);
  bool lower, upper;
  // The larger dot product is the smaller angle: limits at -10 and 20 degrees give 0.985 against
  // 0.940, so the lower wins. A tie also goes to the lower, and one limit is active however far
  // away it is.
  if (c->flags & rbc_hinge_nearer_only) {
    lower = phys_v_dot(u, w1) >= phys_v_dot(u, w2);
    upper = !lower;
  } else {
    const vector4 v = phys_v_to_world(c->b->predicted, c->axis_b);
    // A lower limit at -30 degrees gives -0.5 and stays off; at -2 it gives -0.035, above -0.0436,
    // and turns on. A limit already passed stays on too.
    lower = phys_v_dot(phys_v_cross(u, w1), v) >= -rbc_hinge_limit_margin;
    upper = phys_v_dot(phys_v_cross(u, w2), v) <= rbc_hinge_limit_margin;
  }
  c->flags &= ~(rbc_hinge_lower_active | rbc_hinge_upper_active);
  if (lower) c->flags |= rbc_hinge_lower_active;
  if (upper) c->flags |= rbc_hinge_upper_active;
}

void rbc_hinge_build_rows(rbc_hinge* c, phys_solver_context& context, float h) {
  rigid_body* a = c->a;
  rigid_body* b = c->b;
  const vector4 rA = phys_v_to_world(a->pose, c->pivot_a);
  const vector4 rB = phys_v_to_world(b->pose, c->pivot_b);
  solver_add_point_row(context, a, rA, b, rB, &c->point_pulse[0], h, false, 0.0f, 0.0f);

  const vector4 axis_b = phys_v_to_world(b->pose, c->axis_b);
  solver_add_axis_alignment(context, a, phys_v_to_world(a->pose, c->axis_a), b, axis_b,
                            phys_v_to_world(a->pose, c->perp1_a), phys_v_to_world(a->pose, c->perp2_a),
                            &c->align_pulse[0], h);

  const float friction = c->friction_torque;
  if (friction > rbc_hinge_min_friction) {
    // Zero vectors leave no angle to measure, so the row only resists turning about the axis. A
    // torque of 3 over h = 0.01 may apply at most 0.03 either way.
    solver_angular_row* row =
        solver_add_angular_row(context, a, phys_v_zero(), b, phys_v_zero(), axis_b, &c->friction_pulse);
    if (row != nullptr) {
      row->e = 0.0f;
      row->bias = 0.0f;
      row->s = 0.0f;
      row->lo = -friction * h;
      row->hi = friction * h;
    }
  }

  if ((c->flags & (rbc_hinge_lower_active | rbc_hinge_upper_active)) == 0) return;
  const vector4 u = phys_v_to_world(a->pose, c->limit_reference_a);
  // Each limit keeps its value at or below 0: (u x w1) . v for the lower,
  // -(u x w2) . v for the upper.
  const struct {
    uint32_t bit;
    const vector4& limit;
    float sign;
    phys_pulse_sum* pulse;
  } limits[2] = {{rbc_hinge_lower_active, c->lower_limit_b, -1.0f, &c->lower_pulse},
                 {rbc_hinge_upper_active, c->upper_limit_b, 1.0f, &c->upper_pulse}};
  for (const auto& limit : limits) {
    if ((c->flags & limit.bit) == 0) continue;
    // Flipping the axis for the lower limit lets both rows share one impulse range, 0 or below, so
    // that a limit pushes back but never pulls the bodies toward it.
    solver_angular_row* row = solver_add_angular_row(context, a, u, b, phys_v_to_world(b->pose, limit.limit),
                                                     phys_v_scale(axis_b, limit.sign), limit.pulse);
    if (row == nullptr) continue;
    row->lo = -solver_row_unbounded;
    row->hi = 0.0f;
    solver_angular_limit_bias(row, h, rbc_hinge_limit_max_speed);
  }
}
