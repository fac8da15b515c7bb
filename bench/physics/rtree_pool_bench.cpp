// The R-trees' node pool against the C library's malloc and free of the same
// size, in the same run: one node taken and returned per iteration; a run of
// 200 taken then returned (more than a thread's list holds, so its stash of
// whole runs is in it); and a long run of 600 (more than a thread keeps to
// itself, list and stash, so whole runs go to the thread's shelf and back),
// on 1 and 4 threads.
// Reference: glibc, the same work. Goal: at most 1x at 1 and 4 threads.
// Last measured (4 pinned cores, medians of 5, three runs interleaved with
// the pool before the shelves): pool_long_run at 4 threads 0.36-0.51x glibc
// (0.46-1.21x before: runs crossed between threads through one shared
// stack), 0.10x at 1 thread (as before); pool_run 0.08-0.13x at 4
// threads, 0.09x at 1.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_ratio.h"
#include "physics/rtree/rtree_storage.h"

namespace {

constexpr int run_length = 200;
constexpr int long_run_length = 600;

void pool_pair_ruvade(benchmark::State& state) {
  rtree_pool& pool = rtree_node_pool();
  for (auto _ : state) {
    void* p = pool.take();
    benchmark::DoNotOptimize(p);
    pool.give(p);
  }
}

void pool_pair_glibc(benchmark::State& state) {
  for (auto _ : state) {
    void* p = std::malloc(sizeof(rtree_node));
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

template <int length>
void pool_run_ruvade(benchmark::State& state) {
  rtree_pool& pool = rtree_node_pool();
  void* held[length];
  for (auto _ : state) {
    for (void*& p : held) p = pool.take();
    benchmark::DoNotOptimize(held);
    for (void* p : held) pool.give(p);
  }
  state.SetItemsProcessed(state.iterations() * length);
}

template <int length>
void pool_run_glibc(benchmark::State& state) {
  void* held[length];
  for (auto _ : state) {
    for (void*& p : held) p = std::malloc(sizeof(rtree_node));
    benchmark::DoNotOptimize(held);
    for (void* p : held) std::free(p);
  }
  state.SetItemsProcessed(state.iterations() * length);
}

BENCHMARK(pool_pair_ruvade)->Name("pool_pair/ruvade")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(pool_pair_glibc)->Name("pool_pair/glibc")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(pool_run_ruvade<run_length>)->Name("pool_run/ruvade")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(pool_run_glibc<run_length>)->Name("pool_run/glibc")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(pool_run_ruvade<long_run_length>)->Name("pool_long_run/ruvade")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(pool_run_glibc<long_run_length>)->Name("pool_long_run/glibc")->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"glibc"}); }
