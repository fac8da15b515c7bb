#pragma once
// The allocation functions the mash containers grow with. Vectors must free
// with the function that matches how they grew, so every container goes
// through these four.

#include <cstdint>

void* mash_heap_alloc(uint32_t size);
void mash_heap_free(void* block);
void* mash_aligned_alloc(uint32_t size, uint32_t alignment);
void mash_aligned_free(void* block);
