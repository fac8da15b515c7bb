#include "world/streaming/district_entry.h"

#include <memory>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"
#include "world/streaming/regions/region.h"

uint8_t district_unresolved_references = 0;

namespace {

constexpr uint32_t entity_list_type = 89;
constexpr uint32_t traffic_light_info_type = 13;

struct index_table_pool {
  recursive_lock lock{};
  std::vector<std::unique_ptr<int32_t[]>> blocks;
  std::vector<int32_t*> free_list;
  uint32_t in_use = 0;
};

index_table_pool& pool() {
  static index_table_pool p;
  return p;
}

}  // namespace

void district_entry_bind_resources(region* r, uint32_t name_hash, uint32_t district_index) {
  if (r == nullptr) return;
  void* entities = resource_find(resource_key(name_hash, entity_list_type), nullptr, nullptr);
  r->traffic_light_info = resource_find(resource_key(name_hash, traffic_light_info_type), nullptr, nullptr);
  if (r->traffic_light_info == nullptr) return;
  // TODO(ai): each reference of the traffic-light info is to be replaced by
  // the entity the entity list resolves for it (traffic_light_info_resolve
  // with district_index). Missing: the type-13 class (24 bytes: the name
  // word at 0 that the loader overwrites, the vector of 12-byte
  // traffic_light_record entries at 4, as the cosmetic environment set
  // keeps its vector, and a word at 20 nothing reads), its mashable
  // handler registered for type 13, and demo districts that carry the
  // records. Not known: which table of entities a record's index
  // addresses (only that it comes with the district's entity list). Until
  // then the resource is kept unread.
  (void)entities;
  (void)district_index;
  district_unresolved_references = 0;
}

int32_t* district_index_table_take() {
  index_table_pool& p = pool();
  recursive_lock_guard guard(&p.lock);
  if (p.free_list.empty()) {
    p.blocks.emplace_back(new int32_t[district_index_table_words]);
    p.free_list.push_back(p.blocks.back().get());
  }
  int32_t* table = p.free_list.back();
  p.free_list.pop_back();
  ++p.in_use;
  for (uint32_t i = 0; i < district_index_table_words; ++i) table[i] = -1;
  return table;
}

void district_index_table_give(int32_t* table) {
  if (table == nullptr) return;
  index_table_pool& p = pool();
  recursive_lock_guard guard(&p.lock);
  p.free_list.push_back(table);
  --p.in_use;
}

uint32_t district_index_tables_made() { return static_cast<uint32_t>(pool().blocks.size()); }
uint32_t district_index_tables_in_use() { return pool().in_use; }
