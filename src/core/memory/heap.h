#pragma once
// Named heaps. A heap couples a general allocator (an mspace that grows by
// taking memory from the system through the heap's callbacks) with optional
// lock-free pools for blocks of up to 256 bytes. The default heap is made on
// first use and serves the program's global allocation, free and
// reallocation (operator new and delete go to it).
//
// Built with RUVADE_SYSTEM_ALLOCATOR (the sanitizer build) every entry point
// hands the block to the system allocator instead, so the sanitizer sees each
// allocation, and operator new/delete are left alone. Run under valgrind's
// thread checker, the other builds do the same at run time (operator new and
// delete still come here and go on to the system).

#include <cstddef>
#include <cstdint>

struct mspace_state;
struct small_pools_directory;

enum memory_heap_kind : int32_t {
  // An mspace that starts with the given capacity and grows from the system.
  memory_heap_kind_growing = 1,
  // An mspace laid over a caller-given block; never takes system memory.
  memory_heap_kind_fixed = 3,
};

enum memory_heap_flag : uint32_t {
  memory_heap_top_down = 0x01,     // system memory is reserved top-down
  memory_heap_small_pools = 0x10,  // the heap has small-block pools
};

// The block returned by system_alloc when it refuses.
#define MEMORY_HEAP_SYSTEM_FAILURE ((void*)~(uintptr_t)0)

class memory_heap {
 public:
  char name[32];  // at most 32 characters, always terminated in its last byte
  int32_t kind;
  uint32_t flags;
  uint32_t lock;  // spin lock word, held around every mspace call
  uint32_t system_bytes;
  // Usable sizes of mspace blocks + class sizes of small blocks, changed by
  // interlocked steps from any thread. The default heap's small blocks are
  // counted per thread and added in one step every 32 KB of change, at each
  // exchange with the pools and when the thread ends, so no change is lost.
  // The system allocator's build counts its blocks' usable sizes.
  uint32_t allocated_bytes;
  uint32_t marked_system_bytes;
  uint32_t marked_allocated_bytes;
  uint32_t report_step;  // 1 MB: the change that refreshes the marks
  mspace_state* mspace;
  uint32_t capacity;
  uint32_t limit;  // hard limit on system bytes (0 = none); kind 3: its capacity
  small_pools_directory* pools;
  memory_heap* next;  // global heap list

  // Links the heap at the head of the heap list. Kind 1 makes an mspace of
  // `capacity` bytes; kind 3 lays one over `base`. Flag 0x10 takes a small-
  // block directory from the default heap (making the default heap first).
  memory_heap(const char* heap_name, int32_t heap_kind, uint32_t heap_flags, uint32_t heap_capacity, void* base);

  // Makes the default heap ("default", kind 1, flags 0x10, 16 MB) when it does
  // not exist yet; returns it.
  static memory_heap* init_default();
  // The default heap, made on first use.
  static memory_heap* get_default();
  // The head of the global heap list.
  static memory_heap* first();

  // Small block when the heap has pools and the class test accepts the
  // request, else the mspace. Null when memory has run out.
  void* alloc(size_t size, size_t alignment);
  // Null does nothing. Small blocks go back to their pools, others to their
  // mspace.
  void free(void* block);
  size_t usable_size(void* block);
  // Always moves: a new block is taken, min(old usable size, size) bytes
  // are copied and the old block is freed. When no new block can be had the
  // old block is left as it was and null is returned.
  void* realloc(void* block, size_t size, size_t alignment);

  // The general allocator under the heap's lock; alignment at least 16.
  void* mspace_alloc(size_t size, size_t alignment);
  void mspace_free(void* block);
  size_t mspace_usable_size(void* block);
  // Gives the mspace's system memory back (not a caller-given base) and
  // clears the pointer.
  void destroy_mspace();
  // A growing heap whose mspace was given back gets a new one of its
  // capacity, as its construction made it; a heap that has one, or lies over
  // a caller's base, is left as it is.
  void make_mspace();

  // Once per frame with force false: for every heap whose statistics moved
  // by more than the report step since the marks (or every heap when forced),
  // the marks take the current values.
  static void refresh_marks(bool force);
  // An mspace that could not grow: refreshes every heap's marks.
  static void report_failure(mspace_state* mspace, size_t size);

  // The mspace's growth and release callbacks (context: the heap).
  // system_alloc returns MEMORY_HEAP_SYSTEM_FAILURE when it refuses;
  // system_free returns 0, or -1 for a range that is not made of whole
  // committed reservations starting at `address`.
  static void* system_alloc(size_t size, memory_heap* heap);
  static int32_t system_free(void* address, size_t size, memory_heap* heap);
};
static_assert(sizeof(memory_heap) == 84, "memory_heap is 21 words on the 32-bit target");
static_assert(offsetof(memory_heap, kind) == 32, "kind follows the name");
static_assert(offsetof(memory_heap, lock) == 40, "lock at 40");
static_assert(offsetof(memory_heap, mspace) == 64, "mspace at 64");
static_assert(offsetof(memory_heap, next) == 80, "next at 80");

// Class size of a small-block request, or 0 when the pools refuse it:
// n > 256 is refused; else s = 4 * ceil(max(n, 4) / 4), refused when an
// alignment is given and s is not a multiple of it.
uint32_t small_pools_class_size(size_t size, size_t alignment);

// ---- global entry points: the default heap, made first when missing ----------------
void* heap_alloc(size_t size);
void* heap_alloc_aligned(size_t size, size_t alignment);
void* heap_realloc(void* block, size_t size, size_t alignment = 0);
void heap_free(void* block);
// Whether the system allocator serves every heap block: in the sanitizer
// build, and in any build run under valgrind's thread checker.
bool heap_blocks_from_system();
// The mspace of the default heap, bypassing the small blocks.
void* default_heap_mspace_alloc(size_t size, size_t alignment);

// Bit 0x02 of aligned_alloc's flags: a failure is not reported.
constexpr uint32_t aligned_alloc_quiet = 0x02;

// Counts one live aligned block and allocates through the platform hook
// table's aligned-allocation slot (the C run time's aligned allocation when
// none is installed). A null result without the quiet flag reports
// "Memory allocation failed. %d bytes, %d align". Note: all three arguments
// are required; the two-argument aligned_alloc is the C library's.
void* aligned_alloc(size_t size, size_t alignment, uint32_t flags);
void aligned_free(void* block);
