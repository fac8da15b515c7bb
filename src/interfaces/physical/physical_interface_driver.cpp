/*
 * Carries out velocity changes, forces and motion for a physical_interface through one of three
 * drivers. The basic driver works on the interface's own fields: integrate proposes a pose and
 * velocity from gravity and the pending change, and commit stores them and clears that change, so
 * a step runs integrate before commit. The prop driver acts on the first rigid body of the prop
 * record, the biped driver on the ragdoll's bodies. Basic and prop are single shared instances,
 * while each biped driver is a separate heap object holding a pool block.
 */
#include "interfaces/physical/physical_interface_driver.h"

#include <cmath>

#include "core/math/matrix_builders.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_pool.h"
#include "interfaces/runtime/interface_statics.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/ragdoll/ragdoll.h"

namespace {

// The owner's first flag word bit 6: its physics is active.
constexpr uint32_t owner_physics_active = 0x40;

// NaN fails both comparisons, so it is rejected along with infinities and huge values.
bool finite_vector(const vector3d& v) {
  auto ok = [](float f) { return f > -1e30f && f < 1e30f; };
  return ok(v.x) && ok(v.y) && ok(v.z);
}

vector3d v3(const vector4& v) { return vector3d(v.x, v.y, v.z); }
vector4 v4(const vector3d& v) { return vector4(v.x, v.y, v.z, 0.0f); }

rigid_body* prop_body(physical_interface* pi) {
  if (pi->prop_record == nullptr || pi->prop_record->first == nullptr) return nullptr;
  return pi->prop_record->first->body;
}

// The ragdoll's body i, or null.
rigid_body* ragdoll_body(physical_interface* pi, int32_t i) {
  // Null also while a ragdoll pointer exists but flag_biped_running is clear. Only the upper bound
  // of i is checked, so i must not be negative.
  ragdoll* r = pi->get_biped_physics();
  if (r == nullptr || i >= r->physics.bodies.count) return nullptr;
  return r->physics.bodies[i];
}

// One-shot request from set_first_body_only, consumed by the next biped set_velocity on the same
// thread, whichever interface that call is for.
thread_local bool t_first_body_only = false;

}  // namespace

// ---- basic ----

physical_interface_driver_basic* physical_interface_driver_basic::instance() {
  static physical_interface_driver_basic driver;
  return &driver;
}

bool physical_interface_driver_basic::integrate(physical_interface* pi, float dt, const matrix4x4& po,
                                                const vector3d& v, matrix4x4& po_out, vector3d& v_out) {
  po_out = po;
  entity_base* owner = pi->owner;
  // Without an active owner the pose and velocity pass through unchanged, and the pending change
  // is not applied.
  if (owner == nullptr || (owner->flags & owner_physics_active) == 0) {
    v_out = v;
    return false;
  }
  vector3d a;
  pi->get_gravity_acceleration(a);
  // The pending change counts from the start of the step, so it moves the position in this step
  // too. It is only read here; commit clears it.
  const vector3d u = v3_add(v, pi->pending_velocity_change);
  v_out = v3_add(u, v3_scale(a, dt));
  const vector3d p = po_position(po);
  vector3d p2 = v3_add(p, v3_add(v3_scale(u, dt), v3_scale(a, 0.5f * dt * dt)));
  pi->apply_pendulums(p2);
  po_set_position(po_out, p2);
  // Velocity is rebuilt from the distance really covered, so a pendulum's correction of p2 shows
  // up in it. Unconstrained, it equals u + a*dt: with u = 0, a = -9.8 and dt = 0.1, p2 - p is
  // -0.049, giving -0.49 - 0.49 = -0.98. Tiny steps keep the direct result, avoiding the division.
  if (dt > 0.0001f) v_out = v3_add(v3_scale(v3_sub(p2, p), 1.0f / dt), v3_scale(a, 0.5f * dt));
  // Runs last, because the response needs the step's final position and velocity and may replace
  // both.
  if ((pi->flags & (physical_interface::flag_bouncy | physical_interface::flag_sticky)) != 0)
    pi->collide_step(po, v, po_out, v_out);
  return true;
}

void physical_interface_driver_basic::commit(physical_interface* pi, float dt, const matrix4x4& po,
                                             const vector3d& v) {
  entity_base* owner = pi->owner;
  // Only an active owner without a parent is moved here; otherwise the interface's linear and
  // angular velocity are zeroed and the pose is left alone.
  if (owner != nullptr && (owner->flags & owner_physics_active) != 0 && owner->parent == nullptr) {
    if ((owner->flags2 & entity_base::flags2_animation_driven) == 0 ||
        (pi->flags & physical_interface::flag_run_when_animation_driven) != 0) {
      vector3d dragged = v;
      pi->apply_drag(dt, dragged);
      pi->set_velocity(dragged);
    } else {
      pi->set_velocity(vector3d(0, 0, 0));
      pi->angular_velocity = vector3d(0, 0, 0);
    }
    matrix4x4 turn;
    rotation_from_vector(turn, v3_scale(pi->angular_velocity, dt));
    matrix4x4 m;
    matrix4x4_multiply_rotation(m, po, turn);
    // The turn must not shift the owner, so the position is put back from po after the
    // multiplication.
    po_set_position(m, po_position(po));
    po_orthonormalize(m);
    owner->set_rel_po(m);
    entity_mark_moved(owner->handle);
  } else {
    pi->set_velocity(vector3d(0, 0, 0));
    pi->angular_velocity = vector3d(0, 0, 0);
  }
  // Cleared on both paths, so a change is applied once at most and one given to an inactive or
  // parented owner does not linger.
  pi->pending_velocity_change = vector3d(0, 0, 0);
}

namespace {

// A velocity change the basic motion step is to take: a noticeable one marks
// the owner moved, and the owner's physics runs.
void wake_owner(physical_interface* pi, const vector3d& dv) {
  if (pi->owner == nullptr) return;
  // The test is on the squared length, so the threshold is 0.01: a change of 0.02 gives 0.0004 and
  // marks the owner moved, one of 0.005 does not. The active bit is set either way.
  if (vector3d_dot(dv, dv) > 0.0001f) entity_mark_moved(pi->owner->handle);
  pi->owner->flags |= owner_physics_active;
}

}  // namespace

// Changes accumulate until the next commit; an interface with zero mass ignores them.
void physical_interface_driver_basic::add_velocity_change(physical_interface* pi, const vector3d& dv) {
  if (pi->mass == 0.0f) return;
  pi->pending_velocity_change = v3_add(pi->pending_velocity_change, dv);
  wake_owner(pi, dv);
}

// Overwrites whatever add_velocity_change had gathered, and does not look at the mass.
void physical_interface::set_push_velocity(const vector3d& v) {
  pending_velocity_change = v;
  wake_owner(this, v);
}

void physical_interface_driver_basic::get_velocity(vector3d& out, physical_interface* pi) { out = pi->velocity; }
void physical_interface_driver_basic::set_velocity(physical_interface* pi, const vector3d& v) { pi->velocity = v; }

// ---- prop ----

physical_interface_driver_prop* physical_interface_driver_prop::instance() {
  static physical_interface_driver_prop driver;
  return &driver;
}

void physical_interface_driver_prop::add_velocity_change(physical_interface* pi, const vector3d& dv) {
  rigid_body* b = prop_body(pi);
  if (b == nullptr) return;
  b->force.x += dv.x;
  b->force.y += dv.y;
  b->force.z += dv.z;
}

void physical_interface_driver_prop::apply_force_at(physical_interface* pi, const vector3d& force,
                                                    const vector3d& position, float scale) {
  rigid_body* b = prop_body(pi);
  if (b != nullptr) b->apply_force_at_pos(v4(force), vector4(position.x, position.y, position.z, 1.0f), scale);
}

// Reads the body itself, not the interface's velocity field; zero when there is no body.
void physical_interface_driver_prop::get_velocity(vector3d& out, physical_interface* pi) {
  rigid_body* b = prop_body(pi);
  out = b != nullptr ? v3(b->velocity) : vector3d(0, 0, 0);
}

void physical_interface_driver_prop::set_velocity(physical_interface* pi, const vector3d& v) {
  rigid_body* b = prop_body(pi);
  if (b != nullptr) b->velocity = v4(v);
}

// ---- biped ----

physical_interface_driver_biped* physical_interface_driver_biped::create() {
  auto* d = new physical_interface_driver_biped();
  // The pool may yield null; the driver is still returned, with tuning null, which the destructor
  // allows for.
  d->tuning = static_cast<float*>(physical_interface_driver_biped_state_pool.take());
  if (d->tuning != nullptr) {
    d->tuning[0] = 0.5f;
    d->tuning[1] = 1.0f;
  }
  return d;
}

physical_interface_driver_biped::~physical_interface_driver_biped() {
  if (tuning != nullptr) physical_interface_driver_biped_state_pool.give_back(tuning);
  tuning = nullptr;
}

void physical_interface_driver_biped::set_first_body_only() { t_first_body_only = true; }

void physical_interface_driver_biped::add_velocity_change(physical_interface* pi, const vector3d& dv) {
  ragdoll* r = pi->get_biped_physics();
  rigid_body* b = ragdoll_body(pi, 0);
  // A body whose force factor is 0 turns no force into velocity: nothing to scale by.
  if (r == nullptr || b == nullptr || b->inv_mass == 0.0f) return;
  // k * q cancels to about 1, so the force is dv / inv_mass. With inv_mass 0.1, a change of 2
  // becomes a force of 20.
  const float k = b->inv_mass;
  const float q = 1.0f / k;
  ragdoll_apply_force(r->physics, 0, v4(v3_scale(v3_scale(dv, k * q), 1.0f / k)));
}

void physical_interface_driver_biped::apply_force_at(physical_interface* pi, const vector3d& force,
                                                     const vector3d& position, float scale) {
  ragdoll* r = pi->get_biped_physics();
  rigid_body* b = ragdoll_body(pi, 0);
  if (r == nullptr || b == nullptr || b->inv_mass == 0.0f) return;
  const float k = b->inv_mass;
  const float q = 1.0f / k;
  // The force is divided by inv_mass just as in add_velocity_change, so the argument acts like a
  // velocity change. The w of 1 marks a point, while v4 gives directions a w of 0.
  ragdoll_apply_force_at_pos(r->physics, 0, vector4(position.x, position.y, position.z, 1.0f),
                             v4(v3_scale(v3_scale(force, k * q), 1.0f / k)), scale);
}

void physical_interface_driver_biped::get_velocity(vector3d& out, physical_interface* pi) {
  rigid_body* b = ragdoll_body(pi, 0);
  out = b != nullptr ? v3(b->velocity) : vector3d(0, 0, 0);
  // A body velocity with a NaN or huge component is reported as zero, so it does not spread to
  // callers.
  if (!finite_vector(out)) out = vector3d(0, 0, 0);
}

void physical_interface_driver_biped::set_velocity(physical_interface* pi, const vector3d& v) {
  const bool first_only = t_first_body_only;
  // Cleared before the ragdoll check, so the request is used up even when no ragdoll runs.
  t_first_body_only = false;
  ragdoll* r = pi->get_biped_physics();
  if (r == nullptr) return;
  const int32_t n = first_only ? 1 : 10;
  // A near-zero target is written directly, wiping velocity and gathered force, even on bodies
  // whose inv_mass is 0. Other targets are reached through forces.
  const bool stop = v.length() < 0.0001f;
  for (int32_t i = 0; i < n && i < r->physics.bodies.count; ++i) {
    rigid_body* b = r->physics.bodies[i];
    if (b == nullptr) continue;
    if (stop) {
      b->velocity = vector4(0, 0, 0, 0);
      b->force = vector4(0, 0, 0, 0);
      continue;
    }
    const float k = b->inv_mass;
    if (k == 0.0f) continue;  // a body that force cannot move
    // The velocity the body is already heading for, including force not yet turned into motion.
    // With k = 0.5, velocity 3 and force 2 it is 4, so a target of 10 asks for (10 - 4) / 0.5 =
    // 12.
    const vector3d now = v3_add(v3_scale(v3(b->force), k), v3(b->velocity));
    ragdoll_apply_force(r->physics, i, v4(v3_scale(v3_sub(v, now), 1.0f / k)));
  }
}

// The driver must come from create, and must not be used after this call.
void physical_interface_driver_biped::detach(physical_interface*) { delete this; }
