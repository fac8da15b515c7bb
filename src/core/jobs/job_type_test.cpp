#include "core/jobs/job_type.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"

namespace {

// Payload word 0 of every job that ran, in order.
std::vector<uint32_t> ran;
// The type id and descriptor the last job ran with.
int32_t ran_type = -2;
const jq_job_descriptor* ran_descriptor = nullptr;

void note_job(jq_job* job) {
  ran.push_back(job->payload[0]);
  ran_type = job->type_id;
  ran_descriptor = job->descriptor;
}

jq_job job_with(uint32_t tag) {
  jq_job job = {};
  job.payload[0] = tag;
  return job;
}

// A fresh table and no workers: queued jobs run only inside a wait, so what
// was queued and what ran at once can be told apart.
class JobType : public testing::Test {
 protected:
  void SetUp() override {
    jq_init();
    jq_set_job_capacity(64);
    jq_set_job_type_capacity(8);
    jq_set_worker_count(0);
    saved_jobs_enabled = jobs_enabled;
    jobs_enabled = true;
    ran.clear();
    ran_type = -2;
    ran_descriptor = nullptr;
  }
  void TearDown() override {
    a.unregister_type();
    b.unregister_type();
    jq_stop();
    jq_shutdown();
    jobs_enabled = saved_jobs_enabled;
  }

  job_type a{"a_jqCallback", note_job};
  job_type b{"b_jqCallback", note_job};
  bool saved_jobs_enabled = false;
};

TEST_F(JobType, RegisteringTwiceKeepsTheFirstIdAndTakesNoOther) {
  EXPECT_EQ(a.id, -1);
  a.register_type();
  const int32_t first = a.id;
  EXPECT_GE(first, 0);
  a.register_type();
  EXPECT_EQ(a.id, first);
  b.register_type();
  EXPECT_EQ(b.id, first + 1);  // the second registration took nothing from the table
}

TEST_F(JobType, UnregisteringWithoutAnIdDoesNothing) {
  a.unregister_type();
  EXPECT_EQ(a.id, -1);
  b.register_type();
  b.unregister_type();
  b.unregister_type();  // the second time has no id to give back
  EXPECT_EQ(b.id, -1);
  // The table's free list is whole: two registrations take two ids.
  a.register_type();
  b.register_type();
  EXPECT_GE(a.id, 0);
  EXPECT_GE(b.id, 0);
  EXPECT_NE(a.id, b.id);
}

TEST_F(JobType, UnregisteringGivesTheIdBackForTheNextRegistration) {
  a.register_type();
  const int32_t id = a.id;
  a.unregister_type();
  EXPECT_EQ(a.id, -1);
  b.register_type();
  EXPECT_EQ(b.id, id);
}

TEST_F(JobType, SubmittedJobsRunInTheWaitWithTheTypesIdAndDescriptor) {
  a.register_type();
  a.submit(job_with(1));
  a.submit(job_with(2), jq_priority_high);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(jq_queued_count(a.id), 2);
  a.wait();
  EXPECT_EQ(ran, (std::vector<uint32_t>{2, 1}));  // the high priority first
  EXPECT_EQ(ran_type, a.id);
  EXPECT_EQ(ran_descriptor, &a.descriptor);
  EXPECT_EQ(jq_queued_count(a.id), 0);
}

TEST_F(JobType, AJobThatNamesItsOwnDescriptorKeepsIt) {
  static std::vector<uint32_t> other;
  static jq_job_descriptor other_descriptor = {[](jq_job* job) { other.push_back(job->payload[0]); }};
  other.clear();
  a.register_type();
  jq_job job = job_with(5);
  job.descriptor = &other_descriptor;
  a.submit(job);
  a.wait();
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(other, std::vector<uint32_t>{5});
}

// The wait covers only its own type's jobs, and only once per submission.
TEST_F(JobType, AWaitLeavesOtherTypesQueuedAndReturnsAtOnceWithNothingSubmitted) {
  a.register_type();
  b.register_type();
  b.submit(job_with(7));
  a.wait();
  EXPECT_TRUE(ran.empty());
  a.submit(job_with(8));
  a.wait();
  EXPECT_EQ(ran, std::vector<uint32_t>{8});
  EXPECT_EQ(jq_queued_count(b.id), 1);
  b.wait();
  EXPECT_EQ(ran, (std::vector<uint32_t>{8, 7}));
}

// With nothing submitted through the type the wait does not reach the queue
// at all: a job of its id queued behind its back stays queued, where a
// queue wait would have run it.
TEST_F(JobType, AWaitWithNothingSubmittedDoesNotWaitOnTheQueue) {
  a.register_type();
  jq_job direct = job_with(9);
  direct.descriptor = &a.descriptor;
  direct.type_id = a.id;
  jq_submit(direct, jq_priority_normal);
  a.wait();
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(jq_queued_count(a.id), 1);
  jq_wait(a.id, false, false);
  EXPECT_EQ(ran, std::vector<uint32_t>{9});
}

// While jobs are off, or without an id, nothing is queued: the callback runs
// at once on the calling thread, and a wait has nothing to wait for.
TEST_F(JobType, JobsRunAtOnceWhileJobsAreOffOrTheTypeHasNoId) {
  a.register_type();
  jobs_enabled = false;
  a.submit(job_with(3));
  EXPECT_EQ(ran, std::vector<uint32_t>{3});
  EXPECT_EQ(ran_type, a.id);
  jobs_enabled = true;
  b.submit(job_with(4));  // never registered
  EXPECT_EQ(ran, (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(ran_type, -1);
  EXPECT_EQ(jq_queued_count(-1), 0);
  a.wait();
  b.wait();
  EXPECT_EQ(ran.size(), 2u);
}

// A job run here with jobs on and the type registered runs at once, with
// the type's id and descriptor, and leaves nothing queued to wait for.
TEST_F(JobType, AJobRunHereRunsAtOnceWithTheTypesIdAndQueuesNothing) {
  a.register_type();
  a.run_here(job_with(5));
  EXPECT_EQ(ran, std::vector<uint32_t>{5});
  EXPECT_EQ(ran_type, a.id);
  EXPECT_EQ(ran_descriptor, &a.descriptor);
  EXPECT_EQ(jq_queued_count(a.id), 0);
  a.wait();
  EXPECT_EQ(ran.size(), 1u);
}

// Giving the id back waits for the type's jobs (the queue waits for all), so
// nothing is left to wait for and no later wait uses the stale id.
TEST_F(JobType, UnregisteringRunsTheQueuedJobsAndLeavesNothingToWaitFor) {
  a.register_type();
  a.submit(job_with(9));
  a.unregister_type();
  EXPECT_EQ(ran, std::vector<uint32_t>{9});
  b.register_type();  // takes a's old id
  b.submit(job_with(10));
  a.wait();
  EXPECT_EQ(ran, std::vector<uint32_t>{9});
  b.wait();
  EXPECT_EQ(ran, (std::vector<uint32_t>{9, 10}));
}

}  // namespace

namespace {
int32_t hooked_id = -2;
int hook_runs = 0;
void note_registration(job_type& type) {
  hooked_id = type.id;
  ++hook_runs;
}

TEST_F(JobType, TheRegistrationHookSeesTheNewIdOncePerRegistration) {
  job_type hooked{"hooked_jqCallback", note_job, note_registration};
  hook_runs = 0;
  hooked.register_type();
  EXPECT_EQ(hooked_id, hooked.id);
  hooked.register_type();  // already registered: no second run
  EXPECT_EQ(hook_runs, 1);
  hooked.unregister_type();
  hooked.register_type();
  EXPECT_EQ(hook_runs, 2);
  hooked.unregister_type();
}
}  // namespace

namespace {

// Rounds of each thread in the threaded runs: RUVADE_STRESS_ROUNDS when set
// (the thread checker's run, many times slower, sets a few), else `normal`.
int stress_rounds(int normal) {
  const char* text = std::getenv("RUVADE_STRESS_ROUNDS");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : normal;
}

// A job that takes a little while, then says it is done.
void finish_late(jq_job* job) {
  for (int i = 0; i < 200; ++i) __asm__ volatile("pause" ::: "memory");
  reinterpret_cast<std::atomic<uint32_t>*>(job->payload[0])->store(job->payload[1], std::memory_order_release);
}

// Several threads submit jobs of one type and each waits for its own: every
// wait returns only once the job its thread submitted is done, however the
// threads' submits and waits interleave, with workers running the jobs too.
TEST(JobTypeThreaded, EachThreadsWaitCoversTheJobsItSubmitted) {
  jq_init();
  jq_set_job_capacity(1024);
  jq_set_job_type_capacity(8);
  jq_set_worker_count(2);
  const bool saved_jobs_enabled = jobs_enabled;
  jobs_enabled = true;
  job_type type{"threaded_jqCallback", finish_late};
  type.register_type();
  ASSERT_GE(type.id, 0);

  constexpr int threads = 4;
  const int rounds = stress_rounds(10000);
  std::atomic<uint32_t> done[threads];
  std::atomic<int> early{0};
  std::vector<std::thread> waiters;
  for (int t = 0; t < threads; ++t) {
    done[t].store(0);
    waiters.emplace_back([&, t] {
      for (int r = 1; r <= rounds; ++r) {
        jq_job job = {};
        job.payload[0] = reinterpret_cast<uint32_t>(&done[t]);
        job.payload[1] = static_cast<uint32_t>(r);
        type.submit(job);
        type.wait();
        if (done[t].load(std::memory_order_acquire) != static_cast<uint32_t>(r)) early.fetch_add(1);
      }
    });
  }
  for (std::thread& w : waiters) w.join();
  EXPECT_EQ(early.load(), 0);
  EXPECT_EQ(jq_queued_count(type.id), 0);
  EXPECT_EQ(jq_running_count(type.id), 0);

  type.unregister_type();
  jq_stop();
  jq_shutdown();
  jobs_enabled = saved_jobs_enabled;
}

}  // namespace
