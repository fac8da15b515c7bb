// The R-trees' node pool against the C library's malloc and free of the same
// size, in the same run: one node taken and returned per iteration, and a run
// of 200 taken then returned (more than a thread keeps to itself, so the
// shared list and its lock are in it), on 1 and 4 threads.
// Reference: glibc, the same work. Goal: at most 1x at 1 and 4 threads.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_ratio.h"
#include "physics/rtree/rtree_storage.h"

namespace {

constexpr int run_length = 200;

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

void pool_run_ruvade(benchmark::State& state) {
  rtree_pool& pool = rtree_node_pool();
  void* held[run_length];
  for (auto _ : state) {
    for (void*& p : held) p = pool.take();
    benchmark::DoNotOptimize(held);
    for (void* p : held) pool.give(p);
  }
  state.SetItemsProcessed(state.iterations() * run_length);
}

void pool_run_glibc(benchmark::State& state) {
  void* held[run_length];
  for (auto _ : state) {
    for (void*& p : held) p = std::malloc(sizeof(rtree_node));
    benchmark::DoNotOptimize(held);
    for (void* p : held) std::free(p);
  }
  state.SetItemsProcessed(state.iterations() * run_length);
}

BENCHMARK(pool_pair_ruvade)->Name("pool_pair/ruvade")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(pool_pair_glibc)->Name("pool_pair/glibc")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(pool_run_ruvade)->Name("pool_run/ruvade")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(pool_run_glibc)->Name("pool_run/glibc")->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"glibc"}); }
