#pragma once
// The end of a batch of collision jobs within a physics sub-step: waiting
// for its jobs and giving the batch up. While a batch is in flight the
// thread that started it may hold the job queue's lock, may have asked the
// workers to keep busy-waiting, and may own the guard that lets one batch at
// a time use the workers; all of these are dropped for the wait (which runs
// jobs on this thread) and taken back after it.

#include <cstdint>

struct job_type;

struct phys_job_batch {
  job_type* type;   // its id is taken at start-up by the job-type registration
  int32_t pending;  // jobs submitted since the last wait
  uint8_t active;   // the batch runs on the workers (it entered the guard)
  uint8_t queue_lock_held;
  uint8_t workers_awake;
  uint8_t guard_owned;
  uint8_t started;
};

// Shared by both batches: at most one batch uses the workers at a time.
struct phys_job_batch_guard {
  int32_t in_flight;
  uint8_t owner_flag;
  uint64_t owner_thread;  // thread id in the low word, 0 in the high word
};

extern phys_job_batch g_phys_ragdoll_batch;
extern phys_job_batch g_phys_prop_batch;
extern phys_job_batch_guard g_phys_job_batch_guard;

// Gives the batch's job-type id back to the job queue.
void phys_job_batch_unregister(phys_job_batch& batch);
// Runs and waits for the pending jobs on this thread (nothing when none is
// pending); the flags are jq_wait's.
void phys_job_batch_wait(phys_job_batch& batch, bool set_work_event, bool set_second_event);
// Waits, lets the workers sleep and leaves the guard.
void phys_job_batch_finish(phys_job_batch& batch, bool set_work_event);
