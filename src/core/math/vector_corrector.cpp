#include "core/math/vector_corrector.h"

#include <algorithm>

namespace {

vector3d sub(const vector3d& a, const vector3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The share of the velocity that friction takes in one step, at most all of
// it. min and max rather than a clamp: no branches in a step every camera
// takes for each of its correctors.
float friction_share(float friction, float dt) { return std::min(std::max(friction * dt, 0.0f), 1.0f); }

}  // namespace

vector_corrector::vector_corrector()
    : current(0.0f, 0.0f, 0.0f),
      target(0.0f, 0.0f, 0.0f),
      velocity(0.0f, 0.0f, 0.0f),
      stiffness(10.0f),
      damping(1.0f),
      friction(0.0f),
      reset_pending(0),
      no_overshoot(1) {
  snap();
  reset_pending = 1;
}

void vector_corrector::reset(bool again) {
  snap();
  reset_pending = again ? 1 : 0;
}

void vector_corrector::snap() {
  current = target;
  velocity.set_zero();
  reset_pending = 0;
}

void vector_corrector::set_no_overshoot(bool flag) { no_overshoot = flag ? 1 : 0; }

void vector_corrector::set_rates(float stiffness_, float damping_, float friction_) {
  stiffness = stiffness_;
  damping = damping_;
  friction = friction_;
}

void vector_corrector::set_target(const vector3d& target_) {
  target.x = target_.x;
  target.y = target_.y;
  target.z = target_.z;
}

vector3d vector_corrector::get_current() { return current; }

vector3d vector_corrector::update(float dt) {
  if (!(dt > 0.0f)) return current;
  if (reset_pending) {
    snap();
    reset_pending = 0;
  }
  const vector3d error = sub(target, current);
  integrate(dt, error);
  // Component by component: the value is read back piecewise next step, and
  // whole-vector copies of freshly written floats stall the loads.
  const float nx = current.x + velocity.x * dt;
  const float ny = current.y + velocity.y * dt;
  const float nz = current.z + velocity.z * dt;
  // Reaching or passing the target stops on it, with the velocity that
  // would have carried the value there in this step.
  if (no_overshoot && (target.x - nx) * error.x + (target.y - ny) * error.y + (target.z - nz) * error.z <= 0.0f) {
    velocity.x = error.x / dt;
    velocity.y = error.y / dt;
    velocity.z = error.z / dt;
    const float tx = target.x, ty = target.y, tz = target.z;
    current.x = tx;
    current.y = ty;
    current.z = tz;
    return vector3d(tx, ty, tz);
  }
  current.x = nx;
  current.y = ny;
  current.z = nz;
  return vector3d(nx, ny, nz);
}

vector3d vector_corrector::update_towards(float dt, const vector3d& target_) {
  set_target(target_);
  return update(dt);
}

// v' = v (1 - k) after friction; then v' + (stiffness e - damping v') dt,
// gathered as v' (1 - damping dt) + e (stiffness dt).
void vector_corrector::integrate(float dt, const vector3d& error) {
  const float kept = (1.0f - friction_share(friction, dt)) * (1.0f - damping * dt);
  const float pull = stiffness * dt;
  velocity.x = velocity.x * kept + error.x * pull;
  velocity.y = velocity.y * kept + error.y * pull;
  velocity.z = velocity.z * kept + error.z * pull;
}

// The axis rates have no defaults of their own; zero keeps them defined until
// the owner sets them.
vector_corrector_axis::vector_corrector_axis()
    : axis(0.0f, 0.0f, 0.0f), axis_stiffness(0.0f), axis_damping(0.0f), axis_friction(0.0f) {}

void vector_corrector_axis::set_axis_rates(float axis_stiffness_, float axis_damping_, float axis_friction_,
                                           float stiffness_, float damping_, float friction_) {
  axis_stiffness = axis_stiffness_;
  axis_damping = axis_damping_;
  axis_friction = axis_friction_;
  stiffness = stiffness_;
  damping = damping_;
  friction = friction_;
}

// With the parts along the axis v_a = a (v.a), e_a = a (e.a) and across it
// v_c = v - v_a, e_c = e - e_a:
//   v_a (1 - k_a) + v_c (1 - k_c) + (S_a e_a - D_a v_a) dt + (S e_c - D v_c) dt
// = v (1 - k_c - D dt) + e (S dt) + a [(v.a)(k_c - k_a + (D - D_a) dt) + (e.a)(S_a - S) dt].
// Unlike the plain form, the brake acts on the velocity before friction.
void vector_corrector_axis::integrate(float dt, const vector3d& error) {
  const float k_across = friction_share(friction, dt);
  const float k_along = friction_share(axis_friction, dt);
  const float kept = 1.0f - k_across - damping * dt;
  const float pull = stiffness * dt;
  const float v_share = dot(velocity, axis) * (k_across - k_along + (damping - axis_damping) * dt);
  // The error's part along the axis is the last value of the step to be
  // known (it is measured from the current value the step before wrote), so
  // everything else is gathered first and it meets one product and one sum.
  const float e_rate = (axis_stiffness - stiffness) * dt;
  const float px = velocity.x * kept + error.x * pull + axis.x * v_share;
  const float py = velocity.y * kept + error.y * pull + axis.y * v_share;
  const float pz = velocity.z * kept + error.z * pull + axis.z * v_share;
  const float e_along = dot(error, axis);
  velocity.x = px + (axis.x * e_rate) * e_along;
  velocity.y = py + (axis.y * e_rate) * e_along;
  velocity.z = pz + (axis.z * e_rate) * e_along;
}
