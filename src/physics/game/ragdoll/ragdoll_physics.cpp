/*
 * Runs the physics part of a ragdoll: it fills the body, joint and actuator slots, closes the
 * joint chain, applies pushes and launches, and measures rest. Slot i means the same part in all
 * three vectors, so init and slot reservation come first, then bodies, then the joints and
 * actuators that link them. Pushes and launches add to the bodies' force accumulators. The launch
 * step belongs before the engine step and the rest update after it, where it turns the bodies'
 * resting flags into one settled state that a push clears again.
 */
#include "physics/game/ragdoll/ragdoll_physics.h"

#include <cmath>

namespace {

float dot3(const vector4& a, const vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void add4(vector4& to, const vector4& v, float s) {
  to.x += v.x * s;
  to.y += v.y * s;
  to.z += v.z * s;
  to.w += v.w * s;
}

// A body-axis point through the body's pose.
vector4 pose_point(const matrix4x4& m, const vector4& p) {
  // Points are row vectors, with the translation in row 3. The w of p is ignored and the result
  // takes its w from the pose.
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2], m.m[3][3]};
}

rigid_body* body_at(const ragdoll_physics& r, int32_t i) {
  // A parent of -1 ends here too, so the root part has no parent body.
  if (i < 0 || i >= r.bodies.count) return nullptr;
  return r.bodies[i];
}

// Moves the second body so the joint's two pivots meet; answers the squared
// distance between them before the move.
float snap_joint(rbc_ragdoll* j) {
  const vector4 w1 = pose_point(j->a->pose, j->pivot_a);
  const vector4 w2 = pose_point(j->b->pose, j->pivot_b);
  const vector4 d(w1.x - w2.x, w1.y - w2.y, w1.z - w2.z, w1.w - w2.w);
  // Only the translation row moves; the orientation stays. With w equal in both poses d.w is 0, so
  // the body's w is kept.
  for (int c = 0; c < 4; ++c) j->b->pose.m[3][c] += (&d.x)[c];
  return dot3(d, d);
}

}  // namespace

void ragdoll_wake(ragdoll_physics& r) {
  // A pending launch is left alone; only the rest state starts over.
  r.settled = 0;
  r.settle_timer = 0.0f;
  r.all_resting = 0;
  r.resting_count = 0;
  r.mean_motion = 1000.0f;
  r.contact_fraction = 0.0f;
  r.resting_fraction = 0.0f;
}

void ragdoll_clear_launch(ragdoll_physics& r) {
  r.launch_target = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  r.launch_frames_left = 0;
}

void ragdoll_physics_init(ragdoll_physics& r) {
  // Points each vector at its own slots, so this must run before any other operation on the
  // record.
  r.bodies.reset();
  r.joints.reset();
  r.actuators.reset();
  for (auto& v : r.spare) v.reset();
  ragdoll_wake(r);
  ragdoll_clear_launch(r);
}

// ---- construction ----

void ragdoll_reserve_slots(ragdoll_physics& r, int32_t n) {
  // The three vectors grow together to keep their indices matched. A push on a full vector adds
  // nothing: reserving 6 and then 6 again gives 10 slots.
  for (int32_t k = 0; k < n; ++k) {
    r.bodies.push(nullptr);
    r.joints.push(nullptr);
    r.actuators.push(nullptr);
  }
}

rigid_body* ragdoll_create_body(ragdoll_physics& r, int32_t i) {
  if (i < 0 || i >= r.bodies.count) return nullptr;
  return r.bodies[i] = phys_pool_alloc_rigid_body(true);
}

rbc_ragdoll* ragdoll_create_joint(ragdoll_physics& r, int32_t parent, int32_t i) {
  if (i < 0 || i >= r.joints.count) return nullptr;
  rigid_body* a = body_at(r, parent);
  rigid_body* b = body_at(r, i);
  // A joint on a missing body would tie nothing (and the pool needs both).
  if (a == nullptr || b == nullptr) return nullptr;
  return r.joints[i] = phys_pool_alloc_rbc_ragdoll(a, b, true);
}

rbc_angular_actuator* ragdoll_create_actuator(ragdoll_physics& r, int32_t parent, int32_t i) {
  if (i < 0 || i >= r.actuators.count) return nullptr;
  // Unlike a joint, an actuator may have no parent part: -1 ties the body to the world body.
  rigid_body* a = parent == -1 ? phys_world_body() : body_at(r, parent);
  rigid_body* b = body_at(r, i);
  if (a == nullptr || b == nullptr) return nullptr;
  return r.actuators[i] = phys_pool_alloc_rbc_angular_actuator(a, b, true);
}

void ragdoll_release_actuator(ragdoll_physics& r, int32_t i) {
  if (i < 0 || i >= r.actuators.count) return;
  phys_pool_free_rbc_angular_actuator(r.actuators[i]);
  // Emptying the slot keeps a later release from freeing the same actuator twice.
  r.actuators[i] = nullptr;
}

void ragdoll_assemble_joints(ragdoll_physics& r) {
  // Compared with squared distances, so 1e-5 stands for a gap of about 0.003.
  float tolerance = 1e-5f;
  float step = 2e-6f;
  for (;;) {
    float e = 0.0f;
    bool finite = true;
    // One pass may not be enough: moving a body reopens any joint visited earlier that hangs from
    // it.
    for (int32_t k = 0; k < r.joints.count; ++k) {
      rbc_ragdoll* j = r.joints[k];
      if (j == nullptr) continue;
      const float err = snap_joint(j);
      // Needs its own test, because a NaN fails the comparison below and would leave e at 0, as if
      // the chain had closed.
      if (!std::isfinite(err)) finite = false;
      if (err > e) e = err;
    }
    // A non-finite error never closes; the chain is left as it is.
    if (!finite) return;
    // Loosened before the comparison, by a step that itself grows: the first pass must reach
    // 1.2e-5, the second 1.42e-5. A chain that cannot close exactly therefore still ends the loop.
    tolerance += step;
    step *= 1.1f;
    if (e <= tolerance) return;
  }
}

// ---- forces and state ----

void ragdoll_apply_force(ragdoll_physics& r, int32_t i, const vector4& force) {
  rigid_body* b = body_at(r, i);
  // Returns before the wake, so a push on an empty slot leaves a settled ragdoll settled.
  if (b == nullptr) return;
  ragdoll_wake(r);
  phys_body_add_impulse(b, force);
}

void ragdoll_apply_force_at_pos(ragdoll_physics& r, int32_t i, const vector4& position, const vector4& force,
                                float torque_scale) {
  rigid_body* b = body_at(r, i);
  if (b == nullptr) return;
  ragdoll_wake(r);
  b->apply_force_at_pos(force, position, torque_scale);
}

void ragdoll_spin_body(ragdoll_physics& r, int32_t i, const vector4& position, const vector4& direction,
                       float torque_scale) {
  rigid_body* b = body_at(r, i);
  if (b == nullptr) return;
  const vector4 kept = b->force;
  // Scaling by mass makes the turn depend on direction rather than on weight: an inverse mass of
  // 20 gives 0.05. An inverse mass of 0 gives no force, though the ragdoll still wakes.
  const float mass = b->inv_mass > 0.0f ? 1.0f / b->inv_mass : 0.0f;
  const vector4 force(direction.x * mass, direction.y * mass, direction.z * mass, 0.0f);
  ragdoll_apply_force_at_pos(r, i, position, force, torque_scale);
  b->force = kept;
}

void phys_bodies_mass_state(rigid_body* const* bodies, int32_t count, vector4& out_centre, vector4& out_momentum,
                            float& out_mass) {
  vector4 centre(0.0f, 0.0f, 0.0f, 0.0f);
  vector4 momentum(0.0f, 0.0f, 0.0f, 0.0f);
  float mass = 0.0f;
  for (int32_t k = 0; k < count; ++k) {
    const rigid_body* b = bodies[k];
    if (b == nullptr) continue;
    const float m = 1.0f / b->inv_mass;
    const vector4 p(b->pose.m[3][0], b->pose.m[3][1], b->pose.m[3][2], b->pose.m[3][3]);
    add4(centre, p, m);
    add4(momentum, b->velocity, m);
    mass += m;
  }
  // With no bodies all outputs stay zero, and callers can tell by the mass. Otherwise masses 0.3,
  // 0.05 and 0.05 at x = 0, 1 and 2 give a centre at 0.15 / 0.4 = 0.375.
  if (mass > 0.0f) {
    const float inv = 1.0f / mass;
    centre = vector4(centre.x * inv, centre.y * inv, centre.z * inv, centre.w * inv);
  }
  out_centre = centre;
  out_momentum = momentum;
  out_mass = mass;
}

void ragdoll_get_mass_state(const ragdoll_physics& r, vector4& out_centre, vector4& out_momentum, float& out_mass) {
  phys_bodies_mass_state(r.bodies.first, r.bodies.count, out_centre, out_momentum, out_mass);
}

void ragdoll_push_along(ragdoll_physics& r, const vector4& v) {
  const float v2 = dot3(v, v);
  // Guards the division by v2 below; written as a negation so that a NaN returns as well.
  if (!(v2 > 1e-4f)) return;
  for (int32_t k = 0; k < r.bodies.count; ++k) {
    rigid_body* b = r.bodies[k];
    if (b == nullptr) continue;
    const vector4& u = b->velocity;
    const vector4 missing(v.x - u.x, v.y - u.y, v.z - u.z, 0.0f);
    // The missing velocity projected on v, as a multiple of v. For v = (0, 5, 0) and a body at (0,
    // -2, 0) it is 35 / 25 = 1.4, which adds (0, 7, 0). A negative share means the body is already
    // faster along v and is not slowed.
    const float share = dot3(missing, v) / v2;
    if (share >= 0.0f) add4(b->force, v, share);
  }
}

void ragdoll_request_launch(ragdoll_physics& r, const vector4& target) {
  r.launch_target = target;
  r.launch_frames_left = ragdoll_launch_frames;
}

void ragdoll_launch_step(ragdoll_physics& r) {
  if (r.launch_frames_left == 0) return;
  --r.launch_frames_left;
  float d2 = 0.0f;
  phys_bodies_launch_toward(r.bodies.first, r.bodies.count, r.launch_target, d2);
  // Tested after the push, so a target 1.4 away (1.96 squared) still gets one push and then the
  // launch ends.
  if (d2 < ragdoll_launch_near_squared) r.launch_frames_left = 0;
}

void phys_bodies_launch_toward(rigid_body* const* bodies, int32_t count, const vector4& target,
                               float& out_distance_squared) {
  vector4 c, momentum;
  float M = 0.0f;
  phys_bodies_mass_state(bodies, count, c, momentum, M);
  const vector4 d(target.x - c.x, target.y - c.y, target.z - c.z, 0.0f);
  // Reported before any early return, since the launch step reads it even when nothing is added.
  out_distance_squared = dot3(d, d);
  if (!(M > 0.0f)) return;  // no bodies
  const vector4 u(momentum.x / M, momentum.y / M, momentum.z / M, momentum.w / M);

  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  if (h < 0.001f) return;
  // The first body present supplies the gravity for the whole set. One exists, because the total
  // mass is above zero.
  const rigid_body* first = nullptr;
  for (int32_t k = 0; k < count && first == nullptr; ++k) first = bodies[k];
  const float g = first->gravity_scale * -9.8f;
  if (std::fabs(g) < 0.001f) return;

  // Paths by the horizontal speed k toward the target: flight time h / k,
  // vertical speed k dy / h - G / k.
  const float hx = d.x / h, hz = d.z / h;
  const float slope = d.y / h;
  // From dy = vy t + g t^2 / 2 with t = h / k follows vy = k dy / h - g h / (2 k); G is that g h /
  // 2.
  const float G = g * h * 0.5f;
  const float u_h = u.x * hx + u.z * hz;
  auto vertical = [&](float k) { return k * slope - G / k; };

  // Newton on the derivative of |V(k) - u|^2.
  float k = 1.0f;
  for (int step = 0; step < 11; ++step) {
    const float r_h = k - u_h;
    const float r_y = vertical(k) - u.y;
    const float dv = slope + G / (k * k);
    const float ddv = -2.0f * G / (k * k * k);
    // Half the second derivative of the cost; the numerator below is half the first, so the halves
    // cancel. The loop stops once k moves by less than 0.001, or after 11 steps.
    const float denominator = 1.0f + dv * dv + r_y * ddv;
    if (denominator == 0.0f) return;
    const float next = k - (r_h + r_y * dv) / denominator;
    const bool done = std::fabs(next - k) < 0.001f;
    k = next;
    if (done) break;
  }
  // Catches a NaN carried in from the velocities, and a k too near zero for the division in
  // vertical.
  if (!std::isfinite(k) || !(std::fabs(k) > 0.001f)) return;
  // Raises a slow launch to a horizontal speed of 1. For a level target 0.2 away the search gives
  // sqrt(0.98), about 0.99; k becomes 1 and the vertical speed 0.98.
  if (std::fabs(k) < 1.0f) k = k < 0.0f ? -1.0f : 1.0f;

  const vector4 V(k * hx, vertical(k), k * hz, 0.0f);
  const vector4 dV(V.x - u.x, V.y - u.y, V.z - u.z, V.w - u.w);
  float sum_m2 = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    if (bodies[i] == nullptr) continue;
    const float m = 1.0f / bodies[i]->inv_mass;
    sum_m2 += m * m;
  }
  // Shared by the square of the masses: heavy parts carry the launch.
  const float share = M / sum_m2;
  for (int32_t i = 0; i < count; ++i) {
    rigid_body* b = bodies[i];
    if (b == nullptr) continue;
    const float i2 = b->inv_mass * b->inv_mass;
    if (!(i2 > 1e-4f)) continue;
    add4(b->force, dV, share / i2);
  }
}

void ragdoll_update_rest(ragdoll_physics& r, float dt) {
  int32_t n = 0, touching = 0, resting = 0;
  float motion = 0.0f;
  for (int32_t k = 0; k < r.bodies.count; ++k) {
    const rigid_body* b = r.bodies[k];
    if (b == nullptr) continue;
    ++n;
    motion += b->motion;
    if (b->contact_count >= 1) ++touching;
    if (b->flags & rigid_body_resting) ++resting;
  }
  // Keeps the previous rest state and avoids dividing by zero.
  if (n == 0) return;  // nothing to measure
  const float inv = 1.0f / float(n);
  r.mean_motion = motion * inv;
  r.contact_fraction = float(touching) * inv;
  r.resting_count = resting;
  r.resting_fraction = float(resting) * inv;
  r.all_resting = resting == n ? 1 : 0;

  // Fewer than 80 % resting (in whole numbers: 5 resting < 4 n).
  if (resting * 5 < n * 4) {
    r.settle_timer = 0.0f;
    r.settled = 0;
    return;
  }
  if (r.settled) return;
  r.settle_timer += dt;
  // With dt = 0.1 the timer reads 0.1, 0.2, 0.3, so the third update settles the ragdoll. When
  // every body rests, the first one does.
  if (r.settle_timer >= ragdoll_settle_time || r.all_resting) r.settled = 1;
}
