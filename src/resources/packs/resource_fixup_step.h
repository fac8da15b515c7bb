#pragma once
// The placing step of a loaded record that keeps three blocks in its pack
// section (a data block, a 64-byte block and a 56-byte block, each at the
// next 128-byte boundary) and whose 32-byte entries point into a resource
// of type 27 found by name.

#include <cstddef>
#include <cstdint>

struct mash_info;

struct resource_fixup_record {
  uint32_t word_0;  // what it holds is not known
  uint32_t base;           // the data block's address is added
  uint32_t block_64;       // address of the 64-byte block
  uint32_t block_56;       // address of the 56-byte block
  uint32_t word_4;  // what it holds is not known
  uint32_t has_blocks;     // 0: no blocks
  uint32_t data_block;     // address of the data block
  uint32_t data_size;
  uint32_t name_hash;      // of the type-27 resource; the empty hash for none
  uint32_t entry_offset;   // of the 32-byte entries, in the data block
  uint32_t entry_count;
};
static_assert(sizeof(resource_fixup_record) == 44);

inline constexpr uint32_t resource_fixup_named_type = 27;

// The blocks are taken through the section's checked cursor: false, the
// load failed with a fault recorded, when a block would pass the section's
// end or the entries would pass their data block.
bool resource_fixup_step(resource_fixup_record* record, mash_info* info, uint32_t section);
