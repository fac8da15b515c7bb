/*
 * Holds the live hook table, the default table and the count of aligned blocks. The live table
 * starts all null and is filled by a plain copy, so later changes to the source table don't reach
 * it.
 */
#include "core/debug/platform_hooks.h"

#include "core/memory/heap.h"
#include "crt/crt.h"

namespace {

void release_override_default(hooked_buffer*) {}
void message_output_default(const char*) {}

// The flags argument is ignored.
void* aligned_alloc_default(size_t size, size_t alignment, uint32_t) {
  return heap_alloc_aligned(size, alignment);
}
void* realloc_default(void* block, size_t size) { return heap_realloc(block, size); }
void free_default(void* block) { heap_free(block); }

}  // namespace

platform_hook_table platform_hooks = {};

platform_hook_table platform_default_hooks = {
    release_override_default, message_output_default, nullptr, nullptr, nullptr,
    aligned_alloc_default,    realloc_default,        free_default,
};

std::atomic<int32_t> platform_hooks_aligned_block_count{0};

void set_platform_hooks(const platform_hook_table* table) { platform_hooks = *table; }

void release_hooked_buffer(hooked_buffer* buffer) {
  if (platform_hooks.release_override != nullptr) {
    // The default override does nothing: the record keeps its block.
    platform_hooks.release_override(buffer);
    // Leaves before the count is lowered: with an override installed, the block still counts as
    // live.
    return;
  }
  platform_hooks_aligned_block_count.fetch_sub(1);
  if (platform_hooks.free != nullptr)
    platform_hooks.free(buffer->block);
  else
    _aligned_free(buffer->block);
  buffer->block = nullptr;
  buffer->word1 = 0;
  buffer->word2 = 0;
}
