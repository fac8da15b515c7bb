/*
 * Deals one amount of damage, with no fall-off over distance, to entities whose position lies in a
 * sphere. world_radius_damage either hands over to hurt_hero, or finds the district at the centre,
 * gathers the connected regions the sphere reaches and runs hurt_region over each. Both paths get
 * a direction from in_range, which damage_call turns into a hit point, and pain follows for
 * victims with the hero mark. Nothing remembers who was hurt, so an entity in the sets of two
 * gathered regions is hurt twice.
 */
#include "world/objects/radius_damage.h"

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/vector4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_interface_services.h"
#include "interfaces/damage/damage_interface_calls.h"
#include "interfaces/player/player_interface_blocking.h"
#include "render/city/visibility/region_visibility.h"
#include "world/streaming/district_streaming.h"
#include "world/streaming/regions/region.h"
#include "entity/model/services/game_state.h"

namespace {

// In range when |d|^2 <= r^2: a point exactly on the sphere counts, and a
// radius of 0 still reaches an entity standing at the centre.
bool in_range(const entity_base* e, const vector3d& centre, float radius, vector4& direction) {
  const matrix4x4& po = *e->world_po;
  const vector4 d(po.m[3][0] - centre.x, po.m[3][1] - centre.y, po.m[3][2] - centre.z, 0.0f);
  // The negated <= makes a NaN distance or radius count as out of range, where a plain > would let
  // it through. The radius is squared, so here -3 reaches as far as 3.
  if (!(d.x * d.x + d.y * d.y + d.z * d.z <= radius * radius)) return false;
  direction = vector4_normalize3(d);
  return true;
}

// Truncated toward zero. A script may hand any float: one beyond the range
// of a whole number takes the nearest end, and NaN gives 0.
int32_t whole_damage(float amount) {
  if (!(amount == amount)) return 0;
  // 2147483648 is 2^31, the first float past the range, as INT32_MAX itself has no exact float.
  // Casting a value out of range would be undefined behaviour.
  if (amount >= 2147483648.0f) return INT32_MAX;
  if (amount <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(amount);
}

// n is a unit vector away from the centre, so the hit point lies one unit beyond the victim:
// centre z 5 and victim z 8 give a point at z 9.
void damage_call(entity_base* victim, generic_interface* damage, float amount, const vector4& n) {
  const matrix4x4& po = *victim->world_po;
  damage_interface_apply_damage(
      damage, damage_apply_arguments{victim,
                                     0,
                                     whole_damage(amount),
                                     8,
                                     3,
                                     quat3_record(6, 0.0f),
                                     quat3_record(6, 0.0f),
                                     vector3d(po.m[3][0] + n.x, po.m[3][1] + n.y, po.m[3][2] + n.z),
                                     vector3d(n.x, n.y, n.z),
                                     0,
                                     string_hash(),
                                     vector3d(0.0f, 0.0f, 0.0f),
                                     10,
                                     {0, 0, 0}});
}

void pain(entity_base* victim) {
  if (interface_table_has_sound(victim)) entity_interfaces().sound_post_event(victim, string_hash("pain").value);
}

// A mission-tracked entity must have a player interface that is not
// blocking.
bool player_open(const entity_base* e) {
  const generic_interface* player = entity_get_interface(e, interface_type_player);
  return player != nullptr && !player_interface_is_blocking(player);
}

// Visibility, life and team play no part here: the hero needs a position in range, a damage
// interface and a player interface that is not blocking.
void hurt_hero(const vector3d& centre, float radius, float damage) {
  entity* hero = game_hero_entity();
  if (hero == nullptr || hero->world_po == nullptr) return;
  vector4 n;
  if (!in_range(hero, centre, radius, n)) return;
  generic_interface* damage_iface = entity_get_interface(hero, interface_type_damage);
  if (damage_iface == nullptr || !player_open(hero)) return;
  damage_call(hero, damage_iface, damage, n);
  pain(hero);
}

// Asks whether the victim's team likes the given one, not the reverse. Entities that are not
// actors, and actors without an AI core, are not spared.
bool spared_by_team(const entity* e, uint32_t team) {
  if (team == ai_team_none || !e->is_actor()) return false;
  const ai_core* core = static_cast<const actor*>(e)->get_ai_core();
  return core != nullptr && actor_ai().team_likes(actor_ai().team(core), team);
}

void hurt_region(region* r, const vector3d& centre, float radius, float damage, bool spare_mission_tracked,
                 uint32_t team) {
  // Held across the damage calls; being recursive, it can be taken again on this thread by a call
  // that changes the set.
  recursive_lock_guard hold(&r->lock);
  // The damage calls may take an entity out of the region's set: walk a
  // copy made under the same lock, in the set's order.
  const std::vector<entity*> ring(r->entities.begin(), r->entities.end());
  for (entity* e : ring) {
    if (!e->is_visible_now()) continue;
    const bool tracked = e->is_hero();
    if (spare_mission_tracked && tracked) continue;
    if (spared_by_team(e, team)) continue;
    if (e->world_po == nullptr) continue;
    vector4 n;
    if (!in_range(e, centre, radius, n)) continue;
    generic_interface* damage_iface = entity_get_interface(e, interface_type_damage);
    if (damage_iface == nullptr || !e->is_alive()) continue;
    if (tracked) {
      if (!player_open(e)) continue;
      damage_call(e, damage_iface, damage, n);
      // tracked dates from before the damage call; the mark is read again, so pain goes only to a
      // victim that still has it.
      if (e->is_hero()) pain(e);
    } else {
      damage_call(e, damage_iface, damage, n);
    }
  }
}

}  // namespace

void world_radius_damage(const vector3d& centre, float radius, float damage, bool hero_only,
                         bool spare_mission_tracked, uint32_t team) {
  if (hero_only) {
    hurt_hero(centre, radius, damage);
    return;
  }
  region* district = find_district_for_point(centre, nullptr);
  if (district == nullptr) return;
  connected_region_list list{};
  region_walk_connected(list, district, centre, radius, true);
  for (uint32_t i = 0; i < list.count; ++i)
    hurt_region(list.regions[i], centre, radius, damage, spare_mission_tracked, team);
}
