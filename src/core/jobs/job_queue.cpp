#include "core/jobs/job_queue.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/debug/debug.h"
#include "core/jobs/job_queue_records.h"
#include "core/locks/spin_lock.h"
#include "core/memory/heap.h"
#include "win32/windows.h"

namespace {

// The flow of jobs through the queue as three counters that only rise:
// jobs submitted, taken and finished. Every step of a job is one interlocked
// increment, and the counts are differences: queued = submitted - taken,
// running = taken - finished. Each difference reads the later counter first,
// so it never comes out below the truth. A waiter reads finished before
// submitted: every job it saw finish was submitted before that read, so the
// two are equal only when every job submitted by then has finished, even one
// that a finishing job (or a thread it waited for) submitted just before.
//
// A type's submitted counter sits apart from its taken and finished pair:
// the submitting thread changes the one and the running threads the other,
// so the two sides never write to one line. The taken and finished counters
// are kept in shards, one row of them per thread slot, each row from a line
// of its own: every thread that runs jobs changes its own row and no line
// passes between the runners with every job. A count reads every shard of
// the later counter before any of the earlier one, so the sums keep the
// order above.
struct jq_done {
  volatile LONG taken;
  volatile LONG finished;
};

// Four: the application runs three workers beside the main thread, and a
// waiter sums every shard at each poll, so more would cost the round trip.
enum { jq_shard_count = 4 };

struct alignas(64) jq_total_shard {
  volatile LONG taken;
  volatile LONG finished;
};

inline LONG read_counter(const volatile LONG* counter) { return __atomic_load_n(counter, __ATOMIC_SEQ_CST); }

// The calling thread's shard, handed out in turn the first time it asks.
volatile LONG g_next_shard;
thread_local int t_shard = -1;
inline int own_shard() {
  if (t_shard < 0) t_shard = static_cast<int>((uint32_t)InterlockedIncrement(&g_next_shard) % jq_shard_count);
  return t_shard;
}

// The flow over all jobs, typed or not, with each counter on a line of its
// own: the submitter, the takers and the finishers each change a different one.
struct jq_total_flow {
  alignas(64) volatile LONG submitted;
  jq_total_shard shards[jq_shard_count];
};

// A worker's stash: when many jobs wait on a shared queue of normal or low
// priority, a worker that holds it takes its share of them in one go (at
// most jq_stash_size beside the one it runs), so the takers meet at the
// shared queue once for many jobs instead of once for each. The stashed jobs
// are still queued: counted as such, run by their worker next, and taken by
// any other thread that finds nothing else to run (the idle workers and the
// waiting threads look in every stash), so no job waits for a busy worker.
// Guarded by its own word; a bit per stash and priority says which hold jobs.
enum { jq_stash_size = 16, jq_stash_workers = 32 };

struct alignas(64) jq_stash {
  volatile LONG owner;  // 1 while a thread holds it
  volatile LONG count;  // jobs from jobs[head] on
  uint32_t head;
  jq_job jobs[jq_stash_size];
};

// Kept for the life of the process: a waiting thread may look at a stash
// while the workers are being stopped.
jq_stash g_stashes[jq_stash_workers][jq_priority_count];
alignas(64) volatile LONG g_stashed[jq_priority_count];  // bit i: stash of worker i holds jobs

struct jq_state;
jq_done* type_shard(int shard, int32_t type_id);

struct jq_state {
  int32_t worker_count;
  jq_worker* workers;
  jq_worker main_record;
  // On a line of its own: its owner words and counts change with every job.
  alignas(64) jq_queue_set shared;
  // The submitters' side of each queue: of the shared set, of the waiting
  // threads' record and of each worker record (worker_count * 3 of them).
  jq_queue_inbox shared_inboxes[jq_priority_count];
  jq_queue_inbox main_inboxes[jq_priority_count];
  jq_queue_inbox* worker_inboxes;

  alignas(64) jq_job_type* types;
  // Each type's flow, beside the table (the records' count words stay 0).
  volatile LONG* type_submitted;
  jq_done* type_done;     // jq_shard_count rows of type_capacity pairs
  size_t type_row_bytes;  // a whole number of lines
  int32_t type_capacity;
  int32_t free_type_head;

  jq_total_flow totals;

  alignas(64) volatile LONG workers_asleep;
  // 1 from the wake that sets the work event until a worker about to sleep
  // resets it: while it is set nobody sets it again.
  volatile LONG wake_pending;
  // Waits that keep the work event set (jq_wait with its flag): while any
  // runs, no worker resets the event before it sleeps.
  volatile LONG event_holds;
  volatile LONG lock_holders;
  volatile LONG keep_awake;
  volatile LONG stop;
  uint32_t spin_lock;  // guards the job-type table; jq_lock lets callers share it

  HANDLE work_event;
  HANDLE second_event;
};

jq_state g_jq;

jq_done* type_shard(int shard, int32_t type_id) {
  return reinterpret_cast<jq_done*>(reinterpret_cast<char*>(g_jq.type_done) + shard * g_jq.type_row_bytes) + type_id;
}

// Sums over the shards of a known type (type_id >= 0) or of the totals (-1).
LONG sum_taken(int32_t type_id) {
  uint32_t sum = 0;
  for (int k = 0; k < jq_shard_count; ++k)
    sum += (uint32_t)read_counter(type_id < 0 ? &g_jq.totals.shards[k].taken : &type_shard(k, type_id)->taken);
  return (LONG)sum;
}
LONG sum_finished(int32_t type_id) {
  uint32_t sum = 0;
  for (int k = 0; k < jq_shard_count; ++k)
    sum += (uint32_t)read_counter(type_id < 0 ? &g_jq.totals.shards[k].finished : &type_shard(k, type_id)->finished);
  return (LONG)sum;
}
LONG read_submitted(int32_t type_id) {
  return read_counter(type_id < 0 ? &g_jq.totals.submitted : &g_jq.type_submitted[type_id]);
}

enum {
  jq_wait_polls = 10000,
  // Rounds a worker with nothing to do looks at the queued count before it
  // sleeps on the work event (a few microseconds).
  jq_idle_spins = 48,
  // Most pauses between two of those looks.
  jq_idle_backoff = 8,
  // Tries at a busy queue before the thread gives way to another.
  jq_queue_spins = 1000,
  // Longest back-off of a taker at a busy queue, in pauses.
  jq_taker_backoff = 1024,
  // Empty polls a waiting thread watches before it gives way between polls.
  jq_waiter_spins = 64,
};

inline void cpu_relax() { __builtin_ia32_pause(); }

jq_job_type* type_record(int32_t type_id) {
  if (type_id < 0 || type_id >= g_jq.type_capacity || g_jq.types == nullptr) return nullptr;
  return &g_jq.types[type_id];
}

// Pushed less taken. Taken is read first: both only rise, so the result is
// never below what could be taken when the first read was made.
inline LONG queued_in(const jq_queue_set* set, const jq_queue_inbox* inbox, int32_t priority) {
  const LONG taken = __atomic_load_n(&set->taken[priority], __ATOMIC_SEQ_CST);
  return (LONG)((uint32_t)__atomic_load_n(&inbox->pushed, __ATOMIC_SEQ_CST) - (uint32_t)taken);
}

// Counted by the side that holds the word guarding it, so a plain add,
// published with the release that lets the word go. A release store is no
// barrier: each caller makes an interlocked step after it (the push's
// compare-exchange, the taker's counts) before it reads what the sleepers
// and the waiters write, so the count is seen before those reads.
inline void count_up(volatile LONG* counter, LONG n) {
  __atomic_store_n(counter, __atomic_load_n(counter, __ATOMIC_RELAXED) + n, __ATOMIC_RELEASE);
}

// A queue is held through its takers' word, on a line of its own beside the
// queue: it is taken by an interlocked compare-exchange (a full barrier),
// and the holder then writes its thread id into the queue's owner word and
// clears it again before it lets go (a release store). Threads waiting for
// the queue watch the takers' word, not the queue's line, so the holder's
// changes to the list and the counts are not slowed by their reads. A busy
// queue is watched with plain reads for a while (its holder is a few
// instructions from leaving) before the thread gives way; takers back off
// longer after each lost try (up to about a thousand pauses), so a submitter
// among many takers still gets its turn. A taker given the pushed count it
// saw gives up as soon as the takers have taken that many: it watches only
// the takers' count, not the line the submitters write with every job.
bool queue_enter(jq_queue* queue, jq_queue_inbox* inbox, const jq_queue_set* taker_set = nullptr,
                 int32_t priority = 0, LONG pushed_seen = 0) {
  const LONG id = static_cast<LONG>(GetCurrentThreadId());
  int spins = 0;
  int backoff = 1;
  while (inbox->taker_owner != 0 || InterlockedCompareExchange(&inbox->taker_owner, id, 0) != 0) {
    if (taker_set != nullptr &&
        (LONG)((uint32_t)pushed_seen - (uint32_t)__atomic_load_n(&taker_set->taken[priority], __ATOMIC_SEQ_CST)) < 1)
      return false;
    if (spins < jq_queue_spins) {
      for (int i = 0; i < backoff; ++i) cpu_relax();
      spins += backoff;
      if (taker_set != nullptr && backoff < jq_taker_backoff) backoff *= 2;
    } else {
      spins = 0;
      SwitchToThread();
    }
  }
  queue->owner = id;
  return true;
}

// A release store: every change made inside is seen before the word clears.
void queue_leave(jq_queue* queue, jq_queue_inbox* inbox) {
  queue->owner = 0;
  __atomic_store_n(&inbox->taker_owner, 0, __ATOMIC_RELEASE);
}

// Only a worker asleep on the work event can be woken by it: with none, or
// with the event already set for them, the kernel call is left out. The
// wake sets the event and the workers reset it before they next sleep, so
// a wake that comes between a worker's last look at the counts and its wait
// still ends that wait (a pulse would have released no one, and the worker
// would have slept its whole time-out).
void wake_sleepers() {
  if (g_jq.workers_asleep > 0 && g_jq.wake_pending == 0 && InterlockedExchange(&g_jq.wake_pending, 1) == 0)
    SetEvent(g_jq.work_event);
}

// Before a worker counts itself asleep: the event set by an earlier wake is
// reset, and only then may the next wake set it again (a wake in between
// finds the flag still up, and the worker sees its job when it looks at the
// counts once more). Left alone while a wait keeps it set.
void rearm_wake() {
  if (g_jq.wake_pending == 0 || g_jq.event_holds != 0) return;
  ResetEvent(g_jq.work_event);
  InterlockedExchange(&g_jq.wake_pending, 0);
}

jq_queue_inbox* inbox_of(jq_queue_set* set, int32_t priority) {
  if (set == &g_jq.shared) return &g_jq.shared_inboxes[priority];
  auto* worker = reinterpret_cast<jq_worker*>(reinterpret_cast<char*>(set) - offsetof(jq_worker, queues));
  if (worker == &g_jq.main_record) return &g_jq.main_inboxes[priority];
  return &g_jq.worker_inboxes[(worker - g_jq.workers) * jq_priority_count + priority];
}


// The submitters' own word, held only while one takes a spare item and
// pushes it: submitters never wait for the takers, only for each other.
void inbox_enter(jq_queue_inbox* inbox) {
  int spins = 0;
  while (inbox->owner != 0 || InterlockedCompareExchange(&inbox->owner, 1, 0) != 0) {
    if (++spins < jq_queue_spins) {
      cpu_relax();
    } else {
      spins = 0;
      SwitchToThread();
    }
  }
}
void inbox_leave(jq_queue_inbox* inbox) { __atomic_store_n(&inbox->owner, 0, __ATOMIC_RELEASE); }

// Pushes a copy of the job onto the queue's inbox, counting it as pushed
// first (the count never shows fewer than can be taken); false when no item
// could be had. Spare items come from the queue's free list, which the
// takers fill, a whole list at a time under the queue's owner word, so the
// owner word is taken once for many jobs, not once for each.
inline __attribute__((always_inline)) bool queue_append(jq_queue* queue, jq_queue_inbox* inbox, const jq_job& job) {
  inbox_enter(inbox);
  if (inbox->spare == nullptr && queue->free_items != nullptr) {
    queue_enter(queue, inbox);
    inbox->spare = queue->free_items;
    queue->free_items = nullptr;
    queue_leave(queue, inbox);
  }
  if (inbox->spare == nullptr) {
    auto* block = static_cast<jq_queue_item*>(
        default_heap_mspace_alloc(jq_items_per_block * sizeof(jq_queue_item), 8));
    if (block == nullptr) {
      inbox_leave(inbox);
      return false;
    }
    for (int i = 0; i < jq_items_per_block - 1; ++i) block[i].next = &block[i + 1];
    block[jq_items_per_block - 1].next = nullptr;
    inbox->spare = block;
  }
  jq_queue_item* item = inbox->spare;
  inbox->spare = item->next;
  item->job = job;
  count_up(&inbox->pushed, 1);
  // A compare-exchange against a taker that swaps the whole inbox out; it
  // publishes the item's contents with it (a full barrier).
  jq_queue_item* newest = inbox->newest;
  for (;;) {
    item->next = newest;
    jq_queue_item* seen = static_cast<jq_queue_item*>(
        InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&inbox->newest), item, newest));
    if (seen == newest) break;
    newest = seen;
  }
  inbox_leave(inbox);
  return true;
}

// Moves what the submitters pushed (newest first) to the tail of the queue's
// list, oldest first, while the queue is held: everything already in the
// list came before it.
void queue_drain(jq_queue* queue, jq_queue_inbox* inbox) {
  if (inbox->newest == nullptr) return;
  jq_queue_item* item = static_cast<jq_queue_item*>(
      InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&inbox->newest), nullptr));
  jq_queue_item* oldest_first = nullptr;
  jq_queue_item* tail = item;
  while (item != nullptr) {
    jq_queue_item* next = item->next;
    item->next = oldest_first;
    oldest_first = item;
    item = next;
  }
  if (oldest_first == nullptr) return;
  if (queue->last != nullptr) {
    queue->last->next = oldest_first;
  } else {
    queue->first = oldest_first;
  }
  queue->last = tail;
}

void submit_to_set(jq_queue_set* set, const jq_job& job, int32_t priority, bool wake = true) {
  if (priority < 0) priority = 0;
  if (priority >= jq_priority_count) priority = jq_priority_count - 1;
  jq_job_type* type = job.type_id != -1 ? type_record(job.type_id) : nullptr;

  // Counted before it can be taken: a job is never taken before it is submitted.
  InterlockedIncrement(&g_jq.totals.submitted);
  if (type != nullptr) InterlockedIncrement(&g_jq.type_submitted[job.type_id]);

  if (!queue_append(&set->queues[priority], inbox_of(set, priority), job)) {
    debug_printf("jq_submit: no memory for queue items, job dropped\n");
    // Taken back: a waiter may have seen it, which only makes it wait longer.
    if (type != nullptr) InterlockedDecrement(&g_jq.type_submitted[job.type_id]);
    InterlockedDecrement(&g_jq.totals.submitted);
    return;
  }

  // Urgent work wakes the sleepers at once. Otherwise a worker that is not
  // asleep finds the job by itself (it looks at the queued count while idle),
  // so the submitter makes the kernel call only when every worker sleeps and
  // the job is not alone on its queue (a lone job is left to the thread that
  // waits for it). A thread that waits wakes the sleepers too when more than
  // one job of its type is queued. Workers do not wake each other: with a
  // burst nearly done, the sleepers they woke would find nothing and go back
  // to sleep through the kernel, a job at a time.
  if (wake && (priority == jq_priority_high ||
               (g_jq.workers_asleep >= g_jq.worker_count && queued_in(set, inbox_of(set, priority), priority) > 1)))
    wake_sleepers();
}

inline __attribute__((always_inline)) void count_taken(const jq_job* job) {
  // One step from queued to running.
  const int shard = own_shard();
  InterlockedIncrement(&g_jq.totals.shards[shard].taken);
  if (job->type_id != -1 && type_record(job->type_id) != nullptr)
    InterlockedIncrement(&type_shard(shard, job->type_id)->taken);
}

void stash_enter(jq_stash* stash) {
  int spins = 0;
  while (stash->owner != 0 || InterlockedCompareExchange(&stash->owner, 1, 0) != 0) {
    if (++spins < jq_queue_spins) {
      cpu_relax();
    } else {
      spins = 0;
      SwitchToThread();
    }
  }
}
void stash_leave(jq_stash* stash) { __atomic_store_n(&stash->owner, 0, __ATOMIC_RELEASE); }

// Puts jobs taken from a shared queue into the worker's empty stash.
void stash_fill(jq_stash* stash, int32_t priority, int32_t worker_index, const jq_job* jobs, LONG n) {
  stash_enter(stash);
  for (LONG i = 0; i < n; ++i) stash->jobs[i] = jobs[i];
  stash->head = 0;
  __atomic_store_n(&stash->count, n, __ATOMIC_RELEASE);
  __atomic_fetch_or(&g_stashed[priority], 1L << worker_index, __ATOMIC_SEQ_CST);
  stash_leave(stash);
}

// Takes the first job the filter accepts from a stash (its order past that
// is not kept: stashed jobs run on whichever thread finds them).
bool take_from_stash(jq_stash* stash, int32_t priority, int32_t worker_index, int32_t filter, jq_job* out) {
  if (__atomic_load_n(&stash->count, __ATOMIC_ACQUIRE) < 1) return false;
  stash_enter(stash);
  const LONG n = stash->count;
  LONG found = 0;
  if (filter != -1) {
    while (found < n && stash->jobs[stash->head + found].type_id != filter) ++found;
  }
  if (n < 1 || found == n) {
    stash_leave(stash);
    return false;
  }
  jq_job* first = &stash->jobs[stash->head];
  if (found != 0) {
    const jq_job refused = *first;
    *first = first[found];
    first[found] = refused;
  }
  *out = *first;
  ++stash->head;
  __atomic_store_n(&stash->count, n - 1, __ATOMIC_RELEASE);
  if (n == 1) __atomic_fetch_and(&g_stashed[priority], ~(1L << worker_index), __ATOMIC_SEQ_CST);
  stash_leave(stash);
  count_taken(out);
  return true;
}

// Takes the first job the filter accepts from queue `priority` of the set.
// Jobs the filter refuses go to the tail of the same queue, still queued.
// Given an empty stash (a worker taking any job from a shared queue), the
// taker also moves its share of a long queue into it.
bool take_from_queue(jq_queue_set* set, int32_t priority, int32_t filter, jq_job* out,
                     jq_stash* stash = nullptr, int32_t worker_index = -1) {
  jq_queue_inbox* inbox = inbox_of(set, priority);
  LONG pushed_seen = 0;
  auto queued_now = [&] {
    const LONG taken = __atomic_load_n(&set->taken[priority], __ATOMIC_SEQ_CST);
    pushed_seen = __atomic_load_n(&inbox->pushed, __ATOMIC_SEQ_CST);
    return (LONG)((uint32_t)pushed_seen - (uint32_t)taken);
  };
  LONG n = queued_now();
  if (n < 1) return false;
  jq_queue* queue = &set->queues[priority];
  LONG tries = 0;
  while (n > 0) {
    if (tries >= n + 1) return false;
    // The items next in line were written by the submitter's processor:
    // fetched while this thread waits for the queue, they are at hand once
    // it holds it (items of a block lie one after another).
    if (const char* head = reinterpret_cast<const char*>(queue->first)) {
      __builtin_prefetch(head);
      __builtin_prefetch(head + 64);
    }
    if (!queue_enter(queue, inbox, set, priority, pushed_seen)) return false;
    if (queue->first == nullptr) queue_drain(queue, inbox);
    jq_queue_item* item = queue->first;
    if (item == nullptr) {
      queue_leave(queue, inbox);
      return false;
    }
    ++tries;
    const bool runnable = filter == -1 || item->job.type_id == filter;
    if (runnable) {
      queue->first = item->next;
      if (queue->first == nullptr) queue->last = nullptr;
      *out = item->job;
      jq_queue_item* freed_last = item;
      // Half of what waits, at most a stash: the other takers find the
      // rest here, and what they miss in the stash.
      jq_job share[jq_stash_size];
      LONG moved = 0;
      // Only the worker adds to its stash, so one found empty stays so.
      if (stash != nullptr && __atomic_load_n(&stash->count, __ATOMIC_ACQUIRE) == 0) {
        LONG room = (queued_in(set, inbox, priority) - 1) / 2;
        if (room > jq_stash_size) room = jq_stash_size;
        while (moved < room) {
          if (queue->first == nullptr) queue_drain(queue, inbox);
          jq_queue_item* next = queue->first;
          if (next == nullptr) break;
          queue->first = next->next;
          if (queue->first == nullptr) queue->last = nullptr;
          share[moved++] = next->job;
          next->next = item;
          item = next;
        }
      }
      freed_last->next = queue->free_items;
      queue->free_items = item;
      count_up(&set->taken[priority], 1 + moved);
      queue_leave(queue, inbox);
      if (moved != 0) stash_fill(stash, priority, worker_index, share, moved);
      count_taken(out);
      return true;
    }
    // Back to the tail, behind everything submitted so far: the same item
    // moves, so the job never leaves the queue and no count changes.
    queue_drain(queue, inbox);
    if (item->next != nullptr) {
      queue->first = item->next;
      item->next = nullptr;
      queue->last->next = item;
      queue->last = item;
    }
    queue_leave(queue, inbox);
    n = queued_now();
  }
  return false;
}

// The index of a worker record among the workers, or -1 (the waiting
// threads' record).
int32_t worker_index_of(const jq_worker* worker) {
  if (worker == &g_jq.main_record || g_jq.workers == nullptr) return -1;
  return static_cast<int32_t>(worker - g_jq.workers);
}

// A job from another worker's stash of that priority.
bool steal(int32_t own_index, int32_t priority, int32_t filter, jq_job* out) {
  uint32_t holders = (uint32_t)__atomic_load_n(&g_stashed[priority], __ATOMIC_ACQUIRE);
  if (own_index >= 0 && own_index < jq_stash_workers) holders &= ~(1u << own_index);
  while (holders != 0) {
    const int32_t i = __builtin_ctz(holders);
    holders &= holders - 1;
    if (take_from_stash(&g_stashes[i][priority], priority, i, filter, out)) return true;
  }
  return false;
}

bool fetch(jq_worker* worker, int32_t filter, jq_job* out) {
  const int32_t index = worker_index_of(worker);
  const bool stashing = index >= 0 && index < jq_stash_workers;
  for (int32_t p = 0; p < jq_priority_count; ++p) {
    // The own stash first: its jobs came before those still on the queue.
    if (stashing && g_stashes[index][p].count > 0 && take_from_stash(&g_stashes[index][p], p, index, filter, out))
      return true;
    // The waiting threads' record has no queues of its own in use: no
    // worker id names it.
    const bool own = worker != &g_jq.main_record;
    const LONG own_queued = own ? queued_in(&worker->queues, inbox_of(&worker->queues, p), p) : 0;
    if (own_queued + queued_in(&g_jq.shared, &g_jq.shared_inboxes[p], p) > 0) {
      if (own_queued > 0 && take_from_queue(&worker->queues, p, filter, out)) return true;
      // Urgent jobs are taken one at a time: every worker gets its own. A
      // stopping worker stashes nothing more.
      const bool share = stashing && filter == -1 && p != jq_priority_high && g_jq.stop == 0;
      if (take_from_queue(&g_jq.shared, p, filter, out, share ? &g_stashes[index][p] : nullptr, index)) return true;
    }
    if (__atomic_load_n(&g_stashed[p], __ATOMIC_ACQUIRE) != 0 && steal(index, p, filter, out)) return true;
  }
  return false;
}

inline __attribute__((always_inline)) void count_finished(const jq_job* job) {
  const int32_t type_id = job->type_id;
  const int shard = own_shard();
  if (type_id != -1 && type_record(type_id) != nullptr) InterlockedIncrement(&type_shard(shard, type_id)->finished);
  InterlockedIncrement(&g_jq.totals.shards[shard].finished);
}

void run_job(jq_job* job) {
  job->descriptor->callback(job);
  count_finished(job);
}

// Whether the worker has nothing to take: its own queues and the shared ones
// count no job and no stash holds one. These are the counts fetch looks at (two lines), where the
// total would read every shard; jobs on another worker's own queues are no
// work for this one.
bool nothing_for(const jq_worker* worker) {
  LONG n = 0;
  for (int32_t p = 0; p < jq_priority_count; ++p) {
    n += queued_in(&worker->queues, inbox_of(const_cast<jq_queue_set*>(&worker->queues), p), p) +
         queued_in(&g_jq.shared, &g_jq.shared_inboxes[p], p);
    if (__atomic_load_n(&g_stashed[p], __ATOMIC_SEQ_CST) != 0) return false;
  }
  return n <= 0;
}

// Watches the counts for a short while, looking less often the longer it
// watches: every look pulls in the lines the submitters write.
void watch_for_work(const jq_worker* worker) {
  int pauses = 1;
  for (int round = 0; round < jq_idle_spins && nothing_for(worker); ++round) {
    if (g_jq.stop != 0 || g_jq.keep_awake != 0) return;
    for (int i = 0; i < pauses; ++i) cpu_relax();
    if (pauses < jq_idle_backoff) pauses *= 2;
  }
}

// Waits while the worker has nothing to take; false when the workers are to
// stop. A worker first watches the counts for a short while, then sleeps on
// the work event for at most 1 ms at a time. Counting itself asleep is an
// interlocked step (a full barrier) before it looks at the counts once more,
// and a submitter counts its job in its queue's count (an interlocked step)
// before it looks for sleepers, so a job is either seen here or its
// submitter wakes this worker.
bool wait_for_work(const jq_worker* worker) {
  watch_for_work(worker);
  while (nothing_for(worker)) {
    if (g_jq.stop != 0) break;
    if (g_jq.keep_awake != 0) {
      // Kept awake: the worker looks again at once, but lets the line it
      // watches rest between looks.
      for (int i = 0; i < jq_idle_backoff; ++i) cpu_relax();
      break;
    }
    rearm_wake();
    InterlockedIncrement(&g_jq.workers_asleep);
    if (nothing_for(worker) && g_jq.stop == 0) WaitForSingleObject(g_jq.work_event, 1);
    InterlockedDecrement(&g_jq.workers_asleep);
  }
  return g_jq.stop == 0;
}

// Runs jobs through `buffer` until none is found; `once` returns then (a
// waiting thread) with whether it ran any, otherwise the worker waits for
// more until told to stop.
bool worker_run(jq_worker* worker, jq_job* buffer, int32_t filter, bool once) {
  if (!once && !wait_for_work(worker)) return false;
  const bool own_buffer = buffer == worker->buffer;
  bool ran = false;
  for (;;) {
    // A stopping worker leaves the jobs still queued to whoever waits next.
    while ((once || g_jq.stop == 0) && fetch(worker, filter, buffer)) {
      if (own_buffer) worker->jobs_in_buffer = 1;
      run_job(buffer);
      ran = true;
      if (own_buffer) worker->jobs_in_buffer = 0;
    }
    if (once) return ran;
    if (!wait_for_work(worker)) return ran;
  }
}

thread_local bool t_on_worker = false;

DWORD WINAPI worker_proc(LPVOID parameter) {
  auto* worker = static_cast<jq_worker*>(parameter);
  t_on_worker = true;
  worker_run(worker, worker->buffer, -1, false);
  return 0;
}

jq_job* new_job_buffer() { return static_cast<jq_job*>(default_heap_mspace_alloc(sizeof(jq_job), 8)); }

}  // namespace

void jq_init() {
  g_jq.totals.submitted = 0;
  for (jq_total_shard& shard : g_jq.totals.shards) {
    shard.taken = 0;
    shard.finished = 0;
  }
  for (int32_t p = 0; p < jq_priority_count; ++p) {
    g_jq.shared.taken[p] = 0;
    g_jq.shared_inboxes[p].pushed = 0;
  }
  g_jq.workers_asleep = 0;
  g_jq.wake_pending = 0;
  g_jq.event_holds = 0;
  g_jq.work_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_jq.second_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

void jq_set_job_type_capacity(int32_t capacity) {
  jq_wait(-1, true, true);
  spin_lock_enter(&g_jq.spin_lock);
  if (g_jq.types != nullptr) aligned_free(g_jq.types);
  g_jq.types = nullptr;
  g_jq.type_submitted = nullptr;
  g_jq.type_done = nullptr;
  g_jq.type_capacity = 0;
  g_jq.free_type_head = -1;
  if (capacity > 0) {
    // The flows ride in the same block after the records, the submitted
    // counters and the taken and finished pairs each from a line of their own.
    const size_t records = capacity * sizeof(jq_job_type);
    const size_t done_at = (records + capacity * sizeof(LONG) + 63) & ~size_t(63);
    const size_t row_bytes = (capacity * sizeof(jq_done) + 63) & ~size_t(63);
    const size_t bytes = done_at + jq_shard_count * row_bytes;
    auto* types = static_cast<jq_job_type*>(aligned_alloc(bytes, 128, 0));
    if (types != nullptr) {
      memset(types, 0, bytes);
      for (int32_t i = 0; i < capacity; ++i) types[i].next_free = i + 1 < capacity ? i + 1 : -1;
      g_jq.types = types;
      g_jq.type_submitted = reinterpret_cast<volatile LONG*>(types + capacity);
      g_jq.type_done = reinterpret_cast<jq_done*>(reinterpret_cast<char*>(types) + done_at);
      g_jq.type_row_bytes = row_bytes;
      g_jq.type_capacity = capacity;
      g_jq.free_type_head = 0;
    }
  }
  spin_lock_leave(&g_jq.spin_lock);
}

int32_t jq_register_job_type() {
  spin_lock_enter(&g_jq.spin_lock);
  int32_t id = g_jq.free_type_head;
  if (id >= g_jq.type_capacity) id = -1;  // no table (capacity 0)
  if (id >= 0) {
    jq_job_type* type = &g_jq.types[id];
    g_jq.free_type_head = type->next_free;
    type->queued = 0;
    type->cleared = 0;
    type->running = 0;
    g_jq.type_submitted[id] = 0;
    for (int k = 0; k < jq_shard_count; ++k) {
      type_shard(k, id)->taken = 0;
      type_shard(k, id)->finished = 0;
    }
  }
  spin_lock_leave(&g_jq.spin_lock);
  if (id < 0) debug_printf("jq_register_job_type: the job-type table is full\n");
  return id;
}

void jq_unregister_job_type(int32_t type_id) {
  jq_wait(-1, true, true);
  spin_lock_enter(&g_jq.spin_lock);
  if (jq_job_type* type = type_record(type_id)) {
    type->next_free = g_jq.free_type_head;
    g_jq.free_type_head = type_id;
  }
  spin_lock_leave(&g_jq.spin_lock);
}

void jq_set_job_capacity(int32_t capacity) {
  // Queue items grow on demand, so the capacity sets no limit; the call only
  // makes sure nothing is in flight.
  jq_wait(-1, true, true);
}

void jq_set_worker_count(int32_t count) {
  if (g_jq.worker_count > 0) {
    jq_wait(-1, true, true);
    jq_stop_workers();
  }
  if (count < 0) count = 0;
  g_jq.workers = nullptr;
  g_jq.worker_count = 0;
  if (count > 0) {
    auto* workers = static_cast<jq_worker*>(aligned_alloc(count * sizeof(jq_worker), 8, 0));
    if (workers == nullptr) return;
    const size_t inbox_bytes = count * jq_priority_count * sizeof(jq_queue_inbox);
    auto* inboxes = static_cast<jq_queue_inbox*>(aligned_alloc(inbox_bytes, 64, 0));
    if (inboxes == nullptr) {
      aligned_free(workers);
      return;
    }
    memset(workers, 0, count * sizeof(jq_worker));
    memset(inboxes, 0, inbox_bytes);
    g_jq.workers = workers;
    g_jq.worker_inboxes = inboxes;
    g_jq.worker_count = count;
  }
  jq_start_workers();
}

void jq_start_workers() {
  char name[24];
  for (int32_t i = 0; i < g_jq.worker_count; ++i) {
    jq_worker* worker = &g_jq.workers[i];
    worker->batch_size = 1;
    worker->buffer = new_job_buffer();
    worker->jobs_in_buffer = 0;
    worker->worker_id = -1;
    DWORD thread_id = 0;
    worker->thread = CreateThread(nullptr, 0, worker_proc, worker, CREATE_SUSPENDED, &thread_id);
    worker->thread_id = thread_id;
    snprintf(name, sizeof name, "JQ worker %d", static_cast<int>(i));
    jq_set_thread_name(thread_id, name);
    ResumeThread(worker->thread);
  }
  jq_worker* main = &g_jq.main_record;
  main->batch_size = 1;
  if (main->buffer == nullptr) main->buffer = new_job_buffer();
  main->jobs_in_buffer = 0;
  main->worker_id = -1;
  jq_set_thread_name(static_cast<uint32_t>(-1), "Game Master");
}

bool jq_on_worker_thread() { return t_on_worker; }

void jq_submit(const jq_job& job, int32_t priority) { submit_to_set(&g_jq.shared, job, priority); }

// Each wake of a sleeping worker can hand it the submitter's own processor;
// a burst woken once lets the submitter queue all of it first.
void jq_submit_deferred(const jq_job& job, int32_t priority) { submit_to_set(&g_jq.shared, job, priority, false); }

void jq_submit_to_worker(const jq_job& job, int32_t priority, int32_t worker_id) {
  jq_worker* worker = jq_find_worker(worker_id);
  submit_to_set(worker != nullptr ? &worker->queues : &g_jq.shared, job, priority);
}

// The end of a wait that kept the work event set: the event is reset and the
// wakes start again from a clear flag; a job queued meanwhile for a sleeping
// worker gets its wake now.
static void release_work_event() {
  if (InterlockedDecrement(&g_jq.event_holds) != 0) return;
  ResetEvent(g_jq.work_event);
  InterlockedExchange(&g_jq.wake_pending, 0);
  for (int32_t p = 0; p < jq_priority_count; ++p) {
    if (queued_in(&g_jq.shared, &g_jq.shared_inboxes[p], p) > 0) {
      wake_sleepers();
      break;
    }
  }
}

// No thread ever waits on the second event, so pulsing it releases no one:
// the wait only sets and resets it when asked to keep it set.
void jq_wait(int32_t type_id, bool set_work_event, bool set_second_event) {
  if (set_work_event) {
    InterlockedIncrement(&g_jq.event_holds);
    SetEvent(g_jq.work_event);
  } else if (g_jq.workers_asleep > 0 && jq_queued_count(type_id) > 1) {
    wake_sleepers();
  }
  if (set_second_event) SetEvent(g_jq.second_event);

  // An unknown type has nothing in flight.
  const bool known = type_id == -1 || type_record(type_id) != nullptr;

  // Every waiting thread runs jobs through a buffer of its own: a job being
  // run here must not be overwritten by another waiter's fetch, nor by a
  // wait that one of its callbacks starts.
  jq_job buffer;
  int idle = 0;
  for (;;) {
    for (int poll = 0; poll < jq_wait_polls; ++poll) {
      const LONG done = known ? sum_finished(type_id) : 0;
      if (!known || read_submitted(type_id) == done) {
        if (set_work_event) release_work_event();
        if (set_second_event) ResetEvent(g_jq.second_event);
        return;
      }
      // Nothing to run here: the awaited jobs run elsewhere. After a short
      // watch the waiter gives its time to them (on a busy machine they
      // may be waiting for a processor).
      if (worker_run(&g_jq.main_record, &buffer, type_id, true)) {
        idle = 0;
      } else if (++idle < jq_waiter_spins) {
        // Each look reads the lines the running threads write with every
        // job (their finished counts, their stashes): looking less often
        // the longer nothing is found lets them keep those lines.
        for (int i = 0, n = idle < 6 ? 1 << idle : 64; i < n; ++i) cpu_relax();
      } else {
        SwitchToThread();
      }
    }
    if (!set_work_event) wake_sleepers();
  }
}

bool jq_run_one(int32_t type_id) {
  if (type_record(type_id) == nullptr) return false;
  // A buffer of its own, as in jq_wait: the job may start a wait that runs
  // other jobs on this thread.
  jq_job buffer;
  if (!fetch(&g_jq.main_record, type_id, &buffer)) return false;
  run_job(&buffer);
  return true;
}

int32_t jq_queued_count(int32_t type_id) {
  if (type_id != -1 && type_record(type_id) == nullptr) return 0;
  const LONG taken = sum_taken(type_id);
  return (int32_t)((uint32_t)read_submitted(type_id) - (uint32_t)taken);
}

int32_t jq_running_count(int32_t type_id) {
  if (type_id != -1 && type_record(type_id) == nullptr) return 0;
  const LONG finished = sum_finished(type_id);
  return (int32_t)((uint32_t)sum_taken(type_id) - (uint32_t)finished);
}

void jq_lock() {
  spin_lock_enter(&g_jq.spin_lock);
  InterlockedIncrement(&g_jq.lock_holders);
}

void jq_unlock() {
  if (InterlockedDecrement(&g_jq.lock_holders) == 0) wake_sleepers();
  spin_lock_leave(&g_jq.spin_lock);
}

void jq_keep_workers_awake() {
  if (InterlockedIncrement(&g_jq.keep_awake) > 0) wake_sleepers();
}

void jq_let_workers_sleep() { InterlockedDecrement(&g_jq.keep_awake); }

void jq_wake_workers() { wake_sleepers(); }

bool jq_hold_worker(int32_t worker_id) {
  jq_worker* worker = jq_find_worker(worker_id);
  if (worker == nullptr) return false;
  return InterlockedIncrement(&worker->hold_count) > 0;
}

void jq_release_worker(int32_t worker_id) {
  if (jq_worker* worker = jq_find_worker(worker_id)) InterlockedDecrement(&worker->hold_count);
}

jq_worker* jq_find_worker(int32_t worker_id) {
  if (worker_id < 1) return nullptr;
  for (int32_t i = 0; i < g_jq.worker_count; ++i) {
    if (g_jq.workers[i].worker_id == worker_id) return &g_jq.workers[i];
  }
  return nullptr;
}

int32_t jq_worker_count() { return g_jq.worker_count; }

void jq_stop() {
  if (g_jq.worker_count <= 0) return;
  jq_wait(-1, true, true);
  spin_lock_enter(&g_jq.spin_lock);
  spin_lock_leave(&g_jq.spin_lock);
  jq_stop_workers();
}

void jq_stop_workers() {
  g_jq.stop = 1;
  SetEvent(g_jq.work_event);
  SetEvent(g_jq.second_event);
  for (int32_t i = 0; i < g_jq.worker_count; ++i) {
    jq_worker* worker = &g_jq.workers[i];
    WaitForSingleObject(worker->thread, INFINITE);
    CloseHandle(worker->thread);
    worker->thread = nullptr;
    if (worker->buffer != nullptr) heap_free(worker->buffer);
    worker->buffer = nullptr;
    // What the worker stashed and did not run goes back to the tail of its
    // shared queue, still queued, for whoever waits next.
    if (i < jq_stash_workers) {
      for (int32_t p = 0; p < jq_priority_count; ++p) {
        jq_stash* stash = &g_stashes[i][p];
        stash_enter(stash);
        for (LONG k = 0; k < stash->count; ++k) {
          if (!queue_append(&g_jq.shared.queues[p], &g_jq.shared_inboxes[p], stash->jobs[stash->head + k]))
          {
            // Counted through to its end, so no wait is left waiting for it.
            debug_printf("jq_stop_workers: no memory for queue items, job dropped\n");
            count_taken(&stash->jobs[stash->head + k]);
            count_finished(&stash->jobs[stash->head + k]);
          }
        }
        stash->count = 0;
        stash->head = 0;
        __atomic_fetch_and(&g_stashed[p], ~(1L << i), __ATOMIC_SEQ_CST);
        stash_leave(stash);
      }
    }
    // Items are never given back; a worker's free ones join the shared
    // queue of their priority so they stay in use after its record goes.
    for (int32_t p = 0; p < jq_priority_count; ++p) {
      jq_queue* own = &worker->queues.queues[p];
      jq_queue* shared = &g_jq.shared.queues[p];
      jq_queue_inbox* own_inbox = &g_jq.worker_inboxes[i * jq_priority_count + p];
      for (jq_queue_item** list : {&own->free_items, &own_inbox->spare}) {
        while (jq_queue_item* item = *list) {
          *list = item->next;
          queue_enter(shared, &g_jq.shared_inboxes[p]);
          item->next = shared->free_items;
          shared->free_items = item;
          queue_leave(shared, &g_jq.shared_inboxes[p]);
        }
      }
    }
  }
  g_jq.stop = 0;
  ResetEvent(g_jq.work_event);
  g_jq.wake_pending = 0;
  ResetEvent(g_jq.second_event);
  if (g_jq.workers != nullptr) aligned_free(g_jq.workers);
  if (g_jq.worker_inboxes != nullptr) aligned_free(g_jq.worker_inboxes);
  g_jq.workers = nullptr;
  g_jq.worker_inboxes = nullptr;
  g_jq.worker_count = 0;
}

void jq_shutdown() {
  if (g_jq.worker_count > 0) jq_stop_workers();
  jq_wait(-1, true, true);
  spin_lock_enter(&g_jq.spin_lock);
  if (g_jq.types != nullptr) aligned_free(g_jq.types);
  g_jq.types = nullptr;
  g_jq.type_submitted = nullptr;
  g_jq.type_done = nullptr;
  g_jq.type_capacity = 0;
  g_jq.free_type_head = 0;
  spin_lock_leave(&g_jq.spin_lock);
  if (g_jq.main_record.buffer != nullptr) heap_free(g_jq.main_record.buffer);
  g_jq.main_record.buffer = nullptr;
  CloseHandle(g_jq.work_event);
  CloseHandle(g_jq.second_event);
  g_jq.work_event = nullptr;
  g_jq.second_event = nullptr;
}

void jq_set_thread_name(uint32_t thread_id, const char* name) {
  // The debugger's naming record; with no debugger attached the exception is
  // swallowed by the frame around it (the kernel layer returns from it).
  struct {
    DWORD type;
    LPCSTR name;
    DWORD thread_id;
    DWORD flags;
  } info = {0x1000, name, thread_id, 0};
  RaiseException(MS_VC_EXCEPTION, 0, sizeof(info) / sizeof(ULONG_PTR),
                 reinterpret_cast<const ULONG_PTR*>(&info));
}

jq_worker* jq_worker_records() { return g_jq.workers; }
jq_worker* jq_main_record() { return &g_jq.main_record; }
jq_queue_set* jq_shared_queues() { return &g_jq.shared; }
jq_queue_inbox* jq_shared_inbox(int32_t priority) { return &g_jq.shared_inboxes[priority]; }
int32_t jq_queued_on(jq_queue_set* set, int32_t priority) {
  if (set == nullptr || priority < 0 || priority >= jq_priority_count) return 0;
  return queued_in(set, inbox_of(set, priority), priority);
}
bool jq_workers_stopping() { return g_jq.stop != 0; }
HANDLE jq_work_event() { return g_jq.work_event; }
