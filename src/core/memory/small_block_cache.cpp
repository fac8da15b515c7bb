#include "core/memory/small_block_cache.h"

#include <cstring>

#include "core/memory/heap.h"

// Constant-initialised: static initialisers allocate before any dynamic
// initialiser of this file could run.
constinit thread_local small_block_cache small_block_cache_own __attribute__((tls_model("initial-exec"))) = {};
uint32_t small_block_cache_cookie;

namespace {

// Gives the thread's blocks back when it ends. Blocks freed by destructors
// that run later go straight to the pools.
struct cache_guard {
  bool armed = false;
  ~cache_guard() {
    small_block_cache_flush();
    small_block_cache_own.state = small_block_cache_gone;
  }
};
thread_local cache_guard guard;

// Fixed once per process, before any block is marked; differs from run to
// run with the program's load address.
void choose_cookie() {
  if (__atomic_load_n(&small_block_cache_cookie, __ATOMIC_ACQUIRE) != 0) return;
  uint32_t value = 0x6D2B79F5u ^ ((uint32_t)(uintptr_t)&small_block_cache_cookie * 0x9E3779B1u);
  if (value == 0) value = 1;
  uint32_t expected = 0;
  __atomic_compare_exchange_n(&small_block_cache_cookie, &expected, value, false, __ATOMIC_ACQ_REL,
                              __ATOMIC_ACQUIRE);
}

// True when the cache serves this thread (it is started on first use).
bool cache_ready() {
  small_block_cache& cache = small_block_cache_own;
  if (cache.state == small_block_cache_unused) {
    choose_cookie();
    guard.armed = true;  // the first touch registers its destructor
    for (uint32_t k = 0; k < small_pools_class_count; ++k) cache.classes[k].limit = small_block_cache_limit(4 * (k + 1));
    cache.state = small_block_cache_live;
  }
  return cache.state == small_block_cache_live;
}

}  // namespace

void small_block_cache_fold(memory_heap* heap) {
  small_block_cache& cache = small_block_cache_own;
  if (cache.pending_bytes == 0) return;
  __atomic_fetch_add(&heap->allocated_bytes, (uint32_t)cache.pending_bytes, __ATOMIC_RELAXED);
  cache.pending_bytes = 0;
}

void* small_block_cache_refill_class(memory_heap* heap, uint32_t class_size) {
  if (!cache_ready()) {
    void* block = small_pools_alloc(heap->pools, class_size);
    if (block != nullptr) __atomic_fetch_add(&heap->allocated_bytes, class_size, __ATOMIC_RELAXED);
    return block;
  }
  small_block_cache_class& c = small_block_cache_own.classes[class_size / 4 - 1];
  if (c.count == 0) {
    // A few pages' worth at a time, each page's share taken in one step.
    small_block_cache_own.state = small_block_cache_busy;
    while (c.count + 1 < small_block_cache_refill) {
      const uint32_t got =
          small_pools_alloc_many(heap->pools, class_size, c.blocks + c.count, small_block_cache_refill - c.count);
      if (got == 0) break;
      for (uint32_t i = c.count; i < c.count + got; ++i)
        *static_cast<uint32_t*>(c.blocks[i]) = small_block_cache_mark(c.blocks[i]);
      c.count += got;
    }
    small_block_cache_own.state = small_block_cache_live;
  }
  // The caller's block comes straight from the pools when the cache could
  // take none, so the pools' own failure decides.
  void* block = c.count != 0 ? c.blocks[--c.count] : small_pools_alloc(heap->pools, class_size);
  if (block == nullptr) return nullptr;
  *static_cast<uint32_t*>(block) = 0;
  small_block_cache_own.pending_bytes += (int32_t)class_size;
  small_block_cache_fold(heap);
  return block;
}

void small_block_cache_give_back(memory_heap* heap, small_block_cache_class* c, uint32_t keep) {
  if (c->count <= keep) return;
  // The oldest blocks go: the newest are the likeliest still in a cache line.
  const uint32_t leaving = c->count - keep;
  for (uint32_t i = 0; i < leaving; ++i) *static_cast<uint32_t*>(c->blocks[i]) = 0;
  small_block_cache& cache = small_block_cache_own;
  const uint32_t state = cache.state;
  cache.state = small_block_cache_busy;
  small_pools_free_many(c->blocks, leaving);
  memmove(c->blocks, c->blocks + leaving, keep * sizeof(void*));
  c->count = keep;
  cache.state = state;
}

void small_block_cache_free_slow(memory_heap* heap, small_page* page, void* block) {
  if (!cache_ready()) {
    __atomic_fetch_sub(&heap->allocated_bytes, page->block_size, __ATOMIC_RELAXED);
    small_pools_free(page, block);
    return;
  }
  small_block_cache& cache = small_block_cache_own;
  small_block_cache_class& c = cache.classes[page->block_size / 4 - 1];
  if (c.count >= c.limit) small_block_cache_give_back(heap, &c, c.limit / 2);
  *static_cast<uint32_t*>(block) = small_block_cache_mark(block);
  c.blocks[c.count++] = block;
  cache.pending_bytes -= (int32_t)page->block_size;
  small_block_cache_fold(heap);
}

void small_block_cache_flush() {
  small_block_cache& cache = small_block_cache_own;
  if (cache.state == small_block_cache_unused) return;
  memory_heap* heap = memory_heap::get_default();
  for (small_block_cache_class& c : cache.classes) small_block_cache_give_back(heap, &c, 0);
  small_block_cache_fold(heap);
}
