#include "core/jobs/job_queue.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "core/debug/debug.h"
#include "core/jobs/job_checker.h"
#include "core/jobs/job_processors.h"
#include "core/jobs/job_queue_records.h"
#include "core/locks/spin_lock.h"
#include "core/locks/visit_slots.h"
#include "core/memory/heap.h"
#include "win32/win_affinity.h"
#include "win32/windows.h"

namespace {

// The system's waits and events, for the queue's steps: after each the
// thread checker is told again that the steps are hidden (its wrappers of
// the system's calls can turn the skipping off).
inline void yield_thread() {
  SwitchToThread();
  jq_checker::still_hidden();
}
inline void set_event(HANDLE event) {
  SetEvent(event);
  jq_checker::still_hidden();
}
inline void reset_event(HANDLE event) {
  ResetEvent(event);
  jq_checker::still_hidden();
}
inline void wait_for(HANDLE handle, DWORD milliseconds) {
  WaitForSingleObject(handle, milliseconds);
  jq_checker::still_hidden();
}

// The flow of jobs through the queue as three counters that only rise:
// jobs submitted, taken and finished. The counts are differences:
// queued = submitted - taken, running = taken - finished. Each difference
// reads the later counter first, so it never comes out below the truth. A
// waiter reads finished before submitted: every job it saw finish was
// submitted before that read, so the two are equal only when every job
// submitted by then has finished, even one that a finishing job (or a
// thread it waited for) submitted just before.
//
// Every thread that submits or runs jobs counts them in a slot of its own:
// a row of counters that only it writes, each step a plain add published by
// a release store, so no counter line passes between threads with every
// job and no step needs an interlocked instruction. A count sums the slots
// in use, reading every slot of the later counter before any of the
// earlier one. Threads beyond the slots share one more row, which they
// change by interlocked steps. A slot goes back when its thread ends: its
// counts move to a row of their own (the departed threads'), under a
// sequence word that the sums read before and after, so that no sum sees
// them twice or not at all.
enum { jq_slot_count = 32, jq_shared_slot = jq_slot_count, jq_departed_slot = jq_slot_count + 1, jq_rows = jq_slot_count + 2 };

struct alignas(64) jq_flow {
  volatile LONG submitted;
  volatile LONG taken;
  volatile LONG finished;
};

// A type's counters in one slot (the rows of all types of a slot lie side
// by side beside the job-type table).
struct jq_type_flow {
  volatile LONG submitted;
  volatile LONG taken;
  volatile LONG finished;
};

inline LONG read_counter(const volatile LONG* counter) { return __atomic_load_n(counter, __ATOMIC_SEQ_CST); }

inline void cpu_relax() { __builtin_ia32_pause(); }

// Counted by the only thread that changes it (a slot's counters, and the
// counts kept under a queue's or an inbox's word): a plain add, published
// with a release store.
inline void count_up(volatile LONG* counter, LONG n) {
  const uint32_t value = (uint32_t)__atomic_load_n(counter, __ATOMIC_RELAXED) + (uint32_t)n;
  __atomic_store_n(counter, (LONG)value, __ATOMIC_RELEASE);
}

inline void count_in_slot(volatile LONG* counter, int slot, LONG n) {
  if (slot == jq_shared_slot) {
    InterlockedExchangeAdd(counter, n);
  } else {
    count_up(counter, n);
  }
}

// A slot's stash: a thread that takes from a shared queue of normal or low
// priority takes the jobs behind the one it runs in one go (at most
// jq_stash_size), so the takers meet at the shared queue once for many
// jobs instead of once for each (and a thread alone takes its jobs from an
// array rather than through the queue). The stashed
// jobs are still queued: counted as such, run by their thread next, and
// taken by any other thread that finds nothing else to run when the stash
// holds more work than its owner gets through soon, or its owner is stuck
// in a job (see worth_stealing; such a thief takes half), so no job waits
// for a busy thread. Guarded by its own word; a bit per slot and priority
// says which hold jobs. Only the slot's thread adds to its stash, and only
// while it is empty.
enum { jq_stash_size = 32 };

struct alignas(64) jq_stash {
  volatile LONG owner;  // 1 while a thread holds it
  volatile LONG count;  // jobs from jobs[head] on
  uint32_t head;
  volatile LONG version;  // raised by every fill and every take
  jq_job jobs[jq_stash_size];
};

// Kept for the life of the process, like the slots they belong to.
volatile LONG g_slot_owner[jq_slot_count];  // thread id, 0 while free
alignas(64) volatile LONG g_slots_held;     // bit k: slot k has a thread
volatile LONG g_fold_sequence;              // odd while a slot's counts move
jq_flow g_flows[jq_rows];
jq_stash g_stashes[jq_slot_count][jq_priority_count];
// How long the callbacks of jobs from each shared queue take, as sampled
// (processor clock ticks; 0 until a job has been timed). Written by any
// thread that times one: a lost update only leaves an older figure.
alignas(64) volatile LONG g_job_ticks[jq_priority_count];

// Each slot's lanes into the shared queues (see jq_lane), and per priority
// a bit for each lane that has had a job (set once, when the lane starts).
jq_lane g_lanes[jq_slot_count][jq_priority_count];
alignas(64) volatile LONG g_lanes_started[jq_priority_count];

inline uint32_t lanes_started(int32_t priority) {
  return (uint32_t)__atomic_load_n(&g_lanes_started[priority], __ATOMIC_ACQUIRE);
}
alignas(64) volatile LONG g_stashed[jq_priority_count];  // bit k: slot k's stash holds jobs

// Each worker's box for one job handed to it alone (jq_post_to_worker), on
// a line of its own that only changes when a job is put in or taken out:
// the worker finds the job at its next look without meeting the other
// workers at a shared queue. 0 empty, 2 while a job is put in, 1 full.
enum { jq_mailboxes = 16 };
struct alignas(64) jq_mailbox {
  volatile LONG state;
  jq_job job;
};
jq_mailbox g_mailboxes[jq_mailboxes];

thread_local int t_slot = -1;

void release_slot();

// Gives the slot back when the thread ends (workers give theirs back
// themselves, before the thread is seen to end).
struct slot_release {
  bool armed = false;
  ~slot_release() { release_slot(); }
};
thread_local slot_release t_slot_release;

int acquire_slot() {
  t_slot_release.armed = true;
  const LONG id = static_cast<LONG>(GetCurrentThreadId());
  jq_checker::still_hidden();
  for (int k = 0; k < jq_slot_count; ++k) {
    if (g_slot_owner[k] != 0 || InterlockedCompareExchange(&g_slot_owner[k], id, 0) != 0) continue;
    __atomic_fetch_or(&g_slots_held, (LONG)(1u << k), __ATOMIC_SEQ_CST);
    t_slot = k;
    return k;
  }
  t_slot = jq_shared_slot;
  return t_slot;
}

// The calling thread's slot, taken the first time it asks.
inline int own_slot() {
  const int slot = t_slot;
  return slot >= 0 ? slot : acquire_slot();
}

inline uint32_t slots_held() { return (uint32_t)read_counter(&g_slots_held); }

struct jq_state;
jq_type_flow* type_flow(int slot, int32_t type_id);

struct jq_state {
  int32_t worker_count;
  jq_worker* workers;
  jq_worker main_record;
  // On a line of its own: its owner words and counts change with every take.
  alignas(64) jq_queue_set shared;
  // The submitters' side of each queue: of the shared set, of the waiting
  // threads' record and of each worker record (worker_count * 3 of them).
  jq_queue_inbox shared_inboxes[jq_priority_count];
  jq_queue_inbox main_inboxes[jq_priority_count];
  jq_queue_inbox* worker_inboxes;

  alignas(64) jq_job_type* types;
  // Each type's flow, beside the table (the records' count words stay 0):
  // one row per slot and the shared row, each a whole number of lines.
  jq_type_flow* type_flows;
  size_t type_row_bytes;
  int32_t type_capacity;
  int32_t free_type_head;

  // Until when the workers spin no more (processor clock), see
  // jq_busy_ticks.
  alignas(64) uint64_t busy_until;
  // Set while the queue's threads outnumber the processors the process may
  // run on (see jq_threads_oversubscribed); written only as workers start.
  bool oversubscribed;
  // What the idle and kept-awake workers read at every look, on a line of
  // its own: a batch writes it twice (keep-awake up, then down).
  alignas(64) volatile LONG keep_awake;
  volatile LONG stop;
  // Counts jq_expect_jobs calls: a worker that sees it move takes a fresh
  // idle watch (see take_expect_watch).
  volatile LONG expect_serial;
  // The workers that take jobs: those at places below it (jq_set_active_workers).
  // The others sleep on the active event, which is set while the limit rises.
  volatile LONG active_limit = jq_all_workers;
  // Up from the first jq_set_active_workers on, for the process (a new
  // jq_init keeps it): only then do the workers' looks raise their fetch
  // flags, so a run that never parks pays nothing for them.
  volatile LONG parking_armed = 0;
  HANDLE active_event;
  HANDLE work_event;
  HANDLE second_event;
  // The sleepers' and wakers' words: written when a worker goes to sleep or
  // a wake sets the event.
  alignas(64) volatile LONG workers_asleep;
  // 1 from the wake that sets the work event until a worker about to sleep
  // resets it: while it is set nobody sets it again.
  volatile LONG wake_pending;
  // When the wake that set the work event was made (processor clock): a
  // worker that gets its processor back long after it is busy elsewhere.
  uint64_t woken_at;
  // Waits that keep the work event set (jq_wait with its flag): while any
  // runs, no worker resets the event before it sleeps.
  volatile LONG event_holds;
  // Orders a worker's look at the holds and its reset of the event against
  // a hold's start (the count, then the set) and its end: a hold that began
  // between the look and the reset would have its set undone.
  uint32_t event_lock;
  // The callers' lock, written by each batch's thread as it opens and ends
  // the batch, apart from the lines the spinning workers read.
  alignas(64) volatile LONG lock_holders;
  uint32_t spin_lock;  // guards the job-type table; jq_lock lets callers share it
  // Guards the counter rows beside the table while a departing thread's
  // counts move, a type's are cleared or the table changes: a thread can
  // end while another holds the job-queue lock.
  uint32_t rows_lock;
};

jq_state g_jq;

// The workers that take jobs now.
inline int32_t active_count() {
  const LONG limit = __atomic_load_n(&g_jq.active_limit, __ATOMIC_RELAXED);
  return limit < g_jq.worker_count ? limit : g_jq.worker_count;
}

jq_type_flow* type_flow(int slot, int32_t type_id) {
  return reinterpret_cast<jq_type_flow*>(reinterpret_cast<char*>(g_jq.type_flows) + slot * g_jq.type_row_bytes) +
         type_id;
}

// Sums one counter over every slot in use and the shared row, for a known
// type (type_id >= 0) or the totals (-1).
LONG sum_counter(int32_t type_id, size_t offset) {
  for (;;) {
    const LONG sequence = read_counter(&g_fold_sequence);
    if (sequence & 1) {
      cpu_relax();
      continue;
    }
    uint32_t sum = 0;
    auto add = [&](int slot) {
      const char* row = type_id < 0 ? reinterpret_cast<const char*>(&g_flows[slot])
                                    : reinterpret_cast<const char*>(type_flow(slot, type_id));
      sum += (uint32_t)read_counter(reinterpret_cast<const volatile LONG*>(row + offset));
    };
    for (uint32_t held = slots_held(); held != 0; held &= held - 1) add(__builtin_ctz(held));
    add(jq_shared_slot);
    add(jq_departed_slot);
    if (read_counter(&g_fold_sequence) == sequence) return (LONG)sum;
  }
}
LONG sum_submitted(int32_t type_id) { return sum_counter(type_id, offsetof(jq_flow, submitted)); }

// Whether every job of the type (every job, for -1) submitted so far has
// finished: finished read from every row before submitted from any, in one
// look at the rows.
bool flow_settled(int32_t type_id) {
  for (;;) {
    const LONG sequence = read_counter(&g_fold_sequence);
    if (sequence & 1) {
      cpu_relax();
      continue;
    }
    const uint32_t held = slots_held();
    auto row = [&](int slot) -> const jq_type_flow* {
      return type_id < 0 ? reinterpret_cast<const jq_type_flow*>(&g_flows[slot]) : type_flow(slot, type_id);
    };
    uint32_t finished = (uint32_t)read_counter(&row(jq_shared_slot)->finished) +
                        (uint32_t)read_counter(&row(jq_departed_slot)->finished);
    for (uint32_t k = held; k != 0; k &= k - 1) finished += (uint32_t)read_counter(&row(__builtin_ctz(k))->finished);
    uint32_t submitted = (uint32_t)read_counter(&row(jq_shared_slot)->submitted) +
                         (uint32_t)read_counter(&row(jq_departed_slot)->submitted);
    for (uint32_t k = slots_held(); k != 0; k &= k - 1)
      submitted += (uint32_t)read_counter(&row(__builtin_ctz(k))->submitted);
    if (read_counter(&g_fold_sequence) == sequence) return submitted == finished;
  }
}
LONG sum_taken(int32_t type_id) { return sum_counter(type_id, offsetof(jq_flow, taken)); }
LONG sum_finished(int32_t type_id) { return sum_counter(type_id, offsetof(jq_flow, finished)); }
static_assert(offsetof(jq_flow, taken) == offsetof(jq_type_flow, taken), "one reader for both rows");
static_assert(offsetof(jq_flow, finished) == offsetof(jq_type_flow, finished), "one reader for both rows");
static_assert(offsetof(jq_flow, submitted) == offsetof(jq_type_flow, submitted), "one reader for both rows");

enum {
  jq_wait_polls = 10000,
  // How long a worker with nothing to do watches for work before it sleeps
  // on the work event, in processor clock ticks (about 100 us at 2.6 GHz):
  // a frame's passes follow one another after a few tens of microseconds of
  // the world thread's own work, and a worker woken from its sleep comes
  // tens of microseconds late to the next pass.
  jq_idle_watch_ticks = 262144,
  // Most pauses between two of those looks.
  jq_idle_backoff = 8,
  // Pauses at a busy queue before the thread gives way to another.
  jq_queue_spins = 1000,
  // Longest back-off of a taker at a busy queue, in pauses. The holder
  // leaves within a few hundred nanoseconds, even with a share to copy.
  jq_taker_backoff = 32,
  // Empty polls a waiting thread watches before it gives way between polls.
  jq_waiter_spins = 64,
  // How long a worker that found a shared queue short leaves it alone, in
  // processor clock ticks (about 1.5 us at 2.6 GHz).
  jq_dry_ticks = 4096,
  // The work a stash must still hold, at its owner's pace, to be worth
  // taking from: about 1.5 us, a few times what moving it costs.
  jq_steal_ticks = 4096,
  // Most pauses between two looks of a worker that finds nothing it may
  // take while the queues still show work.
  jq_retry_backoff = 64,
  // A job whose callback takes less than this (processor clock ticks, about
  // 100 ns at 2.6 GHz) costs more to hand to another processor than to run
  // where it is: its record and the lines it was read from pass between the
  // processors twice.
  jq_short_job_ticks = 256,
  // How long short jobs may wait with no thread taking any before the
  // workers take them after all (about 50 us at 2.6 GHz).
  jq_unattended_ticks = 131072,
  // One job in this many has its callback timed.
  jq_sample_every = 8,
  // Most pauses between two looks of a worker that leaves short jobs to
  // others (a fraction of jq_unattended_ticks).
  jq_short_backoff = 512,
  // A gap between two looks of a spinning worker longer than this (about
  // 1 ms at 2.6 GHz, a scheduler's time slice; a look takes under a
  // microsecond) means the worker lost its processor to another thread
  // while it spun. Shorter gaps are interrupts and, on a virtual machine,
  // the host taking the processor for a moment, which the workers' spinning
  // does not cause: on a loaded host a 3-worker run of the capacity scene
  // saw a gap past 50 us every 170 ms or so (past 0.5 ms a few times a run,
  // past 1 ms none), so a threshold of 50 us kept the workers from watching
  // for over half the run, each pass paid the wake of sleeping workers, and
  // the world frame took about 4% longer than with the workers watching.
  jq_preempted_ticks = 2621440,
};
// How long the workers spin no more once one of them lost its processor
// while spinning (about 100 ms at 2.6 GHz): the processors are
// oversubscribed, and a spinning worker only takes the time of the threads
// running jobs, and is then itself preempted with jobs in hand. Meanwhile
// an idle worker sleeps at once, and one kept awake gives its processor
// away between its looks. Spinning is tried again after it.
constexpr uint64_t jq_busy_ticks = 268435456;

// Whether the id names a record of the table (the capacity is 0 while there
// is no table).
inline bool known_type(int32_t type_id) { return (uint32_t)type_id < (uint32_t)g_jq.type_capacity; }

jq_job_type* type_record(int32_t type_id) { return known_type(type_id) ? &g_jq.types[type_id] : nullptr; }

// The thread checker's keys (see job_checker.h): a type's submits and its
// callbacks' ends, on two words of its record that the queue leaves alone;
// jobs of no type and the ends of every callback on keys of their own.
char g_untyped_submit_key;
char g_all_finished_key;
inline const void* submit_key(int32_t type_id) {
  return known_type(type_id) ? static_cast<const void*>(&g_jq.types[type_id].unused[0]) : &g_untyped_submit_key;
}
inline const void* finish_key(int32_t type_id) {
  return known_type(type_id) ? static_cast<const void*>(&g_jq.types[type_id].unused[1]) : &g_all_finished_key;
}

inline jq_queue_inbox* inbox_of(jq_queue_set* set, int32_t priority);

// Pushed less taken, over the chain and, for the shared set, the lanes.
// Taken is read first: both only rise, so the result is never below what
// could be taken when the first read was made.
inline LONG queued_in(jq_queue_set* set, int32_t priority) {
  const LONG taken = __atomic_load_n(&set->taken[priority], __ATOMIC_SEQ_CST);
  uint32_t pushed = (uint32_t)__atomic_load_n(&inbox_of(set, priority)->pushed, __ATOMIC_SEQ_CST);
  if (set == &g_jq.shared) {
    for (uint32_t lanes = lanes_started(priority); lanes != 0; lanes &= lanes - 1)
      pushed += (uint32_t)__atomic_load_n(&g_lanes[__builtin_ctz(lanes)][priority].pushed, __ATOMIC_SEQ_CST);
  }
  return (LONG)(pushed - (uint32_t)taken);
}

// The first job of a lane: the one after its last taken item.
inline jq_queue_item* lane_first(const jq_lane* lane) {
  const jq_queue_item* done = __atomic_load_n(&lane->done, __ATOMIC_ACQUIRE);
  return done != nullptr ? __atomic_load_n(&done->next, __ATOMIC_ACQUIRE) : nullptr;
}

// Whether a queue holds no job, from the lines that change only when a
// taker takes and when a submitter finds its chain or lane empty: the
// chain's first item and the stub's link, and each lane's last taken item.
inline bool queue_empty(jq_queue_set* set, int32_t priority) {
  const jq_queue_inbox* inbox = set == &g_jq.shared ? &g_jq.shared_inboxes[priority] : inbox_of(set, priority);
  const jq_queue_item* first = __atomic_load_n(&set->queues[priority].first, __ATOMIC_ACQUIRE);
  if (first != &inbox->stub) {
    if (first != nullptr) return false;
  } else if (__atomic_load_n(&inbox->stub.next, __ATOMIC_ACQUIRE) != nullptr) {
    return false;
  }
  if (set == &g_jq.shared) {
    for (uint32_t lanes = lanes_started(priority); lanes != 0; lanes &= lanes - 1)
      if (lane_first(&g_lanes[__builtin_ctz(lanes)][priority]) != nullptr) return false;
  }
  return true;
}

// The calling thread's id, as the owner words hold it.
thread_local LONG t_thread_id;
inline LONG own_thread_id() {
  if (t_thread_id == 0) {
    t_thread_id = static_cast<LONG>(GetCurrentThreadId());
    jq_checker::still_hidden();
  }
  return t_thread_id;
}

// A queue is held through its takers' word, on a line of its own beside the
// queue: it is taken by an interlocked compare-exchange (a full barrier),
// and the holder then writes its thread id into the queue's owner word and
// clears it again before it lets go (a release store). Threads waiting for
// the queue watch the takers' word, not the queue's line, so the holder's
// changes to the queue and the counts are not slowed by their reads. A busy
// queue is watched with plain reads, backing off longer after each lost try
// (so a submitter taking items among many takers still gets its turn), and
// after a while the thread gives way. A taker (given its set) gives up as
// soon as the queue shows no job.
bool queue_enter(jq_queue* queue, jq_queue_inbox* inbox, jq_queue_set* taker_set = nullptr, int32_t priority = 0) {
  const LONG id = own_thread_id();
  int spins = 0;
  int backoff = 1;
  while (inbox->taker_owner != 0 || InterlockedCompareExchange(&inbox->taker_owner, id, 0) != 0) {
    if (taker_set != nullptr && queue_empty(taker_set, priority)) return false;
    if (spins < jq_queue_spins) {
      for (int i = 0; i < backoff; ++i) cpu_relax();
      spins += backoff;
      if (taker_set != nullptr && backoff < jq_taker_backoff) backoff *= 2;
    } else {
      spins = 0;
      yield_thread();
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
  if (g_jq.workers_asleep > 0 && g_jq.wake_pending == 0 && InterlockedExchange(&g_jq.wake_pending, 1) == 0) {
    __atomic_store_n(&g_jq.woken_at, __builtin_ia32_rdtsc(), __ATOMIC_RELAXED);
    set_event(g_jq.work_event);
  }
}

// Before a worker counts itself asleep: the event set by an earlier wake is
// reset, and only then may the next wake set it again (a wake in between
// finds the flag still up, and the worker sees its job when it looks at the
// counts once more). Left alone while a wait keeps it set: the holds are
// looked at again under the event's lock, which a hold's start takes too.
void rearm_wake() {
  if (g_jq.wake_pending == 0 || g_jq.event_holds != 0) return;
  spin_lock_enter(&g_jq.event_lock);
  if (g_jq.event_holds == 0) {
    reset_event(g_jq.work_event);
    InterlockedExchange(&g_jq.wake_pending, 0);
  }
  spin_lock_leave(&g_jq.event_lock);
}

inline jq_queue_inbox* inbox_of(jq_queue_set* set, int32_t priority) {
  if (set == &g_jq.shared) return &g_jq.shared_inboxes[priority];
  auto* worker = reinterpret_cast<jq_worker*>(reinterpret_cast<char*>(set) - offsetof(jq_worker, queues));
  if (worker == &g_jq.main_record) return &g_jq.main_inboxes[priority];
  return &g_jq.worker_inboxes[(worker - g_jq.workers) * jq_priority_count + priority];
}

// The submitters' own word over the spare items and the pushed count, held
// for a few instructions (also by a taker putting a refused job back):
// submitters never wait for a taker's work on the queue.
void inbox_enter(jq_queue_inbox* inbox) {
  int spins = 0;
  while (inbox->owner != 0 || InterlockedCompareExchange(&inbox->owner, 1, 0) != 0) {
    if (++spins < jq_queue_spins) {
      cpu_relax();
    } else {
      spins = 0;
      yield_thread();
    }
  }
}
void inbox_leave(jq_queue_inbox* inbox) { __atomic_store_n(&inbox->owner, 0, __ATOMIC_RELEASE); }

// Puts a chain of items, linked first to last, at the tail of the queue's
// free list (held by the caller): items go back to the submitters in the
// order they were used, so a submitter fills them one after another in
// memory, as they were allocated.
void free_chain(jq_queue* queue, jq_queue_inbox* inbox, jq_queue_item* first, jq_queue_item* last) {
  last->next = nullptr;
  if (queue->free_items == nullptr) {
    queue->free_items = first;
  } else {
    inbox->free_last->next = first;
  }
  inbox->free_last = last;
}

// Gives the submitters more spare items: the queue's whole free list, taken
// under the queue's word, or a new block of 32 when the list is empty. Done
// outside the inbox's word: a taker holding the queue takes that word to
// put a refused job back. False when no item could be had.
bool refill_spares(jq_queue* queue, jq_queue_inbox* inbox) {
  jq_queue_item* first = nullptr;
  jq_queue_item* last = nullptr;
  if (queue->free_items != nullptr) {
    queue_enter(queue, inbox);
    first = queue->free_items;
    last = inbox->free_last;
    queue->free_items = nullptr;
    queue_leave(queue, inbox);
  }
  if (first == nullptr) {
    auto* block = static_cast<jq_queue_item*>(
        default_heap_mspace_alloc(jq_items_per_block * sizeof(jq_queue_item), 8));
    if (block == nullptr) return false;
    for (int i = 0; i < jq_items_per_block - 1; ++i) block[i].next = &block[i + 1];
    first = block;
    last = &block[jq_items_per_block - 1];
  }
  inbox_enter(inbox);
  last->next = inbox->spare;
  inbox->spare = first;
  inbox_leave(inbox);
  return true;
}

// Links an item at the tail of the queue's chain: an interlocked exchange of
// the chain's last item (a full barrier), then the link from it. Returns the
// item it was linked behind.
inline jq_queue_item* link_at_tail(jq_queue_inbox* inbox, jq_queue_item* item) {
  item->next = nullptr;
  auto* before = static_cast<jq_queue_item*>(
      InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&inbox->newest), item));
  __atomic_store_n(&before->next, item, __ATOMIC_RELEASE);
  return before;
}

// Appends a copy of the job to the queue, counting it as pushed; false when
// no item could be had. Only the spares and the count are under the
// submitters' word. Linked behind the stub, the job is the only one: a full
// barrier then makes the link seen before the submitter looks for sleeping
// workers, as a worker counts itself asleep before it looks for jobs
// (behind any other item, the queue already showed a job).
inline __attribute__((always_inline)) bool queue_append(jq_queue* queue, jq_queue_inbox* inbox, const jq_job& job) {
  for (;;) {
    inbox_enter(inbox);
    if (inbox->spare != nullptr) break;
    inbox_leave(inbox);
    if (!refill_spares(queue, inbox)) return false;
  }
  jq_queue_item* item = inbox->spare;
  inbox->spare = item->next;
  count_up(&inbox->pushed, 1);
  inbox_leave(inbox);
  item->job = job;
  if (link_at_tail(inbox, item) == &inbox->stub) __atomic_thread_fence(__ATOMIC_SEQ_CST);
  return true;
}

// Appends a copy of the job to the chain while holding the queue: spare
// items come straight from the free list. Counted as pushed when `count`.
bool chain_append_held(jq_queue* queue, jq_queue_inbox* inbox, const jq_job& job, bool count) {
  inbox_enter(inbox);
  if (inbox->spare == nullptr) {
    inbox->spare = queue->free_items;
    queue->free_items = nullptr;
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
  if (count) count_up(&inbox->pushed, 1);
  inbox_leave(inbox);
  item->job = job;
  link_at_tail(inbox, item);
  return true;
}

// An item for the lane's next job: the oldest one whose job was taken,
// else a spare one, else one of a new block of 32. Only the lane's
// submitter calls it. Null when no memory is left.
jq_queue_item* lane_item(jq_lane* lane) {
  if (lane->reuse_next == lane->reuse_end) lane->reuse_end = __atomic_load_n(&lane->done, __ATOMIC_ACQUIRE);
  jq_queue_item* item = lane->reuse_next;
  if (item != lane->reuse_end) {
    lane->reuse_next = item->next;
    return item;
  }
  if (lane->spare == nullptr) {
    auto* block = static_cast<jq_queue_item*>(
        default_heap_mspace_alloc(jq_items_per_block * sizeof(jq_queue_item), 8));
    if (block == nullptr) return nullptr;
    for (int i = 0; i < jq_items_per_block - 1; ++i) block[i].next = &block[i + 1];
    block[jq_items_per_block - 1].next = nullptr;
    lane->spare = block;
  }
  item = lane->spare;
  lane->spare = item->next;
  return item;
}

// A lane's first item, the one that stands before its jobs, when it has
// none yet; false when no item could be had.
inline bool lane_start(jq_lane* lane) {
  if (lane->last != nullptr) return true;
  jq_queue_item* first = lane_item(lane);
  if (first == nullptr) return false;
  first->next = nullptr;
  lane->last = first;
  lane->reuse_next = first;
  lane->reuse_end = first;
  __atomic_store_n(&lane->done, first, __ATOMIC_RELEASE);
  const int32_t index = static_cast<int32_t>(lane - &g_lanes[0][0]);
  __atomic_fetch_or(&g_lanes_started[index % jq_priority_count], (LONG)(1u << (index / jq_priority_count)),
                    __ATOMIC_SEQ_CST);
  return true;
}

// Appends a copy of the job to the calling thread's lane, counting it as
// pushed first; false when no item could be had. The lane's first item
// stands before its jobs: taken items are reused only once a later one has
// been taken.
inline __attribute__((always_inline)) bool lane_append(jq_lane* lane, const jq_job& job) {
  if (!lane_start(lane)) return false;
  jq_queue_item* item = lane_item(lane);
  if (item == nullptr) return false;
  item->job = job;
  item->next = nullptr;
  count_up(&lane->pushed, 1);
  __atomic_store_n(&lane->last->next, item, __ATOMIC_RELEASE);
  lane->last = item;
  return true;
}

// Appends copies of the jobs to the calling thread's lane as one run: the
// items are filled and linked to each other first, out of the takers'
// sight, then counted as pushed and linked behind the lane's last item by
// one store. The takers watch that link while the lane is empty, so it
// passes between the processors once for the run, not once for each job.
// Returns how many were appended (fewer only when no item could be had).
int32_t lane_append_run(jq_lane* lane, const jq_job* jobs, int32_t count) {
  if (count <= 0 || !lane_start(lane)) return 0;
  jq_queue_item* first = nullptr;
  jq_queue_item* last = nullptr;
  int32_t n = 0;
  for (; n < count; ++n) {
    jq_queue_item* item = lane_item(lane);
    if (item == nullptr) break;
    item->job = jobs[n];
    if (last == nullptr) {
      first = item;
    } else {
      last->next = item;
    }
    last = item;
  }
  if (n == 0) return 0;
  last->next = nullptr;
  count_up(&lane->pushed, n);
  __atomic_store_n(&lane->last->next, first, __ATOMIC_RELEASE);
  lane->last = last;
  return n;
}

// The queue's oldest job, ready to be unlinked by the holder of the queue:
// the chain's first item moves past the stub, and the last item gets the
// stub linked behind it so that it can leave. Null when the queue shows no
// job, when the only one left is the chain's last item and `last_too` is
// false, or when a submitter is between its exchange and its link behind
// it (its job is not seen yet).
jq_queue_item* ready_first(jq_queue* queue, jq_queue_inbox* inbox, bool last_too) {
  jq_queue_item* const stub = &inbox->stub;
  jq_queue_item* first = queue->first;
  if (first == stub) {
    jq_queue_item* next = __atomic_load_n(&stub->next, __ATOMIC_ACQUIRE);
    if (next == nullptr) return nullptr;
    __atomic_store_n(&queue->first, next, __ATOMIC_RELEASE);
    first = next;
  }
  if (__atomic_load_n(&first->next, __ATOMIC_ACQUIRE) != nullptr) return first;
  // The chain's last item: the submitters' line is read only here.
  if (!last_too || __atomic_load_n(&inbox->newest, __ATOMIC_ACQUIRE) != first) return nullptr;
  link_at_tail(inbox, stub);
  return __atomic_load_n(&first->next, __ATOMIC_ACQUIRE) != nullptr ? first : nullptr;
}

// The look for sleeping workers after a submission to the set's queue of
// that priority (see submit_to_set).
inline void wake_for(jq_queue_set* set, int32_t priority, bool own_lane) {
  if (priority == jq_priority_high) {
    if (own_lane) __atomic_thread_fence(__ATOMIC_SEQ_CST);
    wake_sleepers();
  } else if (g_jq.workers_asleep >= active_count() && queued_in(set, priority) > 1) {
    wake_sleepers();
  }
}

void submit_to_set(jq_queue_set* set, const jq_job& job, int32_t priority, bool wake = true) {
  if (priority < 0) priority = 0;
  if (priority >= jq_priority_count) priority = jq_priority_count - 1;
  const bool typed = known_type(job.type_id);

  // Counted before it can be taken: a job is never taken before it is submitted.
  const int slot = own_slot();
  count_in_slot(&g_flows[slot].submitted, slot, 1);
  if (typed) count_in_slot(&type_flow(slot, job.type_id)->submitted, slot, 1);

  // A thread's submissions to the shared queues go down its own lane; a
  // thread with no lane and a worker's own queues use the chain.
  const bool own_lane = set == &g_jq.shared && slot < jq_slot_count;
  jq_queue_inbox* inbox = inbox_of(set, priority);
  if (!(own_lane ? lane_append(&g_lanes[slot][priority], job) : queue_append(&set->queues[priority], inbox, job))) {
    debug_printf("jq_submit: no memory for queue items, job dropped\n");
    // Taken back: a waiter may have seen it, which only makes it wait longer.
    if (typed) count_in_slot(&type_flow(slot, job.type_id)->submitted, slot, -1);
    count_in_slot(&g_flows[slot].submitted, slot, -1);
    return;
  }

  // Urgent work wakes the sleepers at once. Otherwise a worker that is not
  // asleep finds the job by itself (it looks at the queues while idle),
  // so the submitter makes the kernel call only when every worker sleeps and
  // the job is not alone on its queue (a lone job is left to the thread that
  // waits for it). A thread that waits wakes the sleepers too when more than
  // one job of its type is queued. Workers do not wake each other: with a
  // burst nearly done, the sleepers they woke would find nothing and go back
  // to sleep through the kernel, a job at a time.
  // A job down a lane is linked by a plain store: an urgent one is seen
  // before the sleepers are looked for through a full barrier. For others a
  // worker counting itself asleep just then may miss it and sleep out its
  // time-out (at most 1 ms, as with a missed pulse), unless the waiting
  // thread takes the job first.
  if (!wake || g_jq.worker_count == 0) return;
  wake_for(set, priority, own_lane);
}

// Counts a run of jobs as submitted in the slot (`sign` -1 takes them back):
// the totals once, each type once for each stretch of jobs of that type.
void count_run_submitted(int slot, const jq_job* jobs, int32_t count, LONG sign) {
  count_in_slot(&g_flows[slot].submitted, slot, sign * count);
  for (int32_t i = 0; i < count;) {
    const int32_t type_id = jobs[i].type_id;
    int32_t j = i + 1;
    while (j < count && jobs[j].type_id == type_id) ++j;
    if (known_type(type_id)) count_in_slot(&type_flow(slot, type_id)->submitted, slot, sign * (j - i));
    i = j;
  }
}

// A run of jobs for the shared queue of one priority, as that many
// submit_to_set calls would queue them: down the thread's lane in one step,
// counted first, with one look for sleepers after.
void submit_run(const jq_job* jobs, int32_t count, int32_t priority) {
  if (count <= 0) return;
  if (priority < 0) priority = 0;
  if (priority >= jq_priority_count) priority = jq_priority_count - 1;
  const int slot = own_slot();
  if (slot >= jq_slot_count) {
    // No lane: one at a time through the chain.
    for (int32_t i = 0; i < count; ++i) submit_to_set(&g_jq.shared, jobs[i], priority);
    return;
  }
  // Counted before any can be taken.
  count_run_submitted(slot, jobs, count, 1);
  const int32_t appended = lane_append_run(&g_lanes[slot][priority], jobs, count);
  if (appended < count) {
    debug_printf("jq_submit: no memory for queue items, %d jobs dropped\n", static_cast<int>(count - appended));
    count_run_submitted(slot, jobs + appended, count - appended, -1);
  }
  if (appended == 0 || g_jq.worker_count == 0) return;
  wake_for(&g_jq.shared, priority, true);
}

inline __attribute__((always_inline)) void count_taken(const jq_job* job) {
  // One step from queued to running.
  const int slot = own_slot();
  count_in_slot(&g_flows[slot].taken, slot, 1);
  if (known_type(job->type_id)) count_in_slot(&type_flow(slot, job->type_id)->taken, slot, 1);
}

void stash_enter(jq_stash* stash) {
  int spins = 0;
  while (stash->owner != 0 || InterlockedCompareExchange(&stash->owner, 1, 0) != 0) {
    if (++spins < jq_queue_spins) {
      cpu_relax();
    } else {
      spins = 0;
      yield_thread();
    }
  }
}
void stash_leave(jq_stash* stash) { __atomic_store_n(&stash->owner, 0, __ATOMIC_RELEASE); }

// Shows the n jobs its thread wrote into its empty stash from jobs[0] on.
// While the count is 0 no other thread reads the jobs, so they were copied
// in without the stash's word.
void stash_publish(jq_stash* stash, int32_t priority, int slot, LONG n) {
  stash_enter(stash);
  stash->head = 0;
  count_up(&stash->version, 1);
  __atomic_store_n(&stash->count, n, __ATOMIC_RELEASE);
  __atomic_fetch_or(&g_stashed[priority], (LONG)(1u << slot), __ATOMIC_SEQ_CST);
  stash_leave(stash);
}

// Takes the first job the filter accepts from a stash (its order past that
// is not kept: stashed jobs run on whichever thread finds them). A thief
// given a stash of its own (its thread's, empty) takes the later half of
// what the stash holds when the filter accepts all of it, runs the first of
// it and keeps the rest.
bool take_from_stash(int victim, int32_t priority, int32_t filter, jq_job* out, int thief = -1) {
  jq_stash* stash = &g_stashes[victim][priority];
  if (__atomic_load_n(&stash->count, __ATOMIC_ACQUIRE) < 1) return false;
  stash_enter(stash);
  const LONG n = stash->count;
  jq_job* first = &stash->jobs[stash->head];
  if (thief >= 0 && n > 1 && __atomic_load_n(&g_stashes[thief][priority].count, __ATOMIC_ACQUIRE) == 0) {
    // The later half: the owner runs on from the head.
    const LONG taken = (n + 1) / 2;
    const LONG left = n - taken;
    bool all = true;
    for (LONG i = left; all && filter != -1 && i < n; ++i) all = first[i].type_id == filter;
    if (all) {
      *out = first[left];
      jq_stash* own = &g_stashes[thief][priority];
      for (LONG i = 1; i < taken; ++i) own->jobs[i - 1] = first[left + i];
      count_up(&stash->version, 1);
      __atomic_store_n(&stash->count, left, __ATOMIC_RELEASE);
      stash_leave(stash);
      if (taken > 1) stash_publish(own, priority, thief, taken - 1);
      count_taken(out);
      return true;
    }
  }
  LONG found = 0;
  if (filter != -1) {
    while (found < n && first[found].type_id != filter) ++found;
  }
  if (n < 1 || found == n) {
    stash_leave(stash);
    return false;
  }
  if (found != 0) {
    const jq_job refused = *first;
    *first = first[found];
    first[found] = refused;
  }
  *out = *first;
  ++stash->head;
  count_up(&stash->version, 1);
  __atomic_store_n(&stash->count, n - 1, __ATOMIC_RELEASE);
  if (n == 1) __atomic_fetch_and(&g_stashed[priority], ~(LONG)(1u << victim), __ATOMIC_SEQ_CST);
  stash_leave(stash);
  count_taken(out);
  return true;
}

// Prefetches the lines of the items behind `item` that the jobs queued there
// fill (at most a stash's worth): items of a block lie one after another,
// so they are fetched together, not one link at a time. Only as far as the
// queued jobs reach: the items past the last one are the submitters' to
// write next.
inline void prefetch_behind(const jq_queue_item* item, LONG behind) {
  if (behind > jq_stash_size) behind = jq_stash_size;
  for (LONG k = 1; k <= (behind * (LONG)sizeof(jq_queue_item)) / 64; ++k)
    __builtin_prefetch(reinterpret_cast<const char*>(item) + 64 * k);
}

// The first job of the queue's chain or of a lane, looked for in turn from
// the one after where the last was found (the chain counts as the first of
// them), so that neither the chain nor any lane waits for the others to run
// dry. A taker that refuses jobs looks in the lanes first: the jobs it
// refuses join the chain in the order they came, and the chain goes round
// only once the lanes are empty, as one queue would. `lane` is the lane
// the job is in, or null for the chain; null when no job shows.
jq_queue_item* next_job(jq_queue_set* set, int32_t priority, jq_lane** lane, bool lanes_first) {
  jq_queue* queue = &set->queues[priority];
  jq_queue_inbox* inbox = inbox_of(set, priority);
  *lane = nullptr;
  if (set != &g_jq.shared) return ready_first(queue, inbox, true);
  // Source 0 is the chain and 1 + k lane k: from `next_lane` on, then from
  // the start.
  const int32_t start = lanes_first ? 1 : inbox->next_lane;
  const uint32_t lanes = lanes_started(priority);
  const uint32_t later = start <= 1 ? lanes : start - 1 < 32 ? lanes & (~0u << (start - 1)) : 0;
  auto look = [&](int32_t source) -> jq_queue_item* {
    jq_queue_item* item;
    if (source == 0) {
      item = ready_first(queue, inbox, true);
    } else if ((item = lane_first(&g_lanes[source - 1][priority])) != nullptr) {
      *lane = &g_lanes[source - 1][priority];
    }
    if (item != nullptr) inbox->next_lane = source + 1;
    return item;
  };
  jq_queue_item* item = nullptr;
  if (start == 0 && (item = look(0)) != nullptr) return item;
  for (uint32_t k = later; k != 0; k &= k - 1)
    if ((item = look(__builtin_ctz(k) + 1)) != nullptr) return item;
  if (start != 0 && (item = look(0)) != nullptr) return item;
  for (uint32_t k = lanes & ~later; k != 0; k &= k - 1)
    if ((item = look(__builtin_ctz(k) + 1)) != nullptr) return item;
  return nullptr;
}

// Takes the first job the filter accepts from queue `priority` of the set,
// from its chain and its lanes in turn. Jobs the filter refuses go to the
// tail of the chain, still queued.
// Given the taker's slot (its stash empty), the taker also moves the jobs
// right behind the one it runs into its stash, as long as the filter
// accepts them, up to a stash: the other threads take what it leaves on the
// queue, and half of its stash when they find nothing else. In the chain it
// stops short of the last item, which the submitters may be linking
// behind. `dry` is set when it ran out of jobs before the stash was full.
bool take_from_queue(jq_queue_set* set, int32_t priority, int32_t filter, jq_job* out, int stash_slot = -1,
                     bool* dry = nullptr) {
  // The callers have seen the queue show a job.
  jq_queue_inbox* inbox = inbox_of(set, priority);
  jq_queue* queue = &set->queues[priority];
  LONG tries = 0;
  for (;;) {
    if (!queue_enter(queue, inbox, set, priority)) return false;
    jq_lane* lane = nullptr;
    jq_queue_item* item = next_job(set, priority, &lane, filter != -1);
    if (item == nullptr) {
      queue_leave(queue, inbox);
      return false;
    }
    const bool runnable = filter == -1 || item->job.type_id == filter;
    if (runnable) {
      *out = item->job;
      LONG moved = 0;
      jq_stash* stash = stash_slot >= 0 ? &g_stashes[stash_slot][priority] : nullptr;
      const bool share = stash != nullptr && __atomic_load_n(&stash->count, __ATOMIC_ACQUIRE) == 0;
      if (lane != nullptr) {
        // A lane's taken items stay where they are: its submitter reuses
        // them. The next ones are usually next in memory.
        __builtin_prefetch(reinterpret_cast<const char*>(item) + 2 * 64);
        __atomic_store_n(&lane->done, item, __ATOMIC_RELEASE);
        if (share) {
          while (moved < jq_stash_size) {
            jq_queue_item* next = lane_first(lane);
            if (next == nullptr) {
              if (dry != nullptr) *dry = true;
              break;
            }
            if (filter != -1 && next->job.type_id != filter) break;
            stash->jobs[moved++] = next->job;
            __atomic_store_n(&lane->done, next, __ATOMIC_RELEASE);
          }
        }
        count_up(&lane->taken, 1 + moved);
      } else {
        __atomic_store_n(&queue->first, item->next, __ATOMIC_RELEASE);
        // The chain's taken items go to the free list in runs linked as
        // they were.
        jq_queue_item* run_first = item;
        jq_queue_item* run_last = item;
        if (share) {
          prefetch_behind(item, queued_in(set, priority) - 1);
          while (moved < jq_stash_size) {
            jq_queue_item* next = ready_first(queue, inbox, false);
            if (next == nullptr) {
              if (dry != nullptr) *dry = true;
              break;
            }
            if (filter != -1 && next->job.type_id != filter) break;
            stash->jobs[moved++] = next->job;
            __atomic_store_n(&queue->first, next->next, __ATOMIC_RELEASE);
            if (run_last->next != next) {
              free_chain(queue, inbox, run_first, run_last);
              run_first = next;
            }
            run_last = next;
          }
        }
        free_chain(queue, inbox, run_first, run_last);
      }
      count_up(&set->taken[priority], 1 + moved);
      queue_leave(queue, inbox);
      if (moved != 0) stash_publish(stash, priority, stash_slot, moved);
      count_taken(out);
      return true;
    }
    // Back to the tail of the chain, behind everything submitted so far,
    // still queued: no count changes. A chain item moves as it is; a lane's
    // job is copied into a chain item (and stays in its lane when there is
    // no memory for one: the taker then gives up).
    if (lane != nullptr) {
      if (!chain_append_held(queue, inbox, item->job, false)) {
        queue_leave(queue, inbox);
        return false;
      }
      __atomic_store_n(&lane->done, item, __ATOMIC_RELEASE);
      count_up(&lane->taken, 1);
    } else {
      __atomic_store_n(&queue->first, item->next, __ATOMIC_RELEASE);
      link_at_tail(inbox, item);
    }
    queue_leave(queue, inbox);
    // Tried once for every job queued, each refused one moved to the tail:
    // none of them is for this taker.
    if (++tries >= queued_in(set, priority) + 1) return false;
  }
}

// What the thread saw of each stash when it last looked: the stash's
// version and the processor clock.
struct jq_stash_look {
  uint32_t version;
  uint32_t ticks;
};
thread_local jq_stash_look t_looks[jq_slot_count][jq_priority_count];

// Whether a stash holds more work than its owner gets through soon: from the
// owner's pace since this thread last looked, what it holds lasts longer
// than jq_steal_ticks, or the owner took nothing meanwhile (it is running a
// long job, or waiting). Taking from a stash whose owner moves through it
// quickly only pulls its lines back and forth.
bool worth_stealing(int victim, int32_t priority) {
  const jq_stash* stash = &g_stashes[victim][priority];
  const uint32_t version = (uint32_t)__atomic_load_n(&stash->version, __ATOMIC_RELAXED);
  const uint32_t held = (uint32_t)__atomic_load_n(&stash->count, __ATOMIC_RELAXED);
  const uint32_t now = (uint32_t)__builtin_ia32_rdtsc();
  jq_stash_look& look = t_looks[victim][priority];
  const uint32_t moved = version - look.version;
  const uint32_t ticks = now - look.ticks;
  // The pace is judged over a while: a look soon after the last one keeps
  // the last one as the start.
  if (look.ticks != 0 && ticks < jq_steal_ticks / 4) return false;
  const bool first = look.ticks == 0 || ticks > 64 * jq_steal_ticks;
  look = {version, now};
  if (first) return false;
  if (moved == 0) return true;
  // The owner is moving: worth it when what it holds takes long to run, by
  // the callbacks' sampled time (the owner's pace also counts the lines its
  // thieves pull away), or by its pace until a callback has been timed.
  const LONG job_ticks = __atomic_load_n(&g_job_ticks[priority], __ATOMIC_RELAXED);
  if (job_ticks != 0) return (uint64_t)held * (uint32_t)job_ticks > (uint64_t)jq_steal_ticks;
  return (uint64_t)held * ticks > (uint64_t)jq_steal_ticks * moved;
}

// A job from another thread's stash of that priority; with a thief slot,
// half of what it holds. Unless eager, only from a stash that is worth it.
bool steal(int own, int32_t priority, int32_t filter, jq_job* out, int thief, bool eager) {
  uint32_t holders = (uint32_t)__atomic_load_n(&g_stashed[priority], __ATOMIC_ACQUIRE);
  if (own < jq_slot_count) holders &= ~(1u << own);
  while (holders != 0) {
    const int victim = __builtin_ctz(holders);
    holders &= holders - 1;
    if ((eager || worth_stealing(victim, priority)) && take_from_stash(victim, priority, filter, out, thief))
      return true;
  }
  return false;
}

// Whether a worker record's own queues are in use: only a worker that bears
// an id can be sent jobs of its own.
inline bool has_own_queues(const jq_worker* worker) { return worker != &g_jq.main_record; }

// Set on the queue's workers.
thread_local bool t_on_worker = false;
// A worker's place in the worker records; -1 on other threads.
thread_local int32_t t_worker_index = -1;

// Whether the calling thread is a worker past the active limit: it takes no
// job and sleeps until the limit lets it in again (other threads never are).
inline bool parked() { return t_worker_index >= __atomic_load_n(&g_jq.active_limit, __ATOMIC_RELAXED); }
// When the worker last looked for work while spinning (processor clock),
// 0 once it has run a job or slept since.
thread_local uint64_t t_last_spin = 0;

// Whether the workers should not spin now: the queue's own threads
// outnumber the processors, or one of them lost its processor while
// spinning not long ago.
inline bool machine_busy() {
  return g_jq.oversubscribed || __builtin_ia32_rdtsc() < __atomic_load_n(&g_jq.busy_until, __ATOMIC_RELAXED);
}

// A spinning worker's look for work: a long gap since its last one means it
// was preempted as it spun.
inline void note_spin() {
  const uint64_t now = __builtin_ia32_rdtsc();
  if (t_last_spin != 0 && now - t_last_spin > jq_preempted_ticks)
    __atomic_store_n(&g_jq.busy_until, now + jq_busy_ticks, __ATOMIC_RELAXED);
  t_last_spin = now;
}
// How long the worker may still watch for work before it sleeps, in
// processor clock ticks. A worker that watches is ready to run, and on a
// machine with no processor to spare it takes one from a thread with work
// to do, whether it pauses or yields between its looks: so it earns its
// watch by the jobs it runs, twice their time up to one idle watch, and
// spends it as it watches. A worker busy with a frame's passes watches
// between them as long as ever; one that runs a few short jobs a frame
// sleeps soon after them (a submitter or a spread wakes it).
thread_local uint64_t t_watch_credit = 0;
// When the worker last ended a look while kept awake, 0 once it has run a
// job or slept since: the look that follows is charged from there.
thread_local uint64_t t_kept_look = 0;
inline void earn_watch(uint64_t job_ticks) {
  const uint64_t earned = t_watch_credit + 2 * job_ticks;
  const uint64_t most = jq_idle_watch_ticks;
  t_watch_credit = earned < most ? earned : most;
}
inline void spend_watch(uint64_t ticks) { t_watch_credit = ticks < t_watch_credit ? t_watch_credit - ticks : 0; }
// The expect count the worker last took a watch for.
thread_local LONG t_expect_seen = 0;
// A worker that sees a jq_expect_jobs it has not answered yet gets one idle
// watch whatever it earned: the jobs are on their way, and a worker that
// slept would reach them tens of microseconds late. It spends that watch as
// any other, so one call keeps no worker spinning past it.
inline bool take_expect_watch() {
  const LONG serial = __atomic_load_n(&g_jq.expect_serial, __ATOMIC_RELAXED);
  if (serial == t_expect_seen) return false;
  t_expect_seen = serial;
  t_watch_credit = jq_idle_watch_ticks;
  t_kept_look = 0;
  return true;
}

// When a worker last found a shared queue short (processor clock ticks).
thread_local uint32_t t_dry_at[jq_priority_count];

// The shared queue the job a thread runs next came from, or -1.
thread_local int32_t t_job_priority = -1;
// Set by fetch when it left short jobs to others.
thread_local bool t_left_short;
thread_local uint32_t t_jobs_run;

// Whether the jobs of a shared queue are short (see jq_short_job_ticks).
inline bool short_jobs(int32_t priority) {
  const LONG ticks = __atomic_load_n(&g_job_ticks[priority], __ATOMIC_RELAXED);
  return ticks != 0 && ticks < jq_short_job_ticks;
}

// What a worker last saw of a shared queue's taken count, and when it
// first saw it so.
struct jq_progress_look {
  LONG taken;
  uint32_t ticks;
};
thread_local jq_progress_look t_progress[jq_priority_count];

// Whether no thread has taken a job from the shared queue for a while, as
// far as the calling worker has watched it.
bool unattended(int32_t priority) {
  const LONG taken = __atomic_load_n(&g_jq.shared.taken[priority], __ATOMIC_RELAXED);
  const uint32_t now = (uint32_t)__builtin_ia32_rdtsc();
  jq_progress_look& look = t_progress[priority];
  if (look.ticks == 0 || look.taken != taken) {
    look = {taken, now};
    return false;
  }
  return now - look.ticks > jq_unattended_ticks;
}

// Up while a worker looks for a job, one line each: a fall of the active
// count waits until the workers it parks are out of their looks, so none
// takes a job queued after the fall (jq_set_active_workers).
struct alignas(64) jq_fetch_flag {
  volatile LONG up;
};
jq_fetch_flag g_fetching[jq_mailboxes];

bool fetch_unparked(jq_worker* worker, int32_t filter, jq_job* out, bool may_stash);

bool fetch(jq_worker* worker, int32_t filter, jq_job* out, bool may_stash = true) {
  jq_checker::still_hidden();
  // Workers past the flags park too, without the wait at a fall; and no
  // look raises its flag before parking is armed (a look begun just before
  // the first fall may still take one job as it falls: it runs it whole).
  if (!t_on_worker || t_worker_index >= jq_mailboxes || __atomic_load_n(&g_jq.parking_armed, __ATOMIC_RELAXED) == 0)
    return !parked() && fetch_unparked(worker, filter, out, may_stash);
  volatile LONG* const flag = &g_fetching[t_worker_index].up;
  // Raised before the count is read (a full barrier): either this look sees
  // a fall, or the fall sees the flag up and waits for the look to end.
  __atomic_store_n(flag, 1, __ATOMIC_SEQ_CST);
  const bool took = !parked() && fetch_unparked(worker, filter, out, may_stash);
  __atomic_store_n(flag, 0, __ATOMIC_RELEASE);
  return took;
}

bool fetch_unparked(jq_worker* worker, int32_t filter, jq_job* out, bool may_stash) {
  t_left_short = false;
  const int slot = own_slot();
  jq_stash* const own_stashes = slot < jq_slot_count ? g_stashes[slot] : nullptr;
  const bool own_queues = has_own_queues(worker);
  // A stopping worker stashes nothing more. A thread alone stashes too: a
  // job from its stash costs less than one from the queue.
  const bool stashing = may_stash && own_stashes != nullptr && g_jq.stop == 0;
  // A job handed to this worker alone comes before any queue's.
  if (t_on_worker && t_worker_index < jq_mailboxes) {
    jq_mailbox* box = &g_mailboxes[t_worker_index];
    if (__atomic_load_n(&box->state, __ATOMIC_ACQUIRE) == 1 && (filter == -1 || box->job.type_id == filter)) {
      *out = box->job;
      count_taken(out);
      __atomic_store_n(&box->state, 0, __ATOMIC_RELEASE);
      t_job_priority = -1;
      return true;
    }
  }
  for (int32_t p = 0; p < jq_priority_count; ++p) {
    // The own stash first: its jobs came before those still on the queue.
    if (own_stashes != nullptr && own_stashes[p].count > 0 && take_from_stash(slot, p, filter, out)) {
      t_job_priority = p;
      return true;
    }
    // The waiting threads' record has no queues of its own in use: no
    // worker id names it. A worker's own jobs are taken one at a time:
    // they are for it alone, and a stash is open to every thread.
    if (own_queues && !queue_empty(&worker->queues, p) && take_from_queue(&worker->queues, p, filter, out)) {
      t_job_priority = -1;
      return true;
    }
    if (!queue_empty(&g_jq.shared, p)) {
      // Urgent jobs are taken one at a time: every worker gets its own.
      const bool share = stashing && p != jq_priority_high;
      // Workers hold back where waiting threads never do. Short jobs are
      // left to the threads that take them already (the thread that waits
      // for them, their submitter once it comes to wait), unless nobody has
      // taken any for a while. And a worker that found the queue short
      // comes back for more only after a while: meanwhile the submitters
      // queue more, and the takers meet at the queue once for many jobs,
      // not for every few.
      const bool patient = share && t_on_worker;
      if (patient && short_jobs(p) && !unattended(p)) {
        t_left_short = true;
      } else if (patient && (uint32_t)(__builtin_ia32_rdtsc() - t_dry_at[p]) < jq_dry_ticks) {
        // Still holding back.
      } else {
        bool dry = false;
        if (take_from_queue(&g_jq.shared, p, filter, out, share ? slot : -1, patient ? &dry : nullptr)) {
          if (dry) t_dry_at[p] = (uint32_t)__builtin_ia32_rdtsc();
          // Its own take is no sign of anyone attending to the queue.
          if (patient && short_jobs(p)) t_progress[p].taken = __atomic_load_n(&g_jq.shared.taken[p], __ATOMIC_RELAXED);
          t_job_priority = p;
          return true;
        }
      }
    }
    if (__atomic_load_n(&g_stashed[p], __ATOMIC_ACQUIRE) != 0 &&
        steal(slot, p, filter, out, stashing && p != jq_priority_high ? slot : -1, !may_stash)) {
      t_job_priority = p;
      return true;
    }
  }
  return false;
}

inline __attribute__((always_inline)) void count_finished(const jq_job* job) {
  const int32_t type_id = job->type_id;
  const int slot = own_slot();
  if (known_type(type_id)) count_in_slot(&type_flow(slot, type_id)->finished, slot, 1);
  count_in_slot(&g_flows[slot].finished, slot, 1);
}

// Runs the job's callback; with workers running, one job in
// jq_sample_every from the shared queues has its callback timed (a wait
// inside it times too: the figure is a guide, capped).
// The callback is seen by the thread checker, after every submit of its type
// so far and before every wait that sees it finished.
void run_callback(jq_job* job) {
  jq_callback_scope running(job->type_id);
  const void* submitted = submit_key(job->type_id);
  const void* finished = finish_key(job->type_id);
  const int depth = jq_checker::show_callback();
  jq_checker::happens_after(submitted);
  job->descriptor->callback(job);
  jq_checker::happens_before(finished);
  jq_checker::happens_before(&g_all_finished_key);
  jq_checker::callback_done(depth);
}

void run_job(jq_job* job) {
  const int32_t priority = t_job_priority;
  if (priority >= 0 && g_jq.worker_count > 0 && ++t_jobs_run % jq_sample_every == 0) {
    const uint32_t start = (uint32_t)__builtin_ia32_rdtsc();
    run_callback(job);
    LONG ticks = (LONG)((uint32_t)__builtin_ia32_rdtsc() - start);
    if (ticks > 64 * jq_short_job_ticks) ticks = 64 * jq_short_job_ticks;
    if (ticks < 1) ticks = 1;
    const LONG before = __atomic_load_n(&g_job_ticks[priority], __ATOMIC_RELAXED);
    __atomic_store_n(&g_job_ticks[priority], before == 0 ? ticks : before + (ticks - before) / 4, __ATOMIC_RELAXED);
  } else {
    run_callback(job);
  }
  count_finished(job);
}

// Puts what a thread stashed and did not run back at the tail of its shared
// queue, still queued, for whoever looks next.
void return_stash(int slot) {
  if (slot < 0 || slot >= jq_slot_count) return;
  for (int32_t p = 0; p < jq_priority_count; ++p) {
    jq_stash* stash = &g_stashes[slot][p];
    if (__atomic_load_n(&stash->count, __ATOMIC_ACQUIRE) == 0) continue;
    stash_enter(stash);
    for (LONG k = 0; k < stash->count; ++k) {
      const jq_job& job = stash->jobs[stash->head + k];
      if (!queue_append(&g_jq.shared.queues[p], &g_jq.shared_inboxes[p], job)) {
        // Counted through to its end, so no wait is left waiting for it.
        debug_printf("jq: no memory for queue items, a stashed job was dropped\n");
        count_taken(&job);
        count_finished(&job);
      }
    }
    stash->count = 0;
    stash->head = 0;
    __atomic_fetch_and(&g_stashed[p], ~(LONG)(1u << slot), __ATOMIC_SEQ_CST);
    stash_leave(stash);
  }
}

// Moves a departing thread's counts to the departed threads' row: its jobs
// are all counted through (it runs none now, and its submissions stay
// counted there), and the sums stop reading its slot.
void fold_slot(int slot) {
  auto move = [](volatile LONG* from, volatile LONG* to) {
    const LONG n = __atomic_load_n(from, __ATOMIC_RELAXED);
    if (n == 0) return;
    InterlockedExchangeAdd(to, n);
    __atomic_store_n(from, 0, __ATOMIC_RELAXED);
  };
  spin_lock_enter(&g_jq.rows_lock);
  InterlockedIncrement(&g_fold_sequence);
  move(&g_flows[slot].submitted, &g_flows[jq_departed_slot].submitted);
  move(&g_flows[slot].taken, &g_flows[jq_departed_slot].taken);
  move(&g_flows[slot].finished, &g_flows[jq_departed_slot].finished);
  if (g_jq.type_flows != nullptr) {
    for (int32_t t = 0; t < g_jq.type_capacity; ++t) {
      move(&type_flow(slot, t)->submitted, &type_flow(jq_departed_slot, t)->submitted);
      move(&type_flow(slot, t)->taken, &type_flow(jq_departed_slot, t)->taken);
      move(&type_flow(slot, t)->finished, &type_flow(jq_departed_slot, t)->finished);
    }
  }
  __atomic_fetch_and(&g_slots_held, ~(LONG)(1u << slot), __ATOMIC_SEQ_CST);
  InterlockedIncrement(&g_fold_sequence);
  spin_lock_leave(&g_jq.rows_lock);
}

// The slot stays the thread's until its counts have moved: a stashed job
// that finds no room on the queue is counted through in it, where a thread
// with no slot would take a new one that nothing gives back. After, the
// thread counts in the shared row: whatever it still submits or runs as it
// ends (a later thread-local's destructor) takes no slot again.
void release_slot() {
  jq_checker::hidden_scope hidden;
  const int slot = t_slot;
  if (slot < 0 || slot == jq_shared_slot) return;
  return_stash(slot);
  fold_slot(slot);
  t_slot = jq_shared_slot;
  __atomic_store_n(&g_slot_owner[slot], 0, __ATOMIC_RELEASE);
}

// Whether the worker has nothing to take: its own queues and the shared ones
// hold no job and no stash holds one. These are lines that change only when
// a queue is taken from or a submitter found it empty, not with every job
// submitted; jobs on another worker's own queues are no work for this one.
bool nothing_for(jq_worker* worker) {
  if (parked()) return true;
  if (t_worker_index >= 0 && t_worker_index < jq_mailboxes &&
      __atomic_load_n(&g_mailboxes[t_worker_index].state, __ATOMIC_ACQUIRE) == 1)
    return false;
  for (int32_t p = 0; p < jq_priority_count; ++p) {
    if (__atomic_load_n(&g_stashed[p], __ATOMIC_SEQ_CST) != 0) return false;
    if (!queue_empty(&g_jq.shared, p)) return false;
    if (has_own_queues(worker) && !queue_empty(&worker->queues, p))
      return false;
  }
  return true;
}

// Watches the queues for a while (jq_idle_watch_ticks), looking less often the longer it
// watches. A worker that last left short jobs to others looks seldom: each
// look reads lines that the thread running them writes with every job.
void watch_for_work(jq_worker* worker) {
  if (machine_busy() || parked()) return;
  const int longest = t_left_short ? jq_short_backoff : jq_idle_backoff;
  int pauses = 1;
  const uint64_t start = __builtin_ia32_rdtsc();
  const uint64_t watch = t_watch_credit;
  while (__builtin_ia32_rdtsc() - start < watch && nothing_for(worker)) {
    if (g_jq.stop != 0 || g_jq.keep_awake != 0 || parked()) break;
    note_spin();
    for (int i = 0; i < pauses; ++i) cpu_relax();
    if (pauses < longest) pauses *= 2;
  }
  spend_watch(__builtin_ia32_rdtsc() - start);
}

// A parked worker sleeps apart from the others: it is not counted asleep
// for the wakes, and it never resets the work event that a wake set for
// the active workers. The active event stays set after a rise until the
// count falls again; a worker still parked past a partial rise finds it
// set and naps between its looks instead of spinning on it.
void park() {
  while (parked() && g_jq.stop == 0) {
    wait_for(g_jq.active_event, 5);
    if (parked() && g_jq.stop == 0) {
      Sleep(1);
      jq_checker::still_hidden();
    }
  }
}

// Waits while the worker has nothing to take; false when the workers are to
// stop. A worker first watches the queues for a short while, then sleeps on
// the work event for at most 1 ms at a time. Counting itself asleep is an
// interlocked step (a full barrier) before it looks at the queues once more,
// and a submitter makes a full barrier between making an urgent job or a
// job of the chain seen and looking for sleepers, so such a job is either
// seen here or its submitter wakes this worker.
bool wait_for_work(jq_worker* worker) {
  park();
  take_expect_watch();
  watch_for_work(worker);
  while (nothing_for(worker)) {
    if (g_jq.stop != 0) break;
    if (parked()) {
      park();
      continue;
    }
    // Woken (or still awake) for jobs announced ahead: it watches for them.
    if (take_expect_watch()) {
      watch_for_work(worker);
      continue;
    }
    // A wait that holds the work event set keeps the workers awake as a
    // keep-awake request does: a wait on the event would end at once, each
    // time through the kernel's lock that every wait and signal takes.
    const bool held = g_jq.event_holds != 0;
    const uint64_t now = __builtin_ia32_rdtsc();
    if (t_kept_look != 0) spend_watch(now - t_kept_look);
    t_kept_look = 0;
    if ((g_jq.keep_awake != 0 || held) && t_watch_credit != 0 && !machine_busy()) {
      // Kept awake: the worker looks again at once, but lets the lines it
      // watches rest between looks.
      note_spin();
      for (int i = 0; i < jq_idle_backoff; ++i) cpu_relax();
      t_kept_look = now;
      break;
    }
    // Kept awake with its watch spent, or on a busy machine: it sleeps (see
    // t_watch_credit), and the thread that waits for the jobs runs those
    // nobody took. While a wait holds the event set, a wait on it would
    // end at once: the worker naps and looks again.
    t_last_spin = 0;
    if (held) {
      Sleep(1);
      jq_checker::still_hidden();
      continue;
    }
    rearm_wake();
    InterlockedIncrement(&g_jq.workers_asleep);
    if (nothing_for(worker) && g_jq.stop == 0) {
      const uint64_t slept = __builtin_ia32_rdtsc();
      wait_for(g_jq.work_event, 1);
      // Woken by a wake made long before it ran again (a wake made before
      // it slept is no sign): the machine had no processor for it.
      const uint64_t now = __builtin_ia32_rdtsc();
      const uint64_t woken = __atomic_load_n(&g_jq.woken_at, __ATOMIC_RELAXED);
      if (woken > slept && now - woken > jq_preempted_ticks)
        __atomic_store_n(&g_jq.busy_until, now + jq_busy_ticks, __ATOMIC_RELAXED);
    }
    InterlockedDecrement(&g_jq.workers_asleep);
  }
  return g_jq.stop == 0;
}

// Runs jobs through `buffer` until none is found; `once` returns then (a
// waiting thread) with whether it ran any, otherwise the worker waits for
// more until told to stop. A run of jobs keeps the visit slots its walks
// take (core/locks/visit_slots.h) until it finds nothing more to run: the
// thread gives them back before it waits or returns.
bool worker_run(jq_worker* worker, jq_job* buffer, int32_t filter, bool once) {
  if (!once && !wait_for_work(worker)) return false;
  const bool own_buffer = buffer == worker->buffer;
  bool ran = false;
  for (;;) {
    visit_slots_keep_begin();
    int pauses = 1;
    // A stopping worker leaves the jobs still queued to whoever waits next.
    while (once || g_jq.stop == 0) {
      if (fetch(worker, filter, buffer)) {
        if (own_buffer) worker->jobs_in_buffer = 1;
        const uint64_t began = __builtin_ia32_rdtsc();
        run_job(buffer);
        if (!once) earn_watch(__builtin_ia32_rdtsc() - began);
        t_last_spin = 0;
        t_kept_look = 0;
        ran = true;
        if (own_buffer) worker->jobs_in_buffer = 0;
        pauses = 1;
        continue;
      }
      if (once || nothing_for(worker)) break;
      note_spin();
      // Work it may not take yet (a queue it holds back from, stashes their
      // owners move through quickly): it looks again after a pause that
      // doubles each time. Every look reads lines the threads taking those
      // jobs write: short jobs left to them are looked at seldom.
      for (int i = 0; i < pauses; ++i) cpu_relax();
      if (pauses < (t_left_short ? jq_short_backoff : jq_retry_backoff)) pauses *= 2;
    }
    visit_slots_keep_end();
    if (once) return ran;
    if (!wait_for_work(worker)) return ran;
  }
}

// A worker gives back its stash and its slot before it ends: the thread is
// seen to end as soon as this returns, and its record goes with it.
DWORD WINAPI worker_proc(LPVOID parameter) {
  jq_checker::hidden_scope hidden;
  auto* worker = static_cast<jq_worker*>(parameter);
  t_on_worker = true;
  t_worker_index = static_cast<int32_t>(worker - g_jq.workers);
  worker_run(worker, worker->buffer, -1, false);
  release_slot();
  return 0;
}

// An empty queue is its stub alone; set once, as the items stay with it.
void queue_start(jq_queue* queue, jq_queue_inbox* inbox) {
  if (inbox->newest != nullptr) return;
  inbox->stub.next = nullptr;
  inbox->newest = &inbox->stub;
  queue->first = &inbox->stub;
  queue->last = nullptr;
}

jq_job* new_job_buffer() { return static_cast<jq_job*>(default_heap_mspace_alloc(sizeof(jq_job), 8)); }

}  // namespace

void jq_init() {
  jq_checker::hidden_scope hidden;
  for (jq_flow& flow : g_flows) {
    flow.submitted = 0;
    flow.taken = 0;
    flow.finished = 0;
  }
  for (int32_t p = 0; p < jq_priority_count; ++p) {
    g_job_ticks[p] = 0;
    g_jq.shared.taken[p] = 0;
    g_jq.shared_inboxes[p].pushed = 0;
    queue_start(&g_jq.shared.queues[p], &g_jq.shared_inboxes[p]);
    for (jq_lane (&lanes)[jq_priority_count] : g_lanes) {
      lanes[p].pushed = 0;
      lanes[p].taken = 0;
    }
    queue_start(&g_jq.main_record.queues.queues[p], &g_jq.main_inboxes[p]);
  }
  g_jq.workers_asleep = 0;
  g_jq.busy_until = 0;
  g_jq.woken_at = 0;
  g_jq.oversubscribed = false;
  g_jq.wake_pending = 0;
  g_jq.event_holds = 0;
  g_jq.event_lock = 0;
  g_jq.work_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_jq.second_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_jq.active_limit = jq_all_workers;
  g_jq.active_event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  // Every key has an edge before anyone waits on it.
  jq_checker::happens_before(&g_untyped_submit_key);
  jq_checker::happens_before(&g_all_finished_key);
  jq_checker::happens_before(&g_jq.spin_lock);
}

void jq_set_job_type_capacity(int32_t capacity) {
  jq_checker::hidden_scope hidden;
  jq_wait(-1, true, true);
  spin_lock_enter(&g_jq.spin_lock);
  spin_lock_enter(&g_jq.rows_lock);
  if (g_jq.types != nullptr) aligned_free(g_jq.types);
  g_jq.types = nullptr;
  g_jq.type_flows = nullptr;
  g_jq.type_capacity = 0;
  g_jq.free_type_head = -1;
  if (capacity > 0) {
    // The flows ride in the same block after the records, one row per slot
    // and the shared row, each from a line of its own.
    const size_t flows_at = (capacity * sizeof(jq_job_type) + 63) & ~size_t(63);
    const size_t row_bytes = (capacity * sizeof(jq_type_flow) + 63) & ~size_t(63);
    const size_t bytes = flows_at + jq_rows * row_bytes;
    auto* types = static_cast<jq_job_type*>(aligned_alloc(bytes, 128, 0));
    if (types != nullptr) {
      memset(types, 0, bytes);
      for (int32_t i = 0; i < capacity; ++i) types[i].next_free = i + 1 < capacity ? i + 1 : -1;
      g_jq.types = types;
      g_jq.type_flows = reinterpret_cast<jq_type_flow*>(reinterpret_cast<char*>(types) + flows_at);
      g_jq.type_row_bytes = row_bytes;
      g_jq.type_capacity = capacity;
      g_jq.free_type_head = 0;
    }
  }
  spin_lock_leave(&g_jq.rows_lock);
  spin_lock_leave(&g_jq.spin_lock);
}

int32_t jq_register_job_type() {
  jq_checker::hidden_scope hidden;
  spin_lock_enter(&g_jq.spin_lock);
  int32_t id = g_jq.free_type_head;
  if (id >= g_jq.type_capacity) id = -1;  // no table (capacity 0)
  if (id >= 0) {
    jq_job_type* type = &g_jq.types[id];
    g_jq.free_type_head = type->next_free;
    type->queued = 0;
    type->cleared = 0;
    type->running = 0;
    // No job of the type is in flight: the slots' threads leave its
    // counters alone until its first job is submitted.
    spin_lock_enter(&g_jq.rows_lock);
    for (int k = 0; k < jq_rows; ++k) {
      type_flow(k, id)->submitted = 0;
      type_flow(k, id)->taken = 0;
      type_flow(k, id)->finished = 0;
    }
    spin_lock_leave(&g_jq.rows_lock);
  }
  spin_lock_leave(&g_jq.spin_lock);
  if (id < 0) debug_printf("jq_register_job_type: the job-type table is full\n");
  if (id >= 0) {
    jq_checker::happens_before(submit_key(id));
    jq_checker::happens_before(finish_key(id));
  }
  return id;
}

void jq_unregister_job_type(int32_t type_id) {
  jq_checker::hidden_scope hidden;
  jq_wait(-1, true, true);
  spin_lock_enter(&g_jq.spin_lock);
  if (jq_job_type* type = type_record(type_id)) {
    type->next_free = g_jq.free_type_head;
    g_jq.free_type_head = type_id;
  }
  spin_lock_leave(&g_jq.spin_lock);
}

void jq_set_job_capacity(int32_t capacity) {
  jq_checker::hidden_scope hidden;
  // Queue items grow on demand, so the capacity sets no limit; the call only
  // makes sure nothing is in flight.
  jq_wait(-1, true, true);
}

void jq_set_worker_count(int32_t count) {
  jq_checker::hidden_scope hidden;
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
    for (int32_t i = 0; i < count * jq_priority_count; ++i)
      queue_start(&workers[i / jq_priority_count].queues.queues[i % jq_priority_count], &inboxes[i]);
    g_jq.workers = workers;
    g_jq.worker_inboxes = inboxes;
    g_jq.worker_count = count;
  }
  jq_start_workers();
}

namespace {

// The processors the process may run on, at least 1.
int32_t usable_processors() {
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) || process_mask == 0) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int32_t>(info.dwNumberOfProcessors) : 1;
  }
  return __builtin_popcount(process_mask);
}

}  // namespace

bool jq_threads_oversubscribed() { return g_jq.oversubscribed; }

void jq_start_workers() {
  jq_checker::hidden_scope hidden;
  // Read by the workers from their start on: set before any is made.
  g_jq.oversubscribed = g_jq.worker_count > 0 && g_jq.worker_count + 1 > usable_processors();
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
    jq_checker::still_hidden();
  }
  jq_worker* main = &g_jq.main_record;
  main->batch_size = 1;
  if (main->buffer == nullptr) main->buffer = new_job_buffer();
  main->jobs_in_buffer = 0;
  main->worker_id = -1;
  jq_set_thread_name(static_cast<uint32_t>(-1), "Game Master");
}

bool jq_on_worker_thread() { return t_on_worker; }
int32_t jq_worker_index() { return t_worker_index; }

namespace {
thread_local uint32_t t_callback_depth = 0;
// Counted by the thread that turned the times on alone (the world thread; a
// test's own), so no two threads add to them at once; the flag is read by
// every callback.
std::atomic<bool> g_callback_times_on{false};
std::thread::id g_callback_times_thread;
double g_callback_seconds[jq_timed_types + 1];

int64_t steady_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

bool jq_in_job_callback() { return t_callback_depth != 0; }
jq_callback_scope::jq_callback_scope() : timed_type_(jq_untimed), started_(0) { ++t_callback_depth; }
jq_callback_scope::jq_callback_scope(int32_t type_id) : timed_type_(jq_untimed), started_(0) {
  if (t_callback_depth++ == 0 && !t_on_worker && g_callback_times_on.load(std::memory_order_acquire) &&
      std::this_thread::get_id() == g_callback_times_thread) {
    timed_type_ = type_id >= 0 && type_id < jq_timed_types ? type_id : jq_timed_types;
    started_ = steady_nanoseconds();
  }
}
jq_callback_scope::~jq_callback_scope() {
  --t_callback_depth;
  if (timed_type_ != jq_untimed) g_callback_seconds[timed_type_] += 1e-9 * double(steady_nanoseconds() - started_);
}

void jq_callback_times_enable(bool on) {
  if (on) g_callback_times_thread = std::this_thread::get_id();
  g_callback_times_on.store(on, std::memory_order_release);
}
bool jq_callback_times_enabled() { return g_callback_times_on.load(std::memory_order_relaxed); }

double jq_callback_times_take(double (&per_type)[jq_timed_types + 1]) {
  double sum = 0.0;
  for (int32_t i = 0; i <= jq_timed_types; ++i) {
    per_type[i] = g_callback_seconds[i];
    sum += g_callback_seconds[i];
    g_callback_seconds[i] = 0.0;
  }
  return sum;
}

void jq_submit(const jq_job& job, int32_t priority) {
  jq_checker::happens_before(submit_key(job.type_id));
  jq_checker::hidden_scope hidden;
  submit_to_set(&g_jq.shared, job, priority);
}

// Each wake of a sleeping worker can hand it the submitter's own processor;
// a burst woken once lets the submitter queue all of it first.
void jq_submit_deferred(const jq_job& job, int32_t priority) {
  jq_checker::happens_before(submit_key(job.type_id));
  jq_checker::hidden_scope hidden;
  submit_to_set(&g_jq.shared, job, priority, false);
}

void jq_submit_run(const jq_job* jobs, int32_t count, int32_t priority) {
  for (int32_t i = 0; i < count; ++i) jq_checker::happens_before(submit_key(jobs[i].type_id));
  jq_checker::hidden_scope hidden;
  submit_run(jobs, count, priority);
}

namespace {
// Puts the job in the worker's box, counted; false when the box is full.
bool post_to_box(const jq_job& job, int32_t worker_index) {
  if (worker_index < 0 || worker_index >= active_count() || worker_index >= jq_mailboxes) return false;
  jq_mailbox* box = &g_mailboxes[worker_index];
  if (__atomic_load_n(&box->state, __ATOMIC_RELAXED) != 0) return false;
  LONG empty = 0;
  if (!__atomic_compare_exchange_n(&box->state, &empty, 2, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return false;
  // Counted before it can be taken.
  const int slot = own_slot();
  count_run_submitted(slot, &job, 1, 1);
  box->job = job;
  __atomic_store_n(&box->state, 1, __ATOMIC_RELEASE);
  return true;
}
// As for an urgent job: the boxes are seen full before the sleepers are
// looked for, so each worker either finds its job or is woken for it.
void wake_for_boxes() {
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  wake_sleepers();
}
}  // namespace

bool jq_post_to_worker(const jq_job& job, int32_t worker_index) {
  jq_checker::happens_before(submit_key(job.type_id));
  jq_checker::hidden_scope hidden;
  if (!post_to_box(job, worker_index)) return false;
  wake_for_boxes();
  return true;
}

uint32_t jq_post_to_workers(const jq_job& job, int32_t count) {
  jq_checker::happens_before(submit_key(job.type_id));
  jq_checker::hidden_scope hidden;
  uint32_t refused = 0;
  bool any = false;
  for (int32_t k = 0; k < count && k < 32; ++k) {
    if (post_to_box(job, k)) {
      any = true;
    } else {
      refused |= 1u << k;
    }
  }
  if (any) wake_for_boxes();
  return refused;
}

void jq_submit_to_worker(const jq_job& job, int32_t priority, int32_t worker_id) {
  jq_checker::happens_before(submit_key(job.type_id));
  jq_checker::hidden_scope hidden;
  jq_worker* worker = jq_find_worker(worker_id);
  submit_to_set(worker != nullptr ? &worker->queues : &g_jq.shared, job, priority);
}

// The end of a wait that kept the work event set: the event is reset and the
// wakes start again from a clear flag; a job queued meanwhile for a sleeping
// worker gets its wake now.
static void release_work_event() {
  spin_lock_enter(&g_jq.event_lock);
  const bool last = InterlockedDecrement(&g_jq.event_holds) == 0;
  if (last) {
    reset_event(g_jq.work_event);
    InterlockedExchange(&g_jq.wake_pending, 0);
  }
  spin_lock_leave(&g_jq.event_lock);
  if (!last) return;
  for (int32_t p = 0; p < jq_priority_count; ++p) {
    if (!queue_empty(&g_jq.shared, p)) {
      wake_sleepers();
      break;
    }
  }
}

// No thread ever waits on the second event, so pulsing it releases no one:
// the wait only sets and resets it when asked to keep it set.
void jq_wait(int32_t type_id, bool set_work_event, bool set_second_event) {
  jq_checker::hidden_scope hidden;
  if (set_work_event) {
    spin_lock_enter(&g_jq.event_lock);
    InterlockedIncrement(&g_jq.event_holds);
    set_event(g_jq.work_event);
    spin_lock_leave(&g_jq.event_lock);
  } else if (g_jq.workers_asleep > 0 && jq_queued_count(type_id) > 1) {
    wake_sleepers();
  }
  if (set_second_event) set_event(g_jq.second_event);

  // An unknown type has nothing in flight.
  const bool known = type_id == -1 || type_record(type_id) != nullptr;

  // Every waiting thread runs jobs through a buffer of its own: a job being
  // run here must not be overwritten by another waiter's fetch, nor by a
  // wait that one of its callbacks starts.
  jq_job buffer;
  int idle = 0;
  // The jobs it runs keep their visit slots across the whole wait.
  visit_slots_keep_scope keep;
  for (;;) {
    for (int poll = 0; poll < jq_wait_polls; ++poll) {
      // The queued jobs it can run first, then the counts.
      const bool ran = known && worker_run(&g_jq.main_record, &buffer, type_id, true);
      if (!known || flow_settled(type_id)) {
        // What the awaited callbacks did is this thread's to read now.
        jq_checker::happens_after(type_id == -1 ? &g_all_finished_key : finish_key(type_id));
        if (set_work_event) release_work_event();
        if (set_second_event) reset_event(g_jq.second_event);
        return;
      }
      // Nothing to run here: the awaited jobs run elsewhere. After a short
      // watch the waiter gives its time to them (on a busy machine they
      // may be waiting for a processor).
      if (ran) {
        idle = 0;
      } else if (++idle < jq_waiter_spins) {
        // Each look reads the lines the running threads write with every
        // job (their finished counts, their stashes): looking less often
        // the longer nothing is found lets them keep those lines.
        for (int i = 0, n = idle < 6 ? 1 << idle : 64; i < n; ++i) cpu_relax();
      } else {
        yield_thread();
      }
    }
    if (!set_work_event) wake_sleepers();
  }
}

bool jq_run_one(int32_t type_id) {
  jq_checker::hidden_scope hidden;
  if (type_record(type_id) == nullptr) return false;
  // A buffer of its own, as in jq_wait: the job may start a wait that runs
  // other jobs on this thread.
  jq_job buffer;
  // It takes no share along: the thread may not look at the queue again
  // for a while.
  if (!fetch(&g_jq.main_record, type_id, &buffer, false)) return false;
  run_job(&buffer);
  return true;
}

int32_t jq_queued_count(int32_t type_id) {
  jq_checker::hidden_scope hidden;
  if (type_id != -1 && type_record(type_id) == nullptr) return 0;
  const LONG taken = sum_taken(type_id);
  return (int32_t)((uint32_t)sum_submitted(type_id) - (uint32_t)taken);
}

int32_t jq_running_count(int32_t type_id) {
  jq_checker::hidden_scope hidden;
  if (type_id != -1 && type_record(type_id) == nullptr) return 0;
  const LONG finished = sum_finished(type_id);
  return (int32_t)((uint32_t)sum_taken(type_id) - (uint32_t)finished);
}

// The callers' sections under the lock follow one another.
void jq_lock() {
  {
    jq_checker::hidden_scope hidden;
    spin_lock_enter(&g_jq.spin_lock);
    InterlockedIncrement(&g_jq.lock_holders);
  }
  jq_checker::happens_after(&g_jq.spin_lock);
}

// The last holder's leave wakes the sleepers only for jobs left on the
// shared queues that a submission would have woken them for: an urgent one,
// or more than one of a priority with every worker asleep. A section that
// queued nothing (a batch run inline, a frame's module with no jobs this
// frame) wakes nobody: each wake is a kernel call on this thread and a
// worker that takes a processor, looks once and sleeps again.
namespace {
void wake_for_queued() {
  if (g_jq.workers_asleep <= 0) return;
  if (queued_in(&g_jq.shared, jq_priority_high) > 0) {
    wake_sleepers();
    return;
  }
  if (g_jq.workers_asleep < active_count()) return;
  for (int32_t priority = jq_priority_high + 1; priority < jq_priority_count; ++priority) {
    if (queued_in(&g_jq.shared, priority) > 1) {
      wake_sleepers();
      return;
    }
  }
}
}  // namespace

void jq_unlock() {
  jq_checker::happens_before(&g_jq.spin_lock);
  jq_checker::hidden_scope hidden;
  if (InterlockedDecrement(&g_jq.lock_holders) == 0) {
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    wake_for_queued();
  }
  spin_lock_leave(&g_jq.spin_lock);
}

// Wakes nobody: a sleeping worker has spent its watch, and would only look
// once and sleep again; the request's jobs wake the workers they need.
void jq_keep_workers_awake() {
  jq_checker::hidden_scope hidden;
  InterlockedIncrement(&g_jq.keep_awake);
}

void jq_let_workers_sleep() {
  jq_checker::hidden_scope hidden;
  InterlockedDecrement(&g_jq.keep_awake);
}

void jq_wake_workers() {
  jq_checker::hidden_scope hidden;
  wake_sleepers();
}

// The count moves before the wake: a worker the wake ends sees it moved.
void jq_expect_jobs() {
  jq_checker::hidden_scope hidden;
  if (g_jq.worker_count == 0) return;
  InterlockedIncrement(&g_jq.expect_serial);
  wake_sleepers();
}

bool jq_hold_worker(int32_t worker_id) {
  jq_checker::hidden_scope hidden;
  jq_worker* worker = jq_find_worker(worker_id);
  if (worker == nullptr) return false;
  return InterlockedIncrement(&worker->hold_count) > 0;
}

void jq_release_worker(int32_t worker_id) {
  jq_checker::hidden_scope hidden;
  if (jq_worker* worker = jq_find_worker(worker_id)) InterlockedDecrement(&worker->hold_count);
}

jq_worker* jq_find_worker(int32_t worker_id) {
  jq_checker::hidden_scope hidden;
  if (worker_id < 1) return nullptr;
  for (int32_t i = 0; i < g_jq.worker_count; ++i) {
    if (g_jq.workers[i].worker_id == worker_id) return &g_jq.workers[i];
  }
  return nullptr;
}

int32_t jq_worker_count() { return active_count(); }
int32_t jq_started_worker_count() { return g_jq.worker_count; }

void jq_set_active_workers(int32_t count) {
  jq_checker::hidden_scope hidden;
  if (count < 0) count = jq_all_workers;
  __atomic_store_n(&g_jq.parking_armed, 1, __ATOMIC_SEQ_CST);
  const LONG before = __atomic_exchange_n(&g_jq.active_limit, count, __ATOMIC_SEQ_CST);
  if (count > before) {
    set_event(g_jq.active_event);
  } else if (count < before) {
    reset_event(g_jq.active_event);
    // The workers parked now finish the looks they began before the fall.
    int32_t last = before < g_jq.worker_count ? before : g_jq.worker_count;
    if (last > jq_mailboxes) last = jq_mailboxes;
    for (int32_t i = count; i < last; ++i)
      while (__atomic_load_n(&g_fetching[i].up, __ATOMIC_ACQUIRE) != 0) cpu_relax();
  }
}

void jq_stop() {
  jq_checker::hidden_scope hidden;
  if (g_jq.worker_count <= 0) return;
  jq_wait(-1, true, true);
  spin_lock_enter(&g_jq.spin_lock);
  spin_lock_leave(&g_jq.spin_lock);
  jq_stop_workers();
}

void jq_stop_workers() {
  jq_checker::hidden_scope hidden;
  g_jq.stop = 1;
  set_event(g_jq.work_event);
  set_event(g_jq.second_event);
  set_event(g_jq.active_event);
  for (int32_t i = 0; i < g_jq.worker_count; ++i) {
    jq_worker* worker = &g_jq.workers[i];
    wait_for(worker->thread, INFINITE);
    CloseHandle(worker->thread);
    worker->thread = nullptr;
    if (worker->buffer != nullptr) heap_free(worker->buffer);
    worker->buffer = nullptr;
    // What the worker stashed and did not run it put back on the shared
    // queues as it ended. Items are never given back; a worker's free ones
    // join the shared queue of their priority so they stay in use after its
    // record goes.
    for (int32_t p = 0; p < jq_priority_count; ++p) {
      jq_queue* own = &worker->queues.queues[p];
      jq_queue* shared = &g_jq.shared.queues[p];
      jq_queue_inbox* own_inbox = &g_jq.worker_inboxes[i * jq_priority_count + p];
      for (jq_queue_item** list : {&own->free_items, &own_inbox->spare}) {
        while (jq_queue_item* item = *list) {
          *list = item->next;
          queue_enter(shared, &g_jq.shared_inboxes[p]);
          free_chain(shared, &g_jq.shared_inboxes[p], item, item);
          queue_leave(shared, &g_jq.shared_inboxes[p]);
        }
      }
    }
  }
  // A job handed to a worker that ended before it took it goes to the
  // shared urgent queue, still counted as queued, for whoever waits next.
  for (jq_mailbox& box : g_mailboxes) {
    if (__atomic_load_n(&box.state, __ATOMIC_ACQUIRE) != 1) continue;
    if (!queue_append(&g_jq.shared.queues[jq_priority_high], &g_jq.shared_inboxes[jq_priority_high], box.job)) {
      debug_printf("jq: no memory for queue items, a job handed to a worker was dropped\n");
      count_taken(&box.job);
      count_finished(&box.job);
    }
    __atomic_store_n(&box.state, 0, __ATOMIC_RELEASE);
  }
  g_jq.stop = 0;
  reset_event(g_jq.work_event);
  // Set for the stop: workers started later under a lower count park on it.
  reset_event(g_jq.active_event);
  g_jq.wake_pending = 0;
  reset_event(g_jq.second_event);
  if (g_jq.workers != nullptr) aligned_free(g_jq.workers);
  if (g_jq.worker_inboxes != nullptr) aligned_free(g_jq.worker_inboxes);
  g_jq.workers = nullptr;
  g_jq.worker_inboxes = nullptr;
  g_jq.worker_count = 0;
}

void jq_shutdown() {
  jq_checker::hidden_scope hidden;
  if (g_jq.worker_count > 0) jq_stop_workers();
  jq_wait(-1, true, true);
  spin_lock_enter(&g_jq.spin_lock);
  spin_lock_enter(&g_jq.rows_lock);
  if (g_jq.types != nullptr) aligned_free(g_jq.types);
  g_jq.types = nullptr;
  g_jq.type_flows = nullptr;
  g_jq.type_capacity = 0;
  g_jq.free_type_head = 0;
  spin_lock_leave(&g_jq.rows_lock);
  spin_lock_leave(&g_jq.spin_lock);
  if (g_jq.main_record.buffer != nullptr) heap_free(g_jq.main_record.buffer);
  g_jq.main_record.buffer = nullptr;
  CloseHandle(g_jq.work_event);
  CloseHandle(g_jq.second_event);
  CloseHandle(g_jq.active_event);
  g_jq.work_event = nullptr;
  g_jq.second_event = nullptr;
  g_jq.active_event = nullptr;
}

void jq_set_thread_name(uint32_t thread_id, const char* name) {
  jq_checker::hidden_scope hidden;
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
jq_lane* jq_own_lane(int32_t priority) {
  jq_checker::hidden_scope hidden;
  const int slot = own_slot();
  return slot < jq_slot_count ? &g_lanes[slot][priority] : nullptr;
}
int32_t jq_queued_on(jq_queue_set* set, int32_t priority) {
  jq_checker::hidden_scope hidden;
  if (set == nullptr || priority < 0 || priority >= jq_priority_count) return 0;
  return queued_in(set, priority);
}
bool jq_workers_stopping() {
  jq_checker::hidden_scope hidden;
  return g_jq.stop != 0;
}
bool jq_short_jobs(int32_t priority) {
  jq_checker::hidden_scope hidden;
  return priority >= 0 && priority < jq_priority_count && short_jobs(priority);
}
HANDLE jq_work_event() { return g_jq.work_event; }
