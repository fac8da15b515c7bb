#pragma once
// The fixed-size element pools that many subsystems keep their nodes in.
// Elements are linked through their first word; blocks through theirs.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"

// The allocator interface the pools take their blocks from. Virtual
// operations in order: destructor, allocate, free.
class allocator_base {
 public:
  virtual ~allocator_base() = default;
  virtual void* allocate(size_t size) = 0;
  virtual void free(void* block) = 0;

  // The process-wide backing allocator of the pools that name none: made on
  // first use, alignment 4, its blocks the program's aligned allocation and
  // release (aligned_alloc / aligned_free).
  static allocator_base* get_default();
};

// The fields of a pool that growing it touches, in order.
struct pool_allocator_state {
  void* blocks;         // head of the block list
  void* free_list;      // head of the free-element list
  uint32_t element_size;  // a multiple of the alignment
  uint32_t alignment;
  uint32_t elements_per_block;
  uint32_t block_count;
  allocator_base* backing;
};

// Adds `blocks` blocks (fewer than 1: nothing). Each takes element size x
// elements per block + alignment + 4 bytes from the backing allocator; its
// elements go in front of the free list in address order.
void pool_allocator_grow(pool_allocator_state* pool, int32_t blocks);

// A named fixed-size pool. Set-up rounds the element size up to the
// alignment (and to a word, the free link), makes its first blocks and links
// the pool into the pool list of the thread that sets it up. Taking and
// returning run under the pool's own recursive lock; blocks are not given
// back while the pool lives (its destruction returns them when no element is
// out).
class pool_allocator {
 public:
  // `backing` null: the default backing allocator. A pool may be declared
  // constinit and set up by its first take.
  constexpr pool_allocator(const char* name, uint32_t element_size, uint32_t alignment, uint32_t elements_per_block,
                           uint32_t blocks_at_setup, bool growable, allocator_base* backing = nullptr)
      : name_(name),
        state_{nullptr, nullptr, element_size, alignment < 4 ? 4u : alignment, elements_per_block, 0, backing},
        blocks_at_setup_(blocks_at_setup),
        growable_(growable) {}
  ~pool_allocator();
  pool_allocator(const pool_allocator&) = delete;
  pool_allocator& operator=(const pool_allocator&) = delete;

  // Once: the size rounded, the backing chosen, the first blocks made, the
  // pool linked into the calling thread's list.
  void setup();
  // An element, or null when the pool is empty and may not grow or its
  // backing allocator refuses. An empty free list grows the pool by one
  // block when it is growable or has no block yet.
  void* take();
  // Puts an element of this pool back on its free list (null: nothing).
  void give_back(void* element);

  const char* name() const { return name_; }
  uint32_t element_size() const { return state_.element_size; }
  uint32_t in_use() const { return in_use_; }
  uint32_t block_count() const { return state_.block_count; }
  bool growable() const { return growable_; }
  bool is_set_up() const { return set_up_ != 0; }
  // The growth fields (tests may give the pool another backing allocator).
  pool_allocator_state* state() { return &state_; }
  // The pool's lock, for callers that walk lists of its elements under it.
  recursive_lock* lock() { return &lock_; }

  // The pools the calling thread has set up, the newest first.
  static pool_allocator* thread_pools();
  pool_allocator* next() const { return next_; }

 private:
  const char* name_;
  pool_allocator_state state_;
  uint32_t blocks_at_setup_;
  bool growable_;
  uint8_t set_up_ = 0;
  uint32_t in_use_ = 0;
  pool_allocator* next_ = nullptr;
  recursive_lock lock_ = {};
};
