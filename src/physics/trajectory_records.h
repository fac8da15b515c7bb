#pragma once
// The records of the moved-entity sweep: one trajectory record per entity
// that moved this frame (a swept shape from its last to its current
// transform) and the groups the sweep sorts them into, so that each record
// is tested only against the records whose sweeps can touch its own.
//
// TODO(physics): the collision library's own part of a record (the swept
// capsule pair, the candidate list, the contact list, the time window) joins
// these fields when the library is built; the sweep reads only what is here.

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;

struct trajectory_record {
  trajectory_record* next;  // next record of the same group (or list)
  uint8_t active;           // 0: the record takes no part in the sweep tests
  uint8_t pad_5[3];
  entity_base* entity;
  uint32_t priority;        // lower first; see trajectory_record_priority
  vector3d centre;          // bounding sphere of the current sweep
  float radius;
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
