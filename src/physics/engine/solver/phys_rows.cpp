/*
 * Builds and solves the constraint rows between two bodies: one-dimensional, angular, three-axis
 * point rows and wheel groups. Each row goes through the same stages: build it and set its targets
 * and limits, warm start, solve repeatedly, store, solve again. Warm start turns the target into
 * one for the change in velocity, so solving reads only the shared dv and dw of the solver bodies,
 * and each impulse change is applied there at once for the next row to see. Rows marked as skipped
 * pass through these stages untouched.
 */
#include "physics/engine/solver/phys_rows.h"

#include <cmath>

namespace {

// The first comparison also rejects NaN. Every solve divides by K, so this test decides which rows
// may run.
bool denominator_usable(float K) { return K > 0.0f && std::isfinite(K); }

// A floor under the step used for bias speeds, which are errors divided by the step and would grow
// without bound as h shrinks.
float max_step(float h) { return h > solver_min_bias_step ? h : solver_min_bias_step; }

const vector4 axis_x{1.0f, 0.0f, 0.0f, 0.0f};
const vector4 axis_y{0.0f, 1.0f, 0.0f, 0.0f};
const vector4 axis_z{0.0f, 0.0f, 1.0f, 0.0f};
const vector4* const world_axes[3] = {&axis_x, &axis_y, &axis_z};

// {next stamp, lambda / h} into the pulse sum, then the bias joins the target.
template <typename Row>
void store_row(Row* row, uint32_t next_stamp, float h) {
  // A skipped row leaves its pulse with the old stamp, so the next read under a newer stamp counts
  // it as zero.
  if ((row->flags & solver_row_skipped) != 0) return;
  if (row->pulse != nullptr) {
    row->pulse->stamp = next_stamp;
    // Divided by h so that it can be scaled to a different step later: 0.098 at h = 0.01 is kept
    // as 9.8 and comes back as 0.049 at h = 0.005.
    row->pulse->impulse = row->lambda / h;
  }
  // Has to come after the impulse is saved and to run once per sub-step, since each call adds the
  // bias again.
  row->e += row->bias;
}

// Δ velocity of a solver body at a lever arm: Δv + Δω x r.
vector4 delta_point_velocity(const solver_body* sb, const vector4& lever) {
  return phys_v_add(sb->dv, phys_v_cross(sb->dw, lever));
}

float component(const vector4& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

}  // namespace

// An impulse counts only if it was stored under the current stamp. A stale one is cleared as well
// as ignored, so a contact or joint that was absent for a while starts from zero.
float phys_pulse_sum_read(phys_pulse_sum* pulse, uint32_t current_stamp, float h) {
  if (pulse == nullptr) return 0.0f;
  if (pulse->stamp != current_stamp) {
    pulse->impulse = 0.0f;
    return 0.0f;
  }
  return pulse->impulse * h;
}

// ---- one-dimensional rows ----

solver_row* solver_carve_row(phys_solver_context& context) {
  // Takes memory without putting the row on the context's list, for rows that a wheel group solves
  // itself.
  return static_cast<solver_row*>(phys_solver_carve(context, sizeof(solver_row), 16));
}

// Null if there is no memory, with the list unchanged. The new row holds no usable values until
// solver_row_init has run and the caller has set limits, target and bias.
solver_row* solver_add_row(phys_solver_context& context) {
  solver_row* row = solver_carve_row(context);
  if (row == nullptr) return nullptr;
  phys_solver_list_append(context.row_head, context.row_tail, row);
  return row;
}

void solver_row_init(solver_row* row, rigid_body* a, const vector4& rA, rigid_body* b, const vector4& rB,
                     const vector4& direction, phys_pulse_sum* pulse, const vector4& o) {
  rigid_body* row_a = a;
  rigid_body* row_b = b;
  vector4 lever_a = rA;
  vector4 lever_b = rB;
  vector4 n = direction;
  // From here on a usable row has a solver body at A, so the solve needs no test for it. If
  // neither end has one the ends still swap, and solver_row_finish marks the row as skipped.
  if (phys_solver_body_of(a) == nullptr) {
    // The immovable end becomes B; the direction turns so that separation
    // and target keep their meaning.
    row_a = b;
    row_b = a;
    lever_a = rB;
    lever_b = rA;
    // Swapping the ends negates pA - pB and negating n undoes that, so the separation along n is
    // unchanged.
    n = vector4_negate(direction);
    n.w = 0.0f;
  }
  row->n = n;
  row->rA = lever_a;
  row->body_a = row_a;
  row->sbA = phys_solver_body_of(row_a);
  row->sbB = phys_solver_body_of(row_b);
  if (row->sbB != nullptr) {
    row->rB = lever_b;
  } else if (row_b != nullptr) {
    // Without a solver body B cannot react, so its data is frozen: rB becomes a world point
    // instead of a lever, and wB holds that point's velocity instead of an angular response.
    // Readers have to check sbB before using either.
    row->rB = phys_v_add(phys_body_position(row_b), lever_b);
    row->wB = phys_body_point_velocity(row_b, lever_b);
  } else {
    // With no body at all, the lever given by the caller is already taken as a world point, and it
    // stands still.
    row->rB = lever_b;
    row->wB = phys_v_zero();
  }
  row->rB.w = 0.0f;
  row->pulse = pulse;
  row->flags = 0;
  row->coupled = nullptr;
  row->lambda = 0.0f;
  row->s = 0.0f;
  row->mu = 0.0f;
  solver_row_finish(row, o);
}

// Works out the angular responses and K, the change in relative speed along n for a unit impulse.
// With inverse mass 1, unit inverse inertia and a lever of length 1 at right angles to n, K = 1 +
// 1 = 2; a lever along n adds nothing and leaves 1. It relies on n having unit length.
void solver_row_finish(solver_row* row, const vector4& o) {
  float K = 0.0f;
  if (row->sbA != nullptr) {
    const rigid_body* a = row->sbA->body;
    // o shifts only the point at which the impulse turns A. The speed is still measured at rA,
    // which is why the next line uses rA alone.
    row->wA = phys_inertia_apply(a->inv_inertia_world, phys_v_cross(phys_v_add(row->rA, o), row->n));
    K = row->sbA->inv_mass + phys_v_dot(row->n, phys_v_cross(row->wA, row->rA));
  } else {
    row->wA = phys_v_zero();
  }
  // wB is written only for a solver body, so the fixed velocity that solver_row_init put there for
  // other partners survives.
  if (row->sbB != nullptr) {
    const rigid_body* b = row->sbB->body;
    row->wB = phys_inertia_apply(b->inv_inertia_world, phys_v_cross(row->rB, row->n));
    K += row->sbB->inv_mass + phys_v_dot(row->n, phys_v_cross(row->wB, row->rB));
  }
  row->K = K;
  if (row->sbA == nullptr || !denominator_usable(K)) row->flags |= solver_row_skipped;
}

// Adds s to K as well, because the softness term in the solve changes with the impulse. Call it
// once after K is computed: K grows with each call while s keeps only the last value. A row
// skipped for K = 0 can become usable here, so the flag is decided anew.
void solver_row_add_softness(solver_row* row, float s) {
  row->s = s;
  row->K += s;
  if (row->sbA == nullptr || !denominator_usable(row->K)) {
    row->flags |= solver_row_skipped;
  } else {
    row->flags &= ~solver_row_skipped;
  }
}

// Distance of A's point from B's along n, read from the current poses. For limits and contacts a
// positive value is the violated side and a negative one the gap still left, as solver_bias_rule
// expects.
float solver_row_separation(const solver_row* row) {
  if (row->body_a == nullptr) return 0.0f;
  vector4 pA = phys_v_add(phys_body_position(row->body_a), row->rA);
  vector4 pB = row->sbB != nullptr ? phys_v_add(phys_body_position(row->sbB->body), row->rB) : row->rB;
  return phys_v_dot(row->n, phys_v_sub(pA, pB));
}

// Reads the velocities of the bodies themselves, without the solver's dv and dw.
// solver_row_delta_velocity is the counterpart that sees only those.
vector4 solver_row_point_velocity(const solver_row* row) {
  if (row->body_a == nullptr) return phys_v_zero();
  vector4 vA = phys_body_point_velocity(row->body_a, row->rA);
  vector4 vB = row->sbB != nullptr ? phys_body_point_velocity(row->sbB->body, row->rB) : row->wB;
  return phys_v_sub(vA, vB);
}

float solver_row_velocity(const solver_row* row) { return phys_v_dot(row->n, solver_row_point_velocity(row)); }

float solver_row_delta_velocity(const solver_row* row) {
  if (row->sbA == nullptr) return 0.0f;
  vector4 c = delta_point_velocity(row->sbA, row->rA);
  if (row->sbB != nullptr) c = phys_v_sub(c, delta_point_velocity(row->sbB, row->rB));
  return phys_v_dot(row->n, c);
}

// The full velocity change at the point for a unit impulse, not just its part along n. Its dot
// product with n gives K without the softness.
vector4 solver_row_response(const solver_row* row) {
  vector4 u = phys_v_zero();
  if (row->sbA != nullptr) u = phys_v_add(phys_v_scale(row->n, row->sbA->inv_mass), phys_v_cross(row->wA, row->rA));
  if (row->sbB != nullptr) {
    u = phys_v_add(u, phys_v_add(phys_v_scale(row->n, row->sbB->inv_mass), phys_v_cross(row->wB, row->rB)));
  }
  return u;
}

void solver_bias_rule(float C, float h, float max_speed, float& e, float& bias) {
  float b = -C / max_step(h);
  if (b < 0.0f) b = 0.3f * b;
  if (b < -max_speed) b = -max_speed;
  if (b >= 0.0f) {
    e = b;
    bias = 0.0f;
  } else {
    e = 0.0f;
    bias = b;
  }
}

// Overwrites e, so it has to run before the warm start subtracts the current velocity from it.
void solver_row_limit_bias(solver_row* row, float h, float offset, float max_speed) {
  row->s = 0.0f;
  solver_bias_rule(solver_row_separation(row) + offset, h, max_speed, row->e, row->bias);
}

void solver_row_separation_bias(solver_row* row, float h, float max_speed) {
  solver_row_limit_bias(row, h, 0.0f, max_speed);
}

float solver_row_clamp(solver_row* row, float value) {
  // Friction follows its normal row: the limits are rebuilt on each call from that row's current
  // impulse, so -10 with mu = 0.5 gives -5 to 5. Limits set by hand on such a row do not last.
  if ((row->flags & solver_row_coupled) != 0 && row->coupled != nullptr) {
    row->hi = std::fabs(row->coupled->lambda) * row->mu;
    row->lo = -row->hi;
  }
  if (row->lo > value) {
    row->flags |= solver_row_clamped;
    return row->lo;
  }
  if (value > row->hi) {
    row->flags |= solver_row_clamped;
    return row->hi;
  }
  row->flags &= ~solver_row_clamped;
  return value;
}

// Equal and opposite changes on both bodies. sbA is not checked, so callers have to turn skipped
// rows away first.
void solver_row_apply(solver_row* row, float dlambda) {
  solver_body* a = row->sbA;
  a->dv = phys_v_madd(a->dv, row->n, a->inv_mass * dlambda);
  a->dw = phys_v_madd(a->dw, row->wA, dlambda);
  if (solver_body* b = row->sbB) {
    b->dv = phys_v_madd(b->dv, row->n, -(b->inv_mass * dlambda));
    b->dw = phys_v_madd(b->dw, row->wB, -dlambda);
  }
}

void solver_row_warm_start(solver_row* row, uint32_t current_stamp, float h) {
  if ((row->flags & solver_row_skipped) != 0) return;
  // From here e is the wanted change of velocity, not the wanted velocity. The forces must already
  // be in the body velocities, and a second call would subtract them twice.
  row->e -= solver_row_velocity(row);
  float lambda = phys_pulse_sum_read(row->pulse, current_stamp, h);
  // The limits may have changed since the impulse was stored, and a coupled row is held to its
  // partner's impulse as it stands now, so the partner should be warm-started first.
  lambda = solver_row_clamp(row, lambda);
  row->lambda = lambda;
  solver_row_apply(row, lambda);
}

// Finds the impulse that brings the relative speed to e and clamps the total, not the step, so a
// later sweep can take back what an earlier one gave. With K = 2, e = 1 and nothing applied yet, x
// = -0.5 and lambda becomes 0.5.
void solver_row_solve(solver_row* row, float& residual, bool track) {
  if ((row->flags & solver_row_skipped) != 0) return;
  float old = row->lambda;
  float x = (solver_row_delta_velocity(row) + row->s * old - row->e) / row->K;
  float lambda = solver_row_clamp(row, old - x);
  row->lambda = lambda;
  // Taken after the clamp, so the bodies receive only what the limits let through, and a row stuck
  // at its limit adds no residual.
  float d = lambda - old;
  solver_row_apply(row, d);
  if (track) {
    // Times K turns the impulse change into a speed, which makes rows of heavy and light bodies
    // comparable against one tolerance.
    float r = d * row->K;
    residual = std::fmax(residual, r * r);
  }
}

// The impulse that solver_row_solve would reach now, without storing or applying it. The clamp
// still updates the clamped flag and the limits of a coupled row.
float solver_row_predict(solver_row* row) {
  if ((row->flags & solver_row_skipped) != 0) return row->lambda;
  return solver_row_clamp(row, row->lambda + ((row->e - solver_row_delta_velocity(row)) - row->s * row->lambda) / row->K);
}

void solver_row_store(solver_row* row, uint32_t next_stamp, float h) { store_row(row, next_stamp, h); }

// ---- angular rows ----

solver_angular_row* solver_add_angular_row(phys_solver_context& context, rigid_body* a, const vector4& va,
                                           rigid_body* b, const vector4& vb, const vector4& axis,
                                           phys_pulse_sum* pulse) {
  auto* row = static_cast<solver_angular_row*>(phys_solver_carve(context, sizeof(solver_angular_row), 16));
  if (row == nullptr) return nullptr;
  phys_solver_list_append(context.angular_row_head, context.angular_row_tail, row);

  rigid_body* partner;
  // The same turn as in solver_row_init: the end with a solver body becomes A. Swapping the
  // vectors negates their cross product and negating the axis undoes that, so the error keeps its
  // sign.
  if (phys_solver_body_of(a) != nullptr) {
    row->body_a = a;
    row->a = va;
    row->b = vb;
    row->axis = axis;
    partner = b;
  } else {
    row->body_a = b;
    row->a = vb;
    row->b = va;
    row->axis = vector4_negate(axis);
    row->axis.w = 0.0f;
    partner = a;
  }
  row->sbA = phys_solver_body_of(row->body_a);
  row->sbB = phys_solver_body_of(partner);
  row->pulse = pulse;
  row->lambda = 0.0f;
  row->s = 0.0f;
  row->flags = 0;

  float K = 0.0f;
  if (row->sbA != nullptr) {
    row->wA = phys_inertia_apply(row->sbA->body->inv_inertia_world, row->axis);
    // Only turning counts here, so no inverse mass enters K.
    K = phys_v_dot(row->axis, row->wA);
  } else {
    row->wA = phys_v_zero();
  }
  if (row->sbB != nullptr) {
    row->wB = phys_inertia_apply(row->sbB->body->inv_inertia_world, row->axis);
    K += phys_v_dot(row->axis, row->wB);
  } else {
    // A partner without a solver body has no response, so wB holds its angular velocity, or zero
    // if there is no partner.
    row->wB = partner != nullptr ? partner->angular_velocity : phys_v_zero();
  }
  row->K = K;
  if (row->sbA == nullptr || !denominator_usable(K)) row->flags |= solver_row_skipped;
  return row;
}

// For unit vectors this is the sine of the angle between them about the axis, negated: x and y
// about z give -1. It is also zero when they point in opposite directions.
float solver_angular_row_error(const solver_angular_row* row) {
  return -phys_v_dot(row->axis, phys_v_cross(row->a, row->b));
}

float solver_angular_row_velocity(const solver_angular_row* row) {
  if (row->body_a == nullptr) return 0.0f;
  vector4 wB = row->sbB != nullptr ? row->sbB->body->angular_velocity : row->wB;
  return phys_v_dot(row->axis, phys_v_sub(row->body_a->angular_velocity, wB));
}

void solver_angular_limit_bias(solver_angular_row* row, float h, float max_speed) {
  row->s = 0.0f;
  solver_bias_rule(solver_angular_row_error(row), h, max_speed, row->e, row->bias);
}

int solver_add_axis_alignment(phys_solver_context& context, rigid_body* a, const vector4& va, rigid_body* b,
                              const vector4& vb, const vector4& axis1, const vector4& axis2, phys_pulse_sum* pulse,
                              float h) {
  int built = 0;
  const vector4* axes[2] = {&axis1, &axis2};
  for (int i = 0; i < 2; ++i) {
    // Each axis has its own pulse, so the caller has to provide two in a row or none.
    solver_angular_row* row = solver_add_angular_row(context, a, va, b, vb, *axes[i], pulse != nullptr ? pulse + i : nullptr);
    // A failed allocation drops only this axis. The count returned tells the caller how many rows
    // there are, skipped ones included.
    if (row == nullptr) continue;
    row->lo = -solver_row_unbounded;
    row->hi = solver_row_unbounded;
    row->e = 0.0f;
    row->s = 0.0f;
    // Half the error per step in either direction, through bias alone: an error of 0.02 with a
    // step of 0.01 gives -1. The first pass therefore only stops the relative turning.
    row->bias = solver_angular_row_error(row) * (-0.5f / max_step(h));
    ++built;
  }
  return built;
}

// Unlike solver_row_clamp it records nothing in the row and knows no coupled limits.
static float clamp_range(float v, float lo, float hi) {
  if (lo > v) return lo;
  if (v > hi) return hi;
  return v;
}

static void angular_apply(solver_angular_row* row, float dlambda) {
  row->sbA->dw = phys_v_madd(row->sbA->dw, row->wA, dlambda);
  if (row->sbB != nullptr) row->sbB->dw = phys_v_madd(row->sbB->dw, row->wB, -dlambda);
}

void solver_angular_row_warm_start(solver_angular_row* row, uint32_t current_stamp, float h) {
  if ((row->flags & solver_row_skipped) != 0) return;
  // As for the linear rows, the target becomes a change in angular velocity, so this runs once per
  // sub-step and after the torques.
  row->e -= solver_angular_row_velocity(row);
  float lambda = clamp_range(phys_pulse_sum_read(row->pulse, current_stamp, h), row->lo, row->hi);
  row->lambda = lambda;
  angular_apply(row, lambda);
}

// The scheme of solver_row_solve with angular velocities alone; no lever is involved, and the
// residual always counts.
void solver_angular_row_solve(solver_angular_row* row, float& residual) {
  if ((row->flags & solver_row_skipped) != 0) return;
  vector4 dw = row->sbA->dw;
  if (row->sbB != nullptr) dw = phys_v_sub(dw, row->sbB->dw);
  float x = (phys_v_dot(row->axis, dw) + row->s * row->lambda - row->e) / row->K;
  float old = row->lambda;
  float lambda = clamp_range(old - x, row->lo, row->hi);
  row->lambda = lambda;
  float d = lambda - old;
  angular_apply(row, d);
  float r = d * row->K;
  residual = std::fmax(residual, r * r);
}

void solver_angular_row_store(solver_angular_row* row, uint32_t next_stamp, float h) {
  store_row(row, next_stamp, h);
}

// ---- point rows ----

solver_point_row* solver_add_point_row(phys_solver_context& context, rigid_body* a, const vector4& rA,
                                       rigid_body* b, const vector4& rB, phys_pulse_sum* pulse, float h, bool soft,
                                       float stiffness, float damping) {
  // A has to be the end with a solver body. The ends are not swapped here, and without one nothing
  // is allocated or listed.
  solver_body* sbA = phys_solver_body_of(a);
  if (sbA == nullptr) return nullptr;
  auto* row = static_cast<solver_point_row*>(phys_solver_carve(context, sizeof(solver_point_row), 16));
  if (row == nullptr) return nullptr;
  phys_solver_list_append(context.point_row_head, context.point_row_tail, row);

  row->rA = rA;
  row->rA.w = 0.0f;
  row->sbA = sbA;
  row->sbB = phys_solver_body_of(b);
  row->pulse = pulse;
  row->flags = 0;
  for (vector4& r : row->response) r = phys_v_zero();
  if (row->sbB != nullptr) {
    row->rB = rB;
  } else if (b != nullptr) {
    // response holds A's angular responses at even indices and B's at odd ones. When B has no
    // solver body the odd ones are free, and response[1] carries the velocity of its fixed point,
    // to be read by the warm start.
    row->response[1] = phys_body_point_velocity(b, rB);
    row->rB = phys_v_add(phys_body_position(b), rB);
  } else {
    row->rB = rB;
  }
  row->rB.w = 0.0f;

  const float inv_mass = sbA->inv_mass + (row->sbB != nullptr ? row->sbB->inv_mass : 0.0f);
  float K[3][3];
  for (int k = 0; k < 3; ++k) {
    const vector4& ek = *world_axes[k];
    // Column k of K is the velocity change at the point for a unit impulse along world axis k: the
    // inverse masses on the diagonal plus what the turning of each body adds.
    row->response[2 * k] = phys_inertia_apply(a->inv_inertia_world, phys_v_cross(row->rA, ek));
    vector4 column = phys_v_add(phys_v_scale(ek, inv_mass), phys_v_cross(row->response[2 * k], row->rA));
    if (row->sbB != nullptr) {
      row->response[2 * k + 1] = phys_inertia_apply(b->inv_inertia_world, phys_v_cross(row->rB, ek));
      column = phys_v_add(column, phys_v_cross(row->response[2 * k + 1], row->rB));
    }
    for (int i = 0; i < 3; ++i) K[i][k] = component(column, i);
  }

  vector4 pA = phys_v_add(phys_body_position(a), row->rA);
  vector4 pB = row->sbB != nullptr ? phys_v_add(phys_body_position(b), row->rB) : row->rB;
  vector4 d = phys_v_sub(pA, pB);

  // A damped spring evaluated at the end of the step, which keeps stiff springs from overshooting.
  // With h = 0.1, damping 10 and stiffness 100, denom = 1 + 1 = 2, s = 0.5 and e = -5 d.
  const float denom = h * damping + h * h * stiffness;
  if (soft && denom != 0.0f) {
    const float s = 1.0f / denom;
    row->s = s;
    for (int i = 0; i < 3; ++i) K[i][i] += s;
    row->e = phys_v_scale(d, -s * h * stiffness);
    // The spring's pull is already in e, so both passes solve for the same target and the stored
    // impulse includes it.
    row->bias = phys_v_zero();
  } else {
    // A spring without stiffness or damping has no softness to give: it
    // holds as a rigid joint.
    row->s = 0.0f;
    row->e = phys_v_zero();
    // A rigid joint corrects half of the drift per step, and only in the second pass, so the
    // correction does not enter the stored impulse.
    row->bias = phys_v_scale(d, -0.5f / max_step(h));
  }
  row->lambda = phys_v_zero();
  // The diagonal, softness included, is kept to turn impulse changes back into speeds for the
  // residual.
  for (int i = 0; i < 3; ++i) row->K_diag[i] = K[i][i];

  const float c00 = K[1][1] * K[2][2] - K[1][2] * K[2][1];
  const float c01 = K[1][2] * K[2][0] - K[1][0] * K[2][2];
  const float c02 = K[1][0] * K[2][1] - K[1][1] * K[2][0];
  // Expansion along the first row; the same three cofactors then serve as the first column of the
  // inverse.
  const float det = K[0][0] * c00 + K[0][1] * c01 + K[0][2] * c02;
  // A matrix that cannot be inverted leaves the row on the list but skipped, so the caller still
  // gets a valid pointer.
  if (det == 0.0f || !std::isfinite(det)) {
    row->flags |= solver_row_skipped;
    for (vector4& r : row->K_inv) r = phys_v_zero();
    return row;
  }
  const float inv = 1.0f / det;
  // adjugate / det; row i of the inverse holds the cofactors of column i.
  row->K_inv[0] = {c00 * inv, (K[0][2] * K[2][1] - K[0][1] * K[2][2]) * inv, (K[0][1] * K[1][2] - K[0][2] * K[1][1]) * inv,
                   0.0f};
  row->K_inv[1] = {c01 * inv, (K[0][0] * K[2][2] - K[0][2] * K[2][0]) * inv, (K[0][2] * K[1][0] - K[0][0] * K[1][2]) * inv,
                   0.0f};
  row->K_inv[2] = {c02 * inv, (K[0][1] * K[2][0] - K[0][0] * K[2][1]) * inv, (K[0][0] * K[1][1] - K[0][1] * K[1][0]) * inv,
                   0.0f};
  for (const vector4& r : row->K_inv) {
    // A very small det passes the test above, yet its reciprocal can still overflow.
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) row->flags |= solver_row_skipped;
  }
  return row;
}

void solver_point_row_apply(solver_point_row* row, const vector4& dlambda) {
  solver_body* a = row->sbA;
  a->dv = phys_v_madd(a->dv, dlambda, a->inv_mass);
  // The three stored responses are the turns for unit impulses along x, y and z, so their weighted
  // sum is the turn for the whole impulse.
  vector4 dwA = phys_v_scale(row->response[0], dlambda.x);
  dwA = phys_v_madd(dwA, row->response[2], dlambda.y);
  dwA = phys_v_madd(dwA, row->response[4], dlambda.z);
  a->dw = phys_v_add(a->dw, dwA);
  if (solver_body* b = row->sbB) {
    b->dv = phys_v_madd(b->dv, dlambda, -b->inv_mass);
    vector4 dwB = phys_v_scale(row->response[1], dlambda.x);
    dwB = phys_v_madd(dwB, row->response[3], dlambda.y);
    dwB = phys_v_madd(dwB, row->response[5], dlambda.z);
    b->dw = phys_v_sub(b->dw, dwB);
  }
}

void solver_point_row_warm_start(solver_point_row* row, uint32_t current_stamp, float h) {
  if ((row->flags & solver_row_skipped) != 0) return;
  const rigid_body* a = row->sbA->body;
  vector4 v = phys_body_point_velocity(a, row->rA);
  v = phys_v_sub(v, row->sbB != nullptr ? phys_body_point_velocity(row->sbB->body, row->rB) : row->response[1]);
  row->e = phys_v_sub(row->e, v);
  // One pulse for each world axis, three in a row. There is no clamp, since a point row has no
  // limits.
  vector4 lambda{phys_pulse_sum_read(row->pulse, current_stamp, h),
                 phys_pulse_sum_read(row->pulse != nullptr ? row->pulse + 1 : nullptr, current_stamp, h),
                 phys_pulse_sum_read(row->pulse != nullptr ? row->pulse + 2 : nullptr, current_stamp, h), 0.0f};
  row->lambda = lambda;
  solver_point_row_apply(row, lambda);
}

// Solves all three axes together through the inverse matrix, so one call satisfies this row
// exactly and only other rows can disturb it again. The softness is part of K_inv and also of v,
// where it stands for the impulse already applied.
void solver_point_row_solve(solver_point_row* row, float& residual) {
  if ((row->flags & solver_row_skipped) != 0) return;
  vector4 c = delta_point_velocity(row->sbA, row->rA);
  if (row->sbB != nullptr) c = phys_v_sub(c, delta_point_velocity(row->sbB, row->rB));
  vector4 v = phys_v_sub(phys_v_madd(c, row->lambda, row->s), row->e);
  vector4 step{phys_v_dot(row->K_inv[0], v), phys_v_dot(row->K_inv[1], v), phys_v_dot(row->K_inv[2], v), 0.0f};
  vector4 d = vector4_negate(step);
  d.w = 0.0f;
  row->lambda = phys_v_add(row->lambda, d);
  solver_point_row_apply(row, d);
  for (int k = 0; k < 3; ++k) {
    // Each axis is measured on its own with its diagonal entry, and the worst one counts.
    float r = component(d, k) * row->K_diag[k];
    residual = std::fmax(residual, r * r);
  }
}

void solver_point_row_store(solver_point_row* row, uint32_t next_stamp, float h) {
  if ((row->flags & solver_row_skipped) != 0) return;
  if (row->pulse != nullptr) {
    // The vector form of store_row, with the same order: impulses first, then the bias.
    for (int k = 0; k < 3; ++k) {
      row->pulse[k].stamp = next_stamp;
      row->pulse[k].impulse = component(row->lambda, k) / h;
    }
  }
  row->e = phys_v_add(row->e, row->bias);
}

// ---- wheel groups ----

solver_wheel_rows* solver_add_wheel_rows(phys_solver_context& context) {
  auto* group = static_cast<solver_wheel_rows*>(phys_solver_carve(context, sizeof(solver_wheel_rows), 16));
  if (group == nullptr) return nullptr;
  phys_solver_list_append(context.wheel_rows_head, context.wheel_rows_tail, group);
  group->lateral = nullptr;
  group->longitudinal = nullptr;
  // The suspension row lives inside the group and is never on the row list, so it has no
  // successor.
  group->suspension.next = nullptr;
  group->suspension.flags = solver_row_skipped;  // until the caller fills it
  return group;
}

solver_row* solver_wheel_add_third_row(phys_solver_context& context, solver_wheel_rows* group) {
  // Carved but not listed: the group solves this row itself, and on the list each sweep would
  // solve it a second time outside the ellipse.
  solver_row* row = solver_carve_row(context);
  if (row == nullptr) return nullptr;
  row->next = nullptr;
  group->longitudinal = row;
  return row;
}

// Tests the two tyre impulses against an ellipse whose half-axes are mu times the suspension
// impulse, and shrinks both by one factor if they lie outside, which keeps their direction. With
// half-axes 5 and 10, impulses 4 and 8 give q = 3200 and m = 2500, so f = 0.884 and the result is
// 3.54 and 7.07. Both friction rows must exist.
bool solver_friction_ellipse(solver_wheel_rows* group, float& out_lambda2, float& out_lambda3) {
  const float lambda_n = group->suspension.lambda;
  const float l2 = group->lateral->lambda;
  const float l3 = group->longitudinal->lambda;
  const float a = -group->lateral->mu * lambda_n;
  const float b = -group->longitudinal->mu * lambda_n;
  // The ellipse test multiplied by both squared half-axes, so that a zero load causes no division.
  // The signs of a and b drop out in the squares.
  const float q = l2 * l2 * b * b + l3 * l3 * a * a;
  const float m = a * a * b * b;
  if (q < m && m >= 1e-5f) {
    group->longitudinal->flags &= ~solver_row_ellipse_active;
    out_lambda2 = l2;
    out_lambda3 = l3;
    return false;
  }
  group->longitudinal->flags |= solver_row_ellipse_active;
  // With almost no load and almost no impulse the ratio would be meaningless, so the impulses are
  // set to zero: a wheel without load has no grip.
  const float f = q > 1e-5f ? std::sqrt(m / q) : 0.0f;
  out_lambda2 = f * l2;
  out_lambda3 = f * l3;
  return true;
}

void solver_wheel_rows_project(solver_wheel_rows* group) {
  if (group->lateral == nullptr || group->longitudinal == nullptr) return;
  float p2, p3;
  if (!solver_friction_ellipse(group, p2, p3)) return;
  solver_row* rows[2] = {group->lateral, group->longitudinal};
  const float p[2] = {p2, p3};
  for (int i = 0; i < 2; ++i) {
    // The bodies get the difference between the old and the shortened impulse, so dv and dw stay
    // in step with lambda. A skipped row never acted on them, so only its lambda changes.
    if ((rows[i]->flags & solver_row_skipped) == 0) solver_row_apply(rows[i], p[i] - rows[i]->lambda);
    rows[i]->lambda = p[i];
  }
}

void solver_wheel_rows_warm_start(solver_wheel_rows* group, uint32_t current_stamp, float h) {
  // Suspension first, because the ellipse is sized by its impulse.
  solver_row_warm_start(&group->suspension, current_stamp, h);
  if (group->lateral != nullptr) solver_row_warm_start(group->lateral, current_stamp, h);
  if (group->longitudinal != nullptr) {
    solver_row_warm_start(group->longitudinal, current_stamp, h);
    // Limits on each row alone allow a corner that lies outside the ellipse, so the pair is
    // projected once both have started.
    solver_wheel_rows_project(group);
  }
}

void solver_wheel_rows_solve(solver_wheel_rows* group, float& residual) {
  solver_row_solve(&group->suspension, residual, true);
  if (group->lateral == nullptr) return;
  const float lateral_before = group->lateral->lambda;
  // The row reports its own residual only when no projection follows.
  solver_row_solve(group->lateral, residual, group->longitudinal == nullptr);
  if (group->longitudinal == nullptr) return;
  const float longitudinal_before = group->longitudinal->lambda;
  solver_row_solve(group->longitudinal, residual, false);
  solver_wheel_rows_project(group);
  // Measured across solve and projection together. A sliding wheel is pushed outward by the solve
  // and pulled back by the ellipse in each sweep; counting the first half alone would keep the
  // residual high although nothing changes any more.
  float r = (group->lateral->lambda - lateral_before) * group->lateral->K;
  residual = std::fmax(residual, r * r);
  r = (group->longitudinal->lambda - longitudinal_before) * group->longitudinal->K;
  residual = std::fmax(residual, r * r);
}

void solver_wheel_rows_store(solver_wheel_rows* group, uint32_t next_stamp, float h) {
  // The tyre impulses are stored as the last projection left them, so the next warm start begins
  // from values that fitted the ellipse.
  solver_row_store(&group->suspension, next_stamp, h);
  if (group->lateral != nullptr) solver_row_store(group->lateral, next_stamp, h);
  if (group->longitudinal != nullptr) solver_row_store(group->longitudinal, next_stamp, h);
}
