#pragma once
// Lookups in an opened merged package.

#include <cstdint>

#include "resources/apk/apk_format.h"

// Sum of the blocks' entry counts.
uint32_t apk_count_entries(apk_directory* dir);
// First entry of the first block with the tag, or null.
apk_entry* apk_find_block_entries(apk_directory* dir, uint32_t tag);
// The entry with the name hash in the block with the tag (entries sorted by
// hash), or null.
apk_entry* apk_find_entry(apk_directory* dir, uint32_t name_hash, uint32_t tag);
// The entry's data address in a section: null when no block has the tag or
// the block has no data in that section.
uint8_t* apk_find_resource(apk_entry* entry, apk_directory* dir, uint32_t tag, uint32_t section);
// Bytes from the entry's data in a section to the next address of the same
// slot (the next entry of its block, or of a later block), or to the end of
// the section's data for the last; 0 when the entry is not in the package or
// has no data in the section.
uint32_t apk_entry_size(apk_entry* entry, apk_directory* dir, uint32_t section);
// Index of the first section with the key, or -1.
int32_t apk_find_section_index(apk_directory* dir, uint32_t key);
