#pragma once
// Constraint rows: the small records every constraint kind turns itself into
// once per island sub-step, carved from the solver's arena. A row holds a
// constraint's Jacobian in world space, its limits, its target velocity, its
// accumulated impulse and the pulse sum that carries that impulse on to the
// next sub-step. The sub-step solve warm-starts the rows and sweeps them
// Gauss-Seidel fashion.
//
// A row acts on a body only through the body's solver_body (its velocity
// changes). A partner without one (the world body, a user body, a solver
// proxy, a body whose solver_body did not fit the arena) is immovable for
// the row: the row keeps the partner's point velocity and world point, taken
// when it is filled.
//
// Every builder answers null when its record does not fit the arena; the
// caller then builds nothing more from it. A row whose denominator is zero or
// not finite (two immovable ends, an infinite inverse inertia) is built but
// marked skipped: it takes no part in the warm start, the sweeps or the
// pulse-sum store, so its pulse sum keeps what it held.

#include <cstddef>
#include <cstdint>

#include "core/math/vector4.h"
#include "physics/engine/phys_world.h"

// ---- small vector helpers (four floats; three-component products) ----

inline vector4 phys_v_add(const vector4& a, const vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline vector4 phys_v_sub(const vector4& a, const vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline vector4 phys_v_scale(const vector4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
// a + b * s, all four components.
inline vector4 phys_v_madd(const vector4& a, const vector4& b, float s) {
  return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w + b.w * s};
}
inline float phys_v_dot(const vector4& a, const vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vector4 phys_v_cross(const vector4& a, const vector4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
inline float phys_v_length_squared(const vector4& a) { return phys_v_dot(a, a); }
inline vector4 phys_v_zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
// A body-axis vector in world axes: x * row 0 + y * row 1 + z * row 2.
inline vector4 phys_v_to_world(const matrix4x4& pose, const vector4& v) {
  return {v.x * pose.m[0][0] + v.y * pose.m[1][0] + v.z * pose.m[2][0],
          v.x * pose.m[0][1] + v.y * pose.m[1][1] + v.z * pose.m[2][1],
          v.x * pose.m[0][2] + v.y * pose.m[1][2] + v.z * pose.m[2][2], 0.0f};
}
inline const vector4& phys_body_position(const rigid_body* body) {
  return *reinterpret_cast<const vector4*>(body->pose.m[3]);
}
// The world inverse inertia applied to v: component j = sum over k of v_k * row k [j].
inline vector4 phys_inertia_apply(const vector4 rows[3], const vector4& v) {
  return {v.x * rows[0].x + v.y * rows[1].x + v.z * rows[2].x, v.x * rows[0].y + v.y * rows[1].y + v.z * rows[2].y,
          v.x * rows[0].z + v.y * rows[1].z + v.z * rows[2].z, 0.0f};
}
// The body's velocity at a world lever arm: v + w x r.
inline vector4 phys_body_point_velocity(const rigid_body* body, const vector4& lever) {
  return phys_v_add(body->velocity, phys_v_cross(body->angular_velocity, lever));
}

// Rows 0-2 of the pose become the rows of pose x R (new row i = sum over k
// of old row i [k] * R row k); the position row stays.
inline void phys_turn_rows(matrix4x4& pose, const matrix4x4& R) {
  float rows[3][4];
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 4; ++c)
      rows[i][c] = pose.m[i][0] * R.m[0][c] + pose.m[i][1] * R.m[1][c] + pose.m[i][2] * R.m[2][c];
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 4; ++c) pose.m[i][c] = rows[i][c];
}

// Appends a record to one of the context's head/tail lists.
template <typename T>
inline void phys_solver_list_append(T*& head, T*& tail, T* record) {
  record->next = nullptr;
  if (tail != nullptr) {
    tail->next = record;
  } else {
    head = record;
  }
  tail = record;
}

// ---- the solver body ----

// One per island body per island sub-step: the velocity changes the rows
// accumulate, the inverse mass and the body.
struct alignas(16) solver_body {
  solver_body* next;
  vector4 dv;  // velocity change
  vector4 dw;  // angular velocity change
  float inv_mass;
  rigid_body* body;
};
static_assert(offsetof(solver_body, dv) == 16);
static_assert(offsetof(solver_body, inv_mass) == 48);
static_assert(sizeof(solver_body) == 64);

// The body's solver_body for the running island sub-step, or null when it is
// an immovable partner (world or user body, proxy, or none fitted).
inline solver_body* phys_solver_body_of(const rigid_body* body) {
  if (body == nullptr || (body->flags & (rigid_body_world | rigid_body_user)) != 0) return nullptr;
  return body->solver;
}

// ---- rows ----

inline constexpr uint32_t solver_row_coupled = 0x1;        // friction row: limits from the coupled row
inline constexpr uint32_t solver_row_clamped = 0x2;        // the last clamp changed the impulse
inline constexpr uint32_t solver_row_ellipse_active = 0x4;  // the wheel's friction ellipse cut it
inline constexpr uint32_t solver_row_skipped = 0x8;        // zero or non-finite denominator

inline constexpr float solver_row_unbounded = 1e7f;
inline constexpr float solver_min_bias_step = 1.0f / 240.0f;  // h' = max(h, 1/240) in the bias rules

// A one-dimensional row along a direction.
struct alignas(16) solver_row {
  solver_row* next;
  vector4 n;   // direction
  vector4 rA;  // lever arm of A
  vector4 rB;  // lever arm of B, or the partner's world point when B has no solver_body
  vector4 wA;  // IA^-1 ((rA + o) x n)
  vector4 wB;  // IB^-1 (rB x n), or the partner's point velocity
  float lo, hi;
  float lambda;
  float e;     // target
  float bias;  // added to e between the two passes
  float s;     // softness
  float K;     // denominator
  float mu;    // friction coefficient (coupled rows)
  uint32_t flags;
  solver_row* coupled;
  solver_body* sbA;
  solver_body* sbB;  // null: B is an immovable partner
  phys_pulse_sum* pulse;
  rigid_body* body_a;  // the row's A (its position and velocities for the measures)
};
static_assert(offsetof(solver_row, n) == 16);
static_assert(offsetof(solver_row, wB) == 80);
static_assert(offsetof(solver_row, lo) == 96);
static_assert(offsetof(solver_row, flags) == 128);
static_assert(offsetof(solver_row, pulse) == 144);
static_assert(sizeof(solver_row) == 160);

// A row about an axis, measuring the alignment of a vector of A and one of B.
struct alignas(16) solver_angular_row {
  solver_angular_row* next;
  vector4 axis;
  vector4 a;   // A's world vector
  vector4 b;   // B's world vector
  vector4 wA;  // IA^-1 axis
  vector4 wB;  // IB^-1 axis, or the partner's angular velocity
  float lo, hi;
  float lambda;
  float e;
  float bias;
  float s;
  float K;
  uint32_t flags;  // 0, or solver_row_skipped
  solver_body* sbA;
  solver_body* sbB;
  phys_pulse_sum* pulse;
  rigid_body* body_a;  // the row's A
};
static_assert(offsetof(solver_angular_row, lo) == 96);
static_assert(offsetof(solver_angular_row, sbA) == 128);
static_assert(sizeof(solver_angular_row) == 144);

// A three-axis point row: pins a point of A to a point of B, rigidly or as a
// spring. Body A must have a solver_body (the row is never exchanged).
struct alignas(16) solver_point_row {
  solver_point_row* next;
  vector4 rA;
  vector4 rB;  // or the partner's world point
  // IA^-1 (rA x e_k) and IB^-1 (rB x e_k) for k = X, Y, Z, interleaved; the
  // first B slot holds the partner's point velocity when B has no solver_body.
  vector4 response[6];
  vector4 lambda;
  vector4 e;
  vector4 bias;
  vector4 K_inv[3];
  float K_diag[3];
  float s;
  solver_body* sbA;
  solver_body* sbB;
  phys_pulse_sum* pulse;  // the first of three (X, Y, Z)
  uint32_t flags;         // 0, or solver_row_skipped (singular K)
};
static_assert(offsetof(solver_point_row, response) == 48);
static_assert(offsetof(solver_point_row, lambda) == 144);
static_assert(offsetof(solver_point_row, K_inv) == 192);
static_assert(offsetof(solver_point_row, K_diag) == 240);
static_assert(offsetof(solver_point_row, sbA) == 256);
static_assert(sizeof(solver_point_row) == 272);

// A wheel's rows: the suspension row embedded, the lateral and the
// longitudinal rows carved apart (either may be none).
struct alignas(16) solver_wheel_rows {
  solver_wheel_rows* next;
  solver_row suspension;
  solver_row* lateral;
  solver_row* longitudinal;
};
static_assert(offsetof(solver_wheel_rows, suspension) == 16);
static_assert(sizeof(solver_wheel_rows) == 192);

// ---- the arena ----

// Carves size bytes at the cursor rounded up to a multiple of align; null
// (cursor unchanged) when the record would pass the arena end or the context
// has no arena. The first failure of a frame is reported once.
void* phys_solver_carve(phys_solver_context& context, uint32_t size, uint32_t align);

// ---- building ----

// Carves a row and appends it to the row list; null when it does not fit.
solver_row* solver_add_row(phys_solver_context& context);
// Fills direction, levers, bodies and pulse sum (exchanging the bodies and
// negating the direction when A has no solver_body), clears the flags, then
// finishes the row (wA, wB, K). Limits, target, bias and softness are the
// caller's. o is an extra lever offset of A (zero but for wheels).
void solver_row_init(solver_row* row, rigid_body* a, const vector4& rA, rigid_body* b, const vector4& rB,
                     const vector4& direction, phys_pulse_sum* pulse, const vector4& o);
// wA, wB and K from the row's direction and levers (K without softness).
// A row whose K is not positive and finite is marked skipped.
void solver_row_finish(solver_row* row, const vector4& o);
// Adds softness s to a row's denominator (and records it), for the kinds
// that add softness after init.
void solver_row_add_softness(solver_row* row, float s);

// Carves, appends, fills and finishes an angular row (exchanged and the axis
// negated when A has no solver_body). The caller sets lo, hi, e, bias, s.
solver_angular_row* solver_add_angular_row(phys_solver_context& context, rigid_body* a, const vector4& va,
                                           rigid_body* b, const vector4& vb, const vector4& axis,
                                           phys_pulse_sum* pulse);
// Two rigid angular rows about axis1 and axis2 that keep a parallel to b
// (the second row uses pulse + 1). Answers the number of rows built.
int solver_add_axis_alignment(phys_solver_context& context, rigid_body* a, const vector4& va, rigid_body* b,
                              const vector4& vb, const vector4& axis1, const vector4& axis2, phys_pulse_sum* pulse,
                              float h);
// Carves, appends and sets up a point row (pulse: the first of three). A
// soft row with h c + h^2 k = 0 is built rigid. Null when it does not fit,
// or when A has no solver_body.
solver_point_row* solver_add_point_row(phys_solver_context& context, rigid_body* a, const vector4& rA,
                                       rigid_body* b, const vector4& rB, phys_pulse_sum* pulse, float h, bool soft,
                                       float stiffness, float damping);
// Carves a wheel group (its suspension row left to the caller's init) and
// appends it; null when it does not fit.
solver_wheel_rows* solver_add_wheel_rows(phys_solver_context& context);
// Carves the group's longitudinal row; null when it does not fit.
solver_row* solver_wheel_add_third_row(phys_solver_context& context, solver_wheel_rows* group);
// Carves a row that belongs to a group (the lateral row), not linked in any list.
solver_row* solver_carve_row(phys_solver_context& context);

// ---- measures ----

// n . ((position of A + rA) - pB), pB the partner point or B's position + rB.
float solver_row_separation(const solver_row* row);
// n . (relative point velocity) from the bodies' own velocities.
float solver_row_velocity(const solver_row* row);
// The same from the solver bodies' velocity changes only.
float solver_row_delta_velocity(const solver_row* row);
// The relative point velocity vector.
vector4 solver_row_point_velocity(const solver_row* row);
// The relative point velocity change per unit impulse along the row.
vector4 solver_row_response(const solver_row* row);
// -axis . (a x b).
float solver_angular_row_error(const solver_angular_row* row);
// axis . (wA - wB) from the bodies' angular velocities (or the partner's).
float solver_angular_row_velocity(const solver_angular_row* row);

// ---- the shared bias rules (h' = max(h, 1/240)) ----

// C = separation + offset; b = -C / h'; b < 0 is cut to 30 % and not below
// -max_speed; s = 0; b >= 0: e = b, bias 0; otherwise e = 0, bias = b.
void solver_row_limit_bias(solver_row* row, float h, float offset, float max_speed);
void solver_row_separation_bias(solver_row* row, float h, float max_speed);
void solver_angular_limit_bias(solver_angular_row* row, float h, float max_speed);
// The rule itself on a constraint value: writes e and bias.
void solver_bias_rule(float C, float h, float max_speed, float& e, float& bias);

// ---- solving ----

void solver_row_warm_start(solver_row* row, uint32_t current_stamp, float h);
void solver_row_solve(solver_row* row, float& residual, bool track);
float solver_row_clamp(solver_row* row, float value);
// The impulse one more step would give; nothing is applied.
float solver_row_predict(solver_row* row);
// Applies an impulse change to the row's solver bodies.
void solver_row_apply(solver_row* row, float dlambda);
// After the first pass: {next stamp, lambda / h} into the pulse sum, e += bias.
void solver_row_store(solver_row* row, uint32_t next_stamp, float h);

void solver_angular_row_warm_start(solver_angular_row* row, uint32_t current_stamp, float h);
void solver_angular_row_solve(solver_angular_row* row, float& residual);
void solver_angular_row_store(solver_angular_row* row, uint32_t next_stamp, float h);

void solver_point_row_warm_start(solver_point_row* row, uint32_t current_stamp, float h);
void solver_point_row_solve(solver_point_row* row, float& residual);
void solver_point_row_apply(solver_point_row* row, const vector4& dlambda);
void solver_point_row_store(solver_point_row* row, uint32_t next_stamp, float h);

void solver_wheel_rows_warm_start(solver_wheel_rows* group, uint32_t current_stamp, float h);
void solver_wheel_rows_solve(solver_wheel_rows* group, float& residual);
void solver_wheel_rows_project(solver_wheel_rows* group);
bool solver_friction_ellipse(solver_wheel_rows* group, float& out_lambda2, float& out_lambda3);
void solver_wheel_rows_store(solver_wheel_rows* group, uint32_t next_stamp, float h);

// A pulse sum's stored value times h, or 0 (and the value reset to 0) when
// its stamp is not the current one.
float phys_pulse_sum_read(phys_pulse_sum* pulse, uint32_t current_stamp, float h);

// ---- what each constraint kind gives the island solver ----
//
// The island solver calls these, kind by kind, in the order of the island
// root's lists. Each kind defines its own in its own file; h is the island
// sub-step length, dt the island's share of the world sub-step.

void rbc_point_build_rows(rbc_point* c, phys_solver_context& context, float h);
void rbc_point_post_solve(rbc_point* c, float dt);
void rbc_hinge_pre_solve(rbc_hinge* c, float dt);
void rbc_hinge_build_rows(rbc_hinge* c, phys_solver_context& context, float h);
void rbc_dist_build_rows(rbc_dist* c, phys_solver_context& context, float h);
void rbc_dist_advance_length(rbc_dist* c, float h);
void rbc_ragdoll_pre_solve(rbc_ragdoll* c, float dt);
void rbc_ragdoll_build_rows(rbc_ragdoll* c, phys_solver_context& context, float h);
void rbc_wheel_pre_solve(rbc_wheel* c, float dt);
void rbc_wheel_build_rows(rbc_wheel* c, phys_solver_context& context, float h);
void rbc_wheel_post_solve(rbc_wheel* c, float dt);
void rbc_angular_actuator_build_rows(rbc_angular_actuator* c, phys_solver_context& context, float h);
void rbc_angular_actuator_advance_target(rbc_angular_actuator* c, float h);
void rbc_contact_build_rows(rbc_contact* c, phys_solver_context& context, float h);
