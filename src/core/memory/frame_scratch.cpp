/*
 * Hands out memory by moving one offset, which only a reset lowers.
 */
#include "core/memory/frame_scratch.h"

namespace {
alignas(16) unsigned char scratch[frame_scratch_size];
uint32_t scratch_used = 0;
}  // namespace

void* frame_scratch_alloc(uint32_t size) {
  const uint32_t start = (scratch_used + 15u) & ~15u;
  // Comparing size with the remainder avoids a start + size that wraps.
  if (start > frame_scratch_size || size > frame_scratch_size - start) return nullptr;
  scratch_used = start + size;
  return scratch + start;
}

void frame_scratch_reset() { scratch_used = 0; }

uint32_t frame_scratch_used() { return scratch_used; }
