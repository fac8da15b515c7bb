#pragma once
// The checked-in list of mashable classes: every class the registry knows by
// name (692 game classes, 27 effect-library classes) and the abstract bases
// their chains pass through, each with its hash, direct base and size.
// Source: mash_classes.txt; rows: mash_class_list.inc (gen_mash_class_list.py).

#include <cstdint>
#include <iterator>

#include "resources/classes/mash_name_hash.h"

enum : uint8_t { mash_library_game = 0, mash_library_effect = 1 };

struct mash_class_info {
  const char* name;       // full name in code, e.g. "als::state_machine_shared"
  const char* hash_text;  // the text hashed (effect-library names drop "Ise::")
  uint32_t hash;          // string_hash of hash_text
  uint32_t base_hash;     // hash of the direct base; 0 for mash_virtual_base
  uint32_t size;          // bytes; 0 while no one has recorded it
  uint8_t library;        // mash_library_game or mash_library_effect
  uint8_t registered;     // 1: registered; 0: abstract base, hashed only
};

inline constexpr mash_class_info mash_class_table[] = {
#include "resources/classes/mash_class_list.inc"
};
inline constexpr uint32_t mash_class_table_count = std::size(mash_class_table);

// Compile-time lookup (linear): the row's index, or -1 when not listed.
constexpr int32_t mash_class_table_index(uint32_t hash) {
  for (uint32_t i = 0; i < mash_class_table_count; ++i)
    if (mash_class_table[i].hash == hash) return static_cast<int32_t>(i);
  return -1;
}

// The glue's size check: true when hash is not listed (a class of a test), or
// is listed with exactly this size. A listed class whose size is still 0
// fails, so building a class records its size.
constexpr bool mash_class_listed_size_is(uint32_t hash, uint32_t size) {
  const int32_t row = mash_class_table_index(hash);
  return row < 0 || mash_class_table[row].size == size;
}

// Run-time lookup by hash (indexed); null when not listed.
const mash_class_info* mash_class_info_find(uint32_t hash);
// The row of the direct base; null for mash_virtual_base.
const mash_class_info* mash_class_info_base(const mash_class_info* info);
// True when hash names a base of the class, direct or indirect, up to and
// including mash_virtual_base; false for the class's own hash.
bool mash_class_info_derives_from(const mash_class_info* info, uint32_t hash);
// The class's own hash or derives_from.
bool mash_class_info_is_a(const mash_class_info* info, uint32_t hash);
