#pragma once
// The ragdoll joint: a ball joint at a shared pivot with optional joint
// friction (dry or viscous), and either a hinge-like axis lock or up to two
// cone limits on the swing, plus lower and upper twist limits. Limits are
// one-sided rows built only when the predicted pose comes within 2.5
// degrees of them (decided once per world sub-step and island, by
// rbc_ragdoll_pre_solve); the rows themselves are rebuilt from the current
// pose every island sub-step (rbc_ragdoll_build_rows, declared with the other
// kinds in phys_rows.h).
//
// The set-up operations below fill the limit fields; the joint is made by
// phys_pool_alloc_rbc_ragdoll and its pivots set by rbc_set_pivots.

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "physics/engine/solver/phys_rows.h"
#include "physics/engine/phys_world.h"

// The joint's flags. The cone and twist "active" bits are the solver's,
// rewritten once per world sub-step; the rest are set-up.
inline constexpr uint32_t rbc_ragdoll_cone0_active = 0x001;
inline constexpr uint32_t rbc_ragdoll_cone1_active = 0x002;
inline constexpr uint32_t rbc_ragdoll_axis_lock = 0x004;  // a hinge
inline constexpr uint32_t rbc_ragdoll_cones = 0x008;
inline constexpr uint32_t rbc_ragdoll_lower_active = 0x010;
inline constexpr uint32_t rbc_ragdoll_upper_active = 0x020;
inline constexpr uint32_t rbc_ragdoll_friction_on = 0x040;
inline constexpr uint32_t rbc_ragdoll_all_limits = 0x080;  // every limit row, whatever the pose
inline constexpr uint32_t rbc_ragdoll_cone_rows_off = 0x100;
inline constexpr uint32_t rbc_ragdoll_viscous = 0x200;  // friction as viscous damping

// A cone limit's eight words in the joint's cone_limits[i]: the unit axis
// (first body's axes), cos and sin of the half angle, the cosine of the
// half angle less 2.5 degrees (never below 0), a spare word.
inline constexpr int rbc_ragdoll_cone_cos = 4;
inline constexpr int rbc_ragdoll_cone_sin = 5;
inline constexpr int rbc_ragdoll_cone_cos_inner = 6;
inline vector4 rbc_ragdoll_cone_axis(const rbc_ragdoll* c, int i) {
  const float* w = c->cone_limits[i];
  return vector4(w[0], w[1], w[2], w[3]);
}

// 2.5 degrees: the margin inside a cone at which its row starts (radians)
// and its sine (the same margin for the twist limits).
inline constexpr float rbc_ragdoll_limit_margin_angle = 0.0436332f;
inline constexpr float rbc_ragdoll_limit_margin_sine = 0.043619f;
// The correction speed limit of a violated limit (radians a second).
inline constexpr float rbc_ragdoll_limit_max_speed = 5.0f;

// Pulse-sum slots of the joint, in the record's order.
inline constexpr int rbc_ragdoll_pulse_point = 0;  // three
inline constexpr int rbc_ragdoll_pulse_friction = 3;
inline constexpr int rbc_ragdoll_pulse_axis_lock = 4;  // two
inline constexpr int rbc_ragdoll_pulse_lower = 6;
inline constexpr int rbc_ragdoll_pulse_upper = 7;
inline constexpr int rbc_ragdoll_pulse_cone = 8;  // two

// ---- set-up ----

// The next cone limit (at most two; a third is ignored): unit axis (first
// body's axes), cos and sin of angle, and the cosine of angle less 2.5
// degrees (never below 0 degrees).
void rbc_ragdoll_add_cone_limit(rbc_ragdoll* c, const vector4& axis, float angle);
// A hinge (axis lock): the reference and the zero vector in the first body's
// axes, the axis and the limit vector in the second's; the lower and upper
// twist limit vectors are the limit vector turned about the axis by angle 1
// and angle 2. Also stores two axes perpendicular to the reference.
void rbc_ragdoll_set_hinge_range(rbc_ragdoll* c, const vector4& reference, const vector4& axis,
                                 const vector4& zero_vector, const vector4& limit_vector, float angle1, float angle2);
// The same twist range with the cone limits on and no axis lock.
void rbc_ragdoll_set_twist_range(rbc_ragdoll* c, const vector4& reference, const vector4& axis,
                                 const vector4& zero_vector, const vector4& limit_vector, float angle1, float angle2);
// Joint friction f; on when f > 0.
void rbc_ragdoll_set_friction(rbc_ragdoll* c, float f);

// ---- rows ----

// The rows of the rotation that turns direction a onto direction b (a vector
// v turns as the row vector v . rows); the identity when a and b are
// (almost) parallel.
void rotation_between_vectors(matrix4x4& out, const vector4& a, const vector4& b);
// The twist limit rows of the active twist bits: u the twist zero vector of
// the first body and w the twist axis of the second, both in world axes.
void rbc_ragdoll_build_twist_rows(rbc_ragdoll* c, phys_solver_context& context, const vector4& u, const vector4& w,
                                  float h);
