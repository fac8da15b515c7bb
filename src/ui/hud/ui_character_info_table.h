#pragma once
// The user interface's table of characters: a record per character key
// (string_hash of the character's id text and variant text joined), each
// with its place in the list and the three numbers the display widgets
// read. The health bars and ally tokens take their portrait from it: value
// C picks the portrait frame (0..6), values A and B the cell's texture
// offset (u, v).
//
// One table for the process, reached through g_ui_character_info_table
// (null: no character has a portrait), filled once at set-up from the
// character-info list "global_ui_char_info" and only read after.

#include <cstdint>
#include <map>
#include <utility>

#include "core/strings/mstring.h"

struct ui_character_info_list;

struct ui_character_info {
  float value_a = 0.0f;
  float value_b = 0.0f;
  uint32_t value_c = 0;
  int32_t index = -1;
  mString name;
  mString display_text;
};

class ui_character_info_table {
 public:
  // Fills the table from the loaded list "global_ui_char_info" (type 69);
  // nothing when the list is not loaded.
  void load();
  // One record per non-null entry, keyed by string_hash of its second and
  // fourth strings joined; index is the entry's position in the list (null
  // positions counted), the display text the upper-cased global text its
  // third string names (empty when it names none).
  void load_list(const ui_character_info_list& list);
  // The key of a character: string_hash of the two texts joined.
  static uint32_t key_of(const char* second, const char* fourth);
  // A later record of a key replaces the earlier one.
  void add(uint32_t key, const ui_character_info& record) { records[key] = record; }
  const ui_character_info* find(uint32_t key) const;
  // The key of the record at a list position, the first in key order when
  // several have it; 0 (the hash of no name) when none has it.
  uint32_t key_of_index(int32_t index) const;
  // The same walk under the name the ally slots look an ally up by.
  uint32_t find_key_by_index(int32_t index) const { return key_of_index(index); }
  // The list position of a key's record; -1 when there is none.
  int32_t index_of_key(uint32_t key) const;
  uint32_t size() const { return static_cast<uint32_t>(records.size()); }

  // The lookups the text widgets and the conversation menu make by key.
  // None of them inserts a record; a key without one answers (0, 0), -1,
  // -1 and "NAME NOT FOUND".
  std::pair<float, float> get_offset(uint32_t key) const;
  int32_t get_value(uint32_t key) const;
  int32_t get_index(uint32_t key) const { return index_of_key(key); }
  // A record with no display text answers the empty text.
  mString get_display_name(uint32_t key) const;

  std::map<uint32_t, ui_character_info> records;
};

extern ui_character_info_table* g_ui_character_info_table;

// A character's portrait: its frame among the seven portrait nodes (-1 for
// none: no table, or no record of the key) and the cell's texture offset
// ((0, 0) for none).
struct ui_portrait {
  int32_t frame = -1;
  float u = 0.0f;
  float v = 0.0f;
};
ui_portrait ui_portrait_of_key(uint32_t key);
