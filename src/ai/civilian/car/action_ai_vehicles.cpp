/*
 * Keeps a locked list of vehicle handles, each with a count of its holders, and answers which
 * filed vehicle is nearest and whether a vehicle carries a hostile occupant. An entry leaves the
 * list when its last holder removes it or the list is cleared. A handle can outlive its entity, so
 * the search resolves each one anew and skips those that fail, leaving them filed. It walks a
 * copy, so the list's lock is not held while entities are asked for their place.
 */
#include "ai/civilian/car/action_ai_vehicles.h"

#include <algorithm>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/teams/ai_team_relations.h"
#include "core/locks/recursive_lock.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "entity/actor/actor.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/occupant_interface.h"

namespace {

// Each vehicle once, in filing order, with the number of holders that filed
// it: two car modules may hold one car, and the first to let go must not
// take it off the set.
struct filed_vehicle {
  uint32_t handle;
  uint32_t holders;
};

recursive_lock vehicles_lock{};
// Built on first use, so it is ready whenever it is called. Callers hold vehicles_lock for as long
// as they use the reference or an iterator into it.
std::vector<filed_vehicle>& vehicles() {
  static std::vector<filed_vehicle> set;
  return set;
}

std::vector<filed_vehicle>::iterator find_filed(std::vector<filed_vehicle>& v, uint32_t handle) {
  return std::find_if(v.begin(), v.end(), [handle](const filed_vehicle& f) { return f.handle == handle; });
}

}  // namespace

void action_ai_vehicles_add(uint32_t handle) {
  if (handle == 0) return;
  recursive_lock_guard hold(&vehicles_lock);
  std::vector<filed_vehicle>& v = vehicles();
  auto at = find_filed(v, handle);
  if (at == v.end())
    v.push_back({handle, 1});
  else
    ++at->holders;
}

void action_ai_vehicles_remove(uint32_t handle) {
  recursive_lock_guard hold(&vehicles_lock);
  std::vector<filed_vehicle>& v = vehicles();
  auto at = find_filed(v, handle);
  if (at != v.end() && --at->holders == 0) v.erase(at);
}

void action_ai_vehicles_clear() {
  recursive_lock_guard hold(&vehicles_lock);
  vehicles().clear();
}

std::vector<uint32_t> action_ai_vehicles_snapshot() {
  recursive_lock_guard hold(&vehicles_lock);
  std::vector<uint32_t> out;
  for (const filed_vehicle& f : vehicles()) out.push_back(f.handle);
  return out;
}

entity_base* find_nearest_vehicle(const vector3d& point, float radius) {
  entity_base* nearest = nullptr;
  float best = radius * radius;
  for (uint32_t h : action_ai_vehicles_snapshot()) {
    keld_base* k = entity_from_handle(h);
    if (k == nullptr || !k->is_entity_base()) continue;
    entity_base* e = static_cast<entity_base*>(k);
    if (!e->is_alive()) continue;
    vector3d p;
    e->get_abs_position(p);
    const float d2 = vector3d_length_squared(vector3d_sub(p, point));
    // Because best starts at the squared radius, one comparison checks both range and nearness. A
    // car at (0, 4, 3) gives 25 and is still taken at radius 5; a later one also at 25 is skipped,
    // so the first filed wins.
    if (d2 > best || (nearest != nullptr && d2 == best)) continue;
    best = d2;
    nearest = e;
  }
  return nearest;
}

bool has_hostile_occupant(entity_base* e, uint32_t team) {
  const occupant_interface* seats = e != nullptr ? occupant_interface_of(e) : nullptr;
  if (seats == nullptr || team >= no_team) return false;
  for (uint32_t seat = 0; seat < occupant_interface::seat_count; ++seat) {
    entity_base* occupant = seats->get_actor_in_seat(seat);
    if (occupant == nullptr || !occupant->is_actor()) continue;
    ai_core* core = static_cast<actor*>(occupant)->get_ai_core();
    if (core == nullptr) continue;
    const uint32_t t = ai_core_get_team(core);
    // The occupant's team must hate the given one; the reverse is not asked.
    if (t < no_team && ai_team_hates(t, team)) return true;
  }
  return false;
}
