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
// TODO(physics): the collision library's own part of a record (its time
// window, its first-contact data) joins these fields when the library is
// built.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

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

// A collision candidate of a record's sweep: an entity (null for the static
// world), its conglomerate owner word, whether it moves this frame too, and
// then its record.
struct motion_candidate {
  motion_candidate* next;
  entity_base* entity;
  uint32_t member_owner;
  uint8_t moving;
  uint8_t pad_13[3];
  trajectory_record* record;
};

struct trajectory_record {
  trajectory_record* next;  // next record of the same group (or list)
  uint8_t active;           // 0: the record takes no part in the sweep tests
  uint8_t capsule_driven;   // the record moves a capsule and the entity follows it
  uint8_t corrected;        // collision resolution moved the capsule this frame
  uint8_t pad_7;
  entity_base* entity;
  uint32_t priority;        // lower first; see trajectory_record_priority
  vector3d centre;          // bounding sphere of the current sweep
  float radius;
  matrix4x4 start_transform;   // at the start of the move
  matrix4x4 end_transform;     // requested at its end
  matrix4x4 result_transform;  // after collision resolution
  motion_capsule start_capsule;  // in the entity's own space
  motion_capsule end_capsule;
  motion_capsule own_capsule;    // handed to the entity when not capsule-driven
  motion_capsule* capsule;       // the geometry of a capsule-driven record
  uint32_t member_owner;         // non-zero for a conglomerate member
  vector3d velocity;             // resulting velocity
  motion_contact* contacts;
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
};

// One hit of a record's sweep: the other record, or null for the world.
struct trajectory_hit {
  trajectory_hit* next;
  trajectory_record* other;
};

// The filter objects of the record builder and of the sweep tests.
// TODO(physics): their accept tests belong to the collision library.
namespace moved_entities {
struct trajectory_filter_t {
  uint32_t kind;
};
}  // namespace moved_entities
struct collision_trajectory_filter_t {
  uint32_t kind;
};

// The two process-wide parameters of the collision library's sweep tests,
// which the pass saves on entry and restores on leaving.
extern float trajectory_sweep_params[2];
