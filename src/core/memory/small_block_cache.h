#pragma once
// Each thread's cache of the default heap's small blocks. A block the thread
// frees is kept, still in use as far as its page knows, and handed out again
// by the thread's next request of its class; a class's cache is refilled
// from the pools and given back to them half at a time. The pair of an
// allocation and its free thus touches only the thread's own memory, and
// the pools' shared pages and queues are reached once per batch.
//
// The default heap's allocated bytes are counted per thread and added to the
// heap's figure in one interlocked step whenever the thread's change passes
// small_block_cache_fold_step, at every refill or give-back, and when the
// thread ends: no change is lost, and the figure lags each thread's own
// by less than a step. Internal to core/memory.

#include <cstdint>

#include "core/memory/small_pools.h"

class memory_heap;

// Blocks kept per class: about 8 KB of them, at least 80 and at most 256.
// A thread that frees a burst of blocks made by another (a producer handing
// its work on) keeps them for its own next burst instead of passing them
// through the pools, whose pages and bitmaps every thread writes: for the
// small classes a burst of a few hundred blocks is common. The least is a
// burst of 64 and a refill's leftovers: with room for 64 only, a thread that
// keeps 64 large blocks live at a time gave half of them back to the pools
// on every round and took them again on the next.
constexpr uint32_t small_block_cache_depth = 256;  // room per class (the largest limit)
constexpr uint32_t small_block_cache_refill = 16;  // blocks taken from the pools at once
constexpr uint32_t small_block_cache_least = 64 + small_block_cache_refill;
constexpr uint32_t small_block_cache_limit(uint32_t class_size) {
  return 8192 / class_size > small_block_cache_depth   ? small_block_cache_depth
         : 8192 / class_size < small_block_cache_least ? small_block_cache_least
                                                       : 8192 / class_size;
}
// 32 KB: a thread that keeps a few dozen large blocks live at a time swings
// its count by some 16 KB each round, and with a smaller step each round
// made several interlocked adds on the one line every thread's figure shares.
constexpr int32_t small_block_cache_fold_step = 32768;

struct small_block_cache_class {
  uint32_t count;
  uint32_t limit;  // small_block_cache_limit of the class, set when the cache starts
  void* blocks[small_block_cache_depth];
};

enum small_block_cache_state : uint32_t {
  small_block_cache_unused = 0,  // the thread has not used it yet
  small_block_cache_live = 1,
  small_block_cache_gone = 2,  // the thread is ending: blocks go straight to the pools
  // Exchanging blocks with the pools. Taking a page may call out of the heap
  // (the system's memory stand-in logs, and its log frees old records), and a
  // block freed there by this thread must not land in the class whose array
  // is being filled or emptied: it goes straight to the pools as well.
  small_block_cache_busy = 3,
};

struct small_block_cache {
  uint32_t state;
  int32_t pending_bytes;  // allocated bytes not yet added to the heap's figure
  small_block_cache_class classes[small_pools_class_count];
};

extern thread_local constinit small_block_cache small_block_cache_own __attribute__((tls_model("initial-exec")));

// Written into the first word of every cached block: a block that carries it
// is already free (in this or another thread's cache), so freeing it again
// is ignored as for a block of the pools whose bit is clear.
extern uint32_t small_block_cache_cookie;
inline uint32_t small_block_cache_mark(const void* block) {
  return small_block_cache_cookie ^ (uint32_t)(uintptr_t)block;
}

// The slow paths.
void* small_block_cache_refill_class(memory_heap* heap, uint32_t class_size);
void small_block_cache_give_back(memory_heap* heap, small_block_cache_class* c, uint32_t keep);
void small_block_cache_fold(memory_heap* heap);
// A block of `class_size` for the default heap `heap`, or null when no page
// can be had.
inline void* small_block_cache_alloc(memory_heap* heap, uint32_t class_size) {
  small_block_cache& cache = small_block_cache_own;
  small_block_cache_class& c = cache.classes[class_size / 4 - 1];
  if (cache.state != small_block_cache_live || c.count == 0) return small_block_cache_refill_class(heap, class_size);
  void* block = c.blocks[--c.count];
  *static_cast<uint32_t*>(block) = 0;  // no mark left for a later free to mistake
  cache.pending_bytes += (int32_t)class_size;
  if (cache.pending_bytes > small_block_cache_fold_step) small_block_cache_fold(heap);
  return block;
}

// Takes back a block of the default heap `heap` whose page is `page`.
void small_block_cache_free_slow(memory_heap* heap, small_page* page, void* block);
inline void small_block_cache_free(memory_heap* heap, small_page* page, void* block) {
  small_block_cache& cache = small_block_cache_own;
  const uint32_t size = page->block_size;
  const uint32_t index = small_page_index(page, block);
  if (index >= page->block_count) return;
  // A block whose bit is clear is free in the pools; one that carries the
  // mark is free in a cache. Either way this free comes twice.
  if (!small_page_block_in_use(page, index)) return;
  if (*static_cast<uint32_t*>(block) == small_block_cache_mark(block)) return;
  small_block_cache_class& c = cache.classes[size / 4 - 1];
  if (cache.state != small_block_cache_live || c.count >= c.limit) {
    small_block_cache_free_slow(heap, page, block);
    return;
  }
  *static_cast<uint32_t*>(block) = small_block_cache_mark(block);
  c.blocks[c.count++] = block;
  cache.pending_bytes -= (int32_t)size;
  if (cache.pending_bytes < -small_block_cache_fold_step) small_block_cache_fold(heap);
}

// Gives every block of the calling thread's cache back to the pools and
// adds its pending count to the heap's figure (tests; the thread's end).
void small_block_cache_flush();
