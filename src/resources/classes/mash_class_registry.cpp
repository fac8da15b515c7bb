#include "resources/classes/mash_class_registry.h"

#include <cstring>
#include <unordered_map>

#include "resources/classes/mash_class_table.h"
#include "resources/mash/mash_virtual_base.h"

namespace {

std::unordered_map<uint32_t, mash_class_entry>& class_map() {
  static std::unordered_map<uint32_t, mash_class_entry> map;
  return map;
}

std::unordered_map<const void*, uint32_t>& table_map() {
  static std::unordered_map<const void*, uint32_t> map;
  return map;
}

}  // namespace

bool mash_class_registry::register_class(const uint32_t* hash, mash_virtual_base* object) {
  const void* table;
  std::memcpy(&table, object, sizeof(table));
  auto& map = class_map();
  auto it = map.find(*hash);
  if (it == map.end()) {
    map.emplace(*hash, mash_class_entry{*hash, table, mash_class_info_find(*hash)});
    table_map().emplace(table, *hash);
    return true;
  }
  if (it->second.vtable == nullptr) {
    it->second.vtable = table;
    table_map().emplace(table, *hash);
    return true;
  }
  return it->second.vtable == table;
}

void mash_class_registry::register_unbuilt(const mash_class_info* info) {
  class_map().emplace(info->hash, mash_class_entry{info->hash, nullptr, info});
}

const mash_class_entry* mash_class_registry::find(uint32_t hash) {
  auto& map = class_map();
  auto it = map.find(hash);
  return it == map.end() ? nullptr : &it->second;
}

const mash_class_entry* mash_class_registry::find_by_table(const void* vtable) {
  auto& tables = table_map();
  auto it = tables.find(vtable);
  return it == tables.end() ? nullptr : find(it->second);
}

uint32_t mash_class_registry::count() { return static_cast<uint32_t>(class_map().size()); }

uint32_t mash_class_registry::count_listed(uint8_t library, bool built_only) {
  uint32_t n = 0;
  for (const auto& [hash, entry] : class_map())
    if (entry.info != nullptr && entry.info->library == library && entry.info->registered &&
        (!built_only || entry.vtable != nullptr))
      ++n;
  return n;
}
