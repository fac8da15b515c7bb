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
  // Hands over a pass's jobs known in full up front (at most
  // spread_capacity; one such call a batch, the jobs copied), each thread's
  // share fixed by the jobs' places: job i falls to thread i mod
  // jq_thread_count(), the batch's own thread first, then the workers in
  // the order they were started; a thread done with its share takes any
  // job that no thread has taken yet. A pass run every frame over the same
  // data in the same order so finds each job on the thread that ran it the
  // frame before, its data still in that processor's cache, and no job
  // waits for a thread that is late: the batch waits for the spread's jobs
  // to end, not for the workers to come to them. Each worker is woken for
  // it, then left to sleep once it is done. The own thread's share runs
  // when the batch finishes. Serial (or a spread already given): as submit
  // would run each.
  void submit_spread(const jq_job* jobs, int32_t count);
  // Runs the own share of the spread, waits for the batch's jobs, running
  // queued ones on this thread, and lets the workers sleep again; nothing
  // the second time.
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

 public:
  enum { spread_capacity = 32 };

 private:
  void queue_pending();
  void finish_spread();
  bool keeping_awake = false;
  // The spread's state (static: a helper late to it finds it still there,
  // already done), or null.
  struct spread_state* spread = nullptr;
  int32_t pending_count = 0;
  int32_t run_length = 1;
  jq_job pending[pending_capacity];
};
