#include "core/jobs/job_batch.h"

#include <gtest/gtest.h>

#include <atomic>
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
    if (!r.jobs_on) EXPECT_TRUE(all_slots_given_back());
    EXPECT_TRUE(eventually(all_slots_given_back));
    type.unregister_type();
  }
}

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

}  // namespace
