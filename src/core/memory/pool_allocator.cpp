/*
 * Hands out fixed-size elements from blocks taken from a backing allocator. Free elements form a
 * list threaded through their own first word, and blocks are chained the same way so the
 * destructor can return them. Setup runs on the first take() at the latest; it fixes the element
 * size, picks the backing and links the pool into its thread's list. take() pops and give_back()
 * pushes under the pool's lock, which must be recursive because take() calls setup() while holding
 * it.
 */
#include "core/memory/pool_allocator.h"

#include <new>

#include "core/memory/heap.h"

namespace {

class default_allocator final : public allocator_base {
 public:
  void* allocate(size_t size) override { return aligned_alloc(size, alignment, 0); }
  void free(void* block) override { aligned_free(block); }

 private:
  static constexpr size_t alignment = 4;
};

// Bookkeeping only: nothing walks another thread's list.
constinit thread_local pool_allocator* thread_pool_list = nullptr;

}  // namespace

allocator_base* allocator_base::get_default() {
  // Never destroyed: pools set up by static objects return their blocks to
  // it when they go, in any order.
  alignas(default_allocator) static unsigned char storage[sizeof(default_allocator)];
  static allocator_base* const made = new (storage) default_allocator();
  return made;
}

pool_allocator* pool_allocator::thread_pools() { return thread_pool_list; }

void pool_allocator::setup() {
  recursive_lock_guard guard(&lock_);
  if (set_up_ != 0) return;
  set_up_ = 1;
  const uint32_t alignment = state_.alignment;
  // A free element has to hold the list link, hence the floor of 4. Rounding up keeps every
  // following element aligned: size 10 with alignment 8 becomes 16.
  uint32_t size = state_.element_size < 4 ? 4u : state_.element_size;
  state_.element_size = (size + alignment - 1) / alignment * alignment;
  if (state_.backing == nullptr) state_.backing = allocator_base::get_default();
  next_ = thread_pool_list;
  thread_pool_list = this;
  pool_allocator_grow(&state_, static_cast<int32_t>(blocks_at_setup_));
}

void* pool_allocator::take() {
  recursive_lock_guard guard(&lock_);
  if (set_up_ == 0) setup();
  // A pool that may not grow still gets a block here when it has none, for instance after the
  // allocation in setup() failed.
  if (state_.free_list == nullptr && (growable_ || state_.block_count == 0)) pool_allocator_grow(&state_, 1);
  void* element = state_.free_list;
  if (element == nullptr) return nullptr;
  state_.free_list = *static_cast<void**>(element);
  ++in_use_;
  return element;
}

void pool_allocator::give_back(void* element) {
  if (element == nullptr) return;
  recursive_lock_guard guard(&lock_);
  *static_cast<void**>(element) = state_.free_list;
  state_.free_list = element;
  if (in_use_ > 0) --in_use_;
}

pool_allocator::~pool_allocator() {
  if (set_up_ == 0) return;
  for (pool_allocator** link = &thread_pool_list; *link != nullptr; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
  // A pool that still lends elements keeps its blocks: a static owner of one
  // may give it back later in the process's end.
  if (in_use_ != 0) return;
  while (state_.blocks != nullptr) {
    void* block = state_.blocks;
    // The link lives inside the block, so it is read before the block is freed.
    state_.blocks = *static_cast<void**>(block);
    state_.backing->free(block);
  }
  state_.free_list = nullptr;
  state_.block_count = 0;
}

void pool_allocator_grow(pool_allocator_state* pool, int32_t blocks) {
  for (int32_t n = 0; n < blocks; ++n) {
    uint32_t elements = pool->elements_per_block;
    uint32_t alignment = pool->alignment;
    // The extra alignment + 4 bytes cover the worst placement. With alignment 16, a block at
    // 0x100C puts its first element at 0x1020, 20 bytes in; one at 0x1004 puts it at 0x1010. On
    // failure the blocks already added stay.
    char* block =
        static_cast<char*>(pool->backing->allocate(pool->element_size * elements + alignment + 4));
    if (block == nullptr) return;
    *reinterpret_cast<void**>(block) = pool->blocks;
    pool->blocks = block;
    // The link word comes first; the elements start past it, aligned.
    uintptr_t first = ((uintptr_t)block + 4) / alignment * alignment + alignment;
    if (elements != 0) {
      char* element = reinterpret_cast<char*>(first);
      // Chains all but the last element, which then takes the old free list as its successor, so
      // new elements are handed out first, in address order.
      for (uint32_t i = 0; i + 1 < elements; ++i) {
        *reinterpret_cast<void**>(element) = element + pool->element_size;
        element += pool->element_size;
      }
      *reinterpret_cast<void**>(element) = pool->free_list;
      pool->free_list = reinterpret_cast<void*>(first);
    }
    ++pool->block_count;
  }
}
