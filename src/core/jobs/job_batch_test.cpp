#include "core/jobs/job_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/test_eventually.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "core/locks/visit_slots.h"

namespace {

using platform::eventually;

// Six slots the jobs walk. Each job makes two walks: inside a run of jobs
// the second comes back to the slot the first ended in, still counted as
// used between them (there are more slots than threads, so no other walk
// takes it meanwhile).
visit_slot g_slots[6] = {};
visit_slot_set g_set{g_slots, 6, 0xFFFF, 0, {}, {}};
std::atomic<int> g_jobs{0};
std::atomic<int> g_not_kept{0};

void walk_twice(jq_job*) {
  const uint32_t first = visit_slots_begin(g_set, false);
  visit_slots_end(g_set, first, false);
  const bool counted = __atomic_load_n(&g_slots[first].users, __ATOMIC_SEQ_CST) != 0;
  const uint32_t second = visit_slots_begin(g_set, false);
  visit_slots_end(g_set, second, false);
  if (!counted || second != first) ++g_not_kept;
  ++g_jobs;
}

bool all_slots_given_back() {
  for (const visit_slot& s : g_slots)
    if (__atomic_load_n(&s.users, __ATOMIC_SEQ_CST) != 0 || __atomic_load_n(&s.lock.owner, __ATOMIC_SEQ_CST) != 0)
      return false;
  return __atomic_load_n(&g_set.active, __ATOMIC_SEQ_CST) == 0;
}

class JobBatch : public testing::Test {
 protected:
  void SetUp() override {
    jq_init();
    jq_set_job_capacity(1024);
    jq_set_job_type_capacity(8);
    saved_jobs_enabled = jobs_enabled;
    g_jobs = 0;
    g_not_kept = 0;
  }
  void TearDown() override {
    type.unregister_type();
    jq_stop();
    jq_shutdown();
    jobs_enabled = saved_jobs_enabled;
  }

  job_type type{"walk_jqCallback", walk_twice};
  bool saved_jobs_enabled = false;
};

// Serial (jobs off, and a section already open) or on three workers and the
// waiting thread: the jobs keep their slots through their run, and none is
// left counted once the batch is done and the threads have gone idle.
TEST_F(JobBatch, JobsKeepTheirVisitSlotsThroughTheirRunAndGiveThemBackAfter) {
  struct row {
    const char* name;
    bool jobs_on;
    int32_t workers;
  };
  const row rows[] = {{"serial", false, 0}, {"parallel", true, 3}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    jobs_enabled = r.jobs_on;
    jq_set_worker_count(r.workers);
    type.register_type();
    g_jobs = 0;
    g_not_kept = 0;
    {
      job_batch batch(type);
      EXPECT_EQ(batch.parallel, r.jobs_on);
      for (int i = 0; i < 400; ++i) batch.submit(jq_job{});
      batch.finish();
    }
    EXPECT_EQ(g_jobs.load(), 400);
    EXPECT_EQ(g_not_kept.load(), 0);
    // The batch's own thread gave its slots back as its wait ended; the
    // workers do as their runs end.
    if (!r.jobs_on) {
      EXPECT_TRUE(all_slots_given_back());
    }
    EXPECT_TRUE(eventually(all_slots_given_back));
    type.unregister_type();
  }
}

constexpr int jq_job_batch_test_spread_room = job_batch::spread_capacity + 1;

// Each job of the batch counts its own runs.
std::atomic<int> g_runs[256];
std::vector<uint32_t> g_serial_order;
void count_run(jq_job* job) {
  ++g_runs[job->payload[0]];
  if (!jq_on_worker_thread()) g_serial_order.push_back(job->payload[0]);
}

// A parallel batch hands its jobs to the queue in runs of growing length:
// whatever the count, around and across those lengths, every job runs once
// and none is left queued; a serial one runs them at once, in order.
TEST_F(JobBatch, EveryJobRunsOnceWhateverTheBatchsLength) {
  job_type counted{"count_jqCallback", count_run};
  const int counts[] = {1, 2, 3, 4, 31, 32, 33, 63, 64, 65, 200, 256};
  for (bool parallel : {false, true}) {
    jobs_enabled = parallel;
    jq_set_worker_count(parallel ? 3 : 0);
    counted.register_type();
    for (int n : counts) {
      SCOPED_TRACE(testing::Message() << (parallel ? "parallel " : "serial ") << n);
      for (std::atomic<int>& r : g_runs) r = 0;
      g_serial_order.clear();
      {
        job_batch batch(counted);
        EXPECT_EQ(batch.parallel, parallel);
        for (int i = 0; i < n; ++i) {
          jq_job job{};
          job.payload[0] = static_cast<uint32_t>(i);
          batch.submit(job);
          // A serial job has run by now.
          if (!parallel) {
            EXPECT_EQ(g_runs[i].load(), 1);
          }
        }
      }
      for (int i = 0; i < 256; ++i) EXPECT_EQ(g_runs[i].load(), i < n ? 1 : 0) << i;
      EXPECT_EQ(jq_queued_count(counted.id), 0);
      EXPECT_EQ(jq_running_count(counted.id), 0);
      if (!parallel) {
        std::vector<uint32_t> in_order;
        for (int i = 0; i < n; ++i) in_order.push_back(static_cast<uint32_t>(i));
        EXPECT_EQ(g_serial_order, in_order);
      }
    }
    counted.unregister_type();
  }
}

// A spread's jobs: each counts its runs and says which thread ran it (0 the
// batch's own, 1 + k worker k).
std::atomic<int> g_spread_runs[jq_job_batch_test_spread_room];
std::atomic<int> g_ran_on[jq_job_batch_test_spread_room];
void spread_run(jq_job* job) {
  ++g_spread_runs[job->payload[0]];
  g_ran_on[job->payload[0]] = jq_worker_index() + 1;
  if (!jq_on_worker_thread()) g_serial_order.push_back(job->payload[0]);
}

void clear_spread_counts() {
  for (std::atomic<int>& r : g_spread_runs) r = 0;
  for (std::atomic<int>& r : g_ran_on) r = -1;
  g_serial_order.clear();
}

std::vector<jq_job> numbered_jobs(int n) {
  std::vector<jq_job> jobs(n);
  for (int i = 0; i < n; ++i) jobs[i].payload[0] = static_cast<uint32_t>(i);
  return jobs;
}

// Every job of a spread runs once, whatever its length (one past the room
// goes through the queue as submitted jobs); with jobs off, or jobs on and
// no worker, the batch's own thread runs them in their order.
TEST_F(JobBatch, EveryJobOfASpreadRunsOnceAndInOrderWithoutWorkers) {
  job_type spread_type{"spread_jqCallback", spread_run};
  struct row {
    const char* name;
    bool jobs_on;
    int32_t workers;
    bool in_order;
  };
  const row rows[] = {{"serial", false, 0, true}, {"no workers", true, 0, true}, {"three workers", true, 3, false}};
  const int counts[] = {1, 2, 4, 5, 31, 32, 33};
  for (const row& r : rows) {
    jobs_enabled = r.jobs_on;
    jq_set_worker_count(r.workers);
    spread_type.register_type();
    for (int n : counts) {
      SCOPED_TRACE(testing::Message() << r.name << " " << n);
      clear_spread_counts();
      const std::vector<jq_job> jobs = numbered_jobs(n);
      {
        job_batch batch(spread_type);
        batch.submit_spread(jobs.data(), n);
      }
      for (int i = 0; i < jq_job_batch_test_spread_room; ++i) EXPECT_EQ(g_spread_runs[i].load(), i < n ? 1 : 0) << i;
      EXPECT_EQ(jq_queued_count(spread_type.id), 0);
      EXPECT_EQ(jq_running_count(spread_type.id), 0);
      if (r.in_order) {
        std::vector<uint32_t> in_order;
        for (int i = 0; i < n; ++i) in_order.push_back(static_cast<uint32_t>(i));
        EXPECT_EQ(g_serial_order, in_order);
      }
    }
    spread_type.unregister_type();
  }
}

// Jobs that each hold their thread until as many run at once as there are
// threads: no thread gets through its share before every thread has come,
// so each takes the job that falls to it.
std::atomic<int> g_running_at_once{0};
std::atomic<bool> g_gave_up{false};
void wait_for_every_thread(jq_job* job) {
  ++g_running_at_once;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (g_running_at_once.load() < jq_thread_count()) {
    if (std::chrono::steady_clock::now() > deadline) {
      g_gave_up = true;
      break;
    }
    std::this_thread::yield();
  }
  spread_run(job);
}

TEST_F(JobBatch, ASpreadsJobsFallToTheThreadsByTheirPlaces) {
  job_type spread_type{"spread_jqCallback", wait_for_every_thread};
  jobs_enabled = true;
  jq_set_worker_count(3);
  spread_type.register_type();
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    clear_spread_counts();
    g_running_at_once = 0;
    g_gave_up = false;
    const std::vector<jq_job> jobs = numbered_jobs(4);
    {
      job_batch batch(spread_type);
      batch.submit_spread(jobs.data(), 4);
    }
    ASSERT_FALSE(g_gave_up.load());
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(g_spread_runs[i].load(), 1) << i;
      EXPECT_EQ(g_ran_on[i].load(), i) << i;
    }
  }
  spread_type.unregister_type();
}

// Every worker held in a job of another type: the batch's own thread runs
// the whole spread and the batch ends without them. Their helpers, taken
// only once they are let go, find nothing left and run nothing twice, also
// after the next spread has begun in the same record.
std::atomic<bool> g_let_go{false};
std::atomic<int> g_held{0};
void hold_worker(jq_job*) {
  ++g_held;
  while (!g_let_go.load()) std::this_thread::yield();
}

TEST_F(JobBatch, ASpreadEndsWithoutWorkersThatAreHeldAndTheirLateHelpersRunNothing) {
  job_type spread_type{"spread_jqCallback", spread_run};
  job_type holding{"hold_jqCallback", hold_worker};
  jobs_enabled = true;
  jq_set_worker_count(3);
  spread_type.register_type();
  holding.register_type();
  g_let_go = false;
  g_held = 0;
  for (int i = 0; i < 3; ++i) holding.submit(jq_job{}, jq_priority_high);
  ASSERT_TRUE(eventually([] { return g_held.load() == 3; }));
  clear_spread_counts();
  const std::vector<jq_job> jobs = numbered_jobs(6);
  {
    job_batch batch(spread_type);
    batch.submit_spread(jobs.data(), 6);
  }
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(g_spread_runs[i].load(), 1) << i;
    EXPECT_EQ(g_ran_on[i].load(), 0) << i;
  }
  // The next frame's spread while the late helpers are still queued.
  {
    job_batch batch(spread_type);
    batch.submit_spread(jobs.data(), 6);
    g_let_go = true;
  }
  jq_wait(-1, false, false);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g_spread_runs[i].load(), 2) << i;
  holding.unregister_type();
  spread_type.unregister_type();
}


// A whole pass as one spread, across and past the spread's room, over many
// frames in a row: every job runs exactly once, however the threads claim
// their shares and take over each other's, and nothing is left queued.
constexpr int jq_job_batch_test_pass_jobs = job_batch::spread_room + 40;
std::atomic<int> g_pass_runs[jq_job_batch_test_pass_jobs];
void pass_run(jq_job* job) { ++g_pass_runs[job->payload[0]]; }

TEST_F(JobBatch, EveryJobOfAWholePassSpreadRunsOnceFrameAfterFrame) {
  job_type pass_type{"pass_jqCallback", pass_run};
  jobs_enabled = true;
  jq_set_worker_count(3);
  pass_type.register_type();
  const int counts[] = {2, 7, 33, 200, 201, job_batch::spread_room, jq_job_batch_test_pass_jobs};
  for (int n : counts) {
    SCOPED_TRACE(n);
    const std::vector<jq_job> jobs = numbered_jobs(n);
    for (int frame = 0; frame < 20; ++frame) {
      job_batch batch(pass_type);
      batch.submit_spread(jobs.data(), n);
    }
    for (int i = 0; i < jq_job_batch_test_pass_jobs; ++i) {
      EXPECT_EQ(g_pass_runs[i].load(), i < n ? 20 : 0) << i;
      g_pass_runs[i] = 0;
    }
    EXPECT_EQ(jq_queued_count(pass_type.id), 0);
    EXPECT_EQ(jq_running_count(pass_type.id), 0);
  }
  pass_type.unregister_type();
}

// The first job of one worker's share holds its thread until every other
// job of the spread has run: the rest of that share must be taken over by
// the other threads, not waited for. Whichever thread runs that first job,
// the batch ends with every job run once.
constexpr int jq_job_batch_test_held_jobs = 120;
std::atomic<int> g_held_runs[jq_job_batch_test_held_jobs];
std::atomic<int> g_held_done{0};
std::atomic<bool> g_held_gave_up{false};
void run_or_hold(jq_job* job) {
  if (job->payload[0] == 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (g_held_done.load() < jq_job_batch_test_held_jobs - 1) {
      if (std::chrono::steady_clock::now() > deadline) {
        g_held_gave_up = true;
        break;
      }
      std::this_thread::yield();
    }
  }
  ++g_held_runs[job->payload[0]];
  ++g_held_done;
}

TEST_F(JobBatch, AShareWhoseThreadIsHeldInAJobIsTakenOverByTheOthers) {
  job_type held_type{"held_jqCallback", run_or_hold};
  jobs_enabled = true;
  jq_set_worker_count(3);
  held_type.register_type();
  const std::vector<jq_job> jobs = numbered_jobs(jq_job_batch_test_held_jobs);
  for (int frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(frame);
    for (std::atomic<int>& r : g_held_runs) r = 0;
    g_held_done = 0;
    g_held_gave_up = false;
    {
      job_batch batch(held_type);
      batch.submit_spread(jobs.data(), jq_job_batch_test_held_jobs);
    }
    EXPECT_FALSE(g_held_gave_up.load());
    for (int i = 0; i < jq_job_batch_test_held_jobs; ++i) EXPECT_EQ(g_held_runs[i].load(), 1) << i;
  }
  held_type.unregister_type();
}

// A spread job on a worker that waits for the batch's queued jobs: the
// batch's own thread, done with the spread, runs them while it waits for
// that job, instead of waiting for it first.
std::atomic<int> g_queued_runs{0};
std::atomic<bool> g_spread_job_started{false};
std::atomic<bool> g_mixed_gave_up{false};
void spread_or_queued(jq_job* job) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  if (job->payload[1] == 0) {  // a queued job
    ++g_queued_runs;
    return;
  }
  if (job->payload[0] == 0) {
    // The own thread's job lets a worker come to the other one first.
    while (!g_spread_job_started.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return;
  }
  g_spread_job_started = true;
  if (!jq_on_worker_thread()) return;
  while (g_queued_runs.load() < 8) {
    if (std::chrono::steady_clock::now() > deadline) {
      g_mixed_gave_up = true;
      break;
    }
    std::this_thread::yield();
  }
}

TEST_F(JobBatch, TheBatchsThreadRunsQueuedJobsWhileItWaitsForASpreadJob) {
  job_type mixed{"mixed_jqCallback", spread_or_queued};
  jobs_enabled = true;
  jq_set_worker_count(1);
  mixed.register_type();
  g_queued_runs = 0;
  g_spread_job_started = false;
  g_mixed_gave_up = false;
  {
    job_batch batch(mixed);
    std::vector<jq_job> spread = numbered_jobs(2);
    for (jq_job& j : spread) j.payload[1] = 1;
    batch.submit_spread(spread.data(), 2);
    for (int i = 0; i < 8; ++i) batch.submit(jq_job{});
  }
  EXPECT_FALSE(g_mixed_gave_up.load());
  EXPECT_EQ(g_queued_runs.load(), 8);
  EXPECT_TRUE(g_spread_job_started.load());
}

// The layout of a pass in blocks: each thread's places (t, t + threads, ...)
// hold one run of consecutive jobs, thread 0 the first; past the spread's
// room the jobs follow in their order.
// A batch under a pass's rule: below the rule's item count it is serial
// even with workers there (every job run at once on this thread, in
// order); at or above it it is parallel as a plain batch is. Jobs off keep
// it serial whatever the count.
TEST_F(JobBatch, ABatchUnderARuleRunsInlineBelowItsItemCount) {
  job_type counted{"count_jqCallback", count_run};
  const jq_spread_rule rule{64, 8};
  struct row {
    bool jobs_on;
    uint32_t items;
    bool parallel;
  };
  const row rows[] = {{true, 0, false}, {true, 1, false}, {true, 63, false},
                      {true, 64, true}, {true, 500, true}, {false, 500, false}};
  jq_set_worker_count(3);
  counted.register_type();
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.jobs_on ? "jobs on, " : "jobs off, ") << r.items << " items");
    jobs_enabled = r.jobs_on;
    for (std::atomic<int>& c : g_runs) c = 0;
    g_serial_order.clear();
    const std::vector<jq_job> jobs = numbered_jobs(32);
    {
      job_batch batch(counted, rule, r.items);
      EXPECT_EQ(batch.parallel, r.parallel);
      batch.submit_spread(jobs.data(), 32);
      // A serial batch has run them all by now, on this thread.
      if (!r.parallel) {
        std::vector<uint32_t> in_order;
        for (uint32_t i = 0; i < 32; ++i) in_order.push_back(i);
        EXPECT_EQ(g_serial_order, in_order);
      }
    }
    for (int i = 0; i < 256; ++i) EXPECT_EQ(g_runs[i].load(), i < 32 ? 1 : 0) << i;
    EXPECT_EQ(jq_queued_count(counted.id), 0);
  }
  counted.unregister_type();
}

// A spread pass's jobs keep the rule's chunk each, within the most asked
// for, and a pass smaller than one chunk is one job.
TEST(JobSpreadRule, JobsHoldAtLeastTheRulesChunk) {
  struct row {
    jq_spread_rule rule;
    uint32_t items;
    uint32_t most;
    uint32_t jobs;
  };
  const row rows[] = {
      {{0, 1}, 10, 32, 10},  {{0, 1}, 100, 32, 32}, {{0, 8}, 100, 32, 12}, {{0, 8}, 7, 32, 1},
      {{0, 8}, 0, 32, 1},    {{0, 0}, 5, 32, 5},    {{0, 16}, 1024, 32, 32}, {{0, 4}, 40, 4, 4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.items << " items, chunk " << r.rule.min_chunk << ", most " << r.most);
    EXPECT_EQ(jq_spread_job_count(r.rule, r.items, r.most), r.jobs);
  }
  EXPECT_FALSE(jq_spread_pays(jq_spread_rule{0, 1}, 0));
  EXPECT_TRUE(jq_spread_pays(jq_spread_rule{0, 1}, 1));
  EXPECT_FALSE(jq_spread_pays(jq_spread_rule{100, 1}, 99));
  EXPECT_TRUE(jq_spread_pays(jq_spread_rule{100, 1}, 100));
  {
    jq_spread_rules_waiver waived;
    EXPECT_TRUE(jq_spread_pays(jq_spread_rule{100, 1}, 1));
    EXPECT_FALSE(jq_spread_pays(jq_spread_rule{100, 1}, 0));
  }
  EXPECT_FALSE(jq_spread_pays(jq_spread_rule{100, 1}, 99));
}

TEST(JobSpreadBlocks, EachThreadsShareIsOneBlockOfConsecutiveJobs) {
  struct row {
    size_t count;
    int32_t threads;
  };
  const row rows[] = {{0, 4}, {1, 4}, {3, 4}, {10, 4}, {200, 4}, {201, 4}, {7, 1}, {25, 3},
                      {size_t(job_batch::spread_room) + 5, 4}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.count << " on " << r.threads);
    std::vector<jq_job> out(3);  // a kept vector with old jobs in it
    jq_spread_in_blocks(r.count, r.threads, out, [](uint32_t j) {
      jq_job job{};
      job.payload[0] = j;
      return job;
    });
    ASSERT_EQ(out.size(), r.count);
    const size_t spread = std::min(r.count, size_t(job_batch::spread_room));
    // Read back share by share, the jobs come out 0, 1, 2, ... in order.
    std::vector<uint32_t> by_share;
    for (int32_t t = 0; t < r.threads; ++t)
      for (size_t p = static_cast<size_t>(t); p < spread; p += static_cast<size_t>(r.threads))
        by_share.push_back(out[p].payload[0]);
    for (size_t p = spread; p < r.count; ++p) by_share.push_back(out[p].payload[0]);
    std::vector<uint32_t> in_order(r.count);
    for (size_t j = 0; j < r.count; ++j) in_order[j] = static_cast<uint32_t>(j);
    EXPECT_EQ(by_share, in_order);
  }
}

}  // namespace
