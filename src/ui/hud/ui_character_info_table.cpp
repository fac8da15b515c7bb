/*
 * Turns a loaded character-info list into records held in a map by hashed key, and answers lookups
 * from it. load finds the list and hands it to load_list, which builds one record at a time and
 * stores it under the key from key_of. The get_ methods and ui_portrait_of_key go through find and
 * give their own fallback when it returns null.
 */
#include "ui/hud/ui_character_info_table.h"

#include <string>

#include "core/strings/string_hash.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/dialogs/conversation_records.h"

ui_character_info_table* g_ui_character_info_table = nullptr;

// A null text counts as empty. Nothing separates the two, so "ab" with "c" and "a" with "bc" make
// the same key.
uint32_t ui_character_info_table::key_of(const char* second, const char* fourth) {
  std::string joined = second != nullptr ? second : "";
  joined += fourth != nullptr ? fourth : "";
  return compute_string_hash(joined.c_str());
}

void ui_character_info_table::load() {
  const resource_key key(compute_string_hash("global_ui_char_info"), character_info_list_resource_type);
  const auto* list = static_cast<const ui_character_info_list*>(resource_find(key, nullptr, nullptr));
  if (list == nullptr) return;
  // A level's list replaces the one before it.
  records.clear();
  load_list(*list);
}

// Adds to the records already there; clearing is left to load.
void ui_character_info_table::load_list(const ui_character_info_list& list) {
  const localized_string_table* texts = global_text_table();
  for (uint32_t i = 0; i < list.entries.count; ++i) {
    const CharacterInfoEntry* e = list.entries.data[i];
    if (e == nullptr) continue;
    ui_character_info record;
    record.value_a = e->value_a;
    record.value_b = e->value_b;
    record.value_c = e->value_c;
    record.index = static_cast<int32_t>(i);
    record.name = e->first;
    // With no text table, or a name it does not hold, the record is still added with an empty
    // display text.
    if (!e->third.empty() && texts != nullptr) {
      const int32_t text = find_global_text_index(compute_string_hash(e->third.c_str()));
      if (text >= 0) {
        record.display_text = texts->get_string_by_index(text);
        record.display_text.to_upper();
      }
    }
    add(key_of(e->second.c_str(), e->fourth.c_str()), record);
  }
}

// The pointer leads into the map: later adds leave it valid, but a load that finds its list clears
// the records under it.
const ui_character_info* ui_character_info_table::find(uint32_t key) const {
  auto it = records.find(key);
  return it != records.end() ? &it->second : nullptr;
}

uint32_t ui_character_info_table::key_of_index(int32_t index) const {
  // The map is walked in rising key order, so of keys 400 and 900 with the same index, 400 is
  // returned. The cost grows with the table.
  for (const auto& [key, record] : records)
    if (record.index == index) return key;
  return 0;
}

int32_t ui_character_info_table::index_of_key(uint32_t key) const {
  const ui_character_info* r = find(key);
  return r != nullptr ? r->index : -1;
}

std::pair<float, float> ui_character_info_table::get_offset(uint32_t key) const {
  const ui_character_info* r = find(key);
  return r != nullptr ? std::pair<float, float>(r->value_a, r->value_b) : std::pair<float, float>(0.0f, 0.0f);
}

int32_t ui_character_info_table::get_value(uint32_t key) const {
  const ui_character_info* r = find(key);
  return r != nullptr ? static_cast<int32_t>(r->value_c) : -1;
}

mString ui_character_info_table::get_display_name(uint32_t key) const {
  const ui_character_info* r = find(key);
  return r != nullptr ? r->display_text : mString("NAME NOT FOUND");
}

ui_portrait ui_portrait_of_key(uint32_t key) {
  ui_portrait p;
  const ui_character_info* r = g_ui_character_info_table != nullptr ? g_ui_character_info_table->find(key) : nullptr;
  if (r == nullptr) return p;
  p.frame = static_cast<int32_t>(r->value_c);
  p.u = r->value_a;
  p.v = r->value_b;
  return p;
}
