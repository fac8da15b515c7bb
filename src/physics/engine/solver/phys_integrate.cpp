/*
 * Advances one island by a single sub-step. Forces go straight into the body velocities, while the
 * rows gather their changes in the dv and dw of the solver bodies, which start at zero, carry over
 * from the first pass to the second and are added to the velocities once at the end. The warm
 * start has to follow the forces because it measures body velocities, and the store has to sit
 * between the passes because it saves the impulses before it adds the bias to the targets.
 */
#include "physics/engine/solver/phys_integrate.h"

#include <cmath>

#include "physics/engine/solver/phys_contact_rows.h"
#include "physics/engine/solver/phys_solver.h"

namespace {

constexpr float integrate_max_angle = 1000.0f;

vector4 row_of(const matrix4x4& m, int k) { return vector4(m.m[k][0], m.m[k][1], m.m[k][2], m.m[k][3]); }

void set_row(matrix4x4& m, int k, const vector4& v) {
  m.m[k][0] = v.x;
  m.m[k][1] = v.y;
  m.m[k][2] = v.z;
  m.m[k][3] = v.w;
}

bool finite3(const vector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool body_finite(const rigid_body* b) {
  for (int k = 0; k < 4; ++k)
    if (!finite3(row_of(b->pose, k))) return false;
  return finite3(b->velocity) && finite3(b->angular_velocity);
}

// NaN fails the first comparison and infinity the second, so a value that passes can be used as a
// divisor.
bool usable_inverse_moment(float d) { return d > 0.0f && std::isfinite(d); }

void sweep(phys_solver_context& context, float& residual) {
  // Gauss-Seidel: each row works on the dv and dw left by the rows before it. Contacts come last,
  // so no joint or wheel correction follows them within a sweep.
  for (solver_row* r = context.row_head; r != nullptr; r = r->next) solver_row_solve(r, residual, true);
  for (solver_point_row* r = context.point_row_head; r != nullptr; r = r->next) solver_point_row_solve(r, residual);
  for (solver_angular_row* r = context.angular_row_head; r != nullptr; r = r->next)
    solver_angular_row_solve(r, residual);
  for (solver_wheel_rows* g = context.wheel_rows_head; g != nullptr; g = g->next) solver_wheel_rows_solve(g, residual);
  for (solver_contact_manifold* m = context.manifold_head; m != nullptr; m = m->next)
    for (uint32_t i = 0; i < m->count; ++i) solver_contact_point_solve(m->points + i, m, residual);
}

}  // namespace

int32_t phys_solver_sweeps(phys_solver_context& context, int32_t N, float tol) {
  if (N < 0) return 0;
  // Starts above both tolerances in use so that the first sweep runs.
  float residual = 100.0f;
  int32_t k = 0;
  do {
    if (!(residual > tol)) break;
    // Counted before the loop test: with N = 2, k reaches 3 before k <= N fails, hence three
    // sweeps.
    ++k;
    // Cleared for each sweep, as the rows only ever raise it; an old maximum would hide
    // convergence.
    residual = 0.0f;
    sweep(context, residual);
  } while (k <= N);
  return k;
}

void solver_apply_forces(rigid_body* body, float h) {
  body->previous_velocity = body->velocity;
  body->previous_angular_velocity = body->angular_velocity;
  body->velocity = phys_v_madd(body->velocity, body->force, body->inv_mass * h);
  // Only the torque acts here. The change of spin that comes from turning an uneven body is left
  // to rigid_body_integrate.
  const vector4 dw = phys_inertia_apply(body->inv_inertia_world, body->torque);
  body->angular_velocity.x += dw.x * h;
  body->angular_velocity.y += dw.y * h;
  body->angular_velocity.z += dw.z * h;
}

// Gram-Schmidt: row 0 keeps its direction, row 1 loses its part along row 0, and row 2 is rebuilt
// from both, so the frame comes out right-handed whatever the old row 2 held. A row of zero length
// turns into NaN here, which the finite test in rigid_body_integrate then catches.
void rigid_body_orthonormalize(rigid_body* body) {
  matrix4x4& m = body->pose;
  vector4 x = row_of(m, 0);
  x = phys_v_scale(x, 1.0f / std::sqrt(phys_v_length_squared(x)));
  vector4 y = row_of(m, 1);
  y = phys_v_madd(y, x, -phys_v_dot(x, y));
  y = phys_v_scale(y, 1.0f / std::sqrt(phys_v_length_squared(y)));
  const vector4 z = phys_v_cross(x, y);
  set_row(m, 0, x);
  set_row(m, 1, y);
  set_row(m, 2, z);
}

bool rigid_body_integrate(rigid_body* body, float h) {
  const matrix4x4 before = body->pose;
  matrix4x4& m = body->pose;
  const float D[3] = {body->inv_inertia.x, body->inv_inertia.y, body->inv_inertia.z};
  // A body that cannot turn about some axis (a zero or infinite inverse
  // moment) has no angular momentum to keep: it turns with its velocity.
  const bool keep_momentum = usable_inverse_moment(D[0]) && usable_inverse_moment(D[1]) && usable_inverse_moment(D[2]);

  // The pose rows are the body axes in world space. Spin along row k divided by its inverse moment
  // is the momentum about that axis: a spin of 2 with D[k] = 0.25 gives 8.
  vector4 L = phys_v_zero();
  if (keep_momentum) {
    for (int k = 0; k < 3; ++k) L = phys_v_madd(L, row_of(m, k), phys_v_dot(row_of(m, k), body->angular_velocity) / D[k]);
  }

  // Walks the four floats of velocity from x on. The w lane moves too, so the position keeps its w
  // only while velocity.w is 0.
  for (int c = 0; c < 4; ++c) m.m[3][c] += (&body->velocity.x)[c] * h;

  matrix4x4 R;
  phys_rotation_from_angular_velocity(R, body->angular_velocity, h, integrate_max_angle);
  phys_turn_rows(m, R);

  if (keep_momentum) {
    vector4 w = phys_v_zero();
    // L dates from before the turn and the rows from after it: the same momentum about turned axes
    // gives a new spin. Taking L after the turn would simply give the old spin back.
    for (int k = 0; k < 3; ++k) w = phys_v_madd(w, row_of(m, k), D[k] * phys_v_dot(row_of(m, k), L));
    w.w = body->angular_velocity.w;
    body->angular_velocity = w;
  }

  // Five calls pass; the sixth reaches 6, clears the counter and removes the drift that repeated
  // turning leaves in the rows.
  if (++body->integration_count > 5) {
    body->integration_count = 0;
    rigid_body_orthonormalize(body);
  }

  // Tested after the last change to pose and spin, so one check covers bad input, overflow and a
  // failed normalisation.
  if (!body_finite(body)) {
    body->pose = before;
    body->velocity = phys_v_zero();
    body->angular_velocity = phys_v_zero();
    phys_solver_report_non_finite_body();
    return false;
  }
  return true;
}

void rigid_body_update_rest(rigid_body* body, float h) {
  // Linear and angular speed count alike, and the sum stays squared to match the squared
  // threshold.
  const float E = phys_v_length_squared(body->angular_velocity) + phys_v_length_squared(body->velocity);
  body->motion = E;
  if (E > rigid_body_rest_motion) {
    body->flags &= ~rigid_body_resting;
    body->rest_timer = 0.0f;
    return;
  }
  if ((body->flags & rigid_body_resting) != 0) return;
  // The timer runs on while contacts are too few, so such a body rests in the first slow sub-step
  // that brings enough of them.
  body->rest_timer += h;
  if (body->rest_timer >= rigid_body_rest_time && body->contact_count >= body->contacts_to_rest)
    body->flags |= rigid_body_resting;
}

void phys_island_substep_solve(phys_solver_context& context) {
  const float h = context.h;
  for (solver_body* sb = context.body_head; sb != nullptr; sb = sb->next) {
    solver_apply_forces(sb->body, h);
    sb->dv = phys_v_zero();
    sb->dw = phys_v_zero();
  }

  const uint32_t current = context.current_stamp;
  for (solver_row* r = context.row_head; r != nullptr; r = r->next) solver_row_warm_start(r, current, h);
  for (solver_point_row* r = context.point_row_head; r != nullptr; r = r->next) solver_point_row_warm_start(r, current, h);
  for (solver_angular_row* r = context.angular_row_head; r != nullptr; r = r->next)
    solver_angular_row_warm_start(r, current, h);
  for (solver_wheel_rows* g = context.wheel_rows_head; g != nullptr; g = g->next)
    solver_wheel_rows_warm_start(g, current, h);
  for (solver_contact_manifold* m = context.manifold_head; m != nullptr; m = m->next)
    solver_contact_manifold_warm_start(m, current, h);

  phys_solver_sweeps(context, context.pass1_sweeps, solver_pass1_tolerance);

  const uint32_t next = context.next_stamp;
  for (solver_row* r = context.row_head; r != nullptr; r = r->next) solver_row_store(r, next, h);
  for (solver_point_row* r = context.point_row_head; r != nullptr; r = r->next) solver_point_row_store(r, next, h);
  for (solver_angular_row* r = context.angular_row_head; r != nullptr; r = r->next) solver_angular_row_store(r, next, h);
  for (solver_wheel_rows* g = context.wheel_rows_head; g != nullptr; g = g->next) solver_wheel_rows_store(g, next, h);
  for (solver_contact_manifold* m = context.manifold_head; m != nullptr; m = m->next)
    solver_contact_manifold_store(m, next, h);

  // The second pass only adds the position corrections to the velocities;
  // its impulses are not kept.
  phys_solver_sweeps(context, context.pass2_sweeps, solver_pass2_tolerance);

  bool stable = true;
  for (solver_body* sb = context.body_head; sb != nullptr; sb = sb->next) {
    rigid_body* b = sb->body;
    b->velocity = phys_v_add(b->velocity, sb->dv);
    b->angular_velocity = phys_v_add(b->angular_velocity, sb->dw);
    // The answer is not needed: a body that failed has zero velocities and passes through the rest
    // test as a slow one.
    rigid_body_integrate(b, h);
    rigid_body_update_rest(b, h);
    // One body that is awake, or flagged as never resting, withholds the stable flag from the
    // whole island.
    if ((b->flags & rigid_body_resting) == 0 || (b->flags & rigid_body_never_rests) != 0) stable = false;
  }
  for (solver_body* sb = context.body_head; sb != nullptr; sb = sb->next) {
    if (stable) {
      sb->body->flags |= rigid_body_stable;
    } else {
      sb->body->flags &= ~rigid_body_stable;
    }
  }
}
