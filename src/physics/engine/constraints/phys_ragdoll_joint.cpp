/*
 * Sets up and solves a joint that pins two bodies at a point and limits how the second may swing
 * and twist against the first. The set-up calls store unit vectors and limit angles in the record
 * and choose between a locked axis and cones. Before a solve, the predicted poses decide which
 * limits are near enough to matter, recorded as flag bits; row building then reads those bits and
 * measures again from the current poses. In cone mode both stages remove the swing before
 * measuring twist, so they must use the same construction.
 */
#include "physics/engine/constraints/phys_ragdoll_joint.h"

#include <algorithm>
#include <cmath>

#include "physics/engine/solver/phys_contact_rows.h"

namespace {

float length3(const vector4& v) { return std::sqrt(phys_v_dot(v, v)); }

// v turned by rotation rows R (as the row vector v . R).
vector4 turn(const vector4& v, const matrix4x4& R) { return phys_v_to_world(R, v); }

// The twist fields both ranges share.
void set_twist_fields(rbc_ragdoll* c, const vector4& reference, const vector4& axis, const vector4& zero_vector,
                      const vector4& limit_vector, float angle1, float angle2) {
  // The axis is normalised before the turns below use it: it is passed as an angular velocity with
  // the angle as its time, so its length would scale the angle. The angles are not sorted; angle1
  // always makes the lower limit and angle2 the upper.
  c->twist_reference = vector4_normalize3(reference);
  c->twist_axis = vector4_normalize3(axis);
  c->twist_zero = vector4_normalize3(zero_vector);
  matrix4x4 R;
  phys_rotation_from_angular_velocity(R, c->twist_axis, angle1, 1000.0f);
  c->twist_lower = vector4_normalize3(turn(limit_vector, R));
  phys_rotation_from_angular_velocity(R, c->twist_axis, angle2, 1000.0f);
  c->twist_upper = vector4_normalize3(turn(limit_vector, R));
}

// The swing-free twist zero vector: A's zero vector carried by the turn that
// takes A's twist reference onto B's twist axis.
vector4 swing_free_zero(const vector4& zero, const vector4& reference, const vector4& w) {
  // Without this turn, a pure swing of B would move the limit vectors against A's zero vector and
  // be read as twist.
  matrix4x4 R;
  rotation_between_vectors(R, reference, w);
  return turn(zero, R);
}

}  // namespace

// ---- set-up ----

void rbc_ragdoll_add_cone_limit(rbc_ragdoll* c, const vector4& axis, float angle) {
  // A third cone is ignored without a report, as the record has room for two.
  if (c->cone_count >= 2) return;
  float* cone = c->cone_limits[c->cone_count++];
  const vector4 unit = vector4_normalize3(axis);
  cone[0] = unit.x, cone[1] = unit.y, cone[2] = unit.z, cone[3] = unit.w;
  cone[rbc_ragdoll_cone_cos] = std::cos(angle);
  cone[rbc_ragdoll_cone_sin] = std::sin(angle);
  // The inner angle is where the limit starts to get a row. It is held at 0 or above because
  // cosine is even: for a cone of angle 0, a negative inner angle would give a value below 1 and
  // delay the row until B had already swung by the margin.
  cone[rbc_ragdoll_cone_cos_inner] = std::cos(std::max(angle - rbc_ragdoll_limit_margin_angle, 0.0f));
  cone[7] = 0.0f;
}

void rbc_ragdoll_set_hinge_range(rbc_ragdoll* c, const vector4& reference, const vector4& axis,
                                 const vector4& zero_vector, const vector4& limit_vector, float angle1, float angle2) {
  c->flags |= rbc_ragdoll_axis_lock;
  set_twist_fields(c, reference, axis, zero_vector, limit_vector, angle1, angle2);
  // The perpendiculars are built from the stored, normalised reference, so they must follow
  // set_twist_fields. They are in A's axes and serve the two axis alignment rows.
  c->perp1 = vector_any_perpendicular(c->twist_reference);
  c->perp2 = phys_v_cross(c->twist_reference, c->perp1);
}

void rbc_ragdoll_set_twist_range(rbc_ragdoll* c, const vector4& reference, const vector4& axis,
                                 const vector4& zero_vector, const vector4& limit_vector, float angle1, float angle2) {
  c->flags |= rbc_ragdoll_cones;
  set_twist_fields(c, reference, axis, zero_vector, limit_vector, angle1, angle2);
}

void rbc_ragdoll_set_friction(rbc_ragdoll* c, float f) {
  c->friction = f;
  // Zero or negative friction clears the bit, which also keeps the viscous row from dividing by
  // zero.
  if (f > 0.0f)
    c->flags |= rbc_ragdoll_friction_on;
  else
    c->flags &= ~rbc_ragdoll_friction_on;
}

// ---- rows ----

void rotation_between_vectors(matrix4x4& out, const vector4& a, const vector4& b) {
  const vector4 c = phys_v_cross(a, b);
  const float c2 = phys_v_dot(c, c);
  // For unit vectors c2 is the squared sine, so anything within about 0.57 degrees of parallel
  // gives the identity rather than an axis made from noise. Exactly opposite vectors have no cross
  // product either and also give the identity. The negated test catches NaN as well.
  if (!(c2 >= 1e-4f)) {
    out.set_identity();
    return;
  }
  const float cl = std::sqrt(c2);
  const vector4 axis = phys_v_scale(c, 1.0f / cl);
  const float d = phys_v_dot(a, b);
  // Dividing by m cancels the vectors' lengths. With lengths 2 and 1 at a right angle, d = 0 and
  // cl = 2, so m = 2 and the turn gets cosine 0 and sine 1.
  const float m = std::sqrt(d * d + c2);
  phys_rotation_axis_cos_sin(out, axis, d / m, cl / m);
}

void rbc_ragdoll_pre_solve(rbc_ragdoll* c, float) {
  constexpr uint32_t cone_bits = rbc_ragdoll_cone0_active | rbc_ragdoll_cone1_active;
  constexpr uint32_t twist_bits = rbc_ragdoll_lower_active | rbc_ragdoll_upper_active;
  const uint32_t count = std::min<uint32_t>(c->cone_count, 2);
  // With all limits forced on, no pose is consulted, and cone bits are set just for cones that
  // exist.
  if (c->flags & rbc_ragdoll_all_limits) {
    c->flags |= twist_bits;
    for (uint32_t i = 0; i < count; ++i) c->flags |= rbc_ragdoll_cone0_active << i;
    return;
  }
  const matrix4x4& pa = c->a->predicted;
  const matrix4x4& pb = c->b->predicted;
  const vector4 w = phys_v_to_world(pb, c->twist_axis);
  vector4 u = phys_v_to_world(pa, c->twist_zero);
  const vector4 lo = phys_v_to_world(pb, c->twist_lower);
  const vector4 up = phys_v_to_world(pb, c->twist_upper);

  if (c->flags & rbc_ragdoll_cones) {
    c->flags &= ~cone_bits;
    for (uint32_t i = 0; i < count; ++i) {
      const vector4 axis = phys_v_to_world(pa, rbc_ragdoll_cone_axis(c, int(i)));
      // A smaller dot product is a wider swing, so the cone turns on once B's twist axis is within
      // the margin of the rim or beyond it.
      if (phys_v_dot(axis, w) <= c->cone_limits[i][rbc_ragdoll_cone_cos_inner]) c->flags |= rbc_ragdoll_cone0_active << i;
    }
    // The twist tests below then compare against the carried zero vector; in axis lock mode u
    // stays A's own.
    u = swing_free_zero(u, phys_v_to_world(pa, c->twist_reference), w);
  }

  c->flags &= ~twist_bits;
  // The margin lets a row exist shortly before its limit is reached. Both bits can be set together
  // when the range is narrow.
  if (phys_v_dot(phys_v_cross(u, lo), w) >= -rbc_ragdoll_limit_margin_sine) c->flags |= rbc_ragdoll_lower_active;
  if (phys_v_dot(phys_v_cross(u, up), w) <= rbc_ragdoll_limit_margin_sine) c->flags |= rbc_ragdoll_upper_active;
}

// The caller chooses u, in world axes: A's plain zero vector under an axis lock, the swing-free
// one with cones. The active bits must already have been decided by the pre-solve.
void rbc_ragdoll_build_twist_rows(rbc_ragdoll* c, phys_solver_context& context, const vector4& u, const vector4& w,
                                  float h) {
  // Each row keeps its measure at or below 0: (u x lower) . w for the lower
  // limit, -(u x upper) . w for the upper.
  const struct {
    uint32_t bit;
    const vector4& limit;
    float sign;
    int pulse;
  } limits[2] = {{rbc_ragdoll_lower_active, c->twist_lower, -1.0f, rbc_ragdoll_pulse_lower},
                 {rbc_ragdoll_upper_active, c->twist_upper, 1.0f, rbc_ragdoll_pulse_upper}};
  for (const auto& limit : limits) {
    if ((c->flags & limit.bit) == 0) continue;
    solver_angular_row* row = solver_add_angular_row(context, c->a, u, c->b, phys_v_to_world(c->b->pose, limit.limit),
                                                     phys_v_scale(w, limit.sign), &c->pulse[limit.pulse]);
    // Without a row this limit is skipped, but the other one still gets its chance.
    if (row == nullptr) continue;
    row->lo = -solver_row_unbounded;
    row->hi = 0.0f;
    solver_angular_limit_bias(row, h, rbc_ragdoll_limit_max_speed);
  }
}

void rbc_ragdoll_build_rows(rbc_ragdoll* c, phys_solver_context& context, float h) {
  rigid_body* a = c->a;
  rigid_body* b = c->b;
  const matrix4x4& pa = a->pose;
  const matrix4x4& pb = b->pose;

  solver_add_point_row(context, a, phys_v_to_world(pa, c->pivot_a), b, phys_v_to_world(pb, c->pivot_b),
                       &c->pulse[rbc_ragdoll_pulse_point], h, false, 0.0f, 0.0f);

  const vector4 w = phys_v_to_world(pb, c->twist_axis);

  if (c->flags & rbc_ragdoll_friction_on) {
    const vector4 d = phys_v_sub(b->angular_velocity, a->angular_velocity);
    const float dl = length3(d);
    // Friction opposes whatever relative turning there is, about its own direction. When the
    // bodies barely turn against each other that direction is undefined, so the twist axis stands
    // in and a near-zero division is avoided.
    vector4 axis = dl > 1e-4f ? phys_v_scale(d, 1.0f / dl) : w;
    axis.w = 0.0f;
    solver_angular_row* row = solver_add_angular_row(context, a, phys_v_zero(), b, phys_v_zero(), axis,
                                                     &c->pulse[rbc_ragdoll_pulse_friction]);
    if (row != nullptr) {
      row->e = 0.0f;
      row->bias = 0.0f;
      const float fh = c->friction * h;
      if (c->flags & rbc_ragdoll_viscous) {
        // Viscous friction is a soft row without an impulse cap: its resistance grows with the
        // turning rate. Friction 2 with h = 0.01 gives fh = 0.02 and s = 50. The softness must
        // also be added to K, which the row was created without.
        row->s = 1.0f / fh;
        row->K += row->s;
        row->lo = -solver_row_unbounded;
        row->hi = solver_row_unbounded;
      } else {
        // Dry friction is a rigid row capped at fh, so friction 2 with h = 0.01 can apply at most
        // 0.02 either way.
        row->s = 0.0f;
        row->lo = -fh;
        row->hi = fh;
      }
    }
  }

  const vector4 reference = phys_v_to_world(pa, c->twist_reference);
  const vector4 zero = phys_v_to_world(pa, c->twist_zero);
  constexpr uint32_t twist_bits = rbc_ragdoll_lower_active | rbc_ragdoll_upper_active;

  if (c->flags & rbc_ragdoll_axis_lock) {
    solver_add_axis_alignment(context, a, reference, b, w, phys_v_to_world(pa, c->perp1),
                              phys_v_to_world(pa, c->perp2), &c->pulse[rbc_ragdoll_pulse_axis_lock], h);
    // The lock keeps the axes aligned, so there is no swing to take out and the zero vector is
    // used as it is.
    if (c->flags & twist_bits) rbc_ragdoll_build_twist_rows(c, context, zero, w, h);
  }

  if ((c->flags & rbc_ragdoll_cones) == 0) return;

  // Turning the cone rows off leaves the twist limits below in force.
  if ((c->flags & rbc_ragdoll_cone_rows_off) == 0) {
    const uint32_t count = std::min<uint32_t>(c->cone_count, 2);
    for (uint32_t i = 0; i < count; ++i) {
      if ((c->flags & (rbc_ragdoll_cone0_active << i)) == 0) continue;
      const float* cone = c->cone_limits[i];
      const vector4 axis = phys_v_to_world(pa, rbc_ragdoll_cone_axis(c, int(i)));
      // This is the part of w at right angles to the cone axis, so its direction is the way B has
      // swung.
      const vector4 d = phys_v_madd(w, axis, -phys_v_dot(axis, w));
      const float dl = length3(d);
      if (!(dl >= 1e-4f)) continue;  // w along the cone axis: no swing to limit
      const vector4 dn = phys_v_scale(d, 1.0f / dl);
      // The rim direction nearest to w, and the axis it swings about: (L x c)
      // / sin, which is dn x c and stays unit for a cone of angle 0 too.
      vector4 rim = phys_v_madd(phys_v_scale(axis, cone[rbc_ragdoll_cone_cos]), dn, cone[rbc_ragdoll_cone_sin]);
      rim.w = 0.0f;
      // Take a cone of 30 degrees about z with w swung 40 degrees toward x: dn is x, the rim is
      // (0.5, 0, 0.866) and swing is -y. Then (rim x w) . swing is -0.174, so the measure, its
      // negative, is sin 10 degrees above 0 and the row pushes back.
      vector4 swing = phys_v_cross(dn, axis);
      swing.w = 0.0f;
      solver_angular_row* row =
          solver_add_angular_row(context, a, rim, b, w, swing, &c->pulse[rbc_ragdoll_pulse_cone + int(i)]);
      if (row == nullptr) continue;
      row->lo = -solver_row_unbounded;
      row->hi = 0.0f;
      solver_angular_limit_bias(row, h, rbc_ragdoll_limit_max_speed);
    }
  }

  // The zero vector is carried again from the current poses, since the pre-solve kept its decision
  // but not the vector.
  if (c->flags & twist_bits) rbc_ragdoll_build_twist_rows(c, context, swing_free_zero(zero, reference, w), w, h);
}
