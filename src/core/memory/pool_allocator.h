#pragma once
// Growth of the fixed-size element pools that many subsystems keep their
// nodes in. Elements are linked through their first word; blocks through
// theirs.
//
// TODO(core): the named pool object (name, lock, in-use count, growable flag,
// thread's pool list) and the default backing allocator embed these fields.

#include <cstddef>
#include <cstdint>

// The allocator interface the pools take their blocks from. Virtual
// operations in order: destructor, allocate, free.
class allocator_base {
 public:
  virtual ~allocator_base() = default;
  virtual void* allocate(size_t size) = 0;
  virtual void free(void* block) = 0;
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
