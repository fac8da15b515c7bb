#include "core/jobs/job_batch.h"

#include "core/base/process_flags.h"
#include "core/jobs/job_checker.h"
#include "core/jobs/job_section.h"
#include "core/locks/visit_slots.h"
#include "win32/windows.h"

int32_t jq_thread_count() { return jq_worker_count() + 1; }

job_batch::job_batch(job_type& t) : job_batch(t, jq_spread_rule{0, 1}, 1) {}

job_batch::job_batch(job_type& t, const jq_spread_rule& rule, uint32_t items)
    : type(t),
      parallel(jobs_enabled && t.registered() && jq_spread_pays(rule, items) && jq_no_section_open()),
      open(true) {
  if (!parallel) {
    // The callbacks run here one after another: like a worker's run of
    // them, they keep their visit slots until the batch finishes.
    visit_slots_keep_begin();
    return;
  }
  jq_open_section();
  jq_keep_workers_awake();
  keeping_awake = true;
  jq_lock();
}

void job_batch::submit(const jq_job& job) {
  if (parallel) {
    pending[pending_count++] = job;
    if (pending_count >= run_length) queue_pending();
    return;
  }
  jq_job copy = job;
  if (copy.descriptor == nullptr) copy.descriptor = &type.descriptor;
  copy.type_id = type.id;
  // Untimed: a serial batch runs here with or without workers.
  jq_callback_scope running;
  copy.descriptor->callback(&copy);
}

// A spread's jobs and who took them. Kept for the process's life: a helper
// job taken by a worker that only gets its processor back after the batch
// has finished still finds its spread, and nothing left for it.
//
// Each thread's share has a claim word of its own, on its own line: the
// spread's generation in the high half, so a late helper takes nothing of a
// later spread in the same record, and below it the share's next place
// (front, counted up by the share's own thread) and its end (back, counted
// down by a thread that takes over the share's last jobs). Its own thread
// claims each job with one interlocked step on a line no other thread
// touches unless it steals; the jobs that end are counted once per thread
// and spread, not once per job on a line every thread writes.

struct alignas(64) spread_share {
  uint64_t claims;  // generation << 32 | back << 16 | front
};

// What a thread running a spread's jobs needs of it, handed to the helpers
// in their job's words, so that they read no line of the record that the
// batch's thread writes for each spread.
struct spread_view {
  uint32_t generation;
  int32_t count;
  int32_t threads;  // shares: jq_thread_count(), at most job_batch::spread_threads
  // The jobs: the record's own copies, or the caller's kept ones
  // (submit_spread_kept), which fill in their type as they run.
  const jq_job* source;
  jq_job_descriptor* descriptor;  // the type's, for a kept job with none
  int32_t type_id;
};

struct spread_state {
  volatile LONG in_use;  // 1 while a batch holds it
  spread_view view;      // the generation raised with each spread
  // The ended jobs counted over every spread of the record: the batch's
  // thread waits for the count its spread brings it to, so the count is
  // never reset across the threads that raised it.
  uint32_t finished_target;
  spread_share shares[job_batch::spread_threads];
  alignas(64) volatile LONG finished;
  alignas(64) jq_job jobs[job_batch::spread_room];
};
static_assert(job_batch::spread_room <= 0xffff, "a share's places fit 16 bits");

namespace {
// Batches nest only by accident (a pass opening its section just as
// another does); one record each, and inline work when all are held.
enum { spread_records = 4 };
spread_state g_spreads[spread_records];
// The thread checker's keys: the submitter's writes before the jobs it
// spread, each job's run before the end of the batch's wait.
char g_spread_given_key, g_spread_done_key;

inline int32_t share_length(int32_t count, int32_t threads, int32_t thread) {
  return thread < count ? (count - thread + threads - 1) / threads : 0;
}

// Claims the next job of the share (from its front, for its own thread, or
// from its back, for a thread taking it over) in the spread's generation:
// the job's place in the share, or -1 when the share is done or the spread
// is over.
int32_t claim(spread_share* share, uint32_t generation, bool from_back) {
  uint64_t seen = __atomic_load_n(&share->claims, __ATOMIC_ACQUIRE);
  for (;;) {
    if ((uint32_t)(seen >> 32) != generation) return -1;
    const uint32_t front = (uint32_t)seen & 0xffffu, back = ((uint32_t)seen >> 16) & 0xffffu;
    if (front >= back) return -1;
    const uint64_t next = from_back ? seen - (uint64_t(1) << 16) : seen + 1;
    if (__atomic_compare_exchange_n(&share->claims, &seen, next, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
      return (int32_t)(from_back ? back - 1 : front);
  }
}

// Runs the spread's share of thread `thread` (0 the batch's own, 1 + k
// worker k) in order, then the last jobs of the shares with the most left,
// each job taken once across the threads. A thread past the shares only
// takes over. Counts what it ran once, at the end.
void run_spread(spread_state* s, const spread_view& v, int32_t thread) {
  jq_checker::hidden_scope hidden;
  const uint32_t generation = v.generation;
  const int32_t threads = v.threads;
  LONG ran = 0;
  auto run = [&](int32_t share, int32_t place) {
    const int32_t i = share + place * threads;
    // The callback seen whole by the thread checker, the claims hidden.
    const int depth = jq_checker::show_callback();
    jq_checker::happens_after(&g_spread_given_key);
    // Each run on a copy of its own, as a queued job's callback gets.
    jq_job job = v.source[i];
    if (job.descriptor == nullptr) job.descriptor = v.descriptor;
    job.type_id = v.type_id;
    job.descriptor->callback(&job);
    jq_checker::happens_before(&g_spread_done_key);
    jq_checker::callback_done(depth);
    ++ran;
  };
  if (thread < threads) {
    for (int32_t place; (place = claim(&s->shares[thread], generation, false)) >= 0;) run(thread, place);
  }
  // What is left belongs to threads that are late or have more to do: the
  // share with the most left first, from its end, so its own thread keeps
  // on through its front undisturbed.
  for (;;) {
    int32_t victim = -1;
    uint32_t most = 0;
    bool over = false;
    for (int32_t t = 0; t < threads && !over; ++t) {
      const uint64_t seen = __atomic_load_n(&s->shares[t].claims, __ATOMIC_ACQUIRE);
      // A later spread in the record: this one had nothing left.
      over = (uint32_t)(seen >> 32) != generation;
      const uint32_t front = (uint32_t)seen & 0xffffu, back = ((uint32_t)seen >> 16) & 0xffffu;
      if (!over && back > front && back - front > most) {
        most = back - front;
        victim = t;
      }
    }
    if (over || victim < 0) break;
    const int32_t place = claim(&s->shares[victim], generation, true);
    if (place >= 0) run(victim, place);
  }
  if (ran > 0) __atomic_fetch_add(&s->finished, ran, __ATOMIC_RELEASE);
}

// A helper job: the spread's record and its view (generation, job count,
// thread count, jobs, descriptor and type) in words 0-6.
void spread_helper(jq_job* job) {
  const uint32_t* w = job->payload;
  spread_view v;
  v.generation = w[1];
  v.count = static_cast<int32_t>(w[2]);
  v.threads = static_cast<int32_t>(w[3]);
  v.source = reinterpret_cast<const jq_job*>(w[4]);
  v.descriptor = reinterpret_cast<jq_job_descriptor*>(w[5]);
  v.type_id = static_cast<int32_t>(w[6]);
  run_spread(&g_spreads[w[0]], v, jq_worker_index() + 1);
}
jq_job_descriptor g_spread_helper_descriptor{spread_helper};
}  // namespace

void job_batch::submit_spread(const jq_job* jobs, int32_t count) { spread_jobs(jobs, count, false); }

void job_batch::submit_spread_kept(const jq_job* jobs, int32_t count) { spread_jobs(jobs, count, true); }

void job_batch::spread_jobs(const jq_job* jobs, int32_t count, bool kept) {
  if (count <= 0) return;
  spread_state* s = nullptr;
  if (parallel && spread == nullptr) {
    jq_checker::hidden_scope hidden;
    for (spread_state& record : g_spreads) {
      if (record.in_use == 0 && InterlockedCompareExchange(&record.in_use, 1, 0) == 0) {
        s = &record;
        break;
      }
    }
  }
  if (s == nullptr) {
    for (int32_t i = 0; i < count; ++i) submit(jobs[i]);
    return;
  }
  const int32_t spread_count = count < spread_room ? count : spread_room;
  spread_view& v = s->view;
  v.descriptor = &type.descriptor;
  v.type_id = type.id;
  if (kept) {
    // Read where they are: jobs the caller leaves unchanged from frame to
    // frame stay in every processor's cache that ran them.
    v.source = jobs;
  } else {
    for (int32_t i = 0; i < spread_count; ++i) s->jobs[i] = jobs[i];
    v.source = s->jobs;
  }
  const uint32_t generation = ++v.generation;
  const int32_t threads = jq_thread_count() < spread_threads ? jq_thread_count() : spread_threads;
  v.count = spread_count;
  v.threads = threads;
  s->finished_target += static_cast<uint32_t>(spread_count);
  jq_checker::happens_before(&g_spread_given_key);
  {
    jq_checker::hidden_scope hidden;
    for (int32_t t = 0; t < threads; ++t) {
      const uint64_t back = (uint64_t)(uint32_t)share_length(spread_count, threads, t) << 16;
      __atomic_store_n(&s->shares[t].claims, (uint64_t(generation) << 32) | back, __ATOMIC_RELEASE);
    }
  }
  spread = s;
  // The jobs past the spread's room go through the queue.
  for (int32_t i = spread_count; i < count; ++i) submit(jobs[i]);
  // One helper for each worker that has a job of its own in the spread, as
  // jobs of no type (the batch waits for the spread's jobs, not for them),
  // handed to that worker alone; one whose box is still full (it has not
  // come to the last one) gets it through the urgent queue, where the first
  // worker free takes it.
  int32_t helpers = jq_worker_count();
  if (helpers > spread_count - 1) helpers = spread_count - 1;
  if (helpers <= 0) return;
  if (helpers > spread_capacity) helpers = spread_capacity;
  jq_job helper{};
  helper.payload[0] = static_cast<uint32_t>(s - g_spreads);
  helper.payload[1] = generation;
  helper.payload[2] = static_cast<uint32_t>(spread_count);
  helper.payload[3] = static_cast<uint32_t>(threads);
  helper.payload[4] = reinterpret_cast<uint32_t>(v.source);
  helper.payload[5] = reinterpret_cast<uint32_t>(v.descriptor);
  helper.payload[6] = static_cast<uint32_t>(v.type_id);
  helper.descriptor = &g_spread_helper_descriptor;
  helper.type_id = -1;
  jq_job runs[spread_capacity];
  int32_t queued = 0;
  const uint32_t refused = jq_post_to_workers(helper, helpers);
  for (int32_t k = 0; k < helpers; ++k)
    if (k >= 32 || (refused & (1u << k)) != 0) runs[queued++] = helper;
  if (queued > 0) jq_submit_run(runs, queued, jq_priority_high);
  // Each worker is woken for its helper, and the helpers end when nothing
  // is left: workers kept spinning past that would only take the
  // processors of the threads still running jobs on a busy machine.
  if (keeping_awake) {
    jq_let_workers_sleep();
    keeping_awake = false;
  }
}

// The own share of the spread, then the wait for the rest of its jobs; the
// record is free again after.
void job_batch::finish_spread() {
  spread_state* s = spread;
  spread = nullptr;
  // As a waiting thread runs jobs: its callbacks counted as such, keeping
  // their visit slots through the run.
  visit_slots_keep_scope keep;
  {
    jq_callback_scope running(s->view.type_id);
    run_spread(s, s->view, 0);
  }
  {
    jq_checker::hidden_scope hidden;
    // Nothing of the spread is left to take: the jobs still running end on
    // their threads. Meanwhile this thread runs the batch's queued jobs.
    for (int idle = 0; (uint32_t)__atomic_load_n(&s->finished, __ATOMIC_ACQUIRE) != s->finished_target;) {
      if (pending_queued && jq_run_one(type.id)) {
        idle = 0;
      } else if (++idle < 64) {
        for (int i = 0, n = idle < 6 ? 1 << idle : 64; i < n; ++i) __builtin_ia32_pause();
      } else {
        SwitchToThread();
        jq_checker::still_hidden();
      }
    }
    __atomic_store_n(&s->in_use, 0, __ATOMIC_RELEASE);
  }
  jq_checker::happens_after(&g_spread_done_key);
}

void job_batch::queue_pending() {
  type.submit_run(pending, pending_count, jq_priority_normal);
  pending_queued = true;
  pending_count = 0;
  if (run_length < pending_capacity) run_length *= 2;
}

void job_batch::finish() {
  if (!open) return;
  open = false;
  if (!parallel) {
    visit_slots_keep_end();
    return;
  }
  if (pending_count > 0) queue_pending();
  jq_unlock();
  if (spread != nullptr) finish_spread();
  type.wait();
  if (keeping_awake) jq_let_workers_sleep();
  keeping_awake = false;
  jq_close_section();
}
