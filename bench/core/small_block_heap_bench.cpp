// Small blocks of the default heap against the C library's malloc and, where
// the build found it, mimalloc, in the same run: one alloc + free pair per
// iteration, batches of 64 live blocks, and blocks handed to the next thread
// and freed there. Each figure is the time of one item (one block allocated
// and freed); the table after the run gives ours against each reference.
// References: glibc and mimalloc, the same work. Goal: at most 1x each.
//
// mimalloc's shared library replaces malloc when it is linked, so it is
// opened privately at run time and called by its own names only.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/memory/heap.h"

namespace {

struct allocator {
  void* (*alloc)(size_t);
  void (*free)(void*);
};

const allocator ruvade_heap = {heap_alloc, heap_free};
const allocator glibc_heap = {malloc, free};

bool open_mimalloc(allocator* out) {
#if defined(BENCH_MIMALLOC_LIBRARY)
  void* library = dlopen(BENCH_MIMALLOC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  out->alloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
  out->free = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
  return out->alloc != nullptr && out->free != nullptr;
#else
  (void)out;
  return false;
#endif
}

void pair(benchmark::State& state, const allocator* a) {
  const size_t size = (size_t)state.range(0);
  for (auto _ : state) {
    void* block = a->alloc(size);
    benchmark::DoNotOptimize(block);
    a->free(block);
  }
  state.SetItemsProcessed(state.iterations());
}

// 64 blocks live at once: pages fill, empty and move between states.
void batch(benchmark::State& state, const allocator* a) {
  const size_t size = (size_t)state.range(0);
  void* blocks[64];
  for (auto _ : state) {
    for (void*& block : blocks) block = a->alloc(size);
    benchmark::DoNotOptimize(blocks);
    for (void* block : blocks) a->free(block);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}

// Frees from another thread: each thread allocates 64 blocks an iteration and
// hands them to the next thread through a one-producer ring, and frees the
// blocks the previous thread handed it. Blocks that find the ring full are
// freed where they were made.
constexpr int max_threads = 16;
constexpr uint32_t ring_size = 1024;

struct alignas(64) ring {
  std::atomic<uint32_t> head{0};  // written by the consumer
  alignas(64) std::atomic<uint32_t> tail{0};  // written by the producer
  alignas(64) void* slots[ring_size];
};
ring rings[max_threads];
std::atomic<int> finished{0};

void drain(ring& r, const allocator* a) {
  uint32_t head = r.head.load(std::memory_order_relaxed);
  const uint32_t tail = r.tail.load(std::memory_order_acquire);
  while (head != tail) a->free(r.slots[head++ % ring_size]);
  r.head.store(head, std::memory_order_release);
}

void handoff(benchmark::State& state, const allocator* a) {
  const size_t size = (size_t)state.range(0);
  const int threads = state.threads();
  ring& out = rings[state.thread_index()];
  ring& in = rings[(state.thread_index() + threads - 1) % threads];
  if (state.thread_index() == 0) finished.store(0);
  for (auto _ : state) {
    uint32_t tail = out.tail.load(std::memory_order_relaxed);
    const uint32_t head = out.head.load(std::memory_order_acquire);
    for (int i = 0; i < 64; ++i) {
      void* block = a->alloc(size);
      benchmark::DoNotOptimize(block);
      if (tail - head < ring_size)
        out.slots[tail++ % ring_size] = block;
      else
        a->free(block);
    }
    out.tail.store(tail, std::memory_order_release);
    drain(in, a);
  }
  state.SetItemsProcessed(state.iterations() * 64);
  // Whatever is still in flight is freed once every producer has stopped.
  finished.fetch_add(1);
  while (finished.load() < threads) {
  }
  drain(in, a);
}

void register_all(const char* name, const allocator* a) {
  struct shape {
    const char* group;
    void (*run)(benchmark::State&, const allocator*);
    std::vector<int> threads;
  };
  const shape shapes[] = {{"pair", pair, {1, 4}}, {"batch64", batch, {1, 4}}, {"handoff", handoff, {4}}};
  for (const shape& s : shapes) {
    std::string full = std::string(s.group) + "/" + name;
    auto* b = benchmark::RegisterBenchmark(full.c_str(), s.run, a);
    b->ArgName("bytes")->Arg(16)->Arg(64)->Arg(256)->UseRealTime();
    for (int t : s.threads) b->Threads(t);
  }
}

}  // namespace

int main(int argc, char** argv) {
  static allocator mimalloc_heap;
  register_all("ruvade", &ruvade_heap);
  register_all("glibc", &glibc_heap);
  if (open_mimalloc(&mimalloc_heap)) register_all("mimalloc", &mimalloc_heap);
  return bench_ratio_main(argc, argv, {"glibc", "mimalloc"});
}
