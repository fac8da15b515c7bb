/*
 * Runs real jobs through the queue and has the job callback note what the batch and the guard
 * looked like while it ran, since the holds are back in place by the time an active batch's wait
 * returns. The fixture sets up the queue, registers one job type and resets the guard for each
 * test. The tests then compare the notes with the state after the wait, for an idle, an active and
 * an inactive batch.
 */
#include "physics/game/phys_job_batch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "core/jobs/job_type.h"
#include "core/locks/recursive_lock.h"

namespace {

// The callback does not get the batch from its caller, so SetUp points this at the fixture's batch
// before a job can run.
phys_job_batch* running_batch = nullptr;
// Apart from runs, the start values are the ones the tests reject, so a callback that never ran
// cannot look like a wait that dropped its holds.
struct seen_in_job {
  int runs = 0;
  bool queue_lock_held = true;
  bool workers_awake = true;
  uint64_t owner_thread = 1;
} seen;

void record_job(jq_job*) {
  ++seen.runs;
  seen.queue_lock_held = running_batch->queue_lock_held != 0;
  seen.workers_awake = running_batch->workers_awake != 0;
  seen.owner_thread = g_phys_job_batch_guard.owner_thread;
}

job_type test_type{"phys_job_batch_test_jqCallback", &record_job};

class PhysJobBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_jobs_ = jobs_enabled;
    jobs_enabled = true;
    jq_init();
    jq_set_job_capacity(64);
    jq_set_job_type_capacity(8);
    test_type.register_type();
    seen = seen_in_job{};
    batch_ = phys_job_batch{&test_type, 0, 0, 0, 0, 0, 0};
    running_batch = &batch_;
    g_phys_job_batch_guard = phys_job_batch_guard{0, 0, 0};
  }
  void TearDown() override {
    test_type.unregister_type();
    jq_stop();
    jq_shutdown();
    jobs_enabled = saved_jobs_;
    g_phys_job_batch_guard = phys_job_batch_guard{0, 0, 0};
  }
  // Queues n jobs of the batch (no worker runs: the wait runs them here).
  void submit(int n) {
    for (int i = 0; i < n; ++i) {
      jq_job job;
      std::memset(&job, 0, sizeof job);
      test_type.submit(job);
      // Counted by hand, because a wait returns at once while pending is 0 and would leave the
      // queued jobs unrun.
      ++batch_.pending;
    }
  }
  // The batch as the stage leaves it once it is on the workers.
  void enter_on_workers() {
    // Flags and real holds are set in pairs: the wait calls jq_unlock and jq_let_workers_sleep on
    // the strength of the flags alone.
    ++g_phys_job_batch_guard.in_flight;
    g_phys_job_batch_guard.owner_flag = 1;
    g_phys_job_batch_guard.owner_thread = recursive_lock_thread_id();
    batch_.active = batch_.guard_owned = batch_.started = 1;
    jq_lock();
    batch_.queue_lock_held = 1;
    jq_keep_workers_awake();
    batch_.workers_awake = 1;
  }

  phys_job_batch batch_{};
  bool saved_jobs_ = false;
};

TEST_F(PhysJobBatch, AWaitWithNothingPendingChangesNothing) {
  // The flags claim holds that were not taken, so the wait must return before acting on them.
  // Going further would replace the owner 77 with this thread's id.
  phys_job_batch flags_only{&test_type, 0, 1, 1, 1, 1, 1};
  g_phys_job_batch_guard = phys_job_batch_guard{1, 1, 77};
  phys_job_batch_wait(flags_only, false, false);
  EXPECT_EQ(flags_only.active + flags_only.queue_lock_held + flags_only.workers_awake + flags_only.guard_owned +
                flags_only.started,
            5);
  EXPECT_EQ(g_phys_job_batch_guard.owner_thread, 77u);
  EXPECT_EQ(g_phys_job_batch_guard.in_flight, 1);
}

TEST_F(PhysJobBatch, AnActiveBatchWaitsWithoutItsHoldsAndTakesThemBack) {
  submit(2);
  enter_on_workers();
  phys_job_batch_wait(batch_, false, false);
  EXPECT_EQ(seen.runs, 2);
  EXPECT_FALSE(seen.queue_lock_held);
  EXPECT_FALSE(seen.workers_awake);
  EXPECT_EQ(seen.owner_thread, 0u);
  EXPECT_EQ(batch_.pending, 0);
  EXPECT_EQ(batch_.queue_lock_held, 1);
  EXPECT_EQ(batch_.workers_awake, 1);
  EXPECT_EQ(g_phys_job_batch_guard.owner_thread, uint64_t(recursive_lock_thread_id()));

  submit(1);
  // One job is pending, so the inner wait still takes the workers' hold and the guard's owner
  // back; finish then drops both and lowers in_flight from 1 to 0. The queue lock was given up
  // before that wait, yet an active batch takes back only what it held on entry.
  phys_job_batch_finish(batch_, false);
  EXPECT_EQ(seen.runs, 3);
  EXPECT_EQ(batch_.queue_lock_held + batch_.workers_awake + batch_.active + batch_.guard_owned + batch_.started, 0);
  EXPECT_EQ(g_phys_job_batch_guard.in_flight, 0);
  EXPECT_EQ(g_phys_job_batch_guard.owner_flag, 0);
  EXPECT_EQ(g_phys_job_batch_guard.owner_thread, 0u);
}

TEST_F(PhysJobBatch, AnInlineBatchNeverRetakesTheQueueLockNorTouchesTheGuardCount) {
  submit(1);
  g_phys_job_batch_guard.in_flight = 1;  // another batch holds the workers
  jq_lock();
  batch_.queue_lock_held = 1;
  jq_keep_workers_awake();
  batch_.workers_awake = 1;
  // active and guard_owned stay 0, which is what makes this batch an inline one to the wait and to
  // finish.
  batch_.started = 1;
  phys_job_batch_wait(batch_, false, false);
  EXPECT_EQ(seen.runs, 1);
  EXPECT_EQ(batch_.queue_lock_held, 0);
  EXPECT_EQ(batch_.workers_awake, 0);
  // Nothing is pending any more, so the inner wait returns at once, and with active at 0 the other
  // batch's in_flight of 1 is left alone.
  phys_job_batch_finish(batch_, false);
  EXPECT_EQ(g_phys_job_batch_guard.in_flight, 1);
  EXPECT_EQ(batch_.started, 0);
}

}  // namespace
