/*
 * Carves heap blocks into equal elements and hands them out through a free list whose links lie in
 * the free elements themselves. Taking pops the head and returning pushes onto it, so the last
 * element returned is the next one taken. The lock must be recursive, since take calls grow while
 * holding it.
 */
#include "entity/model/entity_pool.h"

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "entity/model/entity_lock.h"

void entity_pool::grow(uint32_t blocks) {
  entity_lock_scope guard(lock_);
  for (uint32_t b = 0; b < blocks; ++b) {
    // link word, then the elements from the next aligned address
    uint32_t bytes = element_size_ * per_block_ + alignment_ + 4;
    auto* block = static_cast<uint8_t*>(heap_alloc(bytes));
    if (!block) return;
    *reinterpret_cast<void**>(block) = blocks_;
    blocks_ = block;
    ++block_count_;
    // Skips the link word, then rounds up: a block at 0x1004 with alignment 16 starts its elements
    // at 0x1010. At most 4 + 15 bytes are lost, within the 4 + 16 added to the size.
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + 4 + alignment_ - 1) & ~uintptr_t(alignment_ - 1);
    // thread in address order: the first element ends up at the head
    for (uint32_t i = per_block_; i-- > 0;) {
      void* element = reinterpret_cast<void*>(first + i * element_size_);
      *static_cast<void**>(element) = free_list_;
      free_list_ = element;
    }
  }
}

bool entity_pool::contains(const void* address) {
  auto at = reinterpret_cast<uintptr_t>(address);
  entity_lock_scope guard(lock_);
  for (auto* block = static_cast<uint8_t*>(blocks_); block; block = *reinterpret_cast<uint8_t**>(block)) {
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + 4 + alignment_ - 1) & ~uintptr_t(alignment_ - 1);
    // The subtraction below is unsigned and would wrap for a lower address.
    if (at < first) continue;
    uintptr_t offset = at - first;
    if (offset < uintptr_t(element_size_) * per_block_) return offset % element_size_ == 0;
  }
  return false;
}

void* entity_pool::take() {
  entity_lock_scope guard(lock_);
  // A pool that may not grow still gets its first block here.
  if (!free_list_ && (grows_ || block_count_ == 0)) grow(1);
  if (!free_list_) {
    if (!reported_) {
      debug_printf("pool \"%s\" is exhausted (%u elements in use)\n", name_, in_use_);
      reported_ = true;
    }
    return nullptr;
  }
  void* element = free_list_;
  free_list_ = *static_cast<void**>(element);
  ++in_use_;
  return element;
}

void entity_pool::give_back(void* element) {
  if (!element) return;
  entity_lock_scope guard(lock_);
  *static_cast<void**>(element) = free_list_;
  free_list_ = element;
  --in_use_;
}
