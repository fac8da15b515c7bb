// Records behind the job queue: job types, queues, queue sets and worker
// records. Callers of the queue need only job_queue.h; this header is for
// code that inspects the queue (diagnostics, tests).
#pragma once

#include <cstdint>

#include "core/jobs/job_queue.h"
#include "win32/win_types.h"

// One entry of the job-type table (eight words; the table is 128-byte aligned).
// The queue counts each type's jobs beside the table, as counters of jobs
// submitted, taken and finished, kept by each thread in a row of its own;
// jq_queued_count / jq_running_count give the counts. The two count words
// here are cleared at registration and stay 0.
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
// in the owner word. The list's last item is the inbox's `newest` (see
// jq_queue_inbox), so `last` stays null.
struct jq_queue {
  jq_queue_item* free_items;
  jq_queue_item* first;
  jq_queue_item* last;
  volatile LONG owner;  // thread id of the holder, 0 when free
};
static_assert(sizeof(jq_queue) == 16, "a queue is four words");

// The submitters' side of a queue and the takers' word that holds it, each
// on a line of its own beside the queue's four-word record.
//
// A queue's jobs are in one chain, from the queue's `first` item to the
// inbox's `newest`, oldest first, and, for a queue of the shared set, in
// the lanes of the threads that submit to it (see jq_lane). The chain holds
// the jobs of threads with no lane, jobs refused by a taker and jobs put
// back from a stash. A submitter links its item behind `newest` by an
// interlocked exchange, without waiting for anyone; it takes items from
// `spare` under the submitters' own word. A taker that holds the queue
// (through `taker_owner`; it also puts its thread id in the queue's owner
// word) takes from the chain's `first` on, following the links, then from
// the lanes. `stub` stands first in the chain while the chain is empty: a
// taker taking the last job links the stub behind it, so the chain never
// runs dry under a submitter linking its item. A refused job is linked
// again behind `newest`. A free item of the chain is on the queue's free
// list (`free_items` to `free_last`, in the order they were freed) or
// among the spares.
//
// Threads looking for work read the queue's `first`, the stub's link and
// each lane's last taken item's link, which change only when a taker takes
// and when a submitter finds its chain or lane empty, not the lines the
// submitters change with every job.
//
// The jobs queued on a queue are counted on both sides: the submitters count
// what they push (`pushed` here and in the lanes), the takers what they
// take in the queue set's count word (`jq_queue_set::taken`). jq_queued_on
// gives the difference.
struct alignas(64) jq_queue_inbox {
  jq_queue_item* volatile newest;  // the chain's last item; the stub while empty
  volatile LONG owner;             // 1 while a submitter holds it
  jq_queue_item* spare;
  volatile LONG pushed;  // jobs pushed so far (only rises)
  alignas(64) jq_queue_item stub;
  alignas(64) volatile LONG taker_owner;  // thread id of the queue's holder, 0 when free
  jq_queue_item* free_last;               // the free list's last item, while it has any
  int32_t next_lane;                      // the lane the holder looks in first
};

// A submitting thread's own lane into a queue of the shared set: a chain of
// items that only that thread links to, each job behind the last, taken
// from by the holder of the queue. The submitter's steps are plain stores,
// with no interlocked instruction: its stores to the lines the takers read
// last then go out one after another instead of each waiting for the line.
// `done` is the item whose job was taken last (the lane's first item before
// any job); the lane's jobs follow it. The items before `done` are free,
// and only the submitter reuses them, oldest first, from `reuse_next` up
// to `reuse_end` (`done` as it last read it), then new ones from `spare`.
// The lanes' jobs are counted in `pushed`, with the queue's, against the
// queue set's `taken`; `taken` here counts the jobs that left the lane.
struct alignas(64) jq_lane {
  jq_queue_item* last;  // the item linked last; null until the first job
  jq_queue_item* reuse_next;
  jq_queue_item* reuse_end;
  jq_queue_item* spare;
  volatile LONG pushed;  // jobs pushed so far (only rises)
  alignas(64) jq_queue_item* volatile done;
  volatile LONG taken;  // jobs that left the lane so far (only rises)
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
// The lane of the calling thread into queue `priority` of the shared set,
// or null when the thread has none (every lane is held by another thread).
jq_lane* jq_own_lane(int32_t priority);
// The jobs queued at `priority` of a queue set (the shared set or a worker's
// own): pushed and not yet taken.
int32_t jq_queued_on(jq_queue_set* set, int32_t priority);
// Whether the jobs of shared queue `priority` are short by their callbacks'
// sampled time: the workers then leave them to the threads that take them
// already (the waiting thread) unless nobody takes any for a while.
bool jq_short_jobs(int32_t priority);
// The event the sleeping workers wait on.
HANDLE jq_work_event();
// True while jq_stop_workers is waiting for the workers to end.
bool jq_workers_stopping();
