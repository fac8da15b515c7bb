#include "core/memory/small_pools.h"

#include <algorithm>
#include <cstring>

#include "core/memory/heap.h"
#include "core/memory/heap_internal.h"
#include "win32/win_kernel.h"

// Allocation and freeing take no lock: bitmaps, free counts, page states,
// active pages, the partial-page queues and the node stack change by 32- and
// 64-bit compare-exchange, the (pointer, tag) pairs with a tag that rises on
// every change against reuse races. Making and releasing pages, the free
// page list and the page table are guarded by one global spin lock, taken
// before the bookkeeping heap's lock and never while holding it.

small_page** small_pools_page_table[256];
uint32_t small_pools_table_bytes;

namespace {

// A (pointer, tag) pair swapped as one 64-bit word.
struct alignas(8) tagged_ref {
  void* pointer;
  uint32_t tag;
};
static_assert(sizeof(tagged_ref) == 8, "one 64-bit word");

struct queue_node {
  tagged_ref next;
  small_page* value;
  uint32_t padding;
};
static_assert(sizeof(queue_node) == 16, "256 nodes per 4 KB block");

struct small_class {
  uint32_t block_size;
  small_page* active;
  tagged_ref head;  // partial-page queue (Michael-Scott, with a dummy node)
  tagged_ref tail;
  small_page* free_descriptors;  // linked through each descriptor's first word
  uint32_t padding;
};

struct descriptor_arena {
  descriptor_arena* previous;
  uint32_t used;
  char room[small_pools_arena_room];
};

constexpr uint32_t page_table_top = 256;
constexpr uint32_t page_table_second = 4096;
constexpr uint32_t node_block_bytes = 4096;

// Shared by every heap with pools.
small_page**(&page_table)[page_table_top] = small_pools_page_table;
void* free_pages;
uint32_t free_page_total;
uint32_t global_lock;
tagged_ref node_stack;

inline uint64_t pack(tagged_ref r) { return (uint64_t)(uintptr_t)r.pointer | ((uint64_t)r.tag << 32); }
inline tagged_ref unpack(uint64_t v) { return {(void*)(uintptr_t)(uint32_t)v, (uint32_t)(v >> 32)}; }
inline tagged_ref load_ref(tagged_ref* r) {
  return unpack(__atomic_load_n(reinterpret_cast<uint64_t*>(r), __ATOMIC_ACQUIRE));
}
inline bool same(tagged_ref a, tagged_ref b) { return pack(a) == pack(b); }
inline bool swap_ref(tagged_ref* r, tagged_ref expected, void* pointer) {
  uint64_t want = pack(expected);
  return InterlockedCompareExchange64(reinterpret_cast<uint64_t*>(r), pack({pointer, expected.tag + 1}), want) ==
         want;
}

// Plain loads and stores are acquire and release; every place that needs a
// store to be seen before a later load (the take count against a page's
// release) orders them with an interlocked operation, which is a full
// barrier.
template <typename T>
inline T load(T* p) {
  return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}
template <typename T>
inline void store(T* p, T v) {
  __atomic_store_n(p, v, __ATOMIC_RELEASE);
}
inline bool swap_word(uint32_t* p, uint32_t expected, uint32_t desired) {
  return InterlockedCompareExchange(p, desired, expected) == expected;
}
inline bool swap_page(small_page** p, small_page* expected, small_page* desired) {
  return InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(p), desired, expected) == expected;
}

// The pools' own tables come from the bookkeeping heap's mspace and are
// counted in its allocated bytes; their total is kept apart as well, so the
// blocks the program holds can be told from them.
void* table_alloc(memory_heap* heap, size_t bytes) {
  void* block = heap->mspace_alloc(bytes, 16);
  if (block != nullptr) __atomic_fetch_add(&small_pools_table_bytes, (uint32_t)heap->mspace_usable_size(block), __ATOMIC_RELAXED);
  return block;
}

void table_free(memory_heap* heap, void* block) {
  __atomic_fetch_sub(&small_pools_table_bytes, (uint32_t)heap->mspace_usable_size(block), __ATOMIC_RELAXED);
  heap->mspace_free(block);
}

// ---- node stack ------------------------------------------------------------------

void node_push(queue_node* node) {
  for (;;) {
    tagged_ref top = load_ref(&node_stack);
    // Only the pointer word: the tag word guards the node's queue link.
    store(&node->next.pointer, top.pointer);
    if (swap_ref(&node_stack, top, node)) return;
  }
}

bool node_refill() {
  memory_heap* heap = heap_detail::bookkeeping_heap();
  char* block = static_cast<char*>(table_alloc(heap, node_block_bytes));
  if (block == nullptr) return false;
  memset(block, 0, node_block_bytes);
  queue_node* nodes = reinterpret_cast<queue_node*>(block);
  constexpr uint32_t count = node_block_bytes / sizeof(queue_node);
  for (uint32_t i = 0; i + 1 < count; ++i) nodes[i].next.pointer = &nodes[i + 1];
  tagged_ref top = load_ref(&node_stack);
  if (top.pointer == nullptr && swap_ref(&node_stack, top, nodes)) return true;
  // Another thread refilled (or pushed) first.
  table_free(heap, block);
  return true;
}

queue_node* node_pop() {
  for (;;) {
    tagged_ref top = load_ref(&node_stack);
    if (top.pointer == nullptr) {
      if (!node_refill()) return nullptr;
      continue;
    }
    queue_node* node = static_cast<queue_node*>(top.pointer);
    void* next = load(&node->next.pointer);  // may be stale: the swap decides
    if (swap_ref(&node_stack, top, next)) return node;
  }
}

// ---- partial-page queue --------------------------------------------------------------

bool queue_init(small_class* c) {
  queue_node* dummy = node_pop();
  if (dummy == nullptr) return false;
  dummy->next = {nullptr, 0};
  dummy->value = nullptr;
  c->head = {dummy, 0};
  c->tail = {dummy, 0};
  return true;
}

bool enqueue(small_class* c, small_page* page) {
  queue_node* node = node_pop();
  if (node == nullptr) return false;
  node->value = page;
  store(reinterpret_cast<uint64_t*>(&node->next), pack({nullptr, node->next.tag + 1}));
  tagged_ref tail;
  for (;;) {
    tail = load_ref(&c->tail);
    queue_node* last = static_cast<queue_node*>(tail.pointer);
    tagged_ref next = load_ref(&last->next);
    if (!same(tail, load_ref(&c->tail))) continue;
    if (next.pointer == nullptr) {
      if (swap_ref(&last->next, next, node)) break;
    } else {
      swap_ref(&c->tail, tail, next.pointer);
    }
  }
  swap_ref(&c->tail, tail, node);
  return true;
}

small_page* dequeue(small_class* c) {
  small_page* value;
  tagged_ref head;
  for (;;) {
    head = load_ref(&c->head);
    tagged_ref tail = load_ref(&c->tail);
    tagged_ref next = load_ref(&static_cast<queue_node*>(head.pointer)->next);
    if (!same(head, load_ref(&c->head))) continue;
    if (head.pointer == tail.pointer) {
      if (next.pointer == nullptr) return nullptr;
      swap_ref(&c->tail, tail, next.pointer);
    } else {
      value = load(&static_cast<queue_node*>(next.pointer)->value);
      if (swap_ref(&c->head, head, next.pointer)) break;
    }
  }
  node_push(static_cast<queue_node*>(head.pointer));
  return value;
}

// A page that cannot be queued (no node memory) is left full; its next free
// block offers it again.
void enqueue_or_strand(small_class* c, small_page* page) {
  if (!enqueue(c, page)) store(&page->state, (uint32_t)small_page_full);
}

// ---- pages ------------------------------------------------------------------------------

inline small_class* class_of(small_pools_directory* d, uint32_t block_size);

uint32_t descriptor_bytes(uint32_t block_size) {
  uint32_t count = small_pools_page_size / block_size;
  return (small_page::bitmap_offset + (count + 63) / 64 * 8 + 63) & ~63u;
}

void reset_descriptor(small_page* p, uint32_t block_size, char* page, small_pools_directory* d) {
  uint32_t count = small_pools_page_size / block_size;
  uint32_t words = (count + 63) / 64;
  p->block_size = block_size;
  p->block_count = count;
  p->word_count = words;
  p->page = page;
  p->directory = d;
  p->scan_hint = 0;
  p->free_count = count;
  p->index_factor = (uint32_t)((0xFFFFFFFFull + block_size) / block_size);
  uint64_t* bits = p->bitmap();
  for (uint32_t i = 0; i < words; ++i) bits[i] = 0;
  // Bits beyond the last block are set so they are never handed out.
  if (count % 64 != 0) bits[words - 1] = ~0ull >> (count % 64);
  store(&p->state, (uint32_t)small_page_active);
}

}  // namespace

struct small_pools_directory {
  memory_heap* heap;
  uint32_t padding;
  small_class classes[small_pools_class_count];
  descriptor_arena* arena;
};

namespace {

inline small_class* class_of(small_pools_directory* d, uint32_t block_size) {
  return &d->classes[block_size / 4 - 1];
}

// Under the global lock. Taking bookkeeping memory may call out of the heap,
// which drops the global lock for a moment: what was read before is read again.
small_page* carve_descriptor(small_pools_directory* d, uint32_t bytes) {
  for (;;) {
    descriptor_arena* a = d->arena;
    if (a != nullptr) {
      // Descriptors start on a line of their own.
      const uint32_t at = (uint32_t)((((uintptr_t)a->room + a->used + 63) & ~(uintptr_t)63) - (uintptr_t)a->room);
      if (at + bytes <= small_pools_arena_room) {
        small_page* p = reinterpret_cast<small_page*>(a->room + at);
        a->used = at + bytes;
        memset(p, 0, small_page::bitmap_offset);
        return p;
      }
    }
    memory_heap* heap = heap_detail::bookkeeping_heap();
    descriptor_arena* fresh = static_cast<descriptor_arena*>(table_alloc(heap, sizeof(descriptor_arena)));
    if (fresh == nullptr) return nullptr;
    if (d->arena != a) {
      table_free(heap, fresh);  // another thread added a block meanwhile
      continue;
    }
    fresh->previous = a;
    fresh->used = 0;
    d->arena = fresh;
  }
}

// Under the global lock.
bool page_table_enter(char* page, small_page* descriptor) {
  uintptr_t address = (uintptr_t)page;
  small_page** second = page_table[address >> 24];
  if (second == nullptr) {
    memory_heap* heap = heap_detail::bookkeeping_heap();
    second = static_cast<small_page**>(table_alloc(heap, page_table_second * sizeof(small_page*)));
    if (second == nullptr) return false;
    if (page_table[address >> 24] != nullptr) {
      table_free(heap, second);  // made by another thread meanwhile
      second = page_table[address >> 24];
    } else {
      memset(second, 0, page_table_second * sizeof(small_page*));
      store(&page_table[address >> 24], second);
    }
  }
  store(&second[(address >> 12) & 0xFFF], descriptor);
  return true;
}

void page_table_clear(char* page) {
  uintptr_t address = (uintptr_t)page;
  small_page** second = page_table[address >> 24];
  if (second != nullptr) store(&second[(address >> 12) & 0xFFF], (small_page*)nullptr);
}

void push_free_page(char* page) {
  *reinterpret_cast<void**>(page) = free_pages;
  free_pages = page;
  ++free_page_total;
}

small_page* new_page(small_pools_directory* d, small_class* c) {
  heap_detail::lock_enter(&global_lock);
  char* page = static_cast<char*>(free_pages);
  if (page != nullptr) {
    free_pages = *reinterpret_cast<void**>(page);
    --free_page_total;
  } else {
    void* run = memory_heap::system_alloc(small_pools_page_run, d->heap);
    if (run == MEMORY_HEAP_SYSTEM_FAILURE) {
      heap_detail::lock_leave(&global_lock);
      memory_heap::report_failure(nullptr, small_pools_page_run);
      return nullptr;
    }
    page = static_cast<char*>(run);
    for (uint32_t offset = small_pools_page_run - small_pools_page_size; offset > 0; offset -= small_pools_page_size)
      push_free_page(page + offset);
  }
  small_page* descriptor = c->free_descriptors;
  if (descriptor != nullptr)
    c->free_descriptors = *reinterpret_cast<small_page**>(descriptor);
  else
    descriptor = carve_descriptor(d, descriptor_bytes(c->block_size));
  if (descriptor == nullptr) {
    push_free_page(page);
    heap_detail::lock_leave(&global_lock);
    return nullptr;
  }
  // The take count is left as it is: a thread still leaving an older use of
  // this descriptor may be counted in it.
  reset_descriptor(descriptor, c->block_size, page, d);
  if (!page_table_enter(page, descriptor)) {
    *reinterpret_cast<small_page**>(descriptor) = c->free_descriptors;
    c->free_descriptors = descriptor;
    push_free_page(page);
    heap_detail::lock_leave(&global_lock);
    return nullptr;
  }
  heap_detail::lock_leave(&global_lock);
  return descriptor;
}

void release_page(small_page* p) {
  small_class* c = class_of(p->directory, p->block_size);
  heap_detail::lock_enter(&global_lock);
  page_table_clear(p->page);
  push_free_page(p->page);
  *reinterpret_cast<small_page**>(p) = c->free_descriptors;
  c->free_descriptors = p;
  heap_detail::lock_leave(&global_lock);
}

// Takes up to `want` blocks of the page into `out`: the free count is
// lowered once for all of them, and each bitmap word gives all it can at one
// compare-exchange. Returns how many were taken (0: the page is full).
uint32_t take_blocks(small_page* p, void** out, uint32_t want) {
  uint32_t count = load(&p->free_count);
  uint32_t taking;
  for (;;) {
    if (count == 0) return 0;
    taking = count < want ? count : want;
    uint32_t seen = InterlockedCompareExchange(&p->free_count, count - taking, count);
    if (seen == count) break;
    count = seen;
  }
  // The count kept `taking` clear bits for us somewhere.
  uint32_t words = p->word_count;
  uint32_t word = load(&p->scan_hint);
  if (word >= words) word = 0;
  uint64_t* bits = p->bitmap();
  uint32_t got = 0;
  for (;;) {
    uint64_t value = load(&bits[word]);
    while (value != ~0ull) {
      // The lowest-numbered clear blocks of the word, as many as are wanted.
      uint64_t desired = value;
      uint32_t n = 0;
      while (desired != ~0ull && got + n < taking) {
        desired |= 1ull << (63 - (uint32_t)__builtin_clzll(~desired));
        ++n;
      }
      uint64_t seen = InterlockedCompareExchange64(&bits[word], desired, value);
      if (seen == value) {
        uint64_t taken = desired & ~value;
        while (taken != 0) {
          uint32_t from_top = (uint32_t)__builtin_clzll(taken);
          taken &= ~(1ull << (63 - from_top));
          out[got++] = p->page + (64 * word + from_top) * p->block_size;
        }
        if (got == taking) {
          store(&p->scan_hint, word);
          return got;
        }
        break;  // the word is now full
      }
      value = seen;
    }
    if (++word == words) word = 0;
  }
}

// A page marked full may still have been given a block back by a free that
// saw it in another state; it is queued here so that block is not stranded.
void requeue_if_not_full(small_class* c, small_page* p) {
  if (load(&p->free_count) != 0 && swap_word(&p->state, small_page_full, small_page_queued))
    enqueue_or_strand(c, p);
}

// Looks for an entirely free queued page in its queue and releases it.
void release_if_unused(small_class* c, small_page* p) {
  for (int i = 0; i < 256; ++i) {
    small_page* q = dequeue(c);
    if (q == nullptr) return;
    if (q != p) {
      enqueue_or_strand(c, q);
      continue;
    }
    if (load(&p->free_count) == p->block_count &&
        swap_word(&p->state, small_page_queued, small_page_releasing)) {
      if (load(&p->takers) == 0) {
        release_page(p);
        return;
      }
      store(&p->state, (uint32_t)small_page_queued);
    }
    enqueue_or_strand(c, p);
    return;
  }
}

}  // namespace

small_pools_directory* small_pools_create(memory_heap* heap) {
  memory_heap* source = heap_detail::bookkeeping_heap();
  small_pools_directory* d =
      static_cast<small_pools_directory*>(table_alloc(source, sizeof(small_pools_directory)));
  if (d == nullptr) return nullptr;
  memset(d, 0, sizeof(*d));
  d->heap = heap;
  for (uint32_t k = 0; k < small_pools_class_count; ++k) {
    d->classes[k].block_size = 4 * (k + 1);
    if (!queue_init(&d->classes[k])) {
      table_free(source, d);
      return nullptr;
    }
  }
  return d;
}

memory_heap* small_pools_heap(const small_pools_directory* d) { return d->heap; }

uint32_t small_pools_alloc_many(small_pools_directory* d, uint32_t class_size, void** out, uint32_t want) {
  small_class* c = class_of(d, class_size);
  for (;;) {
    small_page* page;
    while ((page = load(&c->active)) != nullptr) {
      InterlockedIncrement(&page->takers);
      bool current = load(&c->active) == page && load(&page->state) == (uint32_t)small_page_active;
      uint32_t got = current ? take_blocks(page, out, want) : 0;
      InterlockedDecrement(&page->takers);
      if (got != 0) return got;
      if (!current) continue;
      // The active page is full. The one thread that takes it out of the
      // class marks it full, and only then: a free may queue a full page at
      // once, and a page queued while still the active page could be marked
      // active again by a thread that dequeued it, end up in the queue twice
      // and be released while a thread that dequeued it takes blocks from it.
      if (swap_page(&c->active, page, nullptr)) {
        swap_word(&page->state, small_page_active, small_page_full);
        requeue_if_not_full(c, page);
      }
    }
    while ((page = dequeue(c)) != nullptr) {
      uint32_t got = take_blocks(page, out, want);
      if (got != 0) {
        store(&page->state, (uint32_t)small_page_active);
        if (!swap_page(&c->active, nullptr, page)) {
          store(&page->state, (uint32_t)small_page_queued);
          enqueue_or_strand(c, page);
        }
        return got;
      }
      store(&page->state, (uint32_t)small_page_full);
      requeue_if_not_full(c, page);
    }
    page = new_page(d, c);
    if (page == nullptr) return 0;
    if (!swap_page(&c->active, nullptr, page)) release_page(page);
  }
}

void* small_pools_alloc(small_pools_directory* d, uint32_t class_size) {
  void* block = nullptr;
  return small_pools_alloc_many(d, class_size, &block, 1) != 0 ? block : nullptr;
}

namespace {

// After `freed` blocks of the page went back to its bitmap: counts them and
// moves the page on (a full page is queued again, an entirely free one is
// released).
void after_free(small_page* p, uint32_t freed) {
  // The class is read first: once the count is raised another thread's free
  // may release the page, and its descriptor's first word becomes a link.
  small_class* c = class_of(p->directory, p->block_size);
  __atomic_fetch_add(&p->free_count, freed, __ATOMIC_SEQ_CST);
  if (load(&p->state) == (uint32_t)small_page_full && swap_word(&p->state, small_page_full, small_page_queued))
    enqueue_or_strand(c, p);
  // Releasing takes the global lock; a call out of the heap may already hold it.
  if (load(&p->state) == (uint32_t)small_page_queued && load(&p->free_count) == p->block_count &&
      heap_detail::callout_depth == 0)
    release_if_unused(c, p);
}

// Clears the bits of `mask` in the word that are set; returns how many.
uint32_t clear_bits(uint64_t* word, uint64_t mask) {
  uint64_t value = load(word);
  for (;;) {
    const uint64_t clearing = value & mask;  // bits already clear are blocks already free
    if (clearing == 0) return 0;
    uint64_t seen = InterlockedCompareExchange64(word, value & ~clearing, value);
    if (seen == value) return (uint32_t)__builtin_popcountll(clearing);
    value = seen;
  }
}

}  // namespace

void small_pools_free(small_page* p, void* block) {
  uint32_t index = small_page_index(p, block);
  if (index >= p->block_count) return;
  if (clear_bits(&p->bitmap()[index / 64], 1ull << (63 - index % 64)) == 0) return;  // already free
  after_free(p, 1);
}

void small_pools_free_many(void** blocks, uint32_t count) {
  // In address order the blocks of one page, and of one bitmap word, lie
  // together: each word is cleared at one compare-exchange and each page
  // counted once.
  std::sort(blocks, blocks + count);
  uint32_t i = 0;
  while (i < count) {
    small_page* p = small_pools_lookup(blocks[i]);
    if (p == nullptr) {
      ++i;
      continue;
    }
    const char* end = p->page + small_pools_page_size;
    uint32_t freed = 0;
    while (i < count && static_cast<const char*>(blocks[i]) < end) {
      uint32_t index = small_page_index(p, blocks[i]);
      if (index >= p->block_count) {
        ++i;
        continue;
      }
      const uint32_t w = index / 64;
      uint64_t mask = 0;
      for (; i < count && static_cast<const char*>(blocks[i]) < end; ++i) {
        index = small_page_index(p, blocks[i]);
        if (index >= p->block_count || index / 64 != w) break;
        mask |= 1ull << (63 - index % 64);
      }
      freed += clear_bits(&p->bitmap()[w], mask);
    }
    if (freed != 0) after_free(p, freed);
  }
}

uint32_t small_pools_free_page_count() {
  heap_detail::lock_enter(&global_lock);
  uint32_t total = free_page_total;
  heap_detail::lock_leave(&global_lock);
  return total;
}

small_page* small_pools_active_page(const small_pools_directory* d, uint32_t class_size) {
  return load(const_cast<small_page**>(&d->classes[class_size / 4 - 1].active));
}
