#pragma once
// The peds and street vendors that scripts hand to the ped manager: one list
// of entity handles each, in the order scripts added them. A handle whose
// entity has died stays until removed; every user of the lists skips it.

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"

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

// What adding a ped asks of the ped manager and the entity model.
// The game installs them with the ped frame's services.
struct scripted_ped_services {
  // Returns the ped to its plain pooled state.
  void (*ped_reset)(entity_base* ped);
  // The entity operation that conglomerates receive the value 2.0 through.
  void (*apply_conglomerate_value)(entity_base* e, float value);
  // The set-up a new ped gets unless its interface table marks it.
  void (*ped_setup)(entity_base* ped);
};
extern service_table<scripted_ped_services> scripted_ped;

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
