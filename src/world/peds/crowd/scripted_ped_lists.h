#pragma once
// The peds and street vendors that scripts hand to the ped manager: one list
// of entity handles each, in the order scripts added them. A handle whose
// entity has died stays until removed; every user of the lists skips it.

#include <cstdint>
#include <vector>

#include "world/world_game.h"

class entity_base;

struct scripted_ped_lists {
  std::vector<uint32_t> peds;
  std::vector<uint32_t> vendors;

  bool has_ped(uint32_t handle) const;
  bool has_vendor(uint32_t handle) const;
  void clear();
};
// The process-wide lists.
scripted_ped_lists& ped_lists();

// What it asks of the game is world_game's (world/world_game.h).

// Script function "peds_add_ped_entity(entity, num)": a ped not yet listed is
// reset, listed (at the front when the flag is not 0, else at the end), given
// 2.0 when it is a conglomerate and set up unless its interface table has
// bit 15 of its mask. A handle that does not resolve is ignored.
void peds_add_ped_entity(uint32_t entity_handle, float front);
// Script function "peds_add_vendor_entity(entity)": a vendor not yet listed
// is appended and given 2.0 when it is a conglomerate.
void peds_add_vendor_entity(uint32_t entity_handle);
// Script functions "peds_remove_ped_entity(entity)" and
// "peds_remove_vendor_entity(entity)": the handle leaves its list, whether
// or not its entity still lives; nothing else changes.
void peds_remove_ped_entity(uint32_t entity_handle);
void peds_remove_vendor_entity(uint32_t entity_handle);
