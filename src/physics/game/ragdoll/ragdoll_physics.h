#pragma once
// The physics part of a ragdoll: its up to ten part bodies, the joints that
// tie each part to its parent part, the optional actuators that drive them,
// and what the game reads back (rest state) or asks for (a launch toward a
// point). The ragdoll record embeds this part first; the operations here are
// the ones every user of a ragdoll (construction, drive, reactions) goes
// through. All of them run on the main thread under the physics lock,
// outside the engine step.
//
// Slots may hold null: a may-fail allocation that found its pool full leaves
// its slot empty, and every operation skips empty slots.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "physics/engine/phys_world.h"

// ---- fixed vectors ----

// Up to N elements in the vector's own slots. `first` points at slot 0 once
// the vector is reset; an owner that is copied or moved must reset it.
template <typename T, int32_t N>
struct phys_fixed_vector {
  T slots[N];
  T* first;
  int32_t count;

  static constexpr int32_t capacity = N;
  void reset() {
    first = slots;
    count = 0;
  }
  bool full() const { return count >= N; }
  T& operator[](int32_t i) { return first[i]; }
  const T& operator[](int32_t i) const { return first[i]; }
  // Appends and answers the new element; null when the vector is full.
  T* push(const T& value) {
    if (count >= N) return nullptr;
    first[count] = value;
    return &first[count++];
  }
};

// ---- the physics part ----

inline constexpr int32_t ragdoll_max_bodies = 10;

// A settled ragdoll has 80 % of its bodies resting for this long (or all of
// them at once).
inline constexpr float ragdoll_settle_time = 0.25f;
// The squared distance to its target below which a launch stops early.
inline constexpr float ragdoll_launch_near_squared = 2.25f;
inline constexpr uint32_t ragdoll_launch_frames = 2;

struct alignas(16) ragdoll_physics {
  phys_fixed_vector<rigid_body*, ragdoll_max_bodies> bodies;
  // joints[i] links body i to its parent body.
  phys_fixed_vector<rbc_ragdoll*, ragdoll_max_bodies> joints;
  // actuators[i] drives body i.
  phys_fixed_vector<rbc_angular_actuator*, ragdoll_max_bodies> actuators;
  // Two more vectors of ten the record keeps beside them; nothing fills them.
  phys_fixed_vector<void*, ragdoll_max_bodies> spare[2];
  // rest state
  uint32_t settled;
  float settle_timer;
  uint32_t all_resting;
  int32_t resting_count;
  float mean_motion;
  float contact_fraction;  // share of bodies with at least one contact
  float resting_fraction;
  // launch
  vector4 launch_target;
  uint32_t launch_frames_left;
};
static_assert(sizeof(phys_fixed_vector<rigid_body*, ragdoll_max_bodies>) == 48);
static_assert(offsetof(ragdoll_physics, joints) == 48);
static_assert(offsetof(ragdoll_physics, actuators) == 96);
static_assert(offsetof(ragdoll_physics, settled) == 240);
static_assert(offsetof(ragdoll_physics, resting_fraction) == 264);
static_assert(offsetof(ragdoll_physics, launch_target) == 272);
static_assert(offsetof(ragdoll_physics, launch_frames_left) == 288);
static_assert(sizeof(ragdoll_physics) == 304);

// Every vector empty and pointing at its slots; woken; no launch pending.
void ragdoll_physics_init(ragdoll_physics& r);
// settled 0, timer 0, all resting 0, resting count 0, mean motion 1000,
// both fractions 0.
void ragdoll_wake(ragdoll_physics& r);
void ragdoll_clear_launch(ragdoll_physics& r);

// ---- construction (in this order) ----

// Appends n empty slots to each of bodies, joints and actuators; a vector
// never passes ten (the slots that would are not added).
void ragdoll_reserve_slots(ragdoll_physics& r, int32_t n);
// Slot i of the bodies = a may-fail body from the pool (null when it is
// full); answers it. The caller runs rigid_body::init with contacts to rest 0.
rigid_body* ragdoll_create_body(ragdoll_physics& r, int32_t i);
// Joint slot i = a may-fail joint between bodies[parent] and bodies[i].
rbc_ragdoll* ragdoll_create_joint(ragdoll_physics& r, int32_t parent, int32_t i);
// Actuator slot i = a may-fail actuator between bodies[parent] (the world
// body when parent is -1) and bodies[i].
rbc_angular_actuator* ragdoll_create_actuator(ragdoll_physics& r, int32_t parent, int32_t i);
// Releases actuator slot i and empties the slot.
void ragdoll_release_actuator(ragdoll_physics& r, int32_t i);
// Snaps each joint's second body onto the joint until the chain closes
// (stops at once should the error turn non-finite).
void ragdoll_assemble_joints(ragdoll_physics& r);

// ---- forces and state ----

// Both wake the ragdoll and act on body i; an empty or missing slot: nothing.
void ragdoll_apply_force(ragdoll_physics& r, int32_t i, const vector4& force);
void ragdoll_apply_force_at_pos(ragdoll_physics& r, int32_t i, const vector4& position, const vector4& force,
                                float torque_scale);
// A push at a position that only turns body i: the force (direction times
// the body's mass) applied at the position, then the body's force
// accumulator put back as it was, so only the torque remains.
void ragdoll_spin_body(ragdoll_physics& r, int32_t i, const vector4& position, const vector4& direction,
                       float torque_scale);
// The mass-weighted centre, the total momentum and the total mass.
void ragdoll_get_mass_state(const ragdoll_physics& r, vector4& out_centre, vector4& out_momentum,
                            float& out_mass);
// Each body short of moving along v at |v| gets the missing part (not scaled
// by its mass) in its force accumulator; nothing for |v|^2 at most 0.0001.
// This is the push that brings a ragdoll up to a velocity.
void ragdoll_push_along(ragdoll_physics& r, const vector4& v);
// The next (at most two) frames launch the ragdoll toward the target.
void ragdoll_request_launch(ragdoll_physics& r, const vector4& target);
// Once per frame before the engine step.
void ragdoll_launch_step(ragdoll_physics& r);
// Once per frame after the engine step. A ragdoll without bodies must not
// come here.
void ragdoll_update_rest(ragdoll_physics& r, float dt);

// ---- over a set of bodies (null entries skipped) ----

void phys_bodies_mass_state(rigid_body* const* bodies, int32_t count, vector4& out_centre, vector4& out_momentum,
                            float& out_mass);
// Adds to the bodies' force accumulators the velocity change that puts
// their centre on a ballistic path to the target, the horizontal speed
// chosen to need the least change; reports the squared distance from the
// centre to the target. Nothing is added when the target is (almost)
// straight above or below, gravity is (almost) off, or the speed search
// does not give a usable finite speed.
void phys_bodies_launch_toward(rigid_body* const* bodies, int32_t count, const vector4& target,
                               float& out_distance_squared);
