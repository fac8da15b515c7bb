// Cost of the job queue: empty jobs submitted and run (by the submitting
// thread alone, and with workers), and a parallel loop over 1M small items.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/jobs/job_queue.h"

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

// Batches of 1024 empty jobs at normal priority, then a wait for the type;
// the time per item is the cost of one job from submission to return.
void BM_empty_jobs(benchmark::State& state) {
  queue_scope queue(static_cast<int32_t>(state.range(0)));
  const jq_job job = empty_job(queue.type);
  constexpr int batch = 1024;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) jq_submit(job, 1);
    jq_wait(queue.type, false, false);
  }
  state.SetItemsProcessed(state.iterations() * batch);
  // Seconds per job (printed with an SI prefix: "85n" is 85 ns).
  state.counters["per_job"] =
      benchmark::Counter(batch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_empty_jobs)->ArgName("workers")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseRealTime();

// One job at a time: the round trip of a single submission and wait.
void BM_single_job_round_trip(benchmark::State& state) {
  queue_scope queue(static_cast<int32_t>(state.range(0)));
  const jq_job job = empty_job(queue.type);
  for (auto _ : state) {
    jq_submit(job, 1);
    jq_wait(queue.type, false, false);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_single_job_round_trip)->ArgName("workers")->Arg(0)->Arg(3)->UseRealTime();

// A parallel loop: 1M floats scaled and offset, cut into jobs of `chunk`
// items (payload: first item, item count, the array).
constexpr uint32_t loop_items = 1u << 20;

void loop_callback(jq_job* job) {
  // Words to locals first: stores through `data` might otherwise alias the job.
  float* const data = reinterpret_cast<float*>(job->payload[2]);
  const uint32_t first = job->payload[0];
  const uint32_t end = first + job->payload[1];
  for (uint32_t i = first; i < end; ++i) data[i] = data[i] * 0.5f + 1.0f;
}
jq_job_descriptor loop_jqCallback = {loop_callback};

void BM_parallel_loop_1M(benchmark::State& state) {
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
BENCHMARK(BM_parallel_loop_1M)
    ->ArgNames({"workers", "chunk"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 64, 4096}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same work in one call of the callback, without the queue, for scale.
void BM_serial_loop_1M(benchmark::State& state) {
  std::vector<float> data(loop_items, 1.0f);
  jq_job job = empty_job(-1);
  job.payload[0] = 0;
  job.payload[1] = loop_items;
  job.payload[2] = reinterpret_cast<uint32_t>(data.data());
  for (auto _ : state) {
    loop_callback(&job);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations() * loop_items);
}
BENCHMARK(BM_serial_loop_1M)->Unit(benchmark::kMillisecond);

}  // namespace
