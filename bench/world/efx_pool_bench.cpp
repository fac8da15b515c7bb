// The particle runtime's free lists (efx_pool_pop / efx_pool_push: lock-free
// pops and pushes by compare-exchange, made under the global spin lock that
// their callers hold) against a free list of the same records kept in a
// std::vector behind a std::mutex, in the same run: one particle record taken
// and given back per iteration, and a run of 64 taken then given back (a
// burst's worth). Goal: faster than the mutex-guarded list.
// Figures: ns per pop and push pair.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "core/locks/spin_recursive_lock.h"
#include "world/effects/particles/efx_state.h"

namespace {

constexpr int run_length = 64;

// The particle pool as efx_state_init_pools threads it: each free record's
// first word points to the next.
struct lock_free_pool {
  std::vector<FxParticle> records = std::vector<FxParticle>(efx_particle_capacity);
  // Apart, as in efx_state, where the pools lie between the heads and the
  // counts.
  alignas(64) void* head = nullptr;
  alignas(64) int32_t in_use = 0;

  lock_free_pool() {
    for (int k = 0; k < efx_particle_capacity; ++k) {
      void* next = k + 1 < efx_particle_capacity ? static_cast<void*>(&records[k + 1]) : nullptr;
      std::memcpy(&records[k], &next, sizeof next);
    }
    head = records.data();
  }
  void* pop() { return efx_pool_pop(&head, &in_use); }
  void push(void* record) {
    efx_pool_push(&head, record);
    __atomic_sub_fetch(&in_use, 1, __ATOMIC_SEQ_CST);
  }
};

// The same records in a vector of free pointers, each operation under the
// mutex.
struct mutex_pool {
  std::vector<FxParticle> records = std::vector<FxParticle>(efx_particle_capacity);
  std::vector<void*> free_list;
  int32_t in_use = 0;
  std::mutex lock;

  mutex_pool() {
    free_list.reserve(efx_particle_capacity);
    for (int k = efx_particle_capacity; k-- > 0;) free_list.push_back(&records[k]);
  }
  void* pop() {
    std::lock_guard<std::mutex> guard(lock);
    if (free_list.empty()) return nullptr;
    void* record = free_list.back();
    free_list.pop_back();
    ++in_use;
    return record;
  }
  void push(void* record) {
    std::lock_guard<std::mutex> guard(lock);
    free_list.push_back(record);
    --in_use;
  }
};

void set_counter(benchmark::State& bench, int per_iteration) {
  bench.counters["ns_per_pair"] = benchmark::Counter(static_cast<double>(bench.iterations()) * per_iteration,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Pool>
void pool_pair(benchmark::State& bench, bool global_lock) {
  Pool pool;
  // The runtime's callers hold the global lock around a whole spawn or
  // update, not around each pop.
  if (global_lock) global_spin_lock_enter();
  for (auto _ : bench) {
    void* record = pool.pop();
    benchmark::DoNotOptimize(record);
    pool.push(record);
  }
  if (global_lock) global_spin_lock_leave();
  set_counter(bench, 1);
}

template <typename Pool>
void pool_run(benchmark::State& bench, bool global_lock) {
  Pool pool;
  void* held[run_length];
  if (global_lock) global_spin_lock_enter();
  for (auto _ : bench) {
    for (void*& record : held) record = pool.pop();
    benchmark::DoNotOptimize(held);
    for (int k = run_length; k-- > 0;) pool.push(held[k]);
  }
  if (global_lock) global_spin_lock_leave();
  set_counter(bench, run_length);
}

void BM_pair_ruvade(benchmark::State& bench) { pool_pair<lock_free_pool>(bench, true); }
void BM_pair_mutex(benchmark::State& bench) { pool_pair<mutex_pool>(bench, false); }
void BM_run_ruvade(benchmark::State& bench) { pool_run<lock_free_pool>(bench, true); }
void BM_run_mutex(benchmark::State& bench) { pool_run<mutex_pool>(bench, false); }

BENCHMARK(BM_pair_ruvade)->Name("efx_pool/ruvade/pair");
BENCHMARK(BM_pair_mutex)->Name("efx_pool/mutex_list/pair");
BENCHMARK(BM_run_ruvade)->Name("efx_pool/ruvade/run64");
BENCHMARK(BM_run_mutex)->Name("efx_pool/mutex_list/run64");

}  // namespace

// The C library takes a mutex without a locked instruction while the
// process has never had a second thread; the game always has its workers,
// so one thread is started (and ended) before the run.
int main(int argc, char** argv) {
  std::thread([] {}).join();
  return bench_ratio_main(argc, argv, {"mutex_list"});
}
