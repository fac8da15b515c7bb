/*
 * Forwards to the core heap, where plain and aligned blocks keep separate allocate and free calls.
 */
#include "resources/mash/mash_memory.h"

#include "core/memory/heap.h"

void* mash_heap_alloc(uint32_t size) { return heap_alloc(size); }
void mash_heap_free(void* block) { heap_free(block); }
void* mash_aligned_alloc(uint32_t size, uint32_t alignment) { return aligned_alloc(size, alignment, 0); }
void mash_aligned_free(void* block) { aligned_free(block); }
