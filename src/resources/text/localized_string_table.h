#pragma once
// The table of every text the game shows in one language: a mashed object
// loaded in place from a ".LANG" resource (type 5), whose texts are mStrings
// whose characters lie in the pack's memory.
//
// Positions: 0 to global_text_count - 1 are the named global texts, in the
// order of the built-in name table (global_text_names.h); position
// global_text_count + n is the text of numeric text id n.
//
// Lookups never read past the table: a position the table does not hold gives
// the empty text, so a table shorter than its callers expect shows blanks
// rather than whatever memory follows it.

#include <cstddef>
#include <cstdint>

#include "resources/mash/mash_string_array.h"

struct mash_info;

// Named global texts at the front of every table.
inline constexpr int32_t global_text_count = 3526;

struct localized_string_table {
  uint32_t name_hash;       // the resource's name hash, written by its handler after loading
  mash_string_list texts;   // extent, count, array, capacity, owns-elements byte (as stored)
  uint8_t carried[8];       // carried in the file; no operation reads them

  // Fix-up of the loaded bytes (cursor, no owner, section 0): the count, then
  // the slots and each text's record and characters.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // Clears word 0 (the handler then writes it). The texts were counted as
  // live strings when their records were fixed up.
  void post_unmash();
  // When the pack unloads: the text list is cleared (texts destroyed when
  // the owns-elements byte is set, storage outside the block freed).
  void release_members();

  uint32_t size() const { return texts.count; }
  // The characters of entry `index`; "" for a position the table does not hold.
  const char* get_string_by_index(int32_t index) const;
  // The characters of entry global_text_count + id; "" when the table does not hold it.
  const char* get_string_by_id(int32_t id) const;
};
static_assert(sizeof(localized_string_table) == 32);
static_assert(offsetof(localized_string_table, texts) == 4);
static_assert(offsetof(localized_string_table, carried) == 24);

// A whole ".LANG" resource (16-byte header and both streams) fixed up where it
// lies: loaded flag set, table unmashed, post_unmash run. Null when the bytes
// are bad (reported through debug_printf). The handler of type 5 does the same
// steps itself; tools and tests use this.
localized_string_table* localized_string_table_fixup(uint8_t* bytes, uint32_t size);

// Position 0 to global_text_count - 1 of the named global text whose name has
// this string_hash, or -1.
int32_t find_global_text_index(uint32_t name_hash);
// The same by name; an empty or null name is not looked up (-1).
int32_t find_global_text_index(const char* name);
