/*
 * Grants or refuses quest giver pack requests through the shared giver and swap fields; the other
 * methods only pass their calls to the stub log.
 */
#include "world/peds/spawn_tables/region_pack_manager.h"

#include "core/base/stub_log.h"

region_pack_manager* g_region_pack_manager = nullptr;

region_pack_manager::region_pack_manager() {}
region_pack_manager::~region_pack_manager() {}

void region_pack_manager::frame_advance(float dt) { frame_trace("region_pack_manager::frame_advance", dt); }

void region_pack_manager::retire_all(bool characters) {
  stub_call("region_pack_manager::retire_all", characters ? "1" : "0");
}

void region_pack_manager::update_pack_selection() { stub_call("region_pack_manager::update_pack_selection"); }

bool region_pack_manager::request_quest_giver_pack(quest_giver_record* g) {
  if (giver_lock != 0) return false;
  // Tested before the pending swap, so repeating a granted request still succeeds. A null g
  // matches while either pointer is null.
  if (g == giver_current || g == giver_requested) return true;
  if (swap_request != 0) return false;
  giver_requested = g;
  // With a summon pack current, swap_request stays 0, so a later call with another giver can
  // replace this one.
  if (summon_current == nullptr) swap_request = 1;
  return true;
}
