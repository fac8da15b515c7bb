// Records behind the job queue: job types, queues, queue sets and worker
// records. Callers of the queue need only job_queue.h; this header is for
// code that inspects the queue (diagnostics, tests).
#pragma once

#include <cstdint>

#include "core/jobs/job_queue.h"
#include "win32/win_types.h"

// One entry of the job-type table (eight words; the table is 128-byte aligned).
// The queue counts each type's jobs beside the table, as counters of jobs
// submitted, taken and finished that each step raises by one interlocked
// increment; jq_queued_count / jq_running_count give the counts. The two
// count words here are cleared at registration and stay 0.
struct jq_job_type {
  volatile LONG queued;   // cleared at registration (the count lives beside the table)
  uint32_t cleared;       // cleared at registration
  uint32_t unused[4];     // left alone by the queue
  int32_t next_free;      // next free record's index while free, -1 ends the list
  volatile LONG running;  // cleared at registration (the count lives beside the table)
};
static_assert(sizeof(jq_job_type) == 32, "a job-type record is eight words");
static_assert(offsetof(jq_job_type, next_free) == 24, "free-list link is word 6");
static_assert(offsetof(jq_job_type, running) == 28, "running count is word 7");

// A link word followed by a copy of the job; items come in blocks of 32 and
// stay with the queue that made them.
struct jq_queue_item {
  jq_queue_item* next;
  jq_job job;
};
static_assert(sizeof(jq_queue_item) == 44, "a queue item is a link and a job");

enum { jq_items_per_block = 32 };

// A singly linked list owned, while it is changed, by the thread whose id is
// in the owner word.
struct jq_queue {
  jq_queue_item* free_items;
  jq_queue_item* first;
  jq_queue_item* last;
  volatile LONG owner;  // thread id of the holder, 0 when free
};
static_assert(sizeof(jq_queue) == 16, "a queue is four words");

// The submitters' side of a queue, kept beside its four-word record on a
// line of its own: submitters push onto `newest` (newest first) and take
// items from `spare` under their own owner word, never under the queue's.
// On a second line, the takers' word that holds the queue (the holder also
// puts its thread id in the queue's owner word while it holds it);
// the takers swap the whole inbox out, oldest first, onto the queue's list
// when that runs dry or before a refused job goes back to its tail. A queued
// job is thus in the queue's list or in its inbox, and a free item on the
// queue's free list or among the spares.
//
// The jobs queued on a queue are counted on both sides: the submitters count
// what they push here (`pushed`), the takers what they take in the queue
// set's count word (`jq_queue_set::taken`), each under its own word, so a
// submitter never writes the line the takers change with every job.
// jq_queued_on gives the difference.
struct alignas(64) jq_queue_inbox {
  jq_queue_item* volatile newest;
  volatile LONG owner;  // 1 while a submitter holds it
  jq_queue_item* spare;
  volatile LONG pushed;  // jobs pushed so far (only rises)
  alignas(64) volatile LONG taker_owner;  // thread id of the queue's holder, 0 when free
};

struct jq_queue_set {
  jq_queue queues[jq_priority_count];
  volatile LONG taken[jq_priority_count];  // jobs taken from each priority so far (only rises)
};
static_assert(sizeof(jq_queue_set) == 60, "three queues and three counts");

// One per worker thread, and one for the threads that wait (jq_wait).
struct jq_worker {
  int32_t worker_id;  // -1 for every record; ids of 1 or more address a worker
  HANDLE thread;
  DWORD thread_id;
  jq_queue_set queues;
  volatile uint32_t hold_count;
  jq_job* buffer;  // room for batch_size jobs
  int32_t batch_size;
  int32_t jobs_in_buffer;
};
static_assert(offsetof(jq_worker, queues) == 12, "the queue set follows the thread id");
static_assert(sizeof(jq_worker) == 88, "worker record size");

// The worker records (jq_worker_count of them), the waiting threads' record
// and the shared queue set.
jq_worker* jq_worker_records();
jq_worker* jq_main_record();
jq_queue_set* jq_shared_queues();
// The inbox of queue `priority` of the shared set.
jq_queue_inbox* jq_shared_inbox(int32_t priority);
// The jobs queued at `priority` of a queue set (the shared set or a worker's
// own): pushed and not yet taken.
int32_t jq_queued_on(jq_queue_set* set, int32_t priority);
// The event the sleeping workers wait on.
HANDLE jq_work_event();
// True while jq_stop_workers is waiting for the workers to end.
bool jq_workers_stopping();
