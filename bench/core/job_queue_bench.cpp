// Cost of the job queue beside a task scheduler doing the same work in the
// same run (TBB's task_group, where the build found it): empty jobs submitted
// by one thread and run by it alone, with 1 and 3 workers, and with a worker
// on every other core the process may run on (its affinity mask); the round
// trip of one job; and a parallel loop over 1M small items. "workers" counts the threads beside the submitter; the
// reference runs in an arena of workers + 1 threads.
#include <sched.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "core/jobs/job_queue.h"

#if defined(BENCH_HAVE_TBB)
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#endif

namespace {

void empty_callback(jq_job*) {}
jq_job_descriptor empty_jqCallback = {empty_callback};

struct queue_scope {
  int32_t type;
  explicit queue_scope(int32_t workers) {
    jq_init();
    jq_set_job_capacity(1024);
    jq_set_job_type_capacity(256);
    jq_set_worker_count(workers);
    type = jq_register_job_type();
  }
  ~queue_scope() {
    jq_unregister_job_type(type);
    jq_stop();
    jq_shutdown();
  }
};

jq_job empty_job(int32_t type) {
  jq_job job;
  memset(&job, 0, sizeof job);
  job.descriptor = &empty_jqCallback;
  job.type_id = type;
  return job;
}

constexpr int batch = 1024;

void per_job(benchmark::State& state, int jobs) {
  state.SetItemsProcessed(state.iterations() * jobs);
  // Seconds per job (printed with an SI prefix: "85n" is 85 ns).
  state.counters["per_job"] =
      benchmark::Counter(jobs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Batches of 1024 empty jobs at normal priority, then a wait for the type;
// the time per item is the cost of one job from submission to return.
// "submit" is the part of it the submitter spent queueing the batch, and
// "wait" the part spent waiting for it (running jobs meanwhile).
void ruvade_empty_jobs(benchmark::State& state) {
  queue_scope queue(static_cast<int32_t>(state.range(0)));
  const jq_job job = empty_job(queue.type);
  double submitting = 0;
  double waiting = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i) jq_submit(job, 1);
    const auto submitted = std::chrono::steady_clock::now();
    jq_wait(queue.type, false, false);
    const auto done = std::chrono::steady_clock::now();
    submitting += std::chrono::duration<double>(submitted - start).count();
    waiting += std::chrono::duration<double>(done - submitted).count();
  }
  per_job(state, batch);
  const double jobs = static_cast<double>(state.iterations()) * batch;
  state.counters["submit"] = benchmark::Counter(submitting / jobs);
  state.counters["wait"] = benchmark::Counter(waiting / jobs);
}

// One job at a time: the round trip of a single submission and wait.
void ruvade_round_trip(benchmark::State& state) {
  queue_scope queue(static_cast<int32_t>(state.range(0)));
  const jq_job job = empty_job(queue.type);
  for (auto _ : state) {
    jq_submit(job, 1);
    jq_wait(queue.type, false, false);
  }
  per_job(state, 1);
}

// A parallel loop: 1M floats scaled and offset, cut into jobs of `chunk`
// items (payload: first item, item count, the array).
constexpr uint32_t loop_items = 1u << 20;

void scale_items(float* data, uint32_t first, uint32_t end) {
  for (uint32_t i = first; i < end; ++i) data[i] = data[i] * 0.5f + 1.0f;
}

void loop_callback(jq_job* job) {
  scale_items(reinterpret_cast<float*>(job->payload[2]), job->payload[0], job->payload[0] + job->payload[1]);
}
jq_job_descriptor loop_jqCallback = {loop_callback};

void ruvade_loop_1M(benchmark::State& state) {
  queue_scope queue(static_cast<int32_t>(state.range(0)));
  const uint32_t chunk = static_cast<uint32_t>(state.range(1));
  std::vector<float> data(loop_items, 1.0f);
  jq_job job = empty_job(queue.type);
  job.descriptor = &loop_jqCallback;
  job.payload[2] = reinterpret_cast<uint32_t>(data.data());
  for (auto _ : state) {
    for (uint32_t first = 0; first < loop_items; first += chunk) {
      job.payload[0] = first;
      job.payload[1] = chunk;
      jq_submit(job, 1);
    }
    jq_wait(queue.type, false, false);
  }
  benchmark::DoNotOptimize(data.data());
  state.SetItemsProcessed(state.iterations() * loop_items);
}

#if defined(BENCH_HAVE_TBB)
void tbb_empty_jobs(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(0)) + 1);
  arena.execute([&] {
    tbb::task_group group;
    for (auto _ : state) {
      for (int i = 0; i < batch; ++i) group.run([] {});
      group.wait();
    }
  });
  per_job(state, batch);
}

void tbb_round_trip(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(0)) + 1);
  arena.execute([&] {
    tbb::task_group group;
    for (auto _ : state) {
      group.run([] {});
      group.wait();
    }
  });
  per_job(state, 1);
}

void tbb_loop_1M(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(0)) + 1);
  const uint32_t chunk = static_cast<uint32_t>(state.range(1));
  std::vector<float> data(loop_items, 1.0f);
  float* items = data.data();
  arena.execute([&] {
    tbb::task_group group;
    for (auto _ : state) {
      for (uint32_t first = 0; first < loop_items; first += chunk)
        group.run([items, first, chunk] { scale_items(items, first, first + chunk); });
      group.wait();
    }
  });
  benchmark::DoNotOptimize(data.data());
  state.SetItemsProcessed(state.iterations() * loop_items);
}
#endif

void register_all(const char* name, void (*empty_jobs)(benchmark::State&), void (*round_trip)(benchmark::State&),
                  void (*loop)(benchmark::State&)) {
  // Every core this process may run on but the caller's: the affinity
  // mask, not the machine's count, so a pinned run is not oversubscribed.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int usable = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                         ? CPU_COUNT(&allowed)
                         : static_cast<int>(std::thread::hardware_concurrency());
  const int all = std::max(1, usable - 1);
  std::string prefix = std::string("/") + name;
  benchmark::internal::Benchmark* empty =
      benchmark::RegisterBenchmark(("empty_jobs" + prefix).c_str(), empty_jobs)
          ->ArgName("workers")->Arg(0)->Arg(1)->Arg(3)->UseRealTime();
  // On 2 or 4 cores "every other core" is a count already run.
  if (all != 1 && all != 3) empty->Arg(all);
  benchmark::RegisterBenchmark(("round_trip" + prefix).c_str(), round_trip)
      ->ArgName("workers")->Arg(0)->Arg(3)->UseRealTime();
  benchmark::RegisterBenchmark(("loop_1M" + prefix).c_str(), loop)
      ->ArgNames({"workers", "chunk"})
      ->ArgsProduct({{0, 3}, {64, 4096}})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  register_all("ruvade", ruvade_empty_jobs, ruvade_round_trip, ruvade_loop_1M);
#if defined(BENCH_HAVE_TBB)
  register_all("tbb", tbb_empty_jobs, tbb_round_trip, tbb_loop_1M);
#endif
  return bench_ratio_main(argc, argv, {"tbb"});
}
