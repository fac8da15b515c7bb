/*
 * Builds and solves the normal and friction rows of contact points. Building works out lever arms,
 * responses and velocity targets; then the warm start must run once, the point solver as often as
 * wanted, and the store after the first pass. The normal points from A to B, so a push apart is a
 * negative lambda_n, and the sum is kept at or below zero. Rows influence one another through dv
 * and dw of their solver bodies, which hold only the change of velocity; the bodies' own
 * velocities are read but not written.
 */
#include "physics/engine/solver/phys_contact_rows.h"

#include <cmath>

namespace {

// A NaN or zero fails the comparison and infinity the second test, so a K that passes can be
// divided by.
bool denominator_usable(float K) { return K > 0.0f && std::isfinite(K); }

float length3(const vector4& v) { return std::sqrt(phys_v_length_squared(v)); }

// The relative velocity of the point's two ends from the bodies' current velocities.
vector4 relative_velocity(const solver_contact_point* p, const solver_contact_manifold* m) {
  vector4 v = phys_body_point_velocity(m->sbA->body, p->rA);
  // Without a solver_body for B, wBn holds the velocity of B's point and must be filled before
  // this call.
  return phys_v_sub(v, m->sbB != nullptr ? phys_body_point_velocity(m->sbB->body, p->rB) : p->wBn);
}

// The same from the velocities saved before the last sub-step's forces.
vector4 saved_relative_velocity(const solver_contact_point* p, const solver_contact_manifold* m) {
  const rigid_body* a = m->sbA->body;
  vector4 v = phys_v_add(a->previous_velocity, phys_v_cross(a->previous_angular_velocity, p->rA));
  if (m->sbB != nullptr) {
    const rigid_body* b = m->sbB->body;
    return phys_v_sub(v, phys_v_add(b->previous_velocity, phys_v_cross(b->previous_angular_velocity, p->rB)));
  }
  return phys_v_sub(v, p->wBn);
}

// Adds an impulse change, plus on A and minus on B. The wAn to wBt vectors already contain the
// inverse inertia, so the angular part needs no further factor, while the linear part still takes
// inv_mass.
void apply(const solver_contact_point* p, const solver_contact_manifold* m, float dn, float dt) {
  solver_body* a = m->sbA;
  vector4 impulse = phys_v_add(phys_v_scale(m->n, dn), phys_v_scale(p->t, dt));
  a->dv = phys_v_madd(a->dv, impulse, a->inv_mass);
  a->dw = phys_v_add(a->dw, phys_v_add(phys_v_scale(p->wAn, dn), phys_v_scale(p->wAt, dt)));
  if (solver_body* b = m->sbB) {
    b->dv = phys_v_madd(b->dv, impulse, -b->inv_mass);
    b->dw = phys_v_sub(b->dw, phys_v_add(phys_v_scale(p->wBn, dn), phys_v_scale(p->wBt, dt)));
  }
}

float clamp_friction(float value, float mu, float lambda_n) {
  // With mu 0.5 and lambda_n -1, friction is held between -0.5 and 0.5.
  const float limit = mu * std::fabs(lambda_n);
  if (-limit > value) return -limit;
  if (value > limit) return limit;
  return value;
}

}  // namespace

void rbc_contact_build_rows(rbc_contact* c, phys_solver_context& context, float h) {
  c->previous = nullptr;
  for (phys_contact_block* block = c->current; block != nullptr; block = block->next)
    solver_add_contact_manifold(context, c->a, c->b, block, h);
}

solver_contact_manifold* solver_add_contact_manifold(phys_solver_context& context, rigid_body* a, rigid_body* b,
                                                     phys_contact_block* block, float h) {
  if (phys_solver_body_of(a) == nullptr) return nullptr;
  const uint32_t count = block->point_count;
  // Header and points in one piece, so the points lie behind it in order.
  const uint64_t bytes = uint64_t(sizeof(solver_contact_manifold)) + uint64_t(count) * sizeof(solver_contact_point);
  // Five points take 64 + 5 * 160 = 864 bytes. The 64-bit sum is tested before it is narrowed, so
  // a huge count cannot wrap round to a small piece.
  if (bytes > 0xFFFFFFF0u) return nullptr;
  auto* m = static_cast<solver_contact_manifold*>(phys_solver_carve(context, uint32_t(bytes), 16));
  if (m == nullptr) return nullptr;
  // Appending comes after the last failure exit, so a refused block leaves the list untouched.
  phys_solver_list_append(context.manifold_head, context.manifold_tail, m);
  m->points = reinterpret_cast<solver_contact_point*>(m + 1);
  // The init below loops over count and writes through points, so both must be set first.
  m->count = count;
  solver_contact_manifold_init(m, a, b, block, h);
  return m;
}

void solver_contact_manifold_init(solver_contact_manifold* m, rigid_body* a, rigid_body* b,
                                  const phys_contact_block* block, float h) {
  m->sbA = phys_solver_body_of(a);
  m->sbB = phys_solver_body_of(b);
  m->n = block->normal;
  m->n.w = 0.0f;
  m->mu = block->friction;
  for (uint32_t i = 0; i < m->count; ++i) {
    solver_contact_point* p = m->points + i;
    p->rA = phys_v_to_world(a->pose, block->points_a[i]);
    if (m->sbB != nullptr) {
      p->rB = phys_v_to_world(b->pose, block->points_b[i]);
    } else if (b != nullptr) {
      // B exists but has no solver_body: its velocity is taken with the lever arm, before the
      // position turns rB into a world point.
      const vector4 lever = phys_v_to_world(b->pose, block->points_b[i]);
      p->rB = phys_v_add(phys_body_position(b), lever);
      p->rB.w = 0.0f;
      p->wBn = phys_body_point_velocity(b, lever);
    } else {
      // With no B at all, the block's point is used as a world point at rest.
      p->rB = block->points_b[i];
      p->rB.w = 0.0f;
      p->wBn = phys_v_zero();
    }
    const vector4 vrel = relative_velocity(p, m);
    solver_contact_point_init(p, m, vrel);
    // The pointer leads into the block, so the block must stay in place until the impulses are
    // stored.
    p->pulse = block->pulses + i;
    solver_contact_point_bias(p, m, vrel, block->restitution, block->max_bounce_speed, h,
                              solver_contact_max_correction_speed);
  }
}

vector4 vector_any_perpendicular(const vector4& n) {
  const vector4 axes[3] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  vector4 t = phys_v_zero();
  for (const vector4& axis : axes) {
    // For n = (0, -1, 0) the X axis gives (0, 0, 1) at once; for n along X that product vanishes
    // and the Y axis is tried.
    t = phys_v_cross(n, axis);
    if (length3(t) >= 1e-4f) break;
  }
  return vector4_normalize3(t);
}

vector4 solver_contact_friction_direction(const solver_contact_point* p, const solver_contact_manifold* m,
                                          const vector4& vrel) {
  const vector4& n = m->n;
  // Takes the normal part out of the velocity: (3, -1, 0) with n = (0, -1, 0) leaves (3, 0, 0), so
  // friction runs along X.
  vector4 t = phys_v_madd(vrel, n, -phys_v_dot(n, vrel));
  if (length3(t) < 1e-4f) {
    // No sliding: the tangential part of the point's response to a normal push.
    vector4 u = phys_v_add(phys_v_scale(n, m->sbA->inv_mass), phys_v_cross(p->wAn, p->rA));
    // B's share is added, not subtracted: B takes the opposite impulse and also counts negatively
    // in the relative velocity.
    if (m->sbB != nullptr) u = phys_v_add(u, phys_v_add(phys_v_scale(n, m->sbB->inv_mass), phys_v_cross(p->wBn, p->rB)));
    // With unit mass and inertia, n = (0, -1, 0) and rA = (0, 0.5, 0.5), wAn x rA is (0, -0.25,
    // 0.25), and the tangential part points along Z.
    t = phys_v_madd(u, n, -phys_v_dot(n, u));
    if (length3(t) < 1e-4f) return vector_any_perpendicular(n);
  }
  const float inv = 1.0f / length3(t);
  vector4 out = phys_v_scale(t, inv);
  out.w = 0.0f;
  return out;
}

void solver_contact_point_init(solver_contact_point* p, const solver_contact_manifold* m, const vector4& vrel) {
  const vector4& n = m->n;
  const rigid_body* a = m->sbA->body;
  p->flags = 0;
  p->lambda_n = 0.0f;
  p->lambda_t = 0.0f;
  p->wAn = phys_inertia_apply(a->inv_inertia_world, phys_v_cross(p->rA, n));
  // Kn is the change of relative normal speed per unit of normal impulse. A unit mass hit through
  // its centre gives 1; a lever arm can only add to it.
  float Kn = m->sbA->inv_mass + phys_v_dot(n, phys_v_cross(p->wAn, p->rA));
  if (m->sbB != nullptr) {
    const rigid_body* b = m->sbB->body;
    p->wBn = phys_inertia_apply(b->inv_inertia_world, phys_v_cross(p->rB, n));
    Kn += m->sbB->inv_mass + phys_v_dot(n, phys_v_cross(p->wBn, p->rB));
  }
  p->Kn = Kn;

  // The direction may fall back on wAn and wBn, so it comes after the normal responses and before
  // everything that uses t.
  p->t = solver_contact_friction_direction(p, m, vrel);
  const vector4& t = p->t;
  p->wAt = phys_inertia_apply(a->inv_inertia_world, phys_v_cross(p->rA, t));
  float Kt = m->sbA->inv_mass + phys_v_dot(t, phys_v_cross(p->wAt, p->rA));
  // Knt is the speed along t caused by a unit normal impulse. The mass terms drop out because t is
  // perpendicular to n.
  float Knt = phys_v_dot(phys_v_cross(p->rA, n), p->wAt);
  if (m->sbB != nullptr) {
    const rigid_body* b = m->sbB->body;
    p->wBt = phys_inertia_apply(b->inv_inertia_world, phys_v_cross(p->rB, t));
    Kt += m->sbB->inv_mass + phys_v_dot(t, phys_v_cross(p->wBt, p->rB));
    Knt += phys_v_dot(phys_v_cross(p->rB, n), p->wBt);
  } else {
    // Only wBt is cleared here; wBn must keep the partner's point velocity.
    p->wBt = phys_v_zero();
  }
  p->Kt = Kt;
  p->Knt = Knt;
  if (!denominator_usable(Kn)) p->flags |= solver_contact_normal_skipped;
  if (!denominator_usable(Kt) || !std::isfinite(Knt)) p->flags |= solver_contact_friction_skipped;
}

float solver_contact_point_separation(const solver_contact_point* p, const solver_contact_manifold* m) {
  const vector4 pA = phys_v_add(phys_body_position(m->sbA->body), p->rA);
  const vector4 pB = m->sbB != nullptr ? phys_v_add(phys_body_position(m->sbB->body), p->rB) : p->rB;
  return phys_v_dot(m->n, phys_v_sub(pA, pB));
}

void solver_contact_point_bias(solver_contact_point* p, const solver_contact_manifold* m, const vector4& vrel,
                               float restitution, float max_bounce_speed, float h, float max_correction_speed) {
  const float C = solver_contact_point_separation(p, m);
  p->et = 0.0f;
  solver_bias_rule(C, h, max_correction_speed, p->en, p->bias);
  // The negated test also turns away NaN. A point still apart (C below 0) gets no bounce.
  if (!(restitution > 1e-5f && max_bounce_speed > 1e-5f && C >= 0.0f)) return;
  const float v_now = phys_v_dot(m->n, vrel);
  const float v_saved = phys_v_dot(m->n, saved_relative_velocity(p, m));
  const float v = v_now > v_saved ? v_now : v_saved;
  // Body A's gravity-scale field doubles as the speed an approach must pass to bounce.
  if (!(v > m->sbA->body->gravity_scale)) return;
  const float r = std::fmin(v * restitution, max_bounce_speed);
  // With v 10, restitution 0.5 and a cap of 3, r is 3. A bias of -0.9 is weaker, so en becomes -3
  // and the bias 0; a bias of -4 stays and the bounce is dropped. This keeps the two from adding
  // up in the second pass.
  if (p->bias <= -1e-5f) {
    if (p->bias > -r) {
      p->en = -r;
      p->bias = 0.0f;
    }
  } else {
    p->en -= r;
  }
}

void solver_contact_manifold_warm_start(solver_contact_manifold* m, uint32_t current_stamp, float h) {
  for (uint32_t i = 0; i < m->count; ++i) {
    solver_contact_point* p = m->points + i;
    if ((p->flags & solver_contact_normal_skipped) != 0) continue;
    const vector4 vnow = relative_velocity(p, m);
    // dv starts without the current velocity, so the target is made relative to it: an approach at
    // 1 turns en from 0 to -1. A second call would subtract it again.
    p->en -= phys_v_dot(m->n, vnow);
    p->et -= phys_v_dot(p->t, vnow);
    float ln = phys_pulse_sum_read(&p->pulse->normal, current_stamp, h);
    float lt = phys_pulse_sum_read(&p->pulse->friction, current_stamp, h);
    // Clamped before friction, whose limit depends on this value.
    ln = std::fmin(ln, 0.0f);
    lt = (p->flags & solver_contact_friction_skipped) != 0 ? 0.0f : clamp_friction(lt, m->mu, ln);
    p->lambda_n = ln;
    p->lambda_t = lt;
    apply(p, m, ln, lt);
  }
}

void solver_contact_point_solve(solver_contact_point* p, const solver_contact_manifold* m, float& residual) {
  if ((p->flags & solver_contact_normal_skipped) != 0) return;
  // c is taken once, before the normal step; the Knt term below makes up for what that step
  // changes along t.
  vector4 c = phys_v_add(m->sbA->dv, phys_v_cross(m->sbA->dw, p->rA));
  if (m->sbB != nullptr) c = phys_v_sub(c, phys_v_add(m->sbB->dv, phys_v_cross(m->sbB->dw, p->rB)));
  float ln = p->lambda_n - (phys_v_dot(m->n, c) - p->en) / p->Kn;
  // The limit applies to the sum, not the step, so a later round can take back part of an earlier
  // push.
  if (ln > 0.0f) ln = 0.0f;
  float lt = p->lambda_t;
  if ((p->flags & solver_contact_friction_skipped) == 0) {
    lt = p->lambda_t - ((ln - p->lambda_n) * p->Knt + phys_v_dot(p->t, c) - p->et) / p->Kt;
    lt = clamp_friction(lt, m->mu, ln);
  }
  // dv and dw already contain the old impulses, so only the difference is applied.
  const float dn = ln - p->lambda_n;
  const float dt = lt - p->lambda_t;
  p->lambda_n = ln;
  p->lambda_t = lt;
  apply(p, m, dn, dt);
  // Impulse times K is a speed, so the residual is the largest squared speed correction; it only
  // grows until the caller resets it.
  const float rn = dn * p->Kn;
  const float rt = dt * p->Kt;
  residual = std::fmax(residual, std::fmax(rn * rn, rt * rt));
}

void solver_contact_manifold_store(solver_contact_manifold* m, uint32_t next_stamp, float h) {
  for (uint32_t i = 0; i < m->count; ++i) {
    solver_contact_point* p = m->points + i;
    if ((p->flags & solver_contact_normal_skipped) != 0) continue;
    // Dividing by h keeps the value independent of the step length: -1 at h = 0.01 is stored as
    // -100, and the warm start multiplies by its own h.
    p->pulse->normal = {next_stamp, p->lambda_n / h};
    p->pulse->friction = {next_stamp, p->lambda_t / h};
    // Added after the impulses are saved, so the push out of penetration does not enter the next
    // warm start. A second call would add the bias twice.
    p->en += p->bias;
  }
}
