#include "core/math/smoothing/vector_corrector.h"

#include <algorithm>

namespace {

vector3d sub(const vector3d& a, const vector3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The share of the velocity that friction takes in one step, at most all of
// it. min and max rather than a clamp: no branches in a step every camera
// takes for each of its correctors.
float friction_share(float friction, float dt) { return std::min(std::max(friction * dt, 0.0f), 1.0f); }

// v' = v (1 - k) after friction; then v' + (stiffness e - damping v') dt,
// gathered as v' (1 - damping dt) + e (stiffness dt).
__attribute__((always_inline)) inline void plain_integrate(vector_corrector& c, float dt, const vector3d& error) {
  const float kept = (1.0f - friction_share(c.friction, dt)) * (1.0f - c.damping * dt);
  const float pull = c.stiffness * dt;
  c.velocity.x = c.velocity.x * kept + error.x * pull;
  c.velocity.y = c.velocity.y * kept + error.y * pull;
  c.velocity.z = c.velocity.z * kept + error.z * pull;
}

// The axis form of integrate.
//
// With the parts along the axis v_a = a (v.a), e_a = a (e.a) and across it
// v_c = v - v_a, e_c = e - e_a:
//   v_a (1 - k_a) + v_c (1 - k_c) + (S_a e_a - D_a v_a) dt + (S e_c - D v_c) dt
// = v (1 - k_c - D dt) + e (S dt) + a [(v.a)(k_c - k_a + (D - D_a) dt) + (e.a)(S_a - S) dt].
// Unlike the plain form, the brake acts on the velocity before friction.
__attribute__((always_inline)) inline void axis_integrate(vector_corrector_axis& c, float dt, const vector3d& error) {
  const float k_across = friction_share(c.friction, dt);
  const float k_along = friction_share(c.axis_friction, dt);
  const float kept = 1.0f - k_across - c.damping * dt;
  const float pull = c.stiffness * dt;
  const float v_share = dot(c.velocity, c.axis) * (k_across - k_along + (c.damping - c.axis_damping) * dt);
  // The error's part along the axis is the last value of the step to be
  // known (it is measured from the current value the step before wrote), so
  // everything else is gathered first and it meets one product and one sum.
  const float e_rate = (c.axis_stiffness - c.stiffness) * dt;
  const float px = c.velocity.x * kept + error.x * pull + c.axis.x * v_share;
  const float py = c.velocity.y * kept + error.y * pull + c.axis.y * v_share;
  const float pz = c.velocity.z * kept + error.z * pull + c.axis.z * v_share;
  const float e_along = dot(error, c.axis);
  c.velocity.x = px + (c.axis.x * e_rate) * e_along;
  c.velocity.y = py + (c.axis.y * e_rate) * e_along;
  c.velocity.z = pz + (c.axis.z * e_rate) * e_along;
}

// The virtual table an object was made with (its first word). The step goes
// through the table for reset, set_target and integrate, as a derived class
// may change any of them; for objects of exactly the two classes here (the
// cameras' correctors) it knows what the table holds and takes the bodies
// inline, which is most of the cost of a step. An object whose table is not
// one of the two, or a step before the probes below are made (their tables
// read as zero then), goes through the table.
const void* table_of(const vector_corrector* c) { return *reinterpret_cast<const void* const*>(c); }
const vector_corrector plain_probe;
const vector_corrector_axis axis_probe;

// What the step knows of an object's class.
enum class known_class { other, plain, axis };
known_class class_of(const vector_corrector* c) {
  const void* table = table_of(c);
  if (table == table_of(&axis_probe)) return known_class::axis;
  if (table == table_of(&plain_probe)) return known_class::plain;
  return known_class::other;
}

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

namespace {
// The body of update, shared with update_towards, for an object of a known
// class or any other.
template <known_class K>
__attribute__((always_inline)) inline vector3d vector_corrector_step(vector_corrector& c, float dt) {
  if (!(dt > 0.0f)) return c.current;
  if (c.reset_pending) {
    c.snap();
    c.reset_pending = 0;
  }
  const vector3d error = sub(c.target, c.current);
  if constexpr (K == known_class::axis)
    axis_integrate(static_cast<vector_corrector_axis&>(c), dt, error);
  else if constexpr (K == known_class::plain)
    plain_integrate(c, dt, error);
  else
    c.integrate(dt, error);
  // Component by component: the value is read back piecewise next step, and
  // whole-vector copies of freshly written floats stall the loads.
  const float nx = c.current.x + c.velocity.x * dt;
  const float ny = c.current.y + c.velocity.y * dt;
  const float nz = c.current.z + c.velocity.z * dt;
  // Reaching or passing the target stops on it, with the velocity that
  // would have carried the value there in this step.
  if (c.no_overshoot && (c.target.x - nx) * error.x + (c.target.y - ny) * error.y + (c.target.z - nz) * error.z <= 0.0f) {
    c.velocity.x = error.x / dt;
    c.velocity.y = error.y / dt;
    c.velocity.z = error.z / dt;
    const float tx = c.target.x, ty = c.target.y, tz = c.target.z;
    c.current.x = tx;
    c.current.y = ty;
    c.current.z = tz;
    return vector3d(tx, ty, tz);
  }
  c.current.x = nx;
  c.current.y = ny;
  c.current.z = nz;
  return vector3d(nx, ny, nz);
}

}  // namespace

vector3d vector_corrector::update(float dt) {
  switch (class_of(this)) {
    case known_class::axis: return vector_corrector_step<known_class::axis>(*this, dt);
    case known_class::plain: return vector_corrector_step<known_class::plain>(*this, dt);
    default: return vector_corrector_step<known_class::other>(*this, dt);
  }
}

vector3d vector_corrector::update_towards(float dt, const vector3d& target_) {
  const known_class k = class_of(this);
  if (k == known_class::other) {
    set_target(target_);
    return update(dt);
  }
  target.x = target_.x;
  target.y = target_.y;
  target.z = target_.z;
  return k == known_class::axis ? vector_corrector_step<known_class::axis>(*this, dt)
                                : vector_corrector_step<known_class::plain>(*this, dt);
}

void vector_corrector::integrate(float dt, const vector3d& error) { plain_integrate(*this, dt, error); }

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

void vector_corrector_axis::integrate(float dt, const vector3d& error) { axis_integrate(*this, dt, error); }
