#include "world/objects/city_shape/anchor_collection.h"

#include <cstring>

#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "world/streaming/regions/region.h"
#include "world/support/anchor_markers.h"

namespace {

recursive_lock lock{};

// The region whose name is the pack's, when the world has a region table.
region* region_of_pack(const worldly_pack_slot* slot) {
  region_table* table = world_region_table();
  return slot != nullptr && table != nullptr ? region_table_find(table, slot->key.name) : nullptr;
}

}  // namespace

recursive_lock& anchor_lock() { return lock; }

void anchor_collection::unmash(mash_info& info, void* owner, uint32_t section) {
  anchors.unmash_count(info, owner, section);
  anchors.unmash(info, this, section);
}

std::list<anchor_list_element>& anchor_collection_list() {
  static std::list<anchor_list_element> collections;
  return collections;
}

void anchor_collection_link(anchor_collection* c) {
  if (c->anchor_count() == 0) return;
  recursive_lock_guard guard(&lock);
  std::list<anchor_list_element>& list = anchor_collection_list();
  list.push_back(anchor_list_element{{0, 0, 0}});
  c->list_element = &list.back();
}

void anchor_collection_unlink(anchor_collection* c) {
  if (c->list_element == nullptr) return;
  recursive_lock_guard guard(&lock);
  std::list<anchor_list_element>& list = anchor_collection_list();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (&*it == c->list_element) {
      list.erase(it);
      break;
    }
  c->list_element = nullptr;
}

void anchor_collection_release(resource_entry* entry) { release_resource<anchor_collection>(entry); }

uint32_t anchor_collection_resource_handler::process_entry(uint32_t unloading, resource_entry* entry,
                                                           time_budget* timer) {
  recursive_lock_guard guard(&lock);
  return unloading ? unload(entry, timer) : load(entry, timer);
}

uint32_t anchor_collection_resource_handler::load(resource_entry* entry, time_budget* timer) {
  if (next_anchor == -1) {
    collection = unmash_resource<anchor_collection>(entry);
    if (collection == nullptr) return 0;  // reported; nothing to add
    anchor_collection_link(collection);
    owning_region = region_of_pack(owner);
    next_anchor = 0;
  }
  // The time check comes before each anchor: a call that starts with the
  // budget spent adds nothing.
  while (!budget_exhausted(timer) && static_cast<uint32_t>(next_anchor) < collection->anchor_count()) {
    world_game().add_anchor(collection, static_cast<uint32_t>(next_anchor), owning_region);
    ++next_anchor;
  }
  if (static_cast<uint32_t>(next_anchor) < collection->anchor_count()) return 1;
  if (owning_region != nullptr) owning_region->anchor_collection = collection;
  next_anchor = -1;
  return 0;
}

uint32_t anchor_collection_resource_handler::unload(resource_entry* entry, time_budget* timer) {
  auto* c = static_cast<anchor_collection*>(entry->get_object());
  // A collection whose load failed (or never ran) holds nothing to remove.
  if (c == nullptr || entry->data == nullptr || reinterpret_cast<mash_header*>(entry->data)->in_use == 0) {
    next_anchor = -1;
    return 0;
  }
  if (next_anchor == -1) next_anchor = 0;
  while (!budget_exhausted(timer) && static_cast<uint32_t>(next_anchor) < c->anchor_count()) {
    world_game().remove_anchor(c, static_cast<uint32_t>(next_anchor));
    ++next_anchor;
  }
  if (static_cast<uint32_t>(next_anchor) < c->anchor_count()) return 1;
  anchor_collection_unlink(c);
  // The region must not keep a collection whose memory goes with its pack.
  if (region* r = region_of_pack(owner); r != nullptr && r->anchor_collection == c) r->anchor_collection = nullptr;
  anchor_collection_release(entry);
  next_anchor = -1;
  return 0;
}

// The defaults make and remove the anchors' marker entities, which is what
// the game does; only tests install counters over them.
const service_default_declared anchor_system_add_declared{world_game, "add_anchor", "the anchor markers answer"};
const service_default_declared anchor_system_remove_declared{world_game, "remove_anchor",
                                                             "the anchor markers answer"};
