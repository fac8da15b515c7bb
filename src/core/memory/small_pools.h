#pragma once
// The lock-free small-block allocator of a heap: 64 size classes of 4 to 256
// bytes in 4 KB pages, one bitmap per page, a global page table that finds a
// block's page from its address alone, and per class a lock-free queue of
// partly free pages. Internal to core/memory (tests reach in).

#include <cstddef>
#include <cstdint>

class memory_heap;
struct small_pools_directory;

constexpr uint32_t small_pools_class_count = 64;
constexpr uint32_t small_pools_largest_block = 256;
constexpr uint32_t small_pools_page_size = 4096;
constexpr uint32_t small_pools_page_run = 0x40000;  // pages come from the system 64 at a time
constexpr uint32_t small_pools_arena_room = 16384;  // descriptor-arena block

// Page states.
enum small_page_state : uint32_t {
  small_page_full = 1,    // no free block, in no queue
  small_page_active = 2,  // its class's current page
  small_page_queued = 3,  // in its class's partial-page queue
  small_page_releasing = 4,
};

// A page's descriptor, on 64-byte lines of its own: the first holds what
// is fixed while the page is in use, which every free reads, and the second
// starts with what the takers and frees change, so the reads never wait for
// another processor's writes to the counts.
struct alignas(64) small_page {
  uint32_t block_size;  // also the link while on its class's free-descriptor list
  uint32_t block_count;
  uint32_t word_count;
  char* page;
  small_pools_directory* directory;
  // ceil(2^32 / block size): a block's index from its offset by one
  // multiplication instead of a division (exact for offsets below 2^24).
  uint32_t index_factor;

  alignas(64) uint32_t scan_hint;
  uint32_t free_count;
  uint32_t state;
  // Threads between reading their class's active page and taking a block
  // from it; a page is released only while this is 0, so a thread that read
  // the active page just before it changed never takes a block from a page
  // that is being given away.
  uint32_t takers;

  // Block i is bit 63 - i % 64 of word i / 64; set = in use. It follows the
  // counts on their line.
  uint64_t* bitmap() { return reinterpret_cast<uint64_t*>(reinterpret_cast<char*>(this) + bitmap_offset); }
  static constexpr uint32_t bitmap_offset = 64 + 16;
};
static_assert(offsetof(small_page, scan_hint) == 64, "the changing words start the second line");
static_assert(offsetof(small_page, takers) + 4 == small_page::bitmap_offset, "the bitmap follows the counts");

inline uint32_t small_page_index(const small_page* page, const void* block) {
  const uint32_t offset = (uint32_t)(static_cast<const char*>(block) - page->page);
  return (uint32_t)(((uint64_t)offset * page->index_factor) >> 32);
}

// Takes a directory from `heap`'s bookkeeping memory and initialises it;
// null when that memory cannot be had.
small_pools_directory* small_pools_create(memory_heap* heap);
memory_heap* small_pools_heap(const small_pools_directory* directory);

// A block of `class_size` bytes (a class size, 4..256), or null when no page
// can be had.
void* small_pools_alloc(small_pools_directory* directory, uint32_t class_size);
// Up to `want` blocks of `class_size` into `out`, from one page; how many
// (at least one), or 0 when no page can be had.
uint32_t small_pools_alloc_many(small_pools_directory* directory, uint32_t class_size, void** out, uint32_t want);
// The page descriptor of a block when its page belongs to the pools, else null.
// Two table look-ups, inline: every free of the program starts with it.
extern small_page** small_pools_page_table[256];
inline small_page* small_pools_lookup(const void* block) {
  const uintptr_t address = (uintptr_t)block;
  small_page** second = __atomic_load_n(&small_pools_page_table[address >> 24], __ATOMIC_ACQUIRE);
  if (second == nullptr) return nullptr;
  return __atomic_load_n(&second[(address >> 12) & 0xFFF], __ATOMIC_ACQUIRE);
}

// Whether block `index` of the page is in use (its bit set). The bitmap is
// read as 32-bit halves: bit 63 - i % 64 of a 64-bit word lies in its upper
// half for i % 64 < 32.
inline bool small_page_block_in_use(const small_page* page, uint32_t index) {
  const uint32_t* halves = reinterpret_cast<const uint32_t*>(const_cast<small_page*>(page)->bitmap());
  return (halves[(index >> 5) ^ 1] >> (31 - (index & 31))) & 1;
}
// Frees a block of `page`; a block already free is ignored.
void small_pools_free(small_page* page, void* block);
// Frees `count` blocks of the pools (reordering the array); blocks already
// free and addresses that are no block of the pools are ignored.
void small_pools_free_many(void** blocks, uint32_t count);

// Introspection for tests and diagnostics.
// Bytes of the bookkeeping heap that the pools' own tables hold (directories,
// descriptor arenas, queue nodes, second-level page tables).
extern uint32_t small_pools_table_bytes;
uint32_t small_pools_free_page_count();
small_page* small_pools_active_page(const small_pools_directory* directory, uint32_t class_size);
