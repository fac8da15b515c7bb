#pragma once
// The game's physics frame: set-up of the engine, the frame step with its
// twelve steps in a fixed order, and the entity records through which an
// entity's physics starts, its simulated poses come back every frame, its
// bodies get their gravity and are released at rest.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector4.h"
#include "physics/game/phys_records.h"

class entity_base;
struct capsule_standing_facts;
struct matrix4x4;
struct phys_vehicle;
struct rigid_body;
struct vector3d;

// ---- set-up, frame and shut-down ----

// Creates the engine world with the game's pool sizes, sub-step length,
// solver count and sub-step callback; the construction of the app calls it.
void physics_world_setup();
// The engine world's configuration physics_world_setup hands over.
phys_mem_info physics_world_mem_info();
inline constexpr float physics_world_max_substep = 0.050845735f;  // bits 0x3D50439E
inline constexpr int32_t physics_world_solver_count = 8;

// One frame of physics (world frame step 27). A dt of 0 or less, or not
// finite, does nothing.
void physics_world_step(float dt);
// Destroys the engine world (the app's shut-down).
void physics_world_shutdown();

// The world pose relative to the parent's world pose (the parent's w column
// forced to (0, 0, 0, 1) first).
void phys_pose_relative_to_parent(matrix4x4& out, const matrix4x4& world, entity_base* parent);
// Refreshes the entity's attached children after its pose changed and marks
// them moved.
void phys_entity_update_after_move(entity_base* entity);

// Advances the active rigid bodies of physics-driven entities that their
// physical interface does not hold (world frame step 22).
// TODO(interfaces): the advance itself, which only traces: what it does to
// a body no prop driver of a physical interface holds, beyond the physics
// world's own step, is not known.
void rigid_body_entities_frame_advance(float dt);

// ---- entity records ----

// The record of the entity's owner (a conglomerate member maps to its
// owner), or null. Takes no lock.
phys_entity_record* phys_entity_map_find(entity_base* entity);
// Starts (or extends) the physics of the entity's owner under the physics
// lock and returns its record; null when the record pool stays full after
// eviction (nothing is built then).
phys_entity_record* phys_entity_start(entity_base* entity, uint32_t mode, const vector4* velocity, float spin,
                                      const vector4* reference);
// Releases every body of a live record, takes it out of the map and frees
// it; anything that is not a live record of the pool is ignored.
void phys_entity_record_destroy(phys_entity_record* record);
// Every body of the chain rests (engine stable flag); true without bodies.
bool phys_entity_record_is_stable(const phys_entity_record* record);
// On the owner: flag 0x200 of flags set, 0x1000 of flags2 clear, then the
// value of 0x800 of flags2.
bool entity_physics_flag_test(entity_base* entity);

// Starts a prop through its physical interface when it has one, else as
// mode 3 with no velocity. True when physics runs for it afterwards.
bool phys_start_prop(entity_base* entity, uint32_t flag);
void phys_start_queued_props();
void phys_start_queue_clear();

// ---- the passes of the frame step ----

void phys_write_back_all();
// The cursor walks the record's chain as the entity and its members consume
// their bodies.
void phys_entity_write_back(entity_base* entity, entity_base* conglomerate, phys_entity_record* record,
                            phys_body_record*& cursor);
void phys_body_write_back(entity_base* entity, phys_entity_record* record, phys_body_record*& cursor);
void phys_update_body_gravity();

// ---- services of the physical interface ----

// The physical-interface layer lies above physics; it installs these at
// start-up. Null entries (and no interface) give the answers named here.
struct physical_interface;
struct phys_interface_services {
  // The entity's physical interface (interface type 1), or null.
  physical_interface* (*find)(entity_base* entity);
  // A value that changes whenever find's answer for the entity may change
  // (0: ask find every time). With it the physics frame keeps what find
  // answered from frame to frame; without it, it asks each time.
  uint32_t (*find_generation)(entity_base* entity);
  bool (*is_prop_physics_running)(physical_interface* pi);
  // Starts prop physics with the interface's own options; true when it runs.
  bool (*start_prop_physics)(physical_interface* pi, const vector4& velocity, float spin, uint32_t a, uint32_t b,
                             uint32_t c, uint32_t flag);
  // Stops the oldest held prop and releases its record; false when none.
  // Asked with the physics lock held: an answer must not wait for a lock
  // that is taken before the physics lock elsewhere.
  bool (*evict_oldest)();
  // Under the pendulum lock: pendulum_apply of every pendulum of the
  // interface to the body.
  void (*apply_pendulums)(physical_interface* pi, rigid_body* body);
  // The interface's flags word, normalised gravity vector, accumulated fall
  // time and gravity magnitude (get_gravity).
  uint32_t (*flags)(physical_interface* pi);
  vector4 (*gravity_vector)(physical_interface* pi);
  float (*fall_time)(physical_interface* pi);
  float (*get_gravity)(physical_interface* pi);

  // What the ragdolls ask (these three answer zero or nothing without an
  // installer). The interface's velocity.
  vector4 (*velocity)(physical_interface* pi);
  // Under the pendulum lock: free pendulums get their distance constraints'
  // flag byte and strengths (150 and 5 times the ragdoll's mass), anchored
  // and fixed ones their anchor (and fixed strength); answers the anchored
  // and resolved bits (ragdoll_pendulum_anchored, ragdoll_pendulum_resolved).
  uint32_t (*set_up_pendulums)(physical_interface* pi, float ragdoll_mass);
  // Stores the interface's sub-step limit.
  void (*set_substep_limit)(physical_interface* pi, float seconds);

  // What writing a sweep's result back asks (physics/sweep/motion_support.h):
  // the entity's own frame delta when it has a time interface (default 1),
  // the product of the five global time-scale factors (default 1), and the
  // physical interface's move_to and set_velocity (default: nothing).
  float (*frame_delta)(entity_base* e);
  float (*global_time_factor)();
  void (*move_to)(entity_base* e, const matrix4x4& m, float dt, vector3d& velocity);
  void (*set_velocity)(entity_base* e, const vector3d& v);

  // The standing interface's floor data for the capsule clamp
  // (physics/collision/entities/capsule_updater.h); false when the entity has
  // no standing interface (the default: no actor has floor data and the
  // clamp is never applied).
  bool (*standing_facts)(entity_base* e, capsule_standing_facts* out);

  // What the priority of a trajectory record and a vehicle on its wheels
  // ask (physics/moved_entities_trajectory.h, physics/game/props/vehicle_wheels.h):
  // the entity's physical interface, and the vehicles' body records and
  // traffic modes (the vehicle's wheel controller and its driving mode
  // belong to the vehicle code; without them no vehicle has wheels and none
  // is driven). TODO(ai): what sets an AI core's combat priority is not
  // known, so no actor has one (combat_priority).
  // The combat priority of the entity's AI core; negative when it has none.
  int32_t (*combat_priority)(entity_base* e);
  // The flag word of the entity's physical interface; 0 without one.
  uint32_t (*physical_flags)(entity_base* e);
  // The velocity its physical interface holds (zero without one).
  vector3d (*physical_velocity)(entity_base* e);
  // After a contact response: the physical interface's flags 0x40 and 0x20
  // set and its last collision normal, point and entity (0: none) stored.
  void (*record_collision)(entity_base* e, const vector3d& normal, const vector3d& point, uint32_t other);
  // The wheel controller of the vehicle entity's running physics, or null.
  phys_vehicle* (*vehicle_wheels)(entity_base* vehicle);
  // The vehicle record's mode; -1 without a record.
  int32_t (*vehicle_mode)(entity_base* vehicle);
};
extern service_table<phys_interface_services> phys_interface_hooks;

inline constexpr uint32_t physical_interface_gravity_on = 0x4;
inline constexpr uint32_t physical_interface_gravity_suppressed = 0x200;
inline constexpr uint32_t physical_interface_biped_physics = 0x80000;

// Through the services: the oldest prop stopped; false when nothing could be.
bool prop_physics_evict_oldest();
