/*
 * Turns a loaded entry vector into usable pointers in two passes: the first takes the slot array
 * and then the entries behind it, the second packs the slots so that just entries with a valid
 * hand and category stay.
 */
#include "ai/weapons/ai_weapon_entry.h"

#include "core/debug/debug.h"

bool ai_weapon_entries_unmash(ai_weapon_entry_vector& v, mash_info& info, uint32_t section) {
  const uint32_t count = v.count;
  v.data = nullptr;
  v.capacity = 0;
  v.owns_elements = 0;
  if (count == 0) {
    v.in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                              reinterpret_cast<uintptr_t>(&v));
    return info.ok();
  }
  auto** slots = reinterpret_cast<ai_weapon_entry**>(info.take_array(section, 4, count, sizeof(ai_weapon_entry*)));
  if (slots == nullptr) {
    v.count = 0;
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto* e = reinterpret_cast<ai_weapon_entry*>(info.take(section, 4, sizeof(ai_weapon_entry)));
    if (e == nullptr) {
      v.count = 0;
      return false;
    }
    slots[i] = e;
  }
  // The description holds names and values only; the weapon interface reads
  // it as it lies when the weapon is spawned.
  uint32_t kept = 0;
  // Runs after the whole array has been taken, so a dropped entry still moves the cursor past its
  // bytes. With hands 2, 0 and 1, the last two entries move down to slots 0 and 1 and slot 2
  // becomes null.
  for (uint32_t i = 0; i < count; ++i) {
    ai_weapon_entry* e = slots[i];
    if (e->hand >= ai_weapon_hand_count || e->category >= ai_weapon_category_count) {
      debug_printf("ai_weapon_entry 0x%08x: hand %u category %u out of range, entry dropped\n", e->weapon_name(),
                   e->hand, e->category);
      continue;
    }
    slots[kept++] = e;
  }
  for (uint32_t i = kept; i < count; ++i) slots[i] = nullptr;
  v.data = slots;
  v.count = kept;
  v.capacity = kept;
  v.in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                            reinterpret_cast<uintptr_t>(&v));
  return true;
}
