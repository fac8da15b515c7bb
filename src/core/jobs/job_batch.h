// One frame pass's batch of jobs of one type. The batch runs in parallel when
// the job queue is on (`jobs_enabled`), the type has its id and no other job
// section is open; it then holds a section open, keeps the workers awake and
// locks the queue while it submits. Otherwise every job's callback runs at
// once on the submitting thread, in submission order, so a serial batch does
// exactly the work of a parallel one.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "core/jobs/job_type.h"

// The threads that run a batch's jobs: the workers and the thread that waits
// for them. Batches size their jobs by it.
int32_t jq_thread_count();

// A pass's own measure of when its work pays for the workers, and how
// coarse its jobs are. Handing a pass to the workers costs about the same
// whatever its size: waking them, and their reads of the jobs and of the
// pass's data, each line a round trip from this processor's cache (250-850
// ns on a virtual machine); a job of few items pays its claim and its
// misses for little work. So a pass of fewer than `min_items` items runs
// inline, and a spread one goes in jobs of at least `min_chunk` consecutive
// items. Each pass measures its own rule on its benchmark (the item count
// where its threaded time meets its inline time) and says how beside it.
struct jq_spread_rule {
  uint32_t min_items;  // fewer: the pass runs inline on the calling thread
  uint32_t min_chunk;  // the fewest items a job of a spread pass holds (at least 1)
};
// While set, every pass of at least one item pays, whatever its rule: for
// tests that compare a pass run on the workers with its inline run over a
// scene too small to reach its rule.
inline bool jq_spread_rules_waived = false;
// Whether a pass of `items` items goes to the workers by its rule.
inline bool jq_spread_pays(const jq_spread_rule& rule, uint32_t items) {
  return items > 0 && (items >= rule.min_items || jq_spread_rules_waived);
}
// Waives the rules for its lifetime (see jq_spread_rules_waived).
struct jq_spread_rules_waiver {
  jq_spread_rules_waiver() : was(jq_spread_rules_waived) { jq_spread_rules_waived = true; }
  ~jq_spread_rules_waiver() { jq_spread_rules_waived = was; }
  jq_spread_rules_waiver(const jq_spread_rules_waiver&) = delete;
  jq_spread_rules_waiver& operator=(const jq_spread_rules_waiver&) = delete;
  bool was;
};
// How many jobs a spread pass of `items` items is cut into: the most that
// keeps each at least the rule's chunk, at most `most`, at least one.
constexpr uint32_t jq_spread_job_count(const jq_spread_rule& rule, uint32_t items, uint32_t most) {
  const uint32_t chunk = rule.min_chunk > 0 ? rule.min_chunk : 1;
  uint32_t jobs = items / chunk;
  if (jobs > most) jobs = most;
  return jobs > 0 ? jobs : 1;
}

struct job_batch {
  explicit job_batch(job_type& type);
  // A batch over a pass of `items` items that runs inline, as a serial
  // batch does, when its rule says the pass does not pay for the workers.
  job_batch(job_type& type, const jq_spread_rule& rule, uint32_t items);
  ~job_batch() { finish(); }
  job_batch(const job_batch&) = delete;
  job_batch& operator=(const job_batch&) = delete;

  // Queues a copy of the job (parallel; it reaches the queue with the batch's
  // next run, at the latest when the batch finishes) or runs its callback
  // now (serial).
  void submit(const jq_job& job);
  // Hands over a pass's jobs known in full up front (at most spread_room
  // of them in the spread, any past it queued as submit would; one such
  // call a batch, the jobs copied), each thread's share fixed by the jobs'
  // places: job i falls to thread i mod jq_thread_count(), the batch's own
  // thread first, then the workers in the order they were started. Each
  // thread runs its share in order; a thread done with its share takes over
  // the last jobs of the share with the most left, one at a time, so no job
  // waits for a thread that is late or preempted: the batch waits only for
  // jobs that have begun. A pass run every frame over the same data in the
  // same order so finds each job on the thread that ran it the frame
  // before, its data still in that processor's cache. Each worker is woken
  // for it, then left to sleep once it is done. The own thread's share runs
  // when the batch finishes. Serial (or a spread already given): as submit
  // would run each.
  void submit_spread(const jq_job* jobs, int32_t count);
  // As submit_spread, but the spread reads the caller's jobs where they are
  // instead of copies: the caller keeps them unchanged until the batch
  // finishes. For a pass whose jobs are kept from frame to frame (see
  // jq_spread_in_blocks), which stay in the cache of every processor that
  // ran them.
  void submit_spread_kept(const jq_job* jobs, int32_t count);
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
  // How many runs a pass cut into runs for a spread makes: a few a thread,
  // so that one late thread holds up little.
  enum { spread_capacity = 32 };
  // The most jobs one spread holds: a whole pass of one job per range or
  // per record (jobs beyond it are queued).
  enum { spread_room = 1024 };
  // The most threads a spread gives shares to; any more only take over.
  enum { spread_threads = 16 };

 private:
  void queue_pending();
  void spread_jobs(const jq_job* jobs, int32_t count, bool kept);
  void finish_spread();
  bool keeping_awake = false;
  // Whether any job went to the queue (the spread's wait runs them too).
  bool pending_queued = false;
  // The spread's state (static: a helper late to it finds it still there,
  // already done), or null.
  struct spread_state* spread = nullptr;
  int32_t pending_count = 0;
  int32_t run_length = 1;
  jq_job pending[pending_capacity];
};

// Lays out a pass of `count` jobs, job j made by make(j), in the places of a
// spread over `threads` threads (jq_thread_count()) so that each thread's
// share is one block of consecutive jobs in their order: thread 0 the first
// block, and so on. Jobs over neighbouring records then fall to one thread,
// and no line of them is written from two. `out` is kept by the caller
// across frames: a job the same as last frame's is not written again, so
// its line stays in the caches of the processors that read it.
inline void jq_keep_job(jq_job& kept, const jq_job& job) {
  if (std::memcmp(&kept, &job, sizeof job) != 0) kept = job;
}
template <class Make>
void jq_spread_in_blocks(size_t count, int32_t threads, std::vector<jq_job>& out, Make make) {
  out.resize(count);
  if (threads > job_batch::spread_threads) threads = job_batch::spread_threads;
  if (threads < 1) threads = 1;
  const size_t t_count = static_cast<size_t>(threads);
  // Past the spread's room the jobs are queued, in their order.
  const size_t spread = count < size_t(job_batch::spread_room) ? count : size_t(job_batch::spread_room);
  size_t first = 0;
  for (size_t t = 0; t < t_count && t < spread; ++t) {
    const size_t length = (spread - t + t_count - 1) / t_count;
    for (size_t k = 0; k < length; ++k) jq_keep_job(out[t + k * t_count], make(static_cast<uint32_t>(first + k)));
    first += length;
  }
  for (size_t j = spread; j < count; ++j) jq_keep_job(out[j], make(static_cast<uint32_t>(j)));
}
