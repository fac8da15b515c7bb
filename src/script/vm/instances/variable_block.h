#pragma once
// Variable block: the storage of a script instance's member variables (and
// of a script variable file's values). Up to 3000 bytes come from the five
// size-class pools (fixed_so_data_block.h); larger blocks from the heap.
// A block of loaded pack data is never freed.

#include <cstddef>
#include <cstdint>

class fixed_so_data_block_base;
struct mash_info;

enum variable_block_flag : uint32_t {
  variable_block_in_pack = 0x1,  // the data lies inside loaded pack data
  variable_block_on_heap = 0x2,  // the data was taken from the heap
};

struct variable_block {
  uint8_t* data;                     // first data byte; null when size is 0
  int32_t size;                      // bytes of data
  uint32_t flags;                    // variable_block_flag
  fixed_so_data_block_base* holder;  // the size-class element that holds the data, or null
};
static_assert(sizeof(variable_block) == 16);
static_assert(offsetof(variable_block, data) == 0);
static_assert(offsetof(variable_block, size) == 4);
static_assert(offsetof(variable_block, flags) == 8);
static_assert(offsetof(variable_block, holder) == 12);

// The largest block a size class holds; above it the heap.
inline constexpr int32_t variable_block_largest_pooled = 3000;

// All four fields 0.
void variable_block_init(variable_block* block);
// Releases the block's storage, then takes storage for `size` bytes (none
// for 0) and fills it with 0. A negative size, or storage that cannot be
// had, is reported and leaves the block empty (size 0): false.
bool variable_block_set_size(variable_block* block, int32_t size);
// Fills the data with 0 (an instance being rebuilt).
void variable_block_clear(variable_block* block);
// The data is the next `size` bytes of the main stream at its next multiple
// of 4; the stream moves past them. The image's holder and heap flag mean
// nothing here and are cleared. A size the stream cannot hold faults the
// walk and leaves the block empty: false.
bool variable_block_unmash(variable_block* block, mash_info& info);
void variable_block_mark_in_pack(variable_block* block);
// Heap data goes back to the heap; a holder back to its pool; data, size and
// holder become 0. Data in a pack is left alone.
void variable_block_release(variable_block* block);

// The address of `bytes` bytes at `offset` when they lie inside the data,
// else null: members are read and written only through it.
inline uint8_t* variable_block_place(const variable_block* block, int32_t offset, uint32_t bytes) {
  if (offset < 0 || block->data == nullptr) return nullptr;
  uint64_t end = static_cast<uint64_t>(static_cast<uint32_t>(offset)) + bytes;
  if (end > static_cast<uint64_t>(block->size > 0 ? block->size : 0)) return nullptr;
  return block->data + offset;
}
