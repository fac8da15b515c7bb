#include "app/combat_links/damage_receive_link.h"

#include "ai/framework/actor_core/ai_core.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/base/interfaces_game.h"
#include "interfaces/damage/hits/damage_receive.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/summon_manager.h"
#include "world/weapons/hit_reactions.h"
#include "world/weapons/weapon_interface.h"

namespace {

// The lock threshold and the kept copy of a hit only apply while the
// manager is there to end what an ally summon started.
bool summon_manager_exists() { return g_summon_manager != nullptr; }

// The ally is the entity its script stored with the manager.
bool is_summoned_ally(const entity_base* e) {
  return g_summon_manager != nullptr && e != nullptr && g_summon_manager->is_stored_actor(e->handle);
}

void summon_add_meter(bool dealt, float amount) {
  if (g_summon_manager != nullptr) g_summon_manager->summon_meter_on_damage(dealt, static_cast<int32_t>(amount));
}

// A weapon names the character holding it; a dropped weapon (or one whose
// holder is gone) has none.
entity_base* weapon_holder_of(entity_base* source) {
  const auto* w = static_cast<const weapon_interface*>(entity_get_interface(source, interface_type_weapon));
  return w != nullptr && w->holder != 0 ? entity_base_from_handle(w->holder) : nullptr;
}

void raise_basic_flag(entity_base* victim, uint32_t flag) { ai_set_basic_flag(victim, flag, true); }

// The damage path hands these only entities whose kind says vehicle.
vehicle* as_vehicle(entity_base* e) { return e != nullptr && e->is_vehicle() ? static_cast<vehicle*>(e) : nullptr; }


void vehicle_damage_parts(entity_base* v, const vector3d& point, float amount) {
  if (vehicle* car = as_vehicle(v)) vehicle_damage_parts_in_radius(car, amount, point);
}

void vehicle_last_attacker(entity_base* v, uint32_t attacker) {
  if (vehicle* car = as_vehicle(v)) vehicle_set_last_attacker(car, attacker);
}

bool occupant_hated_by(entity_base* v, uint32_t team) {
  const occupant_interface* seats = occupant_interface_of(v);
  return seats != nullptr && seats->has_hated_occupant(static_cast<int32_t>(team));
}

}  // namespace

void damage_receive_answers(interfaces_game_services& s) {
  s.summon_manager_exists = summon_manager_exists;
  s.is_summoned_ally = is_summoned_ally;
  s.summon_add_meter = summon_add_meter;
  s.weapon_holder_of = weapon_holder_of;
  // combat_modifier and ai_notify_damaged keep their declared defaults: the
  // AI core keeps no combat modifier and hears its damage as DAMAGED.
  s.ai_set_flag = raise_basic_flag;
  s.partial_body_hit = weapon_partial_body_hit;
  s.apply_hit_reaction = weapon_apply_hit_reaction;
  s.quest_damage_dealt = [](uint32_t attack, entity_base* victim, int32_t raw, bool died, bool vehicle_attacker) {
    if (g_quest_manager == nullptr) return;
    quest_damage d;
    if (const damage_attack_description* a = damage_attack_of(attack)) {
      d.flags = a->flags;
      d.flags2 = a->flags2;
    }
    // A blow the damage path marks as a vehicle's is the quests' special hit.
    g_quest_manager->on_damage(&d, victim, raw, died, vehicle_attacker);
  };
  s.quest_experience_pools = [](entity_base* victim, int32_t* pools) {
    // 23 and 17 for a victim no combat reward record names.
    uint32_t a = 23, b = 17;
    if (g_quest_manager != nullptr) g_quest_manager->experience_pools(victim, &a, &b);
    pools[0] = static_cast<int32_t>(a);
    pools[1] = static_cast<int32_t>(b);
  };
  // TODO(vehicle): vehicle_set_impact stays declared: which two records
  // are a vehicle's drive records, where its impact record (a cleared word
  // and a push vector) and its impact strength lie, what sets the strength
  // and what reads the record are not known.
  s.vehicle_damage_parts = vehicle_damage_parts;
  s.vehicle_set_last_attacker = vehicle_last_attacker;
  s.occupant_hated_by = occupant_hated_by;
}

void remove_damage_receive_services() { damage_victim_list_free(); }
