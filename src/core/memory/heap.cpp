#include "core/memory/heap.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "core/debug/platform_hooks.h"
#include "core/locks/spin_lock.h"
#include "core/memory/heap_internal.h"
#include "core/memory/mspace.h"
#include "core/memory/small_block_cache.h"
#include "core/memory/small_pools.h"
#include "crt/crt.h"
#include "win32/win_kernel.h"

#if defined(__has_include)
#if __has_include(<valgrind/drd.h>)
#include <valgrind/drd.h>
#define RUVADE_HEAP_CHECKER 1
#endif
#endif

// Every global here is constant-initialised: the heap serves allocations of
// static initialisers that run before any dynamic initialiser of this file
// could.

namespace {

constexpr uint32_t default_heap_capacity = 0x1000000;  // 16 MB
constexpr uint32_t report_step_bytes = 0x100000;

memory_heap* heap_list;
memory_heap* default_heap;
// The default heap's pools, set before the heap is published: the free path
// compares a page's directory with it in one load.
small_pools_directory* default_heap_pools;
// The default heap while its constructor runs, and the thread running it.
memory_heap* constructing_heap;
uint32_t constructing_thread;
uint32_t init_lock;
alignas(memory_heap) unsigned char default_heap_storage[sizeof(memory_heap)];

void* heap_grow(size_t size, void* context) {
  return memory_heap::system_alloc(size, static_cast<memory_heap*>(context));
}

int32_t heap_release(void* base, size_t size, void* context) {
  return memory_heap::system_free(base, size, static_cast<memory_heap*>(context));
}

inline size_t at_least_16(size_t alignment) { return alignment < 16 ? 16 : alignment; }

inline uint32_t distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// The allocated-bytes figure changes from any thread, outside the heap's
// lock on the small-block path, so every change is one interlocked step.
inline void count_bytes(memory_heap* heap, size_t bytes) {
  __atomic_fetch_add(&heap->allocated_bytes, (uint32_t)bytes, __ATOMIC_RELAXED);
}
inline void uncount_bytes(memory_heap* heap, size_t bytes) {
  __atomic_fetch_sub(&heap->allocated_bytes, (uint32_t)bytes, __ATOMIC_RELAXED);
}

// What malloc is relied on to align. The compiler's max_align_t says 16 on
// this target, and glibc's malloc gives 16, but valgrind's allocators and
// others give 8.
constexpr size_t malloc_alignment = 8;

// The alignment the heap's own blocks have when no alignment is asked for:
// a small block lies at a multiple of its class size in its page, every
// other block on 16 bytes. The system's blocks keep it (up to 16), so code
// that lays a 16-aligned record in a heap block of its size runs the same
// whichever allocator serves the heap.
size_t heap_block_alignment(size_t size, size_t alignment) {
  if (alignment & (alignment - 1)) alignment = (size_t)1 << (32 - __builtin_clz((uint32_t)alignment));
  size_t natural = 16;
  if (const uint32_t class_size = small_pools_class_size(size, 0); class_size != 0) {
    natural = class_size & (0u - class_size);
    if (natural > 16) natural = 16;
  }
  return alignment > natural ? alignment : natural;
}

// The system's blocks are counted by their usable sizes, so the statistics
// (and the tests of them) hold when the system allocator serves the heap:
// in the sanitizer build, and under valgrind's thread checker.
void* system_block(size_t size, size_t alignment) {
  alignment = heap_block_alignment(size, alignment);
  if (alignment <= malloc_alignment) return malloc(size != 0 ? size : 1);
  void* block = nullptr;
  if (posix_memalign(&block, alignment, size != 0 ? size : 1) != 0) return nullptr;
  return block;
}

void* system_realloc(void* block, size_t size, size_t alignment) {
  if (heap_block_alignment(size, alignment) <= malloc_alignment) return realloc(block, size != 0 ? size : 1);
  void* fresh = system_block(size, alignment);
  if (fresh == nullptr) return nullptr;
  if (block != nullptr) {
    size_t old = malloc_usable_size(block);
    memcpy(fresh, block, old < size ? old : size);
    free(block);
  }
  return fresh;
}

void* counted_block(memory_heap* heap, size_t size, size_t alignment) {
  void* block = system_block(size, alignment);
  if (block != nullptr) count_bytes(heap, malloc_usable_size(block));
  return block;
}

void counted_free(memory_heap* heap, void* block) {
  if (block == nullptr) return;
  uncount_bytes(heap, malloc_usable_size(block));
  ::free(block);
}

void* counted_realloc(memory_heap* heap, void* block, size_t size, size_t alignment) {
  const size_t old = block != nullptr ? malloc_usable_size(block) : 0;
  void* fresh = system_realloc(block, size, alignment);
  if (fresh == nullptr) return nullptr;
  uncount_bytes(heap, old);
  count_bytes(heap, malloc_usable_size(fresh));
  return fresh;
}

#if !defined(RUVADE_SYSTEM_ALLOCATOR)
// Under valgrind's thread checker every heap block comes from the system
// allocator, whose hand-overs between threads the checker understands: the
// pools and the mspace pass blocks between threads through lock-free words
// and spin locks it cannot see, so a block freed on one thread and reused on
// another would show as a race in whatever code used it. Those hand-overs
// are the heap's own tests' business. The answer never changes in a
// process; it is first asked by a static initialiser, before any thread.
int8_t g_system_blocks = 0;  // 0 not asked yet, 1 no, 2 yes

bool ask_system_blocks() {
  int8_t answer = 1;
#if defined(RUVADE_HEAP_CHECKER)
  // The thread checker answers its own thread-id request; valgrind's other
  // tools (the instruction counts of the benchmarks) answer 0 and keep the
  // engine's heap.
  if (RUNNING_ON_VALGRIND && DRD_GET_VALGRIND_THREADID != 0) answer = 2;
#endif
  __atomic_store_n(&g_system_blocks, answer, __ATOMIC_RELAXED);
  return answer == 2;
}

inline bool system_blocks() {
  const int8_t answer = __atomic_load_n(&g_system_blocks, __ATOMIC_RELAXED);
  if (__builtin_expect(answer == 1, 1)) return false;
  return answer == 2 || ask_system_blocks();
}
#endif

}  // namespace

// ---- shared with the pools ----------------------------------------------------------------

namespace heap_detail {

thread_local uint32_t callout_depth __attribute__((tls_model("initial-exec"))) = 0;

namespace {
constexpr uint32_t max_held = 4;
thread_local uint32_t* held_locks[max_held] __attribute__((tls_model("initial-exec")));
thread_local uint32_t held_count __attribute__((tls_model("initial-exec"))) = 0;
}  // namespace

void lock_enter(uint32_t* word) {
  spin_lock_enter(word);
  if (held_count < max_held) held_locks[held_count] = word;
  ++held_count;
}

void lock_leave(uint32_t* word) {
  --held_count;
  spin_lock_leave(word);
}

callout_scope::callout_scope() : count(held_count < max_held ? held_count : max_held) {
  ++callout_depth;
  for (uint32_t i = count; i-- > 0;) {
    released[i] = held_locks[i];
    spin_lock_leave(released[i]);
  }
  held_count -= count;
}

callout_scope::~callout_scope() {
  for (uint32_t i = 0; i < count; ++i) {
    spin_lock_enter(released[i]);
    held_locks[held_count++] = released[i];
  }
  --callout_depth;
}

memory_heap* bookkeeping_heap() {
  memory_heap* heap = __atomic_load_n(&default_heap, __ATOMIC_ACQUIRE);
  if (heap != nullptr) return heap;
  if (constructing_heap != nullptr && constructing_thread == GetCurrentThreadId()) return constructing_heap;
  return memory_heap::init_default();
}

}  // namespace heap_detail

using heap_detail::callout_depth;
using heap_detail::callout_scope;
using heap_detail::lock_scope;

// ---- heaps ----------------------------------------------------------------------------------

memory_heap::memory_heap(const char* heap_name, int32_t heap_kind, uint32_t heap_flags, uint32_t heap_capacity,
                         void* base) {
  memset(name, 0, sizeof(name));
  if (heap_name != nullptr) strncpy(name, heap_name, sizeof(name));
  name[sizeof(name) - 1] = '\0';
  kind = heap_kind;
  flags = heap_flags;
  lock = 0;
  system_bytes = 0;
  allocated_bytes = 0;
  marked_system_bytes = 0;
  marked_allocated_bytes = 0;
  report_step = report_step_bytes;
  mspace = nullptr;
  capacity = heap_capacity;
  limit = 0;
  pools = nullptr;
  next = __atomic_load_n(&heap_list, __ATOMIC_ACQUIRE);
  while (!__atomic_compare_exchange_n(&heap_list, &next, this, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
  }
  if (kind == memory_heap_kind_growing) {
    mspace = create_mspace(capacity, heap_grow, heap_release, this);
  } else if (kind == memory_heap_kind_fixed) {
    limit = capacity;
    if (base != nullptr) mspace = create_mspace_with_base(base, capacity, this);
  }
  // Without memory for a directory the heap simply has no pools.
  if (flags & memory_heap_small_pools) pools = small_pools_create(this);
}

#if !defined(RUVADE_SYSTEM_ALLOCATOR)
extern const int heap_operators_linked;
#endif

memory_heap* memory_heap::init_default() {
  memory_heap* heap = __atomic_load_n(&default_heap, __ATOMIC_ACQUIRE);
  if (heap != nullptr) return heap;
#if !defined(RUVADE_SYSTEM_ALLOCATOR)
  (void)*(volatile const int*)&heap_operators_linked;
#endif
  uint32_t me = GetCurrentThreadId();
  if (constructing_heap != nullptr && constructing_thread == me) return constructing_heap;
  spin_lock_enter(&init_lock);
  heap = default_heap;
  if (heap == nullptr) {
    constructing_thread = me;
    {
      callout_scope out;
      SymInitialize(GetCurrentProcess(), nullptr, TRUE);
    }
    constructing_heap = reinterpret_cast<memory_heap*>(default_heap_storage);
    // Without pools when the system allocator serves the heap: the fast
    // paths of heap_alloc and heap_free then go on to the heap's own entry
    // points, which hand the block to the system, and need no test of
    // their own.
#if defined(RUVADE_SYSTEM_ALLOCATOR)
    const uint32_t pools = memory_heap_small_pools;
#else
    const uint32_t pools = system_blocks() ? 0u : static_cast<uint32_t>(memory_heap_small_pools);
#endif
    heap = new (default_heap_storage)
        memory_heap("default", memory_heap_kind_growing, pools, default_heap_capacity, nullptr);
    refresh_marks(true);
    __atomic_store_n(&default_heap_pools, heap->pools, __ATOMIC_RELAXED);
    __atomic_store_n(&default_heap, heap, __ATOMIC_RELEASE);
    constructing_heap = nullptr;
    constructing_thread = 0;
  }
  spin_lock_leave(&init_lock);
  return heap;
}

memory_heap* memory_heap::get_default() {
  memory_heap* heap = __atomic_load_n(&default_heap, __ATOMIC_ACQUIRE);
  return heap != nullptr ? heap : init_default();
}

memory_heap* memory_heap::first() { return __atomic_load_n(&heap_list, __ATOMIC_ACQUIRE); }

void* memory_heap::alloc(size_t size, size_t alignment) {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  return counted_block(this, size, alignment);
#else
  if (system_blocks()) return counted_block(this, size, alignment);
  if (callout_depth != 0) return mspace_side_alloc(size, alignment);
  if (pools != nullptr) {
    uint32_t class_size = small_pools_class_size(size, alignment);
    if (class_size != 0) {
      // The default heap serves small blocks through the thread's cache,
      // which counts them itself.
      void* block;
      if (this == default_heap) {
        block = small_block_cache_alloc(this, class_size);
      } else {
        block = small_pools_alloc(pools, class_size);
        if (block != nullptr) count_bytes(this, class_size);
      }
      if (block != nullptr) return block;
      // No page could be had: the mspace may still have room.
    }
  }
  return mspace_alloc(size, alignment);
#endif
}

void memory_heap::free(void* block) {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  counted_free(this, block);
#else
  if (system_blocks()) {
    counted_free(this, block);
    return;
  }
  if (block == nullptr) return;
  if (pools != nullptr) {
    small_page* page = small_pools_lookup(block);
    if (page != nullptr) {
      if (this == default_heap && page->directory == pools) {
        small_block_cache_free(this, page, block);
        return;
      }
      uncount_bytes(this, page->block_size);
      small_pools_free(page, block);
      return;
    }
  }
  mspace_free(block);
#endif
}

size_t memory_heap::usable_size(void* block) {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  return block != nullptr ? malloc_usable_size(block) : 0;
#else
  if (system_blocks()) return block != nullptr ? malloc_usable_size(block) : 0;
  if (block == nullptr) return 0;
  if (pools != nullptr) {
    small_page* page = small_pools_lookup(block);
    if (page != nullptr) return page->block_size;
  }
  return mspace_usable_size(block);
#endif
}

void* memory_heap::realloc(void* block, size_t size, size_t alignment) {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  return counted_realloc(this, block, size, alignment);
#else
  if (system_blocks()) return counted_realloc(this, block, size, alignment);
  void* fresh = alloc(size, alignment);
  // The old block stays where it is, whole, when no new one can be had.
  if (fresh == nullptr) return nullptr;
  if (block != nullptr) {
    size_t old = usable_size(block);
    memcpy(fresh, block, old < size ? old : size);
    free(block);
  }
  return fresh;
#endif
}

void* memory_heap::mspace_alloc(size_t size, size_t alignment) {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  return counted_block(this, size, at_least_16(alignment));
#else
  if (system_blocks()) return counted_block(this, size, at_least_16(alignment));
  if (callout_depth != 0) return mspace_side_alloc(size, alignment);
  if (mspace == nullptr) return nullptr;
  void* block;
  {
    lock_scope held(&lock);
    if (!mspace_guard_ok(mspace)) abort();
    block = mspace_memalign(mspace, at_least_16(alignment), size);
    if (block != nullptr && mspace_owner(block) == mspace) count_bytes(this, ::mspace_usable_size(block));
  }
  if (block == nullptr) report_failure(mspace, size);
  return block;
#endif
}

void memory_heap::mspace_free(void* block) {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  counted_free(this, block);
#else
  if (system_blocks()) {
    counted_free(this, block);
    return;
  }
  if (block == nullptr) return;
  mspace_state* owner = mspace_owner(block);
  // Not a block of any mspace: heap corruption or a foreign block.
  if (owner == nullptr) abort();
  if (mspace_is_side(owner)) {
    ::mspace_free(block);
    return;
  }
  // The block goes back to the mspace its footer names, under that heap's lock.
  memory_heap* heap = static_cast<memory_heap*>(mspace_context(owner));
  lock_scope held(&heap->lock);
  uncount_bytes(heap, ::mspace_usable_size(block));
  ::mspace_free(block, callout_depth == 0);
#endif
}

size_t memory_heap::mspace_usable_size(void* block) {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  return block != nullptr ? malloc_usable_size(block) : 0;
#else
  if (system_blocks()) return block != nullptr ? malloc_usable_size(block) : 0;
  if (block == nullptr) return 0;
  if (callout_depth != 0) return ::mspace_usable_size(block);
  lock_scope held(&lock);
  return ::mspace_usable_size(block);
#endif
}

void memory_heap::destroy_mspace() {
  if (mspace == nullptr) return;
  mspace_state* doomed = mspace;
  {
    lock_scope held(&lock);
    mspace = nullptr;
  }
  ::destroy_mspace(doomed);
}

void memory_heap::make_mspace() {
  if (kind != memory_heap_kind_growing || mspace != nullptr) return;
  mspace_state* made = create_mspace(capacity, heap_grow, heap_release, this);
  lock_scope held(&lock);
  mspace = made;
}

void memory_heap::refresh_marks(bool force) {
  for (memory_heap* heap = first(); heap != nullptr; heap = heap->next) {
    uint32_t system = heap->system_bytes;
    uint32_t allocated = __atomic_load_n(&heap->allocated_bytes, __ATOMIC_RELAXED);
    if (force || distance(system, heap->marked_system_bytes) > heap->report_step ||
        distance(allocated, heap->marked_allocated_bytes) > heap->report_step) {
      heap->marked_system_bytes = system;
      heap->marked_allocated_bytes = allocated;
    }
  }
}

void memory_heap::report_failure(mspace_state*, size_t) { refresh_marks(true); }

void* memory_heap::system_alloc(size_t size, memory_heap* heap) {
  if (heap->kind != memory_heap_kind_growing) return MEMORY_HEAP_SYSTEM_FAILURE;
  // The bytes are counted before the call so two growing threads cannot
  // both slip under the limit.
  uint32_t before = __atomic_load_n(&heap->system_bytes, __ATOMIC_ACQUIRE);
  for (;;) {
    if (heap->limit != 0 && (uint64_t)before + size > heap->limit) return MEMORY_HEAP_SYSTEM_FAILURE;
    if (__atomic_compare_exchange_n(&heap->system_bytes, &before, before + (uint32_t)size, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
      break;
  }
  DWORD type = MEM_RESERVE | MEM_COMMIT | ((heap->flags & memory_heap_top_down) ? MEM_TOP_DOWN : 0);
  void* block;
  {
    callout_scope out;
    block = VirtualAlloc(nullptr, size, type, PAGE_READWRITE);
  }
  if (block == nullptr) {
    __atomic_fetch_sub(&heap->system_bytes, (uint32_t)size, __ATOMIC_ACQ_REL);
    return MEMORY_HEAP_SYSTEM_FAILURE;
  }
  return block;
}

int32_t memory_heap::system_free(void* address, size_t size, memory_heap* heap) {
  if (heap->kind != memory_heap_kind_growing) return -1;
  char* at = static_cast<char*>(address);
  size_t remaining = size;
  callout_scope out;
  while (remaining != 0) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(at, &info, sizeof(info)) == 0) return -1;
    if (info.BaseAddress != at || info.AllocationBase != at || info.State != MEM_COMMIT ||
        info.RegionSize > remaining)
      return -1;
    if (!VirtualFree(at, 0, MEM_RELEASE)) return -1;
    __atomic_fetch_sub(&heap->system_bytes, (uint32_t)info.RegionSize, __ATOMIC_ACQ_REL);
    at += info.RegionSize;
    remaining -= info.RegionSize;
  }
  return 0;
}

uint32_t small_pools_class_size(size_t size, size_t alignment) {
  if (size > small_pools_largest_block) return 0;
  uint32_t class_size = size < 4 ? 4 : (uint32_t)(size + 3) / 4 * 4;
  if (alignment != 0 && class_size % alignment != 0) return 0;
  return class_size;
}

// ---- global entry points -------------------------------------------------------------------

#if !defined(RUVADE_SYSTEM_ALLOCATOR)
namespace {

// The default heap, made on first use; null for a call out of the heap code
// that comes before the default heap exists (its blocks are all side blocks).
memory_heap* entry_heap() {
  memory_heap* heap = __atomic_load_n(&default_heap, __ATOMIC_ACQUIRE);
  if (heap != nullptr || callout_depth != 0) return heap;
  return memory_heap::init_default();
}

void* side_realloc(void* block, size_t size, size_t alignment) {
  void* fresh = mspace_side_alloc(size, alignment);
  if (fresh == nullptr) return nullptr;
  if (block != nullptr) {
    size_t old = ::mspace_usable_size(block);
    memcpy(fresh, block, old < size ? old : size);
    ::mspace_free(block, false);
  }
  return fresh;
}

}  // namespace
#endif

#if !defined(RUVADE_SYSTEM_ALLOCATOR)
namespace {

// Everything but the thread cache's common case, out of line: the entry
// points below then need no more registers than the call hands them, and
// save and restore none.
__attribute__((noinline)) void* heap_alloc_general(size_t size) {
  // A call out of the heap code takes a side block, unless the system
  // serves every block (then the default heap has no pools, and the test
  // below sends every request to the heap's own entry point).
  if (callout_depth != 0 && !system_blocks()) return mspace_side_alloc(size, 0);
  memory_heap* heap = __atomic_load_n(&default_heap, __ATOMIC_ACQUIRE);
  if (heap != nullptr && size <= small_pools_largest_block && heap->pools != nullptr) {
    void* block = small_block_cache_alloc(heap, size < 4 ? 4 : (uint32_t)(size + 3) & ~3u);
    if (block != nullptr) return block;
  }
  return memory_heap::get_default()->alloc(size, 0);
}

__attribute__((noinline)) void heap_free_general(void* block) {
  memory_heap* heap = __atomic_load_n(&default_heap, __ATOMIC_ACQUIRE);
  if (heap != nullptr) {
    small_page* page = small_pools_lookup(block);
    if (page != nullptr && page->directory == heap->pools) {
      small_block_cache_free(heap, page, block);
      return;
    }
  }
  heap = entry_heap();
  if (heap == nullptr)
    ::mspace_free(block, false);
  else if (block != nullptr)
    heap->free(block);
}

}  // namespace
#endif

void* heap_alloc(size_t size) {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  return memory_heap::get_default()->alloc(size, 0);
#else
  // The bulk of the program's requests: a small block from the thread's
  // cache. A live cache means the default heap and its pools exist (only
  // their paths start it), so neither is looked at here; a class whose
  // cache is empty, a count that must be folded into the heap's figure and
  // a call out of the heap code all take the general path.
  small_block_cache* cache_pointer = &small_block_cache_own;
  asm("" : "+r"(cache_pointer));  // as in heap_free
  small_block_cache& cache = *cache_pointer;
  if (__builtin_expect(size <= small_pools_largest_block, 1) && cache.state == small_block_cache_live &&
      callout_depth == 0) {
    const uint32_t k = size > 4 ? (uint32_t)(size - 1) >> 2 : 0u;  // class size 4 (k + 1)
    small_block_cache_class* c = &cache.classes[k];
    asm("" : "+r"(c));  // its slots from this register, not from the cache's again
    const uint32_t n = c->count;
    const int32_t pending = cache.pending_bytes + (int32_t)(4 * (k + 1));
    if (n != 0 && pending <= small_block_cache_fold_step) {
      void* block = c->blocks[n - 1];
      c->count = n - 1;
      *static_cast<uint32_t*>(block) = 0;  // no mark left for a later free to mistake
      cache.pending_bytes = pending;
      return block;
    }
  }
  return heap_alloc_general(size);
#endif
}

void* heap_alloc_aligned(size_t size, size_t alignment) {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  return memory_heap::get_default()->alloc(size, alignment);
#else
  if (callout_depth != 0 && !system_blocks()) return mspace_side_alloc(size, alignment);
  return memory_heap::get_default()->alloc(size, alignment);
#endif
}

void* heap_realloc(void* block, size_t size, size_t alignment) {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  return memory_heap::get_default()->realloc(block, size, alignment);
#else
  if (system_blocks()) return memory_heap::get_default()->realloc(block, size, alignment);
  memory_heap* heap = entry_heap();
  if (heap == nullptr) return side_realloc(block, size, alignment);
  return heap->realloc(block, size, alignment);
#endif
}

void heap_free(void* block) {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  memory_heap::get_default()->free(block);
#else
  // A block of the default heap's pools into the thread's cache, with both
  // double-free checks (a clear bit: free in the pools; the mark: free in a
  // cache). Anything else, and every case that is not plainly good, takes
  // the general path, which makes the same checks again.
  small_page* page = small_pools_lookup(block);
  if (page != nullptr) {
    // One pointer to the thread's cache, so that every word of it is
    // reached from one register (hidden from the compiler, which otherwise
    // rebuilds each address from the thread segment and runs out of them).
    small_block_cache* cache = &small_block_cache_own;
    asm("" : "+r"(cache));
    if (cache->state == small_block_cache_live &&
        page->directory == __atomic_load_n(&default_heap_pools, __ATOMIC_RELAXED)) {
      const uint32_t index = small_page_index(page, block);
      if (index < page->block_count && small_page_block_in_use(page, index) &&
          *static_cast<uint32_t*>(block) != small_block_cache_mark(block)) {
        const uint32_t size = page->block_size;
        small_block_cache_class* c = &cache->classes[size / 4 - 1];
        asm("" : "+r"(c));  // its slots from this register, not from the cache's again
        const uint32_t n = c->count;
        const int32_t pending = cache->pending_bytes - (int32_t)size;
        if (n < c->limit && pending >= -small_block_cache_fold_step) {
          *static_cast<uint32_t*>(block) = small_block_cache_mark(block);
          c->blocks[n] = block;
          c->count = n + 1;
          cache->pending_bytes = pending;
          return;
        }
      }
    }
  }
  heap_free_general(block);
#endif
}

bool heap_blocks_from_system() {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  return true;
#else
  return system_blocks();
#endif
}

void* default_heap_mspace_alloc(size_t size, size_t alignment) {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  return memory_heap::get_default()->mspace_alloc(size, alignment);
#else
  if (callout_depth != 0 && !system_blocks()) return mspace_side_alloc(size, alignment);
  return memory_heap::get_default()->mspace_alloc(size, alignment);
#endif
}

void* aligned_alloc(size_t size, size_t alignment, uint32_t flags) {
  platform_hooks_aligned_block_count.fetch_add(1);
  void* block = platform_hooks.aligned_alloc != nullptr ? platform_hooks.aligned_alloc(size, alignment, flags)
                                                        : _aligned_malloc(size, alignment);
  if (block == nullptr && !(flags & aligned_alloc_quiet))
    debug_printf("Memory allocation failed. %d bytes, %d align", (int)size, (int)alignment);
  return block;
}

void aligned_free(void* block) {
  platform_hooks_aligned_block_count.fetch_sub(1);
  if (platform_hooks.free != nullptr)
    platform_hooks.free(block);
  else
    _aligned_free(block);
}
