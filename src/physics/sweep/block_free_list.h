#pragma once
// A pool of records chained through their `next` field, grown a block of N
// at a time from the heap and kept until released. The moved-entity pass and
// its jobs share it, so every operation holds the pool's recursive lock.
// Records come back uninitialised (as they were last left).

#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/memory/heap.h"

template <class T, uint32_t N>
class block_free_list {
 public:
  // A record, or null when the heap has no block to give.
  T* take() {
    recursive_lock_guard guard(&lock_);
    if (free_ == nullptr && !grow()) return nullptr;
    T* r = free_;
    free_ = r->next;
    ++in_use_;
    return r;
  }

  // Gives back a whole chain (linked through `next`).
  void give_back(T* chain) {
    recursive_lock_guard guard(&lock_);
    while (chain != nullptr) {
      T* next = chain->next;
      chain->next = free_;
      free_ = chain;
      --in_use_;
      chain = next;
    }
  }

  // Frees every block; records still out are lost with them.
  void release_all() {
    recursive_lock_guard guard(&lock_);
    while (blocks_ != nullptr) {
      block* next = blocks_->next;
      heap_free(blocks_);
      blocks_ = next;
    }
    free_ = nullptr;
    in_use_ = 0;
  }

  uint32_t in_use() const { return in_use_; }

 private:
  struct block {
    block* next;
    alignas(T) unsigned char records[N * sizeof(T)];
  };

  bool grow() {
    auto* b = static_cast<block*>(heap_alloc_aligned(sizeof(block), alignof(block)));
    if (b == nullptr) return false;
    b->next = blocks_;
    blocks_ = b;
    T* records = reinterpret_cast<T*>(b->records);
    for (uint32_t i = 0; i < N; ++i) {
      records[i].next = free_;
      free_ = &records[i];
    }
    return true;
  }

  recursive_lock lock_{};
  block* blocks_ = nullptr;
  T* free_ = nullptr;
  uint32_t in_use_ = 0;
};
