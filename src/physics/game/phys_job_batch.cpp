/*
 * A wait gives up the guard's owner, the queue lock and the busy-waiting workers in that order,
 * runs the jobs, and takes them back in reverse. The batch's flags record what is held, so each
 * flag changes together with its queue call. Finishing goes through the same wait and then clears
 * what is left.
 */
#include "physics/game/phys_job_batch.h"

#include "core/jobs/job_queue.h"
#include "core/jobs/job_type.h"
#include "core/locks/recursive_lock.h"
#include "physics/collision_job_types.h"

phys_job_batch g_phys_ragdoll_batch{&ragdoll_collisions_job_type, 0, 0, 0, 0, 0, 0};
phys_job_batch g_phys_prop_batch{&prop_collisions_job_type, 0, 0, 0, 0, 0, 0};
phys_job_batch_guard g_phys_job_batch_guard{0, 0, 0};

void phys_job_batch_unregister(phys_job_batch& batch) { batch.type->unregister_type(); }

void phys_job_batch_wait(phys_job_batch& batch, bool set_work_event, bool set_second_event) {
  if (batch.pending <= 0) return;
  phys_job_batch_guard& guard = g_phys_job_batch_guard;
  if (batch.guard_owned) guard.owner_thread = 0;
  const bool had_lock = batch.queue_lock_held != 0;
  if (had_lock) {
    batch.queue_lock_held = 0;
    jq_unlock();
  }
  const bool had_awake = batch.workers_awake != 0;
  if (had_awake) {
    jq_let_workers_sleep();
    batch.workers_awake = 0;
  }
  // A type without an id ran its jobs inline as they were submitted.
  if (batch.type->id >= 0) {
    batch.type->forget_submitted();
    jq_wait(batch.type->id, set_work_event, set_second_event);
  }
  // An inactive batch does not get its holds back. The flag is read again after the wait, so a
  // hold taken meanwhile is not taken twice.
  if (had_awake && !batch.workers_awake && batch.active) {
    jq_keep_workers_awake();
    batch.workers_awake = 1;
  }
  if (had_lock && !batch.queue_lock_held && batch.active) {
    jq_lock();
    batch.queue_lock_held = 1;
  }
  if (batch.guard_owned) guard.owner_thread = recursive_lock_thread_id();
  batch.pending = 0;
}

void phys_job_batch_finish(phys_job_batch& batch, bool set_work_event) {
  // Dropped before the wait, so that the wait sees no lock held and does not take it back.
  if (batch.queue_lock_held) {
    batch.queue_lock_held = 0;
    jq_unlock();
  }
  phys_job_batch_wait(batch, set_work_event, false);
  // Still set if the wait returned early with nothing pending, or took the hold back for an active
  // batch.
  if (batch.workers_awake) {
    jq_let_workers_sleep();
    batch.workers_awake = 0;
  }
  if (batch.active) {
    phys_job_batch_guard& guard = g_phys_job_batch_guard;
    if (batch.guard_owned) {
      guard.owner_flag = 0;
      guard.owner_thread = 0;
    }
    --guard.in_flight;
  }
  batch.active = 0;
  batch.guard_owned = 0;
  batch.started = 0;
}
