// One frame pass's batch of jobs of one type. The batch runs in parallel when
// the job queue is on (`jobs_enabled`), the type has its id and no other job
// section is open; it then holds a section open, keeps the workers awake and
// locks the queue while it submits. Otherwise every job's callback runs at
// once on the submitting thread, in submission order, so a serial batch does
// exactly the work of a parallel one.
#pragma once

#include "core/jobs/job_type.h"

// The threads that run a batch's jobs: the workers and the thread that waits
// for them. Batches size their jobs by it.
int32_t jq_thread_count();

struct job_batch {
  explicit job_batch(job_type& type);
  ~job_batch() { finish(); }
  job_batch(const job_batch&) = delete;
  job_batch& operator=(const job_batch&) = delete;

  // Queues a copy of the job (parallel; it reaches the queue with the batch's
  // next run, at the latest when the batch finishes) or runs its callback
  // now (serial).
  void submit(const jq_job& job);
  // Waits for the batch's jobs, running queued ones on this thread, and lets
  // the workers sleep again; nothing the second time.
  void finish();

  job_type& type;
  bool parallel;
  bool open;

 private:
  // Parallel: the jobs not queued yet. They go to the queue in runs, the
  // first short so that the workers start at once, each next one twice as
  // long up to the whole buffer: a run costs the submitter about what one
  // job did, as the workers' watched lines pass over once for it.
  enum { pending_capacity = 32 };
  void queue_pending();
  int32_t pending_count = 0;
  int32_t run_length = 1;
  jq_job pending[pending_capacity];
};
