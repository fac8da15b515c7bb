// One module's job type: its static descriptor ("<module>_jqCallback"), the
// id it takes from the job queue's table at start-up, and the submit and the
// wait that the module's jobs go through. A module defines one:
//
//   job_type ai_avoidance_job_type{"ai_avoidance_jqCallback", avoidance_job};
//
// and the application registers every module's type in the one order the
// game relies on (app_job_types.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/jobs/job_queue.h"

struct job_type {
  // First, so that a job's descriptor word is the address of its type and
  // the id sits in the descriptor beside the callback.
  jq_job_descriptor descriptor;
  int32_t id;        // -1 while not registered
  const char* name;  // the descriptor's name, as the call log records it
  // Run once the type has its id, for a module that keeps state beside its
  // jobs that must start afresh with each registration; may be null.
  void (*on_register)(job_type& type);

  constexpr job_type(const char* type_name, jq_callback callback, void (*registered_hook)(job_type&) = nullptr)
      : descriptor{callback}, id(-1), name(type_name), on_register(registered_hook) {}
  job_type(const job_type&) = delete;
  job_type& operator=(const job_type&) = delete;

  // Takes an id from the job queue's table; nothing when the type has one.
  // With the table full the id stays -1 and the jobs run inline. Then runs
  // the on_register hook, if any.
  void register_type();
  // Gives the id back (the queue waits for every job first); nothing when
  // the type has none.
  void unregister_type();
  bool registered() const { return id >= 0; }

  // Queues a copy of the job with this type's id, and its descriptor when the
  // job names none. While jobs are off (`jobs_enabled`) or the type has no
  // id, runs the callback at once on the calling thread instead.
  void submit(const jq_job& job, int32_t priority = jq_priority_normal);
  // Runs the job's callback now on the calling thread, as submit does with
  // jobs off: for a pass too small to pay for the workers (see
  // jq_spread_rule in job_batch.h), whose jobs then run inline in order.
  void run_here(const jq_job& job);
  // Queues the jobs as one run (jq_submit_run), each as submit would queue
  // it; the descriptor and the id are filled into the given records. While
  // jobs are off or the type has no id, runs their callbacks in order.
  void submit_run(jq_job* jobs, int32_t count, int32_t priority = jq_priority_normal);
  // Waits for the jobs the calling thread queued through submit since its
  // last wait of the type (with every other job of the type still in
  // flight), running them on the calling thread meanwhile; returns at once
  // when the thread queued none. Each thread keeps its own mark of what it
  // queued: one thread's wait never takes another's. The flags are
  // jq_wait's.
  void wait(bool set_work_event = false, bool set_second_event = false);
  // Forgets the calling thread's mark, for a caller that waits on the queue
  // itself (jq_wait with the id).
  void forget_submitted();
};
static_assert(offsetof(job_type, descriptor) == 0, "a job's descriptor word leads back to its type");
static_assert(offsetof(job_type, id) == 4, "the id follows the callback");
