#include "ui/hud/ui_character_info_table.h"

ui_character_info_table* g_ui_character_info_table = nullptr;

const ui_character_info* ui_character_info_table::find(uint32_t key) const {
  auto it = records.find(key);
  return it != records.end() ? &it->second : nullptr;
}

uint32_t ui_character_info_table::key_of_index(int32_t index) const {
  for (const auto& [key, record] : records)
    if (record.index == index) return key;
  return 0;
}

int32_t ui_character_info_table::index_of_key(uint32_t key) const {
  const ui_character_info* r = find(key);
  return r != nullptr ? r->index : -1;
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
