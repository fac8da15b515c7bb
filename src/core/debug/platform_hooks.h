#pragma once
// The platform hook table: eight function slots through which the engine
// reaches services that a host may replace (where debug text goes, how
// aligned blocks are made and freed, how hook-allocated buffers are
// released). Start-up copies the default table into the live one
// (set_platform_hooks); until then every slot is null and callers fall back
// to their own behaviour.

#include <atomic>
#include <cstddef>
#include <cstdint>

// A buffer handed out through the hooks: {block, two further words},
// released as one unit by release_hooked_buffer.
struct hooked_buffer {
  void* block;
  uint32_t word1;  // the two words are cleared on release; what they hold is not known
  uint32_t word2;
};
static_assert(sizeof(hooked_buffer) == 12, "a hooked buffer is three words");

struct platform_hook_table {
  void (*release_override)(hooked_buffer* buffer);                     // 0
  void (*message_output)(const char* text);                            // 1
  void* unused_2;                                                      // 2
  void* unused_3;                                                      // 3
  void* unused_4;                                                      // 4
  void* (*aligned_alloc)(size_t size, size_t alignment, uint32_t flags);  // 5
  void* (*realloc)(void* block, size_t size);                          // 6
  void (*free)(void* block);                                           // 7
};
static_assert(sizeof(platform_hook_table) == 32, "eight 32-bit slots");

// The live table (all null before start-up installs it).
extern platform_hook_table platform_hooks;

// The static default table that start-up copies. A host (the runner) may
// change its entries before start-up to route, say, debug text elsewhere.
extern platform_hook_table platform_default_hooks;

// Copies *table into the live table.
void set_platform_hooks(const platform_hook_table* table);

// Live blocks handed out through the aligned-allocation hook: raised by each
// aligned allocation, lowered by each aligned free or release.
extern std::atomic<int32_t> platform_hooks_aligned_block_count;

// With a release override installed the call goes to it and nothing else
// happens. Otherwise the block count is lowered, the block freed through the
// free hook (the C run time's aligned free when none is set) and the three
// words cleared.
void release_hooked_buffer(hooked_buffer* buffer);
