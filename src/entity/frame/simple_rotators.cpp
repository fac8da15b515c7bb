#include "entity/frame/simple_rotators.h"

#include <cmath>
#include <cstring>

#include "core/jobs/job_batch.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/matrix_builders.h"
#include "entity/actor/actor.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_base.h"

namespace {

// Scripts add rotators from the world thread while the frame may be turning
// them; the frame holds the lock for its whole pass, so an add waits.
recursive_lock rotators_lock{};
simple_rotator rotators[simple_rotators_limit - 1];
uint32_t rotator_count = 0;
// The frame time the jobs read; written before any job is submitted.
float rotators_dt = 0.0f;

struct lock_scope {
  lock_scope() { recursive_lock_enter(&rotators_lock); }
  ~lock_scope() { recursive_lock_release(&rotators_lock); }
};

int32_t find_record(uint32_t handle) {
  for (uint32_t i = 0; i < rotator_count; ++i)
    if (rotators[i].handle == handle) return static_cast<int32_t>(i);
  return -1;
}

// The table stays contiguous: the last record fills the hole.
void remove_record(uint32_t i) {
  --rotator_count;
  if (i != rotator_count) rotators[i] = rotators[rotator_count];
}

// Turns one record's entity: its local po is premultiplied by the rotation
// of rate × dt (angle −|v| about v/|v|) and orthonormalised again, so the
// rounding of many frames never skews the axes.
void turn(const simple_rotator& record, float dt) {
  entity_base* e = entity_base_from_handle(record.handle);
  if (e == nullptr || e->local_po == nullptr) return;
  vector3d v(record.rate[0] * dt, record.rate[1] * dt, record.rate[2] * dt);
  matrix4x4 rotation;
  rotation_from_vector(rotation, v);
  matrix4x4 po;
  matrix4x4_multiply(po, rotation, *e->local_po);
  matrix4x4_orthonormalize(po);
  e->set_rel_po(po);
}

void simple_rotators_job(jq_job* job) {
  simple_rotator record;
  std::memcpy(&record, job->payload, sizeof(record));
  turn(record, rotators_dt);
}

// First flag word: the actor's physics runs this frame (a turned actor, or
// the conglomerate of a turned member, is woken so its motion step sees it).
constexpr uint32_t physics_active = 0x40;

// What follows a turn, on the world thread once every job is done: the
// systems that follow moved things hear of it when the entity (or, for a
// member, its conglomerate) has triggers of its own, the visual bounds and
// collision geometry catch up and an actor's physics wakes.
void mark_turned(entity_base* e) {
  if (e->is_member()) {
    entity_base* owner = e->get_conglom_owner();
    if (owner != nullptr) {
      if (owner->first_trigger != 0) entity_mark_moved(owner->handle);
      if (owner->is_actor()) {
        // On a conglomerate the stale mark also sets the bits (0x4003 of
        // its own flag word) that make its members refresh.
        static_cast<actor*>(owner)->mark_visual_centre_stale(0);
        owner->flags |= physics_active;
      }
    }
  } else if (e->first_trigger != 0) {
    entity_mark_moved(e->handle);
  }
  if (e->is_actor()) {
    auto* a = static_cast<actor*>(e);
    a->mark_colgeom_dirty(a->world_po);
    a->mark_visual_centre_stale(0);
    a->flags |= physics_active;
  }
}

}  // namespace

job_type simple_rotators_job_type{"simple_rotators_jqCallback", simple_rotators_job};

void simple_rotators_set(uint32_t handle, const vector3d& axis, float speed) {
  lock_scope scope;
  const bool live = entity_from_handle(handle) != nullptr;
  const bool zero_axis = axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f;
  // No turn at all (or a rate that is not a number) removes a record and
  // never makes one: a NaN rate would spoil the entity's matrix each frame.
  const bool no_turn = speed == 0.0f || std::isnan(speed) || zero_axis;
  int32_t i = find_record(handle);
  if (i >= 0) {
    if (!live || no_turn) {
      remove_record(static_cast<uint32_t>(i));
      return;
    }
  } else {
    if (!live || no_turn || rotator_count + 1 >= simple_rotators_limit) return;
    i = static_cast<int32_t>(rotator_count++);
    rotators[i].handle = handle;
  }
  simple_rotator& r = rotators[i];
  r.rate[0] = axis.x * speed;
  r.rate[1] = axis.y * speed;
  r.rate[2] = axis.z * speed;
  r.rate[3] = 0.0f;
}

void simple_rotators_frame(float dt) {
  lock_scope scope;
  rotators_dt = dt;
  {
    // A rotator's turn is a few tens of nanoseconds, one job each, against
    // the 10 us or so a batch on the workers costs the world thread: the
    // pass pays for them only past a few hundred rotators (see
    // jq_spread_rule).
    constexpr jq_spread_rule spread_rule{512, 1};
    job_batch batch(simple_rotators_job_type, spread_rule, rotator_count);
    for (uint32_t i = 0; i < rotator_count;) {
      if (entity_from_handle(rotators[i].handle) == nullptr) {
        remove_record(i);  // the record moved into place i is examined next
        continue;
      }
      // The job carries a copy of the record: one entity per job.
      jq_job job{};
      std::memcpy(job.payload, &rotators[i], sizeof(simple_rotator));
      batch.submit(job);
      ++i;
    }
  }
  for (uint32_t i = 0; i < rotator_count; ++i)
    if (entity_base* e = entity_base_from_handle(rotators[i].handle)) mark_turned(e);
}

const simple_rotator* simple_rotators_table(uint32_t& count) {
  count = rotator_count;
  return rotators;
}

void simple_rotators_clear() {
  lock_scope scope;
  rotator_count = 0;
}
