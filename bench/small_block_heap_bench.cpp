// Small blocks of the default heap against the C library's malloc, one
// alloc + free pair per iteration and in batches of 64, on 1 and 4 threads.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/memory/heap.h"

namespace {

void heap_pair(benchmark::State& state) {
  const size_t size = (size_t)state.range(0);
  for (auto _ : state) {
    void* block = heap_alloc(size);
    benchmark::DoNotOptimize(block);
    heap_free(block);
  }
}

void malloc_pair(benchmark::State& state) {
  const size_t size = (size_t)state.range(0);
  for (auto _ : state) {
    void* block = malloc(size);
    benchmark::DoNotOptimize(block);
    free(block);
  }
}

// 64 blocks live at once: pages fill, empty and move between states.
void heap_batch(benchmark::State& state) {
  const size_t size = (size_t)state.range(0);
  void* blocks[64];
  for (auto _ : state) {
    for (void*& block : blocks) block = heap_alloc(size);
    benchmark::DoNotOptimize(blocks);
    for (void* block : blocks) heap_free(block);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}

void malloc_batch(benchmark::State& state) {
  const size_t size = (size_t)state.range(0);
  void* blocks[64];
  for (auto _ : state) {
    for (void*& block : blocks) block = malloc(size);
    benchmark::DoNotOptimize(blocks);
    for (void* block : blocks) free(block);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}

}  // namespace

BENCHMARK(heap_pair)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(malloc_pair)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(heap_batch)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(malloc_batch)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(4)->UseRealTime();
