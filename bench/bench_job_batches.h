#pragma once
// The parallel half of a benchmark that runs its items as jobs: the job
// queue set up with `workers` workers, each iteration one batch of jobs of
// `per_job` consecutive items (the job's first word is its first item),
// then the queue taken down. Reports the threads and the items.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "core/jobs/job_type.h"

inline void run_job_batches(benchmark::State& st, job_type& type, int32_t workers, int items, int per_job) {
  jobs_enabled = true;
  jq_init();
  jq_set_job_capacity(1024);
  jq_set_job_type_capacity(16);
  jq_set_worker_count(workers);
  type.register_type();
  for (auto _ : st) {
    job_batch batch(type);
    for (int first = 0; first < items; first += per_job) {
      jq_job job{};
      job.payload[0] = static_cast<uint32_t>(first);
      batch.submit(job);
    }
    batch.finish();
  }
  st.counters["threads"] = static_cast<double>(jq_thread_count());
  st.SetItemsProcessed(st.iterations() * items);
  type.unregister_type();
  jq_stop();
  jq_shutdown();
  jobs_enabled = false;
}
