// Entities that spin at a constant rate: a process-wide table of rotators
// turned once per frame, as jobs when the job queue allows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/jobs/job_type.h"
#include "core/math/vector3d.h"

// One rotator: the rotation vector per second (axis × angular speed, w 0)
// and the handle of the entity it turns.
struct simple_rotator {
  float rate[4];
  uint32_t handle;
};
// The rate leads, the handle follows; a job's payload holds a whole copy.
static_assert(sizeof(simple_rotator) == 20);
static_assert(offsetof(simple_rotator, handle) == 16);
static_assert(sizeof(simple_rotator) <= sizeof(jq_job::payload));

// The table holds fewer than this many records.
inline constexpr uint32_t simple_rotators_limit = 512;

// The rotator job's type ("simple_rotators_jqCallback"); its callback turns
// one record's entity.
extern job_type simple_rotators_job_type;

// Adds, changes or removes the rotator of an entity. An entity that has one
// loses it when its handle no longer resolves, the speed is 0 or not a
// number, or the axis is the zero vector; otherwise its rate becomes
// axis × speed. An entity without one gets one at the end when its handle
// resolves and the table has room.
void simple_rotators_set(uint32_t handle, const vector3d& axis, float speed);

// The per-frame step of the world: turns every rotator's entity by dt (one
// job per record), drops the records of entities that are gone, then marks
// what turned as moved and wakes the physics of turned actors.
void simple_rotators_frame(float dt);

// The table as it stands (for tests and diagnostics); count is set.
const simple_rotator* simple_rotators_table(uint32_t& count);
// Empties the table (the world's teardown, tests).
void simple_rotators_clear();
