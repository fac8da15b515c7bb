#include "physics/engine/constraints/phys_rope.h"

#include <cmath>

void rbc_dist_build_rows(rbc_dist* c, phys_solver_context& context, float h) {
  if ((c->flags & rbc_dist_enabled) == 0) return;
  rigid_body* a = c->a;
  rigid_body* b = c->b;
  const vector4 rA = phys_v_to_world(a->pose, c->pivot_a);
  const vector4 rB = phys_v_to_world(b->pose, c->pivot_b);
  const vector4 pA = phys_v_add(phys_body_position(a), rA);
  const vector4 pB = phys_v_add(phys_body_position(b), rB);
  const vector4 d = phys_v_sub(pB, pA);
  const float length_squared = phys_v_length_squared(d);
  if (length_squared < 1.0000001e-6f) return;  // the ends meet: the rope has no direction
  const float length = std::sqrt(length_squared);
  const vector4 n = phys_v_scale(d, 1.0f / length);
  const vector4 zero = phys_v_zero();

  // Its value is L - maximum, kept at or below 0; its target follows the
  // reeling rate.
  solver_row* rope = solver_add_row(context);
  if (rope == nullptr) return;
  solver_row_init(rope, a, rA, b, rB, phys_v_scale(n, -1.0f), &c->pulse[0], zero);
  rope->lo = -solver_row_unbounded;
  rope->hi = 0.0f;
  solver_row_limit_bias(rope, h, -c->length, rbc_dist_max_correction_speed);
  rope->e += c->length_rate;

  if (c->min_length > rbc_dist_min_length_floor) {
    // minimum - L, kept at or below 0.
    solver_row* strut = solver_add_row(context);
    if (strut != nullptr) {
      solver_row_init(strut, a, rA, b, rB, n, &c->pulse[1], zero);
      strut->lo = -solver_row_unbounded;
      strut->hi = 0.0f;
      solver_row_limit_bias(strut, h, c->min_length, rbc_dist_max_correction_speed);
    }
  }

  const float damping = c->damping;
  const float slack = c->length - rbc_dist_taut_band, stretch = c->length + rbc_dist_taut_band;
  if (damping <= rbc_dist_min_damping || length_squared < slack * slack || length_squared > stretch * stretch) return;
  // The sideways relative velocity of the ends; without any, the sideways
  // part of the response to a pull, so the row still has a direction.
  auto sideways = [&n](const vector4& w) { return phys_v_madd(w, n, -phys_v_dot(w, n)); };
  vector4 w = sideways(solver_row_point_velocity(rope));
  if (phys_v_length_squared(w) < 1e-8f) w = sideways(solver_row_response(rope));
  const float w_length = std::sqrt(phys_v_length_squared(w));
  if (w_length <= 1e-4f) return;
  solver_row* damper = solver_add_row(context);
  if (damper == nullptr) return;
  const bool at_b = (c->flags & rbc_dist_damp_at_b) != 0;
  const vector4 lever_a = at_b ? phys_v_sub(pB, phys_body_position(a)) : rA;
  const vector4 lever_b = at_b ? rB : phys_v_sub(pA, phys_body_position(b));
  solver_row_init(damper, a, lever_a, b, lever_b, phys_v_scale(w, 1.0f / w_length), &c->pulse[2], zero);
  damper->e = 0.0f;
  damper->bias = 0.0f;
  solver_row_add_softness(damper, 1.0f / (damping * h));
  damper->lo = -solver_row_unbounded;
  damper->hi = solver_row_unbounded;
}

void rbc_dist_advance_length(rbc_dist* c, float h) { c->length += c->length_rate * h; }
