#pragma once
// The module every animation job type keeps for submitting and waiting: its
// submitted count and whether it has a batch open. Jobs are queued only
// while the batch is open; otherwise a submit runs the callback at once on
// the calling thread. An open batch holds the job-queue lock and a
// keep-awake request, so no worker starts its jobs before the batch is
// complete.

#include <cstdint>

#include "core/jobs/job_type.h"

struct animation_job_module {
  job_type* type;
  int32_t submitted;      // since the last wait
  uint8_t batch_open;
  uint8_t holds_lock;     // holds jq_lock
  uint8_t keeps_awake;    // holds a jq_keep_workers_awake request
  uint8_t pad_;
};

// The module of one of the animation job types (null for another type).
animation_job_module* animation_job_module_of(const job_type& type);
// Clears the module's count and flags: run when its type takes its id.
void job_module_registered(job_type& type);

// Whether no animation batch is open anywhere (a process-wide count).
bool animation_no_batch_open();
// Opens the module's batch: one more open animation batch, the job-queue lock
// and the awake request taken.
void job_module_open(animation_job_module& module);
// Queues a copy of the job with the batch open; runs it at once without.
void job_module_submit(animation_job_module& module, const jq_job& job, int32_t queue = 1);
// Waits for the jobs submitted since the last wait (the lock and the awake
// request given up meanwhile and taken again while the batch stays open).
void job_module_wait(animation_job_module& module);
// Closes the batch: gives up the lock and the awake request, waits, clears
// the flags.
void job_module_end(animation_job_module& module);

// Registers (and gives back) every animation job type, in the application's
// order; for code that runs the animation jobs without the application.
void animation_job_types_register_all();
void animation_job_types_unregister_all();
