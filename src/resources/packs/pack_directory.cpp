#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/debug/debug.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"

namespace {
// Partition whose directories fall back to partition 1's first slot.
constexpr uint32_t boot_partition = 6;
constexpr uint32_t level_partition = 1;
constexpr uint32_t heap_kind = 2;
// Parent chains are data: bounded so that a cycle cannot hang a lookup.
constexpr uint32_t max_parent_depth = 64;

bool aligned4(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 3u) == 0; }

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
  if (owner != nullptr && owner->name_index.indexes(this)) return owner->name_index.find(key.type, key.name);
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
  return e->get_data();
}

pack_directory* pack_directory_fix_up(uint8_t* part0, uint32_t part_size, resource_pack_slot* slot, const char* pack_name) {
  // A directory that fails its checks leaves the slot without an index.
  if (slot != nullptr) slot->name_index.clear();
  if (part0 == nullptr || part_size < sizeof(pack_header) || !aligned4(part0)) {
    debug_printf("pack %s: part 0 of %u bytes holds no pack header\n", pack_name, part_size);
    return nullptr;
  }
  const pack_header* header = reinterpret_cast<const pack_header*>(part0);
  uint64_t directory_end = static_cast<uint64_t>(header->directory_offset) + header->directory_size;
  if (directory_end > part_size || header->directory_size < sizeof(mash_header) ||
      header->directory_offset < sizeof(pack_header) || !aligned4(part0 + header->directory_offset)) {
    debug_printf("pack %s: its directory (%u bytes at %u) lies outside its %u bytes or off a word boundary\n", pack_name,
                 header->directory_size, header->directory_offset, part_size);
    return nullptr;
  }
  mash_info info(2, part0 + header->directory_offset, header->directory_size, true);
  pack_directory* d = info.ok() ? reinterpret_cast<pack_directory*>(info.take(0, 4, sizeof(pack_directory))) : nullptr;
  if (d != nullptr) {
    mash_record_vector<resource_entry>& list = d->entries;
    list.count = info.read_prefix();
    list.data = list.count != 0 ? reinterpret_cast<resource_entry**>(info.take_array(0, 4, list.count, 4)) : nullptr;
    if (list.count != 0 && list.data == nullptr) list.count = 0;
    for (uint32_t i = 0; i < list.count && info.ok(); ++i) list.data[i] = nullptr;
    for (uint32_t i = 0; i < list.count && info.ok(); ++i) {
      resource_entry* e = reinterpret_cast<resource_entry*>(info.take(0, 4, sizeof(resource_entry)));
      if (e == nullptr) break;
      list.data[i] = e;
      e->extra = info.read_presence() ? info.take(0, 4, resource_entry_extra_size) : nullptr;
    }
    list.capacity = list.count;
    list.in_place_extent =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(0)) - reinterpret_cast<uintptr_t>(&list));
    if (info.read_presence()) {
      info.align(0, 4);
      d->extra = info.here(0);
    } else {
      d->extra = nullptr;
    }
  }
  if (d == nullptr || !info.ok()) {
    debug_printf("pack %s: its directory does not fit its %u bytes\n", pack_name, header->directory_size);
    return nullptr;
  }
  info.header->in_use = 1;

  // Everything a walk or a lookup will index is checked once, here.
  const uint32_t n = d->entries.count;
  for (uint32_t i = 0; i < n; ++i) {
    const resource_entry* e = d->entries[i];
    if (!resource_type_valid(e->type)) {
      debug_printf("pack %s: entry %u has type %u, outside the type table\n", pack_name, i, e->type);
      return nullptr;
    }
    if (static_cast<uint64_t>(e->offset) + e->size > part_size) {
      debug_printf("pack %s: entry %u (%u bytes at %u) lies outside the pack's %u bytes\n", pack_name, i, e->size,
                   e->offset, part_size);
      return nullptr;
    }
    // Handlers write into their blocks (in-use marks, fixed-up members): a
    // block that reaches into the directory would rewrite records already
    // checked.
    if (e->size != 0 && e->offset < header->directory_offset + header->directory_size &&
        header->directory_offset < e->offset + e->size) {
      debug_printf("pack %s: entry %u (%u bytes at %u) overlaps the directory\n", pack_name, i, e->size, e->offset);
      return nullptr;
    }
    // Blocks are read as words (headers, records) where they lie; every
    // type's alignment is at least a word.
    if (e->size != 0 && !aligned4(part0 + e->offset)) {
      debug_printf("pack %s: entry %u's block at %u is not on a word boundary\n", pack_name, i, e->offset);
      return nullptr;
    }
  }
  // Each handler owns its block: it marks it in use and fixes its members
  // where they lie, so two blocks sharing bytes would rewrite each other's
  // fixed-up objects (and release what the other never loaded).
  {
    std::vector<uint32_t> order;
    order.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
      if (d->entries[i]->size != 0) order.push_back(i);
    std::sort(order.begin(), order.end(), [d](uint32_t a, uint32_t b) {
      return d->entries[a]->offset < d->entries[b]->offset ||
             (d->entries[a]->offset == d->entries[b]->offset && a < b);
    });
    for (size_t k = 1; k < order.size(); ++k) {
      const resource_entry* before = d->entries[order[k - 1]];
      const resource_entry* after = d->entries[order[k]];
      if (static_cast<uint64_t>(before->offset) + before->size > after->offset) {
        debug_printf("pack %s: entries %u (%u bytes at %u) and %u (%u bytes at %u) share bytes\n", pack_name,
                     order[k - 1], before->size, before->offset, order[k], after->size, after->offset);
        return nullptr;
      }
    }
  }
  for (uint32_t t = 0; t < resource_type_count; ++t) {
    if (d->count[t] == 0) continue;
    if (static_cast<uint64_t>(d->first_index[t]) + d->count[t] > n) {
      debug_printf("pack %s: type %u's %u entries from %u run past the %u entries\n", pack_name, t, d->count[t],
                   d->first_index[t], n);
      return nullptr;
    }
    for (uint32_t i = d->first_index[t]; i < d->first_index[t] + d->count[t]; ++i) {
      if (d->entries[i]->type != t) {
        debug_printf("pack %s: entry %u of type %u lies in type %u's block\n", pack_name, i, d->entries[i]->type, t);
        return nullptr;
      }
    }
  }

  d->self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d));
  d->owner = slot;
  // Pointer words as the file holds them are never followed: the caller
  // links the parent.
  d->parent = nullptr;
  d->merged_package = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    resource_entry* e = d->entries[i];
    // An empty resource has no bytes to point at: its offset is checked
    // against nothing (it may name the part's very end, or any byte), so it
    // gets no data and no object, and lookups hand out nothing for it.
    e->data = e->size != 0 ? part0 + e->offset : nullptr;
    e->object = resource_data_object(e->type, e->data, e->size);
    // The blocks of a mashed class: its handler fixes the object up at the
    // first 4-aligned place of the in-place section, so an object named
    // anywhere else would be released over bytes never fixed up; and
    // nothing lives on fresh bytes, whatever their in-use mark says (the
    // unload releases only what the load marked). Other types' bytes are
    // their readers'.
    if (resource_type_table()[e->type].data_mode != resource_data_mashed || resource_object_size(e->type) == 0 ||
        e->size < sizeof(mash_header))
      continue;
    reinterpret_cast<mash_header*>(e->data)->in_use = 0;
    if (e->object != nullptr && e->object != e->data + sizeof(mash_header)) {
      debug_printf("pack %s: entry %u's object lies at %u of its block, not where its handler places it\n",
                   pack_name, i, static_cast<uint32_t>(static_cast<uint8_t*>(e->object) - e->data));
      e->object = nullptr;
    }
  }
  if (slot != nullptr) slot->name_index.build(d);
  return d;
}
