// What the biped physics motion compensator asks of the ragdoll. The ragdoll
// (its ten bodies, their masses, the pose target and the physics lock) is the
// physics area's, a peer the animation area does not include, so the
// compensator reaches it through this table. Without the physics area there
// is never a biped to drive (the physical interface's read answers none), so
// every member does nothing by default.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "resources/classes/mash_name_hash.h"

// The physics area's ragdoll of one actor; opaque to the animation area.
class biped_physics;

struct biped_physics_services {
  // The process-wide recursive lock the physical interfaces hold while they
  // start or stop prop or biped physics.
  void (*lock_enter)();
  void (*lock_leave)();
  // A velocity change of force / the body's mass to the body (0 to 9, by
  // ragdoll_body_names), at its centre: no spin.
  void (*apply_impulse)(biped_physics* biped, uint32_t body, const vector3d& force);
  // The same at a world point, the resulting spin scaled by the multiplier.
  void (*apply_impulse_at_point)(biped_physics* biped, uint32_t body, const vector3d& point,
                                 const vector3d& force, float torque_multiplier);
  // As apply_impulse_at_point, with the body's linear velocity put back
  // after: only the spin remains.
  void (*apply_spin_at_point)(biped_physics* biped, uint32_t body, const vector3d& point, const vector3d& force,
                              float torque_multiplier);
  // Every body's pose target from the owner's bone matrices as they are now,
  // with the strength, reached over the span in seconds (0 after a frame
  // of dt 0).
  void (*capture_pose)(biped_physics* biped, float blend_weight, float span);
  // Ends an active pose target (the bodies lose their pose drive); nothing
  // when none is active.
  void (*release_capture)(biped_physics* biped);
};
// The app installs the physics lock and the ragdoll's operations
// (app/combat_links/biped_physics_link.h).
extern service_table<biped_physics_services> biped_physics_ops;

// The ragdoll's bodies by index: a state names a body by the hash of one of
// these names, an ALS variable by its index.
inline constexpr uint32_t ragdoll_body_count = 10;
inline constexpr uint32_t ragdoll_body_names[ragdoll_body_count] = {
    mash_name_hash("rb_torso"),       mash_name_hash("rb_head"),        mash_name_hash("rb_left_up_arm"),
    mash_name_hash("rb_left_low_arm"), mash_name_hash("rb_right_up_arm"), mash_name_hash("rb_right_low_arm"),
    mash_name_hash("rb_left_thigh"),  mash_name_hash("rb_left_calf"),   mash_name_hash("rb_right_thigh"),
    mash_name_hash("rb_right_calf"),
};
