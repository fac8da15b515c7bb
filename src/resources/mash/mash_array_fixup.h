#pragma once
// The fix-up of a fixed-element array header inside a loaded object: the
// elements follow in the section, aligned, and the header learns where.

#include <cstddef>
#include <cstdint>

struct mash_info;

// Laid out as a loaded vector: the first word, the count, the elements and
// the second count word.
struct mash_array_header {
  int32_t self_offset;  // from the header to where its elements lie, once fixed up
  uint32_t count;
  void* data;           // null without elements
  uint32_t count_copy;
};
static_assert(sizeof(mash_array_header) == 16);

// 32-byte elements aligned to 8, and 4-byte elements aligned to 2. The
// cursor moves only inside the section: false (the load fails, a fault
// recorded) when the elements would run past its end.
bool mash_array_fixup_32(mash_array_header* header, mash_info* info, uint32_t section);
bool mash_array_fixup_4(mash_array_header* header, mash_info* info, uint32_t section);
