#include "core/jobs/job_queue.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/test_eventually.h"
#include "core/jobs/job_processors.h"
#include "core/jobs/job_queue_records.h"
#include "core/memory/heap.h"
#include "win32/kernel/kernel_control.h"
#include "win32/windows.h"

namespace {

using platform::eventually;

jq_job make_job(jq_job_descriptor* descriptor, int32_t type_id, const void* context = nullptr,
                uint32_t word1 = 0) {
  jq_job job;
  memset(&job, 0, sizeof job);
  job.payload[0] = reinterpret_cast<uint32_t>(context);
  job.payload[1] = word1;
  job.descriptor = descriptor;
  job.type_id = type_id;
  return job;
}

template <typename T>
T* context_of(jq_job* job) {
  return reinterpret_cast<T*>(job->payload[0]);
}

class JobQueue : public testing::Test {
 protected:
  void SetUp() override {
    watchdog_ = std::thread([this] {
      // A queue that loses a job never returns from its wait; end the run
      // with a message rather than hang.
      std::unique_lock<std::mutex> lock(watchdog_mutex_);
      if (!watchdog_done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; })) {
        fprintf(stderr, "%s: the job queue did not finish within 10 s\n",
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::_Exit(2);
      }
    });
    jq_init();
    jq_set_job_capacity(1024);
    jq_set_job_type_capacity(256);
  }
  void TearDown() override {
    jq_stop();
    jq_shutdown();
    {
      std::lock_guard<std::mutex> lock(watchdog_mutex_);
      finished_ = true;
    }
    watchdog_done_.notify_one();
    watchdog_.join();
  }

 private:
  std::thread watchdog_;
  std::mutex watchdog_mutex_;
  std::condition_variable watchdog_done_;
  bool finished_ = false;
};

// ---- ordering on one thread --------------------------------------------------

struct order_log {
  std::vector<uint32_t> ran;
  std::vector<DWORD> threads;
};

void log_callback(jq_job* job) {
  auto* log = context_of<order_log>(job);
  log->ran.push_back(job->payload[1]);
  log->threads.push_back(GetCurrentThreadId());
}
jq_job_descriptor log_jqCallback = {log_callback};

TEST_F(JobQueue, PriorityZeroRunsFirstAndEachPriorityInSubmissionOrder) {
  jq_set_worker_count(0);
  order_log log;
  const int32_t type = jq_register_job_type();
  // (priority, tag) in submission order.
  const uint32_t plan[][2] = {{2, 20}, {1, 10}, {0, 0}, {2, 21}, {0, 1}, {1, 11}, {0, 2}};
  for (const auto& p : plan) jq_submit(make_job(&log_jqCallback, type, &log, p[1]), p[0]);
  EXPECT_EQ(jq_queued_count(type), 7);
  EXPECT_EQ(jq_queued_count(-1), 7);

  jq_wait(-1, false, false);

  EXPECT_EQ(log.ran, (std::vector<uint32_t>{0, 1, 2, 10, 11, 20, 21}));
  for (DWORD id : log.threads) EXPECT_EQ(id, GetCurrentThreadId());
  EXPECT_EQ(jq_queued_count(type), 0);
  EXPECT_EQ(jq_running_count(-1), 0);
}

TEST_F(JobQueue, WaitForOneTypeRunsOnlyThatTypeAndLeavesOthersQueued) {
  jq_set_worker_count(0);
  order_log log;
  const int32_t a = jq_register_job_type();
  const int32_t b = jq_register_job_type();
  jq_submit(make_job(&log_jqCallback, b, &log, 1), 1);
  jq_submit(make_job(&log_jqCallback, a, &log, 2), 1);
  jq_submit(make_job(&log_jqCallback, -1, &log, 3), 1);

  jq_wait(a, true, true);

  EXPECT_EQ(log.ran, (std::vector<uint32_t>{2}));
  EXPECT_EQ(jq_queued_count(a), 0);
  EXPECT_EQ(jq_queued_count(b), 1);
  EXPECT_EQ(jq_queued_count(-1), 2);
  // The refused jobs kept their order behind each other.
  jq_queue& queue = jq_shared_queues()->queues[1];
  ASSERT_NE(queue.first, nullptr);
  EXPECT_EQ(queue.first->job.payload[1], 1u);
  EXPECT_EQ(queue.first->next->job.payload[1], 3u);

  jq_wait(-1, false, false);
  EXPECT_EQ(log.ran, (std::vector<uint32_t>{2, 1, 3}));
  EXPECT_EQ(jq_queued_count(-1), 0);
}

// A run goes down the submitter's lane in one step, between single jobs,
// longer than a block of items, with a stretch of each of two types: it is
// counted and run as that many single submits would be.
TEST_F(JobQueue, ARunOfJobsIsCountedAndRunAsItsSingleSubmitsWouldBe) {
  jq_set_worker_count(0);
  order_log log;
  const int32_t a = jq_register_job_type();
  const int32_t b = jq_register_job_type();
  jq_submit(make_job(&log_jqCallback, a, &log, 0), 1);
  std::vector<jq_job> run;
  for (uint32_t tag = 1; tag <= 70; ++tag) run.push_back(make_job(&log_jqCallback, tag <= 40 ? a : b, &log, tag));
  jq_submit_run(run.data(), static_cast<int32_t>(run.size()), 1);
  jq_submit_run(run.data(), 0, 1);
  jq_submit(make_job(&log_jqCallback, a, &log, 71), 1);
  EXPECT_EQ(jq_queued_count(a), 42);
  EXPECT_EQ(jq_queued_count(b), 30);
  EXPECT_EQ(jq_queued_count(-1), 72);

  jq_wait(b, false, false);
  std::vector<uint32_t> expected;
  for (uint32_t tag = 41; tag <= 70; ++tag) expected.push_back(tag);
  EXPECT_EQ(log.ran, expected);
  EXPECT_EQ(jq_queued_count(b), 0);
  EXPECT_EQ(jq_queued_count(a), 42);

  jq_wait(-1, false, false);
  for (uint32_t tag = 0; tag <= 40; ++tag) expected.push_back(tag);
  expected.push_back(71);
  EXPECT_EQ(log.ran, expected);
  EXPECT_EQ(jq_queued_count(-1), 0);
  EXPECT_EQ(jq_running_count(-1), 0);
}

TEST_F(JobQueue, WaitWithNothingOfTheTypeInFlightReturnsAtOnce) {
  jq_set_worker_count(2);
  const int32_t a = jq_register_job_type();
  jq_wait(a, true, true);
  jq_wait(a, false, false);
  jq_wait(-1, true, false);
  EXPECT_EQ(jq_queued_count(-1), 0);
}

TEST_F(JobQueue, AFullQueueTakesOneMoreBlockOfItemsAndKeepsIt) {
  jq_set_worker_count(0);
  order_log log;
  // This thread's jobs go down its own lane; the first one sets the lane up
  // (its first item then stands before its jobs).
  jq_submit(make_job(&log_jqCallback, -1, &log, 0), 2);
  jq_wait(-1, false, false);
  jq_lane* lane = jq_own_lane(2);
  ASSERT_NE(lane, nullptr);
  auto length = [](jq_queue_item* item, const jq_queue_item* end) {
    int n = 0;
    for (; item != end; item = item->next) ++n;
    return n;
  };
  // A queued job follows the last taken item; a free item comes before it
  // or is a spare.
  auto queued = [&] { return length(lane->done->next, nullptr); };
  auto free_items = [&] { return length(lane->reuse_next, lane->done) + length(lane->spare, nullptr); };
  const int free_before = free_items();
  ASSERT_EQ(queued(), 0);

  log.ran.clear();
  for (int i = 0; i < free_before + 1; ++i) jq_submit(make_job(&log_jqCallback, -1, &log, i), 2);
  EXPECT_EQ(queued(), free_before + 1);
  EXPECT_EQ(jq_queued_on(jq_shared_queues(), 2), free_before + 1);
  EXPECT_EQ(free_items(), jq_items_per_block - 1);

  jq_wait(-1, false, false);
  EXPECT_EQ(static_cast<int>(log.ran.size()), free_before + 1);
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(free_items(), free_before + jq_items_per_block);
  // Still in submission order.
  for (int i = 0; i < free_before + 1; ++i) EXPECT_EQ(log.ran[i], static_cast<uint32_t>(i));
}

// ---- job types -----------------------------------------------------------------

TEST_F(JobQueue, UnregisteredTypesAreHandedOutAgainLastFreedFirst) {
  EXPECT_EQ(jq_register_job_type(), 0);
  EXPECT_EQ(jq_register_job_type(), 1);
  EXPECT_EQ(jq_register_job_type(), 2);
  jq_unregister_job_type(1);
  EXPECT_EQ(jq_register_job_type(), 1);
  jq_unregister_job_type(2);
  jq_unregister_job_type(0);
  EXPECT_EQ(jq_register_job_type(), 0);
  EXPECT_EQ(jq_register_job_type(), 2);
  EXPECT_EQ(jq_register_job_type(), 3);
}

TEST_F(JobQueue, ReusedTypeStartsWithClearedCounts) {
  jq_set_worker_count(0);
  const int32_t t = jq_register_job_type();
  order_log log;
  jq_submit(make_job(&log_jqCallback, t, &log), 0);
  // Unregistering waits for every job, so the type is idle when freed.
  jq_unregister_job_type(t);
  EXPECT_EQ(log.ran.size(), 1u);
  EXPECT_EQ(jq_register_job_type(), t);
  EXPECT_EQ(jq_queued_count(t), 0);
  EXPECT_EQ(jq_running_count(t), 0);
}

TEST_F(JobQueue, AFullTableGivesNoTypeAndNewCapacityStartsAgainFromZero) {
  jq_set_job_type_capacity(2);
  EXPECT_EQ(jq_register_job_type(), 0);
  EXPECT_EQ(jq_register_job_type(), 1);
  EXPECT_EQ(jq_register_job_type(), -1);
  jq_set_job_type_capacity(4);
  EXPECT_EQ(jq_register_job_type(), 0);
}

// ---- workers -------------------------------------------------------------------

struct rendezvous {
  std::atomic<int> arrived{0};
  int expected = 0;
  std::mutex mutex;
  std::set<DWORD> threads;
  std::atomic<int> off_worker{0};
};

// Each job waits until `expected` jobs run at the same moment.
void rendezvous_callback(jq_job* job) {
  auto* r = context_of<rendezvous>(job);
  {
    std::lock_guard<std::mutex> lock(r->mutex);
    r->threads.insert(GetCurrentThreadId());
  }
  if (!jq_on_worker_thread()) r->off_worker.fetch_add(1);
  r->arrived.fetch_add(1);
  eventually([&] { return r->arrived.load() >= r->expected; });
}
jq_job_descriptor rendezvous_jqCallback = {rendezvous_callback};

// The queue's threads are the workers and the thread that waits for them.
TEST_F(JobQueue, ThreadsBeyondTheProcessorsMakeTheQueueOversubscribed) {
  struct row {
    int processors;
    int32_t workers;
    bool oversubscribed;
  };
  for (const row& r : {row{2, 1, false}, row{2, 2, true}, row{4, 4, true}, row{4, 3, false}, row{8, 3, false},
                       row{1, 0, false}, row{1, 1, true}}) {
    SCOPED_TRACE(testing::Message() << r.processors << " processors, " << r.workers << " workers");
    platform::kernel_control::set_processor_count(r.processors);
    jq_set_worker_count(r.workers);
    EXPECT_EQ(jq_threads_oversubscribed(), r.oversubscribed);
  }
  platform::kernel_control::set_processor_count(0);
  jq_set_worker_count(0);
  EXPECT_FALSE(jq_threads_oversubscribed());
}

// A launcher that narrows the process to one processor leaves the host's
// count as it is: the queue goes by the processors it may run on, and its
// workers, which never spin then, still run every job beside a thread that
// waits by polling.
TEST_F(JobQueue, OneProcessorOfManyStillOversubscribesAndRunsEveryJob) {
  cpu_set_t was;
  ASSERT_EQ(sched_getaffinity(0, sizeof was, &was), 0);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &was)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // Started from here, the workers share this thread's one processor.
  jq_set_worker_count(2);
  EXPECT_TRUE(jq_threads_oversubscribed());
  std::atomic<int32_t> ran{0};
  static jq_job_descriptor count_jqCallback = {
      [](jq_job* job) { context_of<std::atomic<int32_t>>(job)->fetch_add(1); }};
  const int32_t type = jq_register_job_type();
  for (int i = 0; i < 64; ++i) jq_submit(make_job(&count_jqCallback, type, &ran), 1);
  jq_keep_workers_awake();
  EXPECT_TRUE(eventually([&] { return ran.load() == 64; }));
  jq_let_workers_sleep();
  jq_wait(type, false, false);
  EXPECT_EQ(ran.load(), 64);
  jq_set_worker_count(0);
  ASSERT_EQ(sched_setaffinity(0, sizeof was, &was), 0);
  jq_unregister_job_type(type);
}

TEST_F(JobQueue, WorkersAreNamedAndRunJobsSideBySide) {
  for (int processors : {1, 2, 3, 8}) {
    SCOPED_TRACE(processors);
    // The application's choice of worker count.
    platform::kernel_control::set_processor_count(processors);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int32_t n = static_cast<int32_t>(info.dwNumberOfProcessors < 3 ? info.dwNumberOfProcessors : 3);
    jq_set_worker_count(n);
    ASSERT_EQ(jq_worker_count(), n);
    std::set<DWORD> worker_threads;
    for (int32_t i = 0; i < n; ++i) {
      const jq_worker& w = jq_worker_records()[i];
      EXPECT_EQ(w.worker_id, -1);
      EXPECT_EQ(w.batch_size, 1);
      EXPECT_NE(w.buffer, nullptr);
      EXPECT_EQ(platform::kernel_control::thread_name(w.thread_id), "JQ worker " + std::to_string(i));
      worker_threads.insert(w.thread_id);
    }
    EXPECT_EQ(platform::kernel_control::thread_name(GetCurrentThreadId()), "Game Master");
    EXPECT_EQ(jq_main_record()->worker_id, -1);

    // Only the workers run these (this thread does not wait until all n are
    // inside), so every worker takes one.
    rendezvous r;
    r.expected = n;
    for (int32_t i = 0; i < n; ++i) jq_submit(make_job(&rendezvous_jqCallback, -1, &r), 1);
    EXPECT_TRUE(eventually([&] { return r.arrived.load() == n; }));
    jq_wait(-1, false, false);
    EXPECT_EQ(r.threads, worker_threads);
    EXPECT_EQ(r.off_worker.load(), 0);
    EXPECT_FALSE(jq_on_worker_thread());
  }
  platform::kernel_control::set_processor_count(0);
  EXPECT_EQ(jq_worker_count(), 3);
  jq_set_worker_count(0);
  EXPECT_EQ(jq_worker_count(), 0);
  EXPECT_EQ(jq_worker_records(), nullptr);
}

TEST_F(JobQueue, NoWorkerBearsAnIdSoWorkerSubmissionsGoToTheSharedQueues) {
  jq_set_worker_count(0);
  jq_set_worker_count(2);
  for (int32_t id : {-1, 0, 1, 2, 3}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(jq_find_worker(id), nullptr);
    EXPECT_FALSE(jq_hold_worker(id));
    jq_release_worker(id);
  }
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(jq_worker_records()[i].hold_count, 0u);

  // Both workers are kept busy by jobs that block until released, so the
  // counts can be read while the next submission is still queued. They are
  // submitted under the job-queue lock, as batches are.
  std::atomic<bool> release{false};
  struct blocker {
    std::atomic<bool>* release;
  } b{&release};
  static jq_job_descriptor block_jqCallback = {[](jq_job* job) {
    eventually([&] { return context_of<blocker>(job)->release->load(); });
  }};
  jq_lock();
  jq_submit(make_job(&block_jqCallback, -1, &b), 0);
  jq_submit(make_job(&block_jqCallback, -1, &b), 0);
  jq_unlock();
  ASSERT_TRUE(eventually([] { return jq_running_count(-1) == 2; }));

  order_log log;
  const int32_t t = jq_register_job_type();
  jq_submit_to_worker(make_job(&log_jqCallback, t, &log, 7), 1, 1);
  EXPECT_EQ(jq_queued_on(jq_shared_queues(), 1), 1);
  EXPECT_EQ(jq_queued_on(&jq_worker_records()[0].queues, 1), 0);
  EXPECT_EQ(jq_queued_on(&jq_worker_records()[1].queues, 1), 0);
  jq_wait(t, false, false);  // this thread can take it: it is shared
  EXPECT_EQ(log.threads, (std::vector<DWORD>{GetCurrentThreadId()}));
  release = true;
  jq_wait(-1, false, false);
}

TEST_F(JobQueue, AWorkerWithAnIdTakesItsOwnQueueAndCanBeHeld) {
  jq_set_worker_count(3);
  // Nothing in the queue gives a worker an id; set one to reach the paths
  // that address a worker.
  jq_worker& w = jq_worker_records()[1];
  w.worker_id = 5;
  EXPECT_EQ(jq_find_worker(5), &w);
  EXPECT_TRUE(jq_hold_worker(5));
  EXPECT_TRUE(jq_hold_worker(5));
  EXPECT_EQ(w.hold_count, 2u);
  jq_release_worker(5);
  EXPECT_EQ(w.hold_count, 1u);
  jq_release_worker(5);

  order_log log;
  for (int i = 0; i < 20; ++i) jq_submit_to_worker(make_job(&log_jqCallback, -1, &log, i), i % 3, 5);
  // Neither this thread nor the other workers look at its queues.
  jq_wait(-1, false, false);
  ASSERT_EQ(log.ran.size(), 20u);
  for (DWORD id : log.threads) EXPECT_EQ(id, w.thread_id);
  EXPECT_EQ(jq_queued_on(&w.queues, 0) + jq_queued_on(&w.queues, 1) + jq_queued_on(&w.queues, 2), 0);
}

// ---- waits on several threads ----------------------------------------------------

// A job that reads its record, lets other threads run, and reads it again: a
// buffer shared with another runner would change under it.
struct integrity {
  std::vector<std::atomic<int>> runs;
  std::atomic<int> torn{0};
  explicit integrity(size_t n) : runs(n) {}
};

void integrity_callback(jq_job* job) {
  const jq_job before = *job;
  for (int i = 0; i < 3; ++i) std::this_thread::yield();
  if (memcmp(&before, job, sizeof before) != 0) context_of<integrity>(job)->torn.fetch_add(1);
  context_of<integrity>(job)->runs[before.payload[1]].fetch_add(1);
}
jq_job_descriptor integrity_jqCallback = {integrity_callback};

TEST_F(JobQueue, TwoThreadsWaitingAtOnceEachRunJobsThroughTheirOwnBuffer) {
  jq_set_worker_count(0);
  constexpr int per_thread = 3000;
  integrity check(2 * per_thread);
  const int32_t types[2] = {jq_register_job_type(), jq_register_job_type()};
  std::atomic<int> ready{0};

  auto waiter = [&](int k) {
    for (int i = 0; i < per_thread; ++i) {
      jq_job job = make_job(&integrity_jqCallback, types[k], &check, k * per_thread + i);
      for (int w = 2; w < 7; ++w) job.payload[w] = (k * per_thread + i) * 7 + w;
      jq_submit(job, i % 3);
    }
    ready.fetch_add(1);
    eventually([&] { return ready.load() == 2; });
    // One waits for its own type, the other for everything.
    jq_wait(k == 0 ? types[0] : -1, false, false);
  };
  std::thread first(waiter, 0);
  std::thread second(waiter, 1);
  first.join();
  second.join();

  EXPECT_EQ(check.torn.load(), 0);
  int wrong = 0;
  for (auto& runs : check.runs) wrong += runs.load() != 1;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(jq_queued_count(-1), 0);
  EXPECT_EQ(jq_running_count(-1), 0);
}

// A job that submits a job of another type and waits for it inside its own
// callback: the inner job runs on this thread while the outer job's record
// must stay as it was.
struct nested_context {
  int32_t inner_type;
  std::atomic<int> inner_runs{0};
  std::atomic<int> intact{0};
};

void inner_callback(jq_job* job) { context_of<nested_context>(job)->inner_runs.fetch_add(1); }
jq_job_descriptor inner_jqCallback = {inner_callback};

void outer_callback(jq_job* job) {
  auto* c = context_of<nested_context>(job);
  const jq_job before = *job;
  jq_submit(make_job(&inner_jqCallback, c->inner_type, c, 99), 0);
  jq_wait(c->inner_type, false, false);
  if (memcmp(&before, job, sizeof before) == 0) c->intact.fetch_add(1);
}
jq_job_descriptor outer_jqCallback = {outer_callback};

TEST_F(JobQueue, AWaitInsideACallbackKeepsTheOuterJobIntact) {
  for (int32_t workers : {0, 2}) {
    SCOPED_TRACE(workers);
    jq_set_worker_count(workers);
    nested_context c;
    c.inner_type = jq_register_job_type();
    const int32_t outer = jq_register_job_type();
    for (int i = 0; i < 50; ++i) jq_submit(make_job(&outer_jqCallback, outer, &c, i), 1);
    jq_wait(outer, false, false);
    EXPECT_EQ(c.inner_runs.load(), 50);
    EXPECT_EQ(c.intact.load(), 50);
    jq_unregister_job_type(outer);
    jq_unregister_job_type(c.inner_type);
  }
}

// ---- submission from inside a job --------------------------------------------------

struct chain_context {
  int32_t type;
  std::atomic<int> runs{0};
};

// Payload word 1 is the number of jobs still to come after this one.
void chain_callback(jq_job* job) {
  auto* c = context_of<chain_context>(job);
  if (job->payload[1] > 0) jq_submit(make_job(job->descriptor, c->type, c, job->payload[1] - 1), 1);
  c->runs.fetch_add(1);
}
jq_job_descriptor chain_jqCallback = {chain_callback};

// ---- callback times --------------------------------------------------

struct timed_context {
  int32_t inner_type;
};
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void timed_inner_callback(jq_job*) { sleep_ms(3); }
jq_job_descriptor timed_inner_jqCallback = {timed_inner_callback};
// Sleeps, then runs an inner job through its wait.
void timed_outer_callback(jq_job* job) {
  auto* c = context_of<timed_context>(job);
  sleep_ms(2);
  jq_submit(make_job(&timed_inner_jqCallback, c->inner_type), 1);
  jq_wait(c->inner_type, false, false);
}
jq_job_descriptor timed_outer_jqCallback = {timed_outer_callback};

// With no workers every callback runs on the waiting thread: each outermost
// one adds its whole time (an inner job run in its wait included) to its own
// type, the inner job's type gets nothing of it, and a take starts the
// counts again; another thread's callbacks, and any with the times off, are
// not counted.
TEST_F(JobQueue, CallbackTimesCountOutermostCallbacksByType) {
  jq_set_worker_count(0);
  timed_context c;
  c.inner_type = jq_register_job_type();
  const int32_t outer = jq_register_job_type();
  double per_type[jq_timed_types + 1];
  jq_callback_times_take(per_type);
  jq_callback_times_enable(true);
  for (int i = 0; i < 3; ++i) jq_submit(make_job(&timed_outer_jqCallback, outer, &c), 1);
  jq_wait(outer, false, false);
  double sum = jq_callback_times_take(per_type);
  EXPECT_GE(per_type[outer], 0.015);
  EXPECT_EQ(per_type[c.inner_type], 0.0);
  EXPECT_DOUBLE_EQ(sum, per_type[outer]);
  jq_submit(make_job(&timed_inner_jqCallback, c.inner_type), 1);
  jq_wait(c.inner_type, false, false);
  sum = jq_callback_times_take(per_type);
  EXPECT_GE(per_type[c.inner_type], 0.003);
  EXPECT_EQ(per_type[outer], 0.0);
  // Another thread's callbacks are its own.
  std::thread other([&] {
    jq_submit(make_job(&timed_inner_jqCallback, c.inner_type), 1);
    jq_wait(c.inner_type, false, false);
  });
  other.join();
  EXPECT_EQ(jq_callback_times_take(per_type), 0.0);
  jq_callback_times_enable(false);
  jq_submit(make_job(&timed_outer_jqCallback, outer, &c), 1);
  jq_wait(outer, false, false);
  EXPECT_EQ(jq_callback_times_take(per_type), 0.0);
  jq_unregister_job_type(outer);
  jq_unregister_job_type(c.inner_type);
}

TEST_F(JobQueue, JobsSubmittedByJobsOfTheAwaitedTypeRunBeforeTheWaitReturns) {
  jq_set_worker_count(3);
  chain_context c;
  c.type = jq_register_job_type();
  int expected = 0;
  for (int round = 0; round < 200; ++round) {
    for (int i = 0; i < 3; ++i) jq_submit(make_job(&chain_jqCallback, c.type, &c, 4), 0);
    expected += 3 * 5;
    jq_wait(c.type, false, false);
    ASSERT_EQ(c.runs.load(), expected) << "round " << round;
    ASSERT_EQ(jq_queued_count(c.type), 0);
    ASSERT_EQ(jq_running_count(c.type), 0);
  }
}

// ---- contention ------------------------------------------------------------------

TEST_F(JobQueue, ManySubmittersAndWaitersRunEveryJobExactlyOnce) {
  jq_set_worker_count(3);
  constexpr int submitters = 3;
  constexpr int per_submitter = 4000;
  integrity check(submitters * per_submitter);
  std::vector<int32_t> types;
  for (int i = 0; i < submitters; ++i) types.push_back(jq_register_job_type());

  std::vector<std::thread> threads;
  for (int k = 0; k < submitters; ++k) {
    threads.emplace_back([&, k] {
      for (int i = 0; i < per_submitter; ++i) {
        const int index = k * per_submitter + i;
        jq_submit(make_job(&integrity_jqCallback, i % 5 == 0 ? -1 : types[k], &check, index), i % 3);
        if (i % 1000 == 999) jq_wait(types[k], i % 2 == 0, false);
      }
      jq_wait(types[k], false, false);
    });
  }
  for (auto& t : threads) t.join();
  jq_wait(-1, false, false);

  EXPECT_EQ(check.torn.load(), 0);
  int wrong = 0;
  for (auto& runs : check.runs) wrong += runs.load() != 1;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(jq_queued_count(-1), 0);
  EXPECT_EQ(jq_running_count(-1), 0);
  for (int32_t t : types) EXPECT_EQ(jq_queued_count(t) + jq_running_count(t), 0);
}

// A keep-awake request keeps a worker watching only as long as the jobs it
// ran earned: workers that ran none go on sleeping on the event, 1 ms at a
// time, so an open request costs a busy machine no processor.
TEST_F(JobQueue, KeptAwakeWorkersWithNothingRunSleepOnTheEvent) {
  jq_set_worker_count(2);
  // Idle workers wait 1 ms at a time: four waits come within a few ms, or
  // within seconds when a busy machine keeps the workers off the processor.
  auto sees_waits = [](uint64_t count) {
    const uint64_t before = platform::kernel_control::wait_calls();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::kernel_control::wait_calls() - before < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  EXPECT_TRUE(sees_waits(4));
  jq_keep_workers_awake();
  EXPECT_TRUE(sees_waits(4));
  jq_let_workers_sleep();
  EXPECT_TRUE(sees_waits(4));
}

// A wait that holds the work event set keeps the idle workers off the
// event too: a wait on it would end at once, and a worker going round those
// waits would take the kernel's lock, which every wait and signal shares,
// thousands of times a millisecond.
std::atomic<int> g_held_job_state{0};  // 1 while the job runs, 2 to let it end
void held_job_callback(jq_job*) {
  g_held_job_state = 1;
  while (g_held_job_state.load() != 2) sched_yield();
}
jq_job_descriptor held_job_jqCallback = {held_job_callback};

TEST_F(JobQueue, IdleWorkersMakeNoKernelWaitsWhileAWaitHoldsTheWorkEvent) {
  jq_set_worker_count(2);
  const int32_t type = jq_register_job_type();
  g_held_job_state = 0;
  ASSERT_TRUE(jq_post_to_worker(make_job(&held_job_jqCallback, type), 0));
  ASSERT_TRUE(eventually([] { return g_held_job_state.load() == 1; }));
  std::thread waiter([type] { jq_wait(type, true, false); });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const uint64_t before = platform::kernel_control::wait_calls();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint64_t waits = platform::kernel_control::wait_calls() - before;
  g_held_job_state = 2;
  waiter.join();
  EXPECT_LT(waits, 100u);
  jq_unregister_job_type(type);
}

TEST_F(JobQueue, RunOneRunsASingleQueuedJobOfTheTypeOnTheCallingThread) {
  jq_set_worker_count(0);
  order_log log;
  const int32_t a = jq_register_job_type();
  const int32_t b = jq_register_job_type();
  jq_submit(make_job(&log_jqCallback, b, &log, 1), jq_priority_normal);
  jq_submit(make_job(&log_jqCallback, a, &log, 2), jq_priority_low);
  jq_submit(make_job(&log_jqCallback, -1, &log, 3), jq_priority_normal);
  jq_submit(make_job(&log_jqCallback, a, &log, 4), jq_priority_high);

  // The most urgent first, one a call.
  EXPECT_TRUE(jq_run_one(a));
  EXPECT_EQ(log.ran, (std::vector<uint32_t>{4}));
  EXPECT_EQ(jq_queued_count(a), 1);
  EXPECT_EQ(jq_running_count(a), 0);
  EXPECT_TRUE(jq_run_one(a));
  EXPECT_EQ(log.ran, (std::vector<uint32_t>{4, 2}));
  EXPECT_FALSE(jq_run_one(a));
  // Jobs of no type and unknown types are never run by it.
  EXPECT_FALSE(jq_run_one(-1));
  EXPECT_FALSE(jq_run_one(200));
  EXPECT_FALSE(jq_run_one(-5));
  EXPECT_EQ(log.ran.size(), 2u);
  for (DWORD id : log.threads) EXPECT_EQ(id, GetCurrentThreadId());
  EXPECT_EQ(jq_queued_count(b), 1);
  EXPECT_EQ(jq_queued_count(-1), 2);

  // The jobs it passed over are still queued (behind each other, as for a
  // wait for one type) and run with the next wait.
  jq_wait(-1, false, false);
  ASSERT_EQ(log.ran.size(), 4u);
  EXPECT_EQ(std::set<uint32_t>(log.ran.begin() + 2, log.ran.end()), (std::set<uint32_t>{1, 3}));
  EXPECT_EQ(jq_queued_count(-1), 0);
  EXPECT_EQ(jq_running_count(-1), 0);
}

// ---- stopping --------------------------------------------------------------------

struct counter_context {
  std::atomic<int> runs{0};
  std::atomic<DWORD> last_thread{0};
};
void count_callback(jq_job* job) {
  auto* c = context_of<counter_context>(job);
  c->last_thread = GetCurrentThreadId();
  c->runs.fetch_add(1);
}
jq_job_descriptor count_jqCallback = {count_callback};

// A job that holds its worker until the test lets it go.
struct gate {
  std::atomic<bool> open{false};
  std::atomic<int> entered{0};
};
void gate_callback(jq_job* job) {
  auto* g = context_of<gate>(job);
  g->entered.fetch_add(1);
  while (!g->open.load()) std::this_thread::yield();
}
jq_job_descriptor gate_jqCallback = {gate_callback};

void nothing_callback(jq_job*) {}
jq_job_descriptor nothing_jqCallback = {nothing_callback};

TEST_F(JobQueue, AWakeLeavesTheWorkEventSetUntilTheWorkerGoingBackToSleepResetsIt) {
  jq_set_worker_count(1);
  HANDLE work = jq_work_event();
  // A lone job of normal priority wakes no one (the thread that waits for it
  // runs it); a second one queued behind it wakes the sleeping worker. The
  // event is set, not pulsed, and stays set while the woken worker runs the
  // jobs (a worker between its last look at the counts and its wait still
  // finds it set). A worker that was between two of its timed waits when the
  // jobs came needed no wake, so the case is tried a few times.
  bool seen_set = false;
  for (int attempt = 0; attempt < 20 && !seen_set; ++attempt) {
    ASSERT_TRUE(eventually([&] { return platform::kernel_control::waiters_on(work) == 1; }));
    EXPECT_EQ(WaitForSingleObject(work, 0), WAIT_TIMEOUT);
    jq_submit(make_job(&nothing_jqCallback, -1), jq_priority_normal);
    EXPECT_EQ(WaitForSingleObject(work, 0), WAIT_TIMEOUT);
    gate g;
    jq_submit(make_job(&gate_jqCallback, -1, &g), jq_priority_normal);
    ASSERT_TRUE(eventually([&] { return g.entered.load() == 1; }));
    seen_set = WaitForSingleObject(work, 0) == WAIT_OBJECT_0;
    g.open = true;
    // Once the jobs are done the worker resets it before it sleeps again.
    ASSERT_TRUE(eventually([&] { return platform::kernel_control::waiters_on(work) == 1; }));
    EXPECT_EQ(WaitForSingleObject(work, 0), WAIT_TIMEOUT);
    EXPECT_EQ(jq_running_count(-1), 0);
    EXPECT_EQ(jq_queued_count(-1), 0);
  }
  EXPECT_TRUE(seen_set);
}

// Jobs announced ahead wake a worker asleep under a keep-awake request (the
// request alone wakes nobody): the event is set at once, so the worker is
// up while the jobs are still on their way. With no job coming it sleeps
// again by its usual watch, the request still open, and resets the event.
TEST_F(JobQueue, AnnouncedJobsWakeTheSleepingWorkerWhoSleepsAgainWhenNoneCome) {
  jq_set_worker_count(1);
  HANDLE work = jq_work_event();
  jq_keep_workers_awake();
  // A worker between two of its timed waits as the jobs are announced is
  // woken by no event, so the case is tried a few times.
  bool seen_set = false;
  for (int attempt = 0; attempt < 20 && !seen_set; ++attempt) {
    ASSERT_TRUE(eventually([&] { return platform::kernel_control::waiters_on(work) == 1; }));
    EXPECT_EQ(WaitForSingleObject(work, 0), WAIT_TIMEOUT);
    jq_expect_jobs();
    seen_set = WaitForSingleObject(work, 0) == WAIT_OBJECT_0;
    ASSERT_TRUE(eventually([&] { return platform::kernel_control::waiters_on(work) == 1; }));
    EXPECT_EQ(WaitForSingleObject(work, 0), WAIT_TIMEOUT);
  }
  EXPECT_TRUE(seen_set);
  jq_let_workers_sleep();
}

// A section under the queue's lock that queued nothing wakes no sleeping
// worker as it ends (a frame's batches open and close it many times a frame,
// each wake a kernel call and a worker taken from its sleep for nothing);
// one that left two jobs queued wakes the worker, which runs them.
TEST_F(JobQueue, AnUnlockWithNothingQueuedWakesNoSleepingWorker) {
  jq_set_worker_count(1);
  HANDLE work = jq_work_event();
  int seen_set = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    ASSERT_TRUE(eventually([&] { return platform::kernel_control::waiters_on(work) == 1; }));
    jq_lock();
    jq_unlock();
    if (WaitForSingleObject(work, 0) == WAIT_OBJECT_0) ++seen_set;
  }
  EXPECT_EQ(seen_set, 0);
  ASSERT_TRUE(eventually([&] { return platform::kernel_control::waiters_on(work) == 1; }));
  gate g;
  jq_lock();
  jq_submit_deferred(make_job(&nothing_jqCallback, -1), jq_priority_normal);
  jq_submit_deferred(make_job(&gate_jqCallback, -1, &g), jq_priority_normal);
  jq_unlock();
  ASSERT_TRUE(eventually([&] { return g.entered.load() == 1; }));
  g.open = true;
  ASSERT_TRUE(eventually([] { return jq_queued_count(-1) == 0 && jq_running_count(-1) == 0; }));
}

// A wait that keeps the work event set keeps it set for its whole run,
// while the workers woken by urgent jobs go back to sleep around it and
// reset the event their wakes set: a worker's look at the holds and its
// reset are one step against a hold's start. The jobs that the waiting
// thread runs inside the wait look at the event.
struct held_event_context {
  HANDLE work = nullptr;
  std::atomic<int> looked{0};
  std::atomic<int> found_reset{0};
};
void held_event_callback(jq_job* job) {
  auto* c = context_of<held_event_context>(job);
  if (jq_on_worker_thread()) return;
  c->looked.fetch_add(1);
  if (WaitForSingleObject(c->work, 0) != WAIT_OBJECT_0) c->found_reset.fetch_add(1);
}
jq_job_descriptor held_event_jqCallback = {held_event_callback};

TEST_F(JobQueue, AWaitThatHoldsTheWorkEventKeepsItSetWhileWorkersGoBackToSleep) {
  jq_set_worker_count(2);
  const int32_t type = jq_register_job_type();
  held_event_context c;
  c.work = jq_work_event();
  std::atomic<bool> waking{true};
  // Urgent jobs now and then: each wakes the sleeping workers, which run it,
  // watch for a while and reset the event as they go back to sleep.
  std::thread waker([&] {
    while (waking.load()) {
      jq_submit(make_job(&nothing_jqCallback, -1), jq_priority_high);
      for (int i = 0; i < 2000; ++i) __asm__ volatile("pause" ::: "memory");
    }
  });
  for (int round = 0; round < 60000; ++round) {
    jq_submit(make_job(&held_event_jqCallback, type, &c), jq_priority_normal);
    jq_wait(type, true, false);
  }
  waking.store(false);
  waker.join();
  jq_wait(-1, false, false);
  EXPECT_GT(c.looked.load(), 0);
  EXPECT_EQ(c.found_reset.load(), 0) << "of " << c.looked.load();
  jq_unregister_job_type(type);
}

TEST_F(JobQueue, StopWaitsForEveryJob) {
  jq_set_worker_count(3);
  counter_context c;
  for (int i = 0; i < 500; ++i) jq_submit(make_job(&count_jqCallback, -1, &c), i % 3);
  jq_stop();
  EXPECT_EQ(c.runs.load(), 500);
  EXPECT_EQ(jq_worker_count(), 0);
  EXPECT_EQ(platform::kernel_control::open_handles("thread"), 0u);
}

TEST_F(JobQueue, StoppingWorkersLeavesQueuedJobsForTheShutDownToRun) {
  jq_set_worker_count(2);
  std::atomic<bool> release{false};
  static jq_job_descriptor block_jqCallback = {[](jq_job* job) {
    eventually([&] { return reinterpret_cast<std::atomic<bool>*>(job->payload[0])->load(); });
  }};
  jq_submit(make_job(&block_jqCallback, -1, &release), 0);
  jq_submit(make_job(&block_jqCallback, -1, &release), 0);
  ASSERT_TRUE(eventually([] { return jq_running_count(-1) == 2; }));

  counter_context c;
  for (int i = 0; i < 5; ++i) jq_submit(make_job(&count_jqCallback, -1, &c), 1);
  std::thread stopper([] { jq_stop_workers(); });
  ASSERT_TRUE(eventually([] { return jq_workers_stopping(); }));
  release = true;  // the busy workers finish their job and see the stop
  stopper.join();

  EXPECT_EQ(jq_worker_count(), 0);
  EXPECT_EQ(c.runs.load(), 0);
  EXPECT_EQ(jq_queued_count(-1), 5);
  EXPECT_FALSE(jq_workers_stopping());

  jq_shutdown();
  EXPECT_EQ(c.runs.load(), 5);
  EXPECT_EQ(c.last_thread.load(), GetCurrentThreadId());
  jq_init();  // for the fixture's own shut-down
}

// A job handed to one worker runs on that worker, counted as queued until
// it does; its box takes no second job until the first is taken. A job
// left in the box of a worker that is stopped goes to the shared queue and
// the shut-down runs it.
struct place_context {
  std::atomic<int> runs{0};
  std::atomic<int32_t> ran_on{-2};
  std::atomic<bool>* release = nullptr;
};
void note_place(jq_job* job) {
  auto* c = context_of<place_context>(job);
  if (c->release != nullptr) eventually([&] { return c->release->load(); });
  c->ran_on = jq_worker_index();
  c->runs.fetch_add(1);
}
jq_job_descriptor place_jqCallback = {note_place};

TEST_F(JobQueue, AJobPostedToAWorkerRunsThereAndItsBoxHoldsOneJob) {
  jq_set_worker_count(3);
  for (int32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    place_context c;
    ASSERT_TRUE(jq_post_to_worker(make_job(&place_jqCallback, -1, &c), k));
    ASSERT_TRUE(eventually([&] { return c.runs.load() == 1; }));
    EXPECT_EQ(c.ran_on.load(), k);
  }
  // One copy to each of the first workers at once.
  {
    place_context c;
    EXPECT_EQ(jq_post_to_workers(make_job(&place_jqCallback, -1, &c), 2), 0u);
    ASSERT_TRUE(eventually([&] { return c.runs.load() == 2; }));
    jq_wait(-1, false, false);
  }
  EXPECT_FALSE(jq_post_to_worker(make_job(&place_jqCallback, -1, nullptr), 3));
  EXPECT_FALSE(jq_post_to_worker(make_job(&place_jqCallback, -1, nullptr), -1));

  // Worker 0 held in a job: a second posted job waits in its box, a third
  // is refused, and the held worker runs the one waiting once let go.
  std::atomic<bool> release{false};
  place_context held, waiting, refused;
  held.release = &release;
  ASSERT_TRUE(jq_post_to_worker(make_job(&place_jqCallback, -1, &held), 0));
  ASSERT_TRUE(eventually([] { return jq_running_count(-1) == 1; }));
  ASSERT_TRUE(jq_post_to_worker(make_job(&place_jqCallback, -1, &waiting), 0));
  EXPECT_EQ(jq_queued_count(-1), 1);
  EXPECT_FALSE(jq_post_to_worker(make_job(&place_jqCallback, -1, &refused), 0));
  // To all three: worker 0's box is full, the others take theirs.
  place_context others;
  EXPECT_EQ(jq_post_to_workers(make_job(&place_jqCallback, -1, &others), 3), 1u);
  ASSERT_TRUE(eventually([&] { return others.runs.load() == 2; }));
  release = true;
  jq_wait(-1, false, false);
  EXPECT_EQ(waiting.runs.load(), 1);
  EXPECT_EQ(waiting.ran_on.load(), 0);
  EXPECT_EQ(refused.runs.load(), 0);

  // Stopped with a job in its box: the shut-down runs it here.
  release = false;
  place_context late;
  ASSERT_TRUE(jq_post_to_worker(make_job(&place_jqCallback, -1, &held), 1));
  ASSERT_TRUE(eventually([] { return jq_running_count(-1) == 1; }));
  ASSERT_TRUE(jq_post_to_worker(make_job(&place_jqCallback, -1, &late), 1));
  std::thread stopper([] { jq_stop_workers(); });
  ASSERT_TRUE(eventually([] { return jq_workers_stopping(); }));
  release = true;
  stopper.join();
  EXPECT_EQ(late.runs.load(), 0);
  EXPECT_EQ(jq_queued_count(-1), 1);
  jq_shutdown();
  EXPECT_EQ(late.runs.load(), 1);
  EXPECT_EQ(late.ran_on.load(), -1);
  jq_init();  // for the fixture's own shut-down
}

// Workers past the active count take no job, not even one handed to their
// place, and the spreads sized by jq_worker_count see only those let in;
// raising the count lets the parked workers in at once, and with none let in
// the waiting thread runs every job. Stopping the queue ends parked workers
// too (the fixture's stop, with two parked).
TEST_F(JobQueue, ParkedWorkersTakeNoJobUntilTheActiveCountLetsThemIn) {
  // Armed before the workers start, so every look of theirs is seen by a fall.
  jq_set_active_workers(jq_all_workers);
  jq_set_worker_count(3);
  jq_set_active_workers(1);
  EXPECT_EQ(jq_worker_count(), 1);
  EXPECT_EQ(jq_started_worker_count(), 3);
  // Two jobs that each wait for the other to run at the same moment: worker
  // 0 holds the first, the second stays queued while worker 1 is parked.
  rendezvous r;
  r.expected = 2;
  for (int i = 0; i < 2; ++i) jq_submit(make_job(&rendezvous_jqCallback, -1, &r), jq_priority_high);
  ASSERT_TRUE(eventually([&] { return r.arrived.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(r.arrived.load(), 1);
  EXPECT_EQ(jq_queued_count(-1), 1);
  EXPECT_FALSE(jq_post_to_worker(make_job(&place_jqCallback, -1, nullptr), 1));
  jq_set_active_workers(2);
  EXPECT_EQ(jq_worker_count(), 2);
  EXPECT_TRUE(eventually([&] { return r.arrived.load() == 2; }));
  jq_wait(-1, false, false);
  EXPECT_EQ(r.threads.size(), 2u);
  EXPECT_EQ(r.off_worker.load(), 0);

  // None let in: the jobs wait for the thread that waits for them.
  jq_set_active_workers(0);
  EXPECT_EQ(jq_worker_count(), 0);
  EXPECT_FALSE(jq_post_to_worker(make_job(&place_jqCallback, -1, nullptr), 0));
  place_context c;
  for (int priority = 0; priority < jq_priority_count; ++priority)
    jq_submit(make_job(&place_jqCallback, -1, &c), priority);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(c.runs.load(), 0);
  jq_wait(-1, false, false);
  EXPECT_EQ(c.runs.load(), jq_priority_count);
  EXPECT_EQ(c.ran_on.load(), -1);

  // Every worker again.
  jq_set_active_workers(jq_all_workers);
  EXPECT_EQ(jq_worker_count(), 3);
  rendezvous all;
  all.expected = 3;
  for (int i = 0; i < 3; ++i) jq_submit(make_job(&rendezvous_jqCallback, -1, &all), jq_priority_normal);
  EXPECT_TRUE(eventually([&] { return all.arrived.load() == 3; }));
  jq_wait(-1, false, false);
  EXPECT_EQ(all.threads.size(), 3u);
  EXPECT_EQ(all.off_worker.load(), 0);
  jq_set_active_workers(1);
}

// A worker that takes a job from a long queue takes a share of the rest
// with it; while that job blocks, those jobs must not wait for it: the
// waiting thread runs every one of them. Stopped with a share still held,
// the worker gives it back to the queue.
TEST_F(JobQueue, JobsTakenAlongByABusyWorkerAreRunByTheWaiterAndSurviveItsStop) {
  static jq_job_descriptor block_jqCallback = {[](jq_job* job) {
    eventually([&] { return reinterpret_cast<std::atomic<bool>*>(job->payload[0])->load(); });
  }};
  for (bool stop_first : {false, true}) {
    SCOPED_TRACE(stop_first);
    jq_set_worker_count(1);
    const int32_t type = jq_register_job_type();
    std::atomic<bool> gate{false}, release{false};
    counter_context c;
    // Queued while the worker is busy: it finds them all at once.
    jq_submit(make_job(&block_jqCallback, -1, &gate), 0);
    ASSERT_TRUE(eventually([] { return jq_running_count(-1) == 1; }));
    jq_submit(make_job(&block_jqCallback, -1, &release), 1);
    for (int i = 0; i < 40; ++i) jq_submit(make_job(&count_jqCallback, type, &c), 1);
    gate = true;
    ASSERT_TRUE(eventually([] { return jq_queued_count(-1) == 40 && jq_running_count(-1) == 1; }));
    EXPECT_EQ(jq_queued_count(type), 40);
    EXPECT_LT(jq_queued_on(jq_shared_queues(), 1), 40);  // some went along with the blocking job
    if (stop_first) {
      std::thread stopper([] { jq_stop_workers(); });
      ASSERT_TRUE(eventually([] { return jq_workers_stopping(); }));
      release = true;
      stopper.join();
      EXPECT_EQ(jq_queued_count(type), 40);
      EXPECT_EQ(c.runs.load(), 0);
    }
    jq_wait(type, false, false);
    EXPECT_EQ(c.runs.load(), 40);
    EXPECT_EQ(c.last_thread.load(), GetCurrentThreadId());
    EXPECT_EQ(jq_queued_count(-1), 0);
    release = true;
    jq_wait(-1, false, false);
    EXPECT_EQ(jq_running_count(-1), 0);
    jq_unregister_job_type(type);
  }
}

// ---- stashes, slots and short jobs ------------------------------------------------

// Each job counts its own runs and notes whether a worker ran it.
struct run_record {
  std::vector<std::atomic<int>> runs;
  std::atomic<int> off_worker{0};
  explicit run_record(size_t n) : runs(n) {}
  int wrong() const {
    int n = 0;
    for (const auto& r : runs) n += r.load() != 1;
    return n;
  }
};
void record_callback(jq_job* job) {
  auto* r = context_of<run_record>(job);
  r->runs[job->payload[1]].fetch_add(1);
  if (!jq_on_worker_thread()) r->off_worker.fetch_add(1);
}
jq_job_descriptor record_jqCallback = {record_callback};

// A worker stuck in a job holds a share of the queue in its stash; the other
// worker, with nothing else to do and no thread waiting, takes those jobs
// from it (half at a time) and runs each once; the counts come back to zero
// while the stuck job still runs.
TEST_F(JobQueue, JobsStolenFromAStuckWorkersStashRunOnceAndTheirCountsComeBack) {
  jq_set_worker_count(2);
  const int32_t type = jq_register_job_type();
  gate busy;
  std::atomic<bool> release{false};
  static jq_job_descriptor block_jqCallback = {[](jq_job* job) {
    eventually([&] { return reinterpret_cast<std::atomic<bool>*>(job->payload[0])->load(); });
  }};
  // Both workers held, then a blocking job with 60 jobs behind it: the
  // worker that takes it stashes a share of them.
  jq_submit(make_job(&gate_jqCallback, -1, &busy), 0);
  jq_submit(make_job(&gate_jqCallback, -1, &busy), 0);
  ASSERT_TRUE(eventually([&] { return busy.entered.load() == 2; }));
  constexpr int n = 60;
  run_record r(n);
  jq_submit(make_job(&block_jqCallback, -1, &release), 1);
  for (int i = 0; i < n; ++i) jq_submit(make_job(&record_jqCallback, type, &r, i), 1);
  busy.open = true;

  ASSERT_TRUE(eventually([&] { return jq_queued_count(type) == 0 && jq_running_count(type) == 0; }));
  EXPECT_EQ(r.wrong(), 0);
  EXPECT_EQ(r.off_worker.load(), 0);
  EXPECT_EQ(jq_running_count(-1), 1);  // the blocking job
  for (int p = 0; p < jq_priority_count; ++p) EXPECT_EQ(jq_queued_on(jq_shared_queues(), p), 0) << p;
  release = true;
  jq_wait(-1, false, false);
  EXPECT_EQ(jq_queued_count(-1), 0);
  EXPECT_EQ(jq_running_count(-1), 0);
  jq_unregister_job_type(type);
}

// The jobs a thread submitted stay counted after it ends (its counts move
// out of its slot) and run once; a thread that takes the slot after it goes
// on from where the lane was left.
TEST_F(JobQueue, JobsOfAThreadThatHasEndedStayCountedAndRun) {
  jq_set_worker_count(0);
  const int32_t type = jq_register_job_type();
  constexpr int per_thread = 45;  // more than a block of items
  run_record r(3 * per_thread);
  for (int t = 0; t < 3; ++t) {
    SCOPED_TRACE(t);
    std::thread submitter([&, t] {
      for (int i = 0; i < per_thread; ++i) jq_submit(make_job(&record_jqCallback, type, &r, t * per_thread + i), 1);
    });
    submitter.join();
    EXPECT_EQ(jq_queued_count(type), per_thread);
    EXPECT_EQ(jq_queued_count(-1), per_thread);
    jq_wait(type, false, false);
    EXPECT_EQ(jq_queued_count(type), 0);
    EXPECT_EQ(jq_running_count(type), 0);
    EXPECT_EQ(jq_running_count(-1), 0);
  }
  EXPECT_EQ(r.wrong(), 0);
  jq_unregister_job_type(type);
}

// A job submitted as a thread ends, after the queue gave the thread's slot
// back (by a thread-local made before the thread's first submit, so ended
// after the slot's own), counts in the shared row: it takes no new slot,
// which nothing would give back. Forty such threads, more than there are
// slots, leave every slot free for the next thread.
struct submit_at_exit {
  run_record* record = nullptr;
  int32_t type = -1;
  uint32_t index = 0;
  ~submit_at_exit() {
    if (record != nullptr) jq_submit(make_job(&record_jqCallback, type, record, index), jq_priority_normal);
  }
};
thread_local submit_at_exit t_submit_at_exit;

TEST_F(JobQueue, AJobSubmittedAsItsThreadEndsTakesNoSlotThatStaysHeld) {
  jq_set_worker_count(0);
  const int32_t type = jq_register_job_type();
  constexpr int threads = 40;
  run_record r(2 * threads);
  for (int t = 0; t < threads; ++t) {
    std::thread([&, t] {
      t_submit_at_exit.record = &r;
      t_submit_at_exit.type = type;
      t_submit_at_exit.index = threads + t;
      jq_submit(make_job(&record_jqCallback, type, &r, t), jq_priority_normal);
    }).join();
  }
  EXPECT_EQ(jq_queued_count(type), 2 * threads);
  bool lane = false;
  std::thread([&] { lane = jq_own_lane(jq_priority_normal) != nullptr; }).join();
  EXPECT_TRUE(lane);
  jq_wait(type, false, false);
  EXPECT_EQ(r.wrong(), 0);
  EXPECT_EQ(jq_queued_count(-1), 0);
  EXPECT_EQ(jq_running_count(-1), 0);
  jq_unregister_job_type(type);
}

// More threads than there are slots submit at once: those without a slot
// count through the shared row and queue on the chain; every job runs once
// and every count comes back to zero.
TEST_F(JobQueue, ThreadsBeyondTheSlotsSubmitThroughTheSharedRow) {
  jq_set_worker_count(2);
  const int32_t type = jq_register_job_type();
  constexpr int threads = 40;
  constexpr int per_thread = 400;
  run_record r(threads * per_thread);
  std::atomic<int> submitted{0};
  std::vector<std::thread> submitters;
  for (int t = 0; t < threads; ++t) {
    submitters.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) jq_submit(make_job(&record_jqCallback, type, &r, t * per_thread + i), i % 3);
      // Every thread keeps its slot until all have submitted.
      submitted.fetch_add(1);
      eventually([&] { return submitted.load() == threads; });
    });
  }
  for (auto& s : submitters) s.join();
  jq_wait(type, false, false);
  EXPECT_EQ(r.wrong(), 0);
  EXPECT_EQ(jq_queued_count(-1), 0);
  EXPECT_EQ(jq_running_count(-1), 0);
  for (int p = 0; p < jq_priority_count; ++p) EXPECT_EQ(jq_queued_on(jq_shared_queues(), p), 0) << p;
  jq_unregister_job_type(type);
}

// Short jobs are left to the thread that waits for them; queued with no
// thread waiting, the workers still run them all.
TEST_F(JobQueue, ShortJobsNobodyWaitsForStillRunOnTheWorkers) {
  jq_set_worker_count(2);
  const int32_t type = jq_register_job_type();
  // The queue learns how long these jobs take from the ones it runs.
  for (int round = 0; round < 200 && !jq_short_jobs(1); ++round) {
    for (int i = 0; i < 64; ++i) jq_submit(make_job(&nothing_jqCallback, type), 1);
    jq_wait(type, false, false);
  }
  if (!jq_short_jobs(1)) GTEST_SKIP() << "empty callbacks timed as long on this machine";
  constexpr int n = 300;
  run_record r(n);
  for (int i = 0; i < n; ++i) jq_submit(make_job(&record_jqCallback, type, &r, i), 1);
  ASSERT_TRUE(eventually([&] { return jq_queued_count(type) == 0 && jq_running_count(type) == 0; }));
  EXPECT_EQ(r.wrong(), 0);
  EXPECT_EQ(r.off_worker.load(), 0);
  jq_unregister_job_type(type);
}

// ---- stress: the queue and the heap from many threads at once ---------------------

struct stress_context {
  memory_heap* heap;
  std::vector<std::atomic<int>> runs;
  std::atomic<void*> slots[64];
  std::atomic<int> miscounted{0};
  std::atomic<int> no_memory{0};
  int32_t types[2];
  explicit stress_context(size_t n) : runs(n) {
    for (auto& slot : slots) slot.store(nullptr);
  }
};

// Each job checks that the counts show it running, allocates a block of its
// own heap and swaps it into a shared slot, freeing the block another job
// (most likely on another thread) left there.
void stress_callback(jq_job* job) {
  auto* context = context_of<stress_context>(job);
  const uint32_t index = job->payload[1];
  if (jq_running_count(-1) < 1) context->miscounted.fetch_add(1);
  if (job->type_id != -1 && jq_running_count(job->type_id) < 1) context->miscounted.fetch_add(1);
  void* block = context->heap->alloc(4 + index % 300, 0);
  if (block == nullptr) {
    context->no_memory.fetch_add(1);
  } else {
    memset(block, (int)index, 4);
    context->heap->free(context->slots[index % 64].exchange(block));
  }
  context->runs[index].fetch_add(1);
}
jq_job_descriptor stress_jqCallback = {stress_callback};

TEST_F(JobQueue, StressEveryJobRunsOnceAndEveryCountComesBackToZero) {
  jq_set_worker_count(3);
  constexpr int submitters = 4;
  constexpr int per_submitter = 5000;
  // A heap of its own, with small-block pools, keeps this figure apart from
  // what the rest of the process allocates.
  static memory_heap* heap = new memory_heap("job stress", memory_heap_kind_growing, memory_heap_small_pools,
                                             0x10000, nullptr);
  const uint32_t heap_start = __atomic_load_n(&heap->allocated_bytes, __ATOMIC_SEQ_CST);
  stress_context context(submitters * per_submitter);
  context.heap = heap;
  context.types[0] = jq_register_job_type();
  context.types[1] = jq_register_job_type();

  std::vector<std::thread> threads;
  for (int k = 0; k < submitters; ++k) {
    threads.emplace_back([&, k] {
      for (int i = 0; i < per_submitter; ++i) {
        const int index = k * per_submitter + i;
        const int32_t type = i % 7 == 0 ? -1 : context.types[(i + k) % 2];
        jq_job job = make_job(&stress_jqCallback, type, &context, index);
        if (i % 11 == 0)
          jq_submit_to_worker(job, i % 3, 1);
        else
          jq_submit(job, i % 3);
        if (i % 500 == 499) jq_wait(context.types[k % 2], false, k == 0);
      }
    });
  }
  // A thread that only waits, for each type in turn.
  std::atomic<bool> submitting{true};
  std::thread waiter([&] {
    for (int round = 0; submitting.load(); ++round) jq_wait(context.types[round % 2], false, false);
  });
  for (auto& t : threads) t.join();
  submitting.store(false);
  waiter.join();
  jq_wait(-1, false, false);

  int wrong = 0;
  for (auto& runs : context.runs) wrong += runs.load() != 1;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(context.miscounted.load(), 0);
  EXPECT_EQ(context.no_memory.load(), 0);
  EXPECT_EQ(jq_queued_count(-1), 0);
  EXPECT_EQ(jq_running_count(-1), 0);
  for (int32_t t : context.types) {
    EXPECT_EQ(jq_queued_count(t), 0);
    EXPECT_EQ(jq_running_count(t), 0);
  }
  for (int p = 0; p < jq_priority_count; ++p) {
    EXPECT_EQ(jq_queued_on(jq_shared_queues(), p), 0) << p;
    // Only the stub is left in the chain.
    EXPECT_EQ(jq_shared_queues()->queues[p].first, &jq_shared_inbox(p)->stub) << p;
    EXPECT_EQ(jq_shared_inbox(p)->stub.next, nullptr) << p;
  }
  for (auto& slot : context.slots) heap->free(slot.exchange(nullptr));
  EXPECT_EQ(__atomic_load_n(&heap->allocated_bytes, __ATOMIC_SEQ_CST), heap_start);
}

}  // namespace
