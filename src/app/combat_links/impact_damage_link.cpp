/*
 * Passes the landings, falls and wall hits that AI code reports on to the damage interface of the
 * actor concerned, and answers two lookups by entity handle. Install puts three functions into the
 * ai_damage table and remove resets that table. The two handle lookups go into a table the caller
 * hands over, so installing and resetting that one stays with the caller.
 */
#include "app/combat_links/impact_damage_link.h"

#include "ai/framework/states/bases/ai_damage_services.h"
#include "app/world_frame/world.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "world/objects/triggers/trigger.h"

namespace {

// Combat and jump landings are impact kind 5, from nobody.
constexpr uint32_t landing_kind = 5;

// The flight's landing hurts when it takes a point or more (a die-on-impact
// actor: when it had any to lose).
bool flight_fall_damage(actor* a, float fall_speed) {
  damage_interface* d = damage_interface_of(a);
  return d != nullptr && d->apply_fall_damage(fall_speed, 0.0f, nullptr, landing_kind) >= 1;
}

void wounded_fall_damage(actor* victim, float speed, float min_points, entity_base* attacker, int32_t kind) {
  if (damage_interface* d = damage_interface_of(victim))
    d->apply_fall_damage(speed, min_points, attacker, static_cast<uint32_t>(kind));
}

void wounded_wall_damage(actor* victim, float speed, float angle, float min_points, entity_base* attacker) {
  if (damage_interface* d = damage_interface_of(victim)) d->apply_wall_damage(speed, angle, min_points, attacker);
}

void destroy_entity(uint32_t handle) {
  // Handle 0 is never looked up. A handle that finds no entity, or a call while no world stands,
  // does nothing.
  entity_base* e = handle != 0 ? entity_base_from_handle(handle) : nullptr;
  if (e != nullptr && g_world != nullptr) world_destroy_entity(&g_world->entity_list, e);
}

uint32_t trigger_entered_entity(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  // The type test must come first, since static_cast checks nothing. The answer is 0 both for a
  // missing entity and for one that is no trigger.
  return k != nullptr && k->is_trigger() ? static_cast<trigger*>(k)->last_entity : 0u;
}

}  // namespace

void install_impact_damage_services() {
  // Starts from a copy of the current table, so hooks other than these three keep their values.
  ai_damage_services ai = ai_damage();
  ai.landing_fall_damage = flight_fall_damage;
  ai.apply_fall_damage = wounded_fall_damage;
  ai.apply_wall_damage = wounded_wall_damage;
  ai_damage.install(ai);
}

void impact_damage_answers(interfaces_game_services& d) {
  d.trigger_entered_entity = trigger_entered_entity;
  d.destroy_entity = destroy_entity;
}

void remove_impact_damage_services() {
  ai_damage.reset();
}
