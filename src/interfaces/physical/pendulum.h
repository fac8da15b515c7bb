// Pendulums: an entity tied to an anchor (a fixed point, or a point on
// another entity) at a length. Simple pendulums pull the basic motion step's
// point back towards the sphere round the anchor; dynamic ones are kept as
// constraints on the entity's bodies while it runs prop or ragdoll physics.
//
// Lock order: wherever the physics lock and the pendulum lock are both
// held, the physics lock is taken first. pendulum_lock_scope checks it in
// builds with assertions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"

class entity_base;
struct physical_interface;

// A physics-world object of a dynamic pendulum: what it ties and where its
// target is. TODO(physics): how the physics world makes these into its own
// constraints (its rope, its joints, an anchor body in the world) is not
// known, so the records only say which kind of constraint exists.
struct pendulum_constraint {
  enum kind_t : uint32_t { distance = 0, point = 1, orientation = 2, anchor_body = 3 };
  kind_t kind;
  uint32_t limb;      // ragdoll limb (0 for a prop's first body)
  vector3d attach;    // attach point on the body
  vector3d target;    // anchor side
  float length;       // distance constraints
  float body_value;   // anchor bodies: the value handed to the body
};

struct pendulum {
  pendulum() { reset(); }

  // The values of a new pendulum.
  void reset();
  // Anchors at the entity (none for null): the anchor offset and the anchor
  // position start at zero, and for a live entity the anchor position is
  // the offset through its world po.
  void set_anchor_entity(entity_base* e);
  // The anchor position, recomputed from the anchor entity while its handle
  // resolves; a stale handle keeps the last position.
  vector3d get_anchor_position();
  // Limbs 0-9 only; a new limb asks for a rebuild.
  void set_attach_limb(uint32_t limb);
  // The anchor (or the first of its parents; members go to their
  // conglomerate) is a non-static entity with its second flag word bit 23.
  bool anchor_is_moving_entity();
  // The simple constraint: the point pulled towards the sphere of the
  // length round the anchor by the stiffness.
  vector3d constrain_position(const vector3d& q);
  // Under the physics lock: the constraints and the anchor body that exist
  // are destroyed (nothing without an interface).
  void release_constraints(physical_interface* pi);
  bool has_constraints() const {
    return distance_constraint || point_constraint || orientation_constraint[0] || orientation_constraint[1] ||
           anchor_body;
  }

  uint32_t anchor_handle;  // 0 for a fixed anchor
  vector3d body_attach_offset;
  vector3d anchor_offset;    // in the anchor entity's frame
  vector3d anchor_position;  // world
  float length;
  float stiffness;
  pendulum_constraint* distance_constraint;
  pendulum_constraint* point_constraint;
  pendulum_constraint* orientation_constraint[2];
  pendulum_constraint* anchor_body;
  uint32_t built_limb;
  uint32_t wanted_limb;
  uint8_t active;
  uint8_t maintain_relative_orientation;
  uint8_t maintain_absolute_orientation;
  uint8_t rebuild;
};
static_assert(sizeof(pendulum) == 80);
static_assert(offsetof(pendulum, anchor_handle) == 0);
static_assert(offsetof(pendulum, length) == 40);
static_assert(offsetof(pendulum, distance_constraint) == 48);
static_assert(offsetof(pendulum, built_limb) == 68);
static_assert(offsetof(pendulum, active) == 76);
static_assert(offsetof(pendulum, rebuild) == 79);

// The two lists of a physical interface's pendulums; slots may be null.
struct pendulum_table {
  std::vector<pendulum*> lists[2];  // 0 dynamic, 1 simple
  std::vector<pendulum*>& dynamic_list() { return lists[0]; }
  std::vector<pendulum*>& simple_list() { return lists[1]; }
};

inline constexpr uint32_t pendulum_limb_count = 10;
// The bone of a ragdoll limb ("BIP01 PELVIS" for 0 ...), null past 9.
const char* pendulum_limb_bone_name(uint32_t limb);
// Lengths at or below this are kept by a point constraint, above by a
// distance constraint.
inline constexpr float pendulum_point_length = 0.05f;

// Pendulums that live inside another object (the hero's web lines each
// embed one) rather than on the heap. A pendulum table may hold one, lent
// by its owner for as long as it swings; on the interface's tear-down the
// table lets a lent pendulum go (its constraints released) where it deletes
// its own. The owner marks the pendulum while it lives and unmarks it before
// it goes.
void pendulum_mark_embedded(const pendulum* p, bool embedded);
bool pendulum_is_embedded(const pendulum* p);

// The process-wide pendulum lock (recursive).
recursive_lock& pendulum_lock();
// Holds the pendulum lock. Taking the physics lock while it is held (and the
// physics lock not already held further out) breaks the lock order.
struct pendulum_lock_scope {
  pendulum_lock_scope();
  ~pendulum_lock_scope();
  pendulum_lock_scope(const pendulum_lock_scope&) = delete;
  pendulum_lock_scope& operator=(const pendulum_lock_scope&) = delete;
};
// Takes the physics lock; asserts that the pendulum lock is not held by this
// thread unless the physics lock already is.
struct pendulum_physics_lock_scope {
  pendulum_physics_lock_scope();
  ~pendulum_physics_lock_scope();
  pendulum_physics_lock_scope(const pendulum_physics_lock_scope&) = delete;
  pendulum_physics_lock_scope& operator=(const pendulum_physics_lock_scope&) = delete;
};
// Whether taking the physics lock now keeps the lock order (the check the
// scope asserts).
bool pendulum_lock_order_allows_physics_lock();
