/*
 * Keeps the script-supplied peds and vendors as two handle lists in one shared object. Adding
 * resolves the handle, rejects duplicates and passes the game-side work to world_game(); removing
 * works on the bare handle, so a dead entity's entry can still be taken out.
 */
#include "world/peds/crowd/scripted_ped_lists.h"

#include <algorithm>

#include "entity/model/entity_base.h"
#include "entity/interface_tables/entity_interface_table.h"

namespace {

constexpr uint32_t ped_setup_done_bit = 1u << 15;
constexpr float conglomerate_value = 2.0f;

bool contains(const std::vector<uint32_t>& list, uint32_t handle) {
  return std::find(list.begin(), list.end(), handle) != list.end();
}

}  // namespace

bool scripted_ped_lists::has_ped(uint32_t handle) const { return contains(peds, handle); }
bool scripted_ped_lists::has_vendor(uint32_t handle) const { return contains(vendors, handle); }

void scripted_ped_lists::clear() {
  peds.clear();
  vendors.clear();
}

scripted_ped_lists& ped_lists() {
  static scripted_ped_lists lists;
  return lists;
}


void peds_add_ped_entity(uint32_t entity_handle, float front) {
  entity_base* e = entity_base_from_handle(entity_handle);
  if (e == nullptr) return;
  scripted_ped_lists& lists = ped_lists();
  // Checked before the reset, so adding a listed ped again neither resets nor moves it.
  if (lists.has_ped(e->handle)) return;
  world_game().ped_reset(e);
  // An insert at the front shifts the other entries, so an index kept from before then names a
  // different ped.
  if (front != 0.0f)
    lists.peds.insert(lists.peds.begin(), e->handle);
  else
    lists.peds.push_back(e->handle);
  if (e->is_conglomerate()) world_game().apply_conglomerate_value(e, conglomerate_value);
  // An entity without an interface table counts as not set up.
  if (e->interfaces == nullptr || (e->interfaces->mask & ped_setup_done_bit) == 0) world_game().ped_setup(e);
}

void peds_add_vendor_entity(uint32_t entity_handle) {
  entity_base* e = entity_base_from_handle(entity_handle);
  if (e == nullptr) return;
  scripted_ped_lists& lists = ped_lists();
  if (lists.has_vendor(e->handle)) return;
  lists.vendors.push_back(e->handle);
  if (e->is_conglomerate()) world_game().apply_conglomerate_value(e, conglomerate_value);
}

namespace {

void remove_handle(std::vector<uint32_t>& list, uint32_t handle) {
  // Zero stands for no entity, so there is nothing to look for.
  if (handle == 0) return;
  list.erase(std::remove(list.begin(), list.end(), handle), list.end());
}

}  // namespace

void peds_remove_ped_entity(uint32_t entity_handle) { remove_handle(ped_lists().peds, entity_handle); }
void peds_remove_vendor_entity(uint32_t entity_handle) { remove_handle(ped_lists().vendors, entity_handle); }
