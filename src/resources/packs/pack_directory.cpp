#include <cstdint>

#include "resources/packs/pack_format.h"
#include "resources/packs/resource_pack_slot.h"
#include "resources/packs/resource_partition.h"

namespace {
// Partition whose directories fall back to partition 1's first slot.
constexpr uint32_t boot_partition = 6;
constexpr uint32_t level_partition = 1;
constexpr uint32_t heap_kind = 2;
// Parent chains are data: bounded so that a cycle cannot hang a lookup.
constexpr uint32_t max_parent_depth = 64;

resource_entry* search_chain(const pack_directory* d, resource_key key, pack_directory** found, uint32_t depth) {
  if (d == nullptr || depth > max_parent_depth) return nullptr;
  if (resource_entry* e = d->find_in_type(key)) {
    if (found != nullptr) *found = const_cast<pack_directory*>(d);
    return e;
  }
  resource_partition* p = d->owner != nullptr ? d->owner->partition : nullptr;
  if (p != nullptr && p->index == boot_partition) {
    worldly_pack_slot* first = resource_partition_first_slot(level_partition);
    if (first != nullptr && first->state == pack_slot_loaded && first->directory != nullptr) {
      if (resource_entry* e = first->directory->find_in_type(key)) {
        if (found != nullptr) *found = first->directory;
        return e;
      }
    }
  }
  if (d->parent != nullptr && d->parent != d)
    if (resource_entry* e = search_chain(d->parent, key, found, depth + 1)) return e;
  if (p != nullptr && p->kind == heap_kind) {
    for (worldly_pack_slot* s : p->slots) {
      if (s->state != pack_slot_loaded || s->directory == nullptr || s->directory == d) continue;
      if (resource_entry* e = s->directory->find_in_type(key)) {
        if (found != nullptr) *found = s->directory;
        return e;
      }
    }
  }
  return nullptr;
}
}  // namespace

resource_entry* pack_directory::find_in_type(resource_key key) const {
  if (!resource_type_valid(key.type)) return nullptr;
  int32_t lo = static_cast<int32_t>(first_index[key.type]);
  int32_t hi = lo + static_cast<int32_t>(count[key.type]);
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    resource_entry* e = entries.data[mid];
    if (key.name < e->name)
      hi = mid;
    else if (key.name > e->name)
      lo = mid + 1;
    else
      return e;
  }
  return nullptr;
}

resource_entry* pack_directory::search(resource_key key, pack_directory** found) const {
  if (found != nullptr) *found = nullptr;
  return search_chain(this, key, found, 0);
}

bool pack_directory::find_entry(resource_key key, uint32_t* size, resource_pack_slot** slot,
                                resource_entry** entry) const {
  if (key.name == 0 || owner == nullptr || !owner->is_searchable()) return false;
  pack_directory* found = nullptr;
  resource_entry* e = search(key, &found);
  if (e == nullptr) return false;
  if (size != nullptr) *size = e->size;
  if (slot != nullptr) *slot = found->owner;
  if (entry != nullptr) *entry = e;
  return true;
}

void* pack_directory::get_resource(resource_key key, uint32_t* size, resource_pack_slot** slot) const {
  resource_entry* e = nullptr;
  uint32_t s = 0;
  resource_pack_slot* where = nullptr;
  if (!find_entry(key, &s, &where, &e) || e->data == nullptr) return nullptr;
  if (size != nullptr) *size = s;
  if (slot != nullptr) *slot = where;
  return resource_data_object(e->type, e->data);
}
