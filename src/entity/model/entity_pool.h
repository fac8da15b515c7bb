// Named fixed-size pools for the small records of the entity model that come
// and go (events, event types, recipient entries). Blocks are taken from the
// heap and never given back while the pool lives; released elements go on a
// free list linked through their first word.
// Core has no named pool object of its own (it keeps only the growth of
// another pool's blocks, pool_allocator_grow), so these pools grow their own.
#pragma once

#include <cstdint>

#include "core/locks/recursive_lock.h"

class entity_pool {
 public:
  // element_size is rounded up to the alignment (at least 4, the free link).
  constexpr entity_pool(const char* name, uint32_t element_size, uint32_t per_block, bool grows,
                        uint32_t alignment = 4)
      : name_(name),
        element_size_((element_size + alignment - 1) / alignment * alignment),
        alignment_(alignment),
        per_block_(per_block),
        grows_(grows) {}

  // Adds `blocks` blocks at once (set-up).
  void grow(uint32_t blocks);
  // An element, or null when the pool cannot grow (reported once per pool).
  void* take();
  // Puts an element of this pool back on the free list.
  void give_back(void* element);
  // True when `address` is the first byte of an element of one of the pool's
  // blocks (taken or free): a pointer that may be stale can be tested before
  // anything reads through it.
  bool contains(const void* address);

  // Stops or resumes growth (tests: an exhausted pool).
  void set_grows(bool grows) { grows_ = grows; }

  const char* name() const { return name_; }
  uint32_t element_size() const { return element_size_; }
  uint32_t in_use() const { return in_use_; }
  uint32_t block_count() const { return block_count_; }

 private:
  const char* name_;
  uint32_t element_size_;
  uint32_t alignment_;
  uint32_t per_block_;
  bool grows_;
  bool reported_ = false;
  void* free_list_ = nullptr;
  void* blocks_ = nullptr;  // chained through each block's first word
  uint32_t block_count_ = 0;
  uint32_t in_use_ = 0;
  recursive_lock lock_ = {};
};
