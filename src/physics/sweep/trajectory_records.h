#pragma once
// The records of the moved-entity sweep: one trajectory record per entity
// that moved this frame (a swept shape from its last to its current
// transform) and the groups the sweep sorts them into, so that each record
// is tested only against the records whose sweeps can touch its own.
//
// A record is also the entity's motion record: its transforms at the start
// and end of the move and after the collisions were resolved, the capsules
// that sweep, the contacts found.
//
// The same record is the collision library's intraframe trajectory: its
// start and end transforms are the current sub-step's (capsule frames for a
// capsule record), its capsules canonical in them, its step the time still
// to sweep, and the group is the library's trajectory cluster.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "physics/collision/queries/local_collision_query.h"

class entity_base;

// A capsule: two end points and a radius (seven floats).
struct motion_capsule {
  vector3d a;
  vector3d b;
  float radius;
};
static_assert(sizeof(motion_capsule) == 28);

// A contact found for a record: a pair of entity words and a contact word.
struct motion_contact {
  motion_contact* next;
  uint32_t entity_a;
  uint32_t entity_b;
  uint32_t contact;
};

struct trajectory_record;

// A collision candidate of a record's sweep: a local collision primitive
// (an entity, or a static leaf), with the dynamic clone a member moves
// through and the record of an entity that moves this frame too.
using motion_candidate = local_collision_primitive;

// A contact normal the response recorded for a record: the normal and the
// other side's velocity after the response (zero for the world).
struct intraframe_collision_normal_t {
  vector3d normal;
  vector3d other_velocity;
  intraframe_collision_normal_t* next;
};

struct trajectory_record {
  trajectory_record* next;  // next record of the same group (or list)
  uint8_t active;           // 0: the record takes no part in the sweep tests
  uint8_t capsule_driven;   // the record moves a capsule and the entity follows it
  uint8_t corrected;        // touched: a contact or a refused turn moved the capsule this frame
  uint8_t pad_7;
  entity_base* entity;
  uint32_t priority;        // the class: lower first, see trajectory_record_priority
  vector3d centre;          // bounding sphere of the current sweep
  float radius;
  matrix4x4 start_transform;   // at the start of the sub-step (a capsule record: its capsule frame)
  matrix4x4 end_transform;     // at the end of the time still to sweep
  matrix4x4 result_transform;  // the entity's transform at the end of the frame's movement
  motion_capsule start_capsule;  // in the start frame (a capsule record: canonical)
  motion_capsule end_capsule;    // in the end frame
  motion_capsule own_capsule;    // the entity's capsule now, in its own frame
  motion_capsule* capsule;       // of a capsule-driven record: which capsule the entity keeps, null until its turn is resolved
  uint32_t member_owner;         // the handle of the dynamic clone a member moves through, else 0
  vector3d velocity;             // (end position - start position) / step
  motion_contact* contacts;
  motion_capsule previous_capsule;  // the entity's capsule at the start, in its own frame
  entity_base* parent;              // the dynamic clone a member moves through, or null
  float step;                       // time still to sweep
  vector3d physics_velocity;        // of the entity's running physical driver, else zero
  intraframe_collision_normal_t* normals;
};

struct trajectory_group {
  trajectory_record* first;
  trajectory_group* next;
  float step;       // time of the coming sub-step
  float remaining;  // time still to sweep; starts at the frame time
  uint32_t hit;     // non-zero when the group's first-contact search found a contact
  float min[3];     // extent of the members' bounds per axis
  float max[3];
  uint32_t count;       // members
  uint32_t iterations;  // sub-steps taken
  uint8_t keep_short_steps;  // the step may stay below 0.01 (a contact on a real path)
  uint8_t pad_49[3];
  // The first contact the search found (step is its time): its record, its
  // points and normal.
  trajectory_record* first_contact_record;
  vector3d first_contact_point;
  vector3d first_contact_normal;
};

// One hit of a record's sweep: the other record, or null for the world,
// and the contact record the library found.
struct trajectory_hit {
  trajectory_hit* next;
  trajectory_record* other;
  closest_points_pair_t* contact;
};

using intraframe_trajectory_t = trajectory_record;
using trajectory_cluster_t = trajectory_group;

// The filter objects of the record builder and of the sweep tests. The
// builder's base accepts every entity; the collision filter is the one the
// frame's pass builds records with (its accept test: trajectory_support.h).
namespace moved_entities {
struct trajectory_filter_t {
  constexpr explicit trajectory_filter_t(uint32_t k = 0) : kind(k) {}
  virtual ~trajectory_filter_t() = default;
  virtual bool accept(entity_base*) const { return true; }
  uint32_t kind;
};
}  // namespace moved_entities
struct collision_trajectory_filter_t : moved_entities::trajectory_filter_t {
  constexpr explicit collision_trajectory_filter_t(uint32_t k = 0) : trajectory_filter_t(k) {}
  bool accept(entity_base* e) const override;
};

// The two process-wide parameters of the collision library's sweep tests,
// which the pass saves on entry and restores on leaving.
extern float trajectory_sweep_params[2];
