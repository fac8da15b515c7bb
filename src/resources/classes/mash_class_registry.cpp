/*
 * Holds the registry's state in function-local statics: a map from class hash to entry, a map from
 * class table to hash, and a probe array of pointers into the first map. Registering writes the
 * maps and rebuilds the array whenever a new hash goes in, while find reads the array alone. A
 * search by class table first turns the table into a hash and then takes the same path. No lock is
 * taken, so writes must be over before several threads read.
 */
#include "resources/classes/mash_class_registry.h"

#include <cstring>
#include <unordered_map>
#include <vector>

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

// The lookup table: a power-of-two array of the map's entries, probed
// linearly from the hash's multiplicative slot; an empty slot ends a probe.
// Rebuilt whenever an entry is added (start-up only); the map's nodes do not
// move, so the table can point at them.
struct lookup_table {
  std::vector<const mash_class_entry*> slots;
  uint32_t shift = 32;
};

lookup_table& lookup() {
  static lookup_table table;
  return table;
}

// The top bits of the wrapped product pick the slot: with 8 slots the shift is 29, leaving a value
// from 0 to 7. A 32-bit value may not be shifted by 32 in C++, hence the separate answer for the
// default shift.
uint32_t slot_of(uint32_t hash, uint32_t shift) {
  return shift >= 32 ? 0 : (hash * 2654435769u) >> shift;
}

void rebuild_lookup() {
  auto& map = class_map();
  lookup_table& t = lookup();
  // At most half full.
  uint32_t bits = 1;
  while ((1u << bits) < 2 * map.size()) ++bits;
  // With 3 entries the loop stops at bits = 3, since 8 is the first power of two not below 6; that
  // gives shift 29 and mask 7. The spare slots also guarantee that every probe meets an empty one.
  t.shift = 32 - bits;
  t.slots.assign(size_t(1) << bits, nullptr);
  const uint32_t mask = (1u << bits) - 1;
  for (const auto& [hash, entry] : map) {
    uint32_t i = slot_of(hash, t.shift);
    while (t.slots[i] != nullptr) i = (i + 1) & mask;
    t.slots[i] = &entry;
  }
}

std::unordered_map<uint32_t, uint32_t>& noted_alignments() {
  static std::unordered_map<uint32_t, uint32_t> map;
  return map;
}

// Size and is_own_class come from virtual calls, so the object must already carry its class table.
// The alignment is looked up here because it may have been noted before the entry existed.
void set_table(mash_class_entry& entry, mash_virtual_base* object, const void* table) {
  auto noted = noted_alignments().find(entry.hash);
  if (noted != noted_alignments().end()) entry.alignment = noted->second;
  entry.vtable = table;
  entry.size = object->get_size();
  entry.is_own_class = object->is_a(entry.hash);
}

}  // namespace

bool mash_class_registry::register_class(const uint32_t* hash, mash_virtual_base* object) {
  const void* table;
  std::memcpy(&table, object, sizeof(table));
  auto& map = class_map();
  auto it = map.find(*hash);
  if (it == map.end()) {
    auto placed = map.emplace(*hash, mash_class_entry{*hash, nullptr, mash_class_info_find(*hash), 0, false});
    set_table(placed.first->second, object, table);
    table_map().emplace(table, *hash);
    rebuild_lookup();
    return true;
  }
  // The entry was listed without a table. It is filled in place, so the probe array's pointer to
  // it stays good and no rebuild is needed.
  if (it->second.vtable == nullptr) {
    set_table(it->second, object, table);
    table_map().emplace(table, *hash);
    return true;
  }
  return it->second.vtable == table;
}

void mash_class_registry::register_unbuilt(const mash_class_info* info) {
  if (class_map().emplace(info->hash, mash_class_entry{info->hash, nullptr, info, 0, false}).second) rebuild_lookup();
}

const mash_class_entry* mash_class_registry::find(uint32_t hash) {
  const lookup_table& t = lookup();
  if (t.slots.empty()) return nullptr;
  const uint32_t mask = static_cast<uint32_t>(t.slots.size()) - 1;
  for (uint32_t i = slot_of(hash, t.shift);; i = (i + 1) & mask) {
    const mash_class_entry* entry = t.slots[i];
    // One return serves both ends of the probe: the matching entry, or null from the empty slot
    // that proves the hash absent.
    if (entry == nullptr || entry->hash == hash) return entry;
  }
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

void mash_class_registry::note_alignment(uint32_t hash, uint32_t alignment) {
  // A power of two shares no bit with the number below it: 8 & 7 is 0 and is kept, 12 & 11 is 8
  // and is ignored.
  if (alignment <= 4 || (alignment & (alignment - 1)) != 0) return;
  noted_alignments()[hash] = alignment;
  auto it = class_map().find(hash);
  if (it != class_map().end()) it->second.alignment = alignment;
}
