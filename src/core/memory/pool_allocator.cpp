#include "core/memory/pool_allocator.h"

void pool_allocator_grow(pool_allocator_state* pool, int32_t blocks) {
  for (int32_t n = 0; n < blocks; ++n) {
    uint32_t elements = pool->elements_per_block;
    uint32_t alignment = pool->alignment;
    char* block =
        static_cast<char*>(pool->backing->allocate(pool->element_size * elements + alignment + 4));
    if (block == nullptr) return;
    *reinterpret_cast<void**>(block) = pool->blocks;
    pool->blocks = block;
    // The link word comes first; the elements start past it, aligned.
    uintptr_t first = ((uintptr_t)block + 4) / alignment * alignment + alignment;
    if (elements != 0) {
      char* element = reinterpret_cast<char*>(first);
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
