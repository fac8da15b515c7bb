/*
 * Turns the crossings of a water box's triggers into water events and keeps the actor's AI, its
 * swimming flag and its hit points in step. The four callbacks share one path: find the entity
 * named by the trigger's event, raise the events, then update the AI's lists. Raising an event
 * runs listeners that may destroy the entity, so its handle is saved first and looked up again
 * before the pointer is next used. The box's handle arrives as the value filed with each callback.
 */
#include "interfaces/water_events.h"

#include <atomic>

#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/water_box.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/standing_interface.h"
#include "script/events/script_event_raise.h"


namespace {

using args = script_event_args_entity_num_water_box;

// Relaxed atomics are enough here: each is a lone tally, and no other data is published through
// it.
std::atomic<uint32_t> g_volume_entries{0};
std::atomic<uint32_t> g_drowned{0};

// The entity a trigger's event names, when it still lives. The triggers
// raise their enter and leave script events with the crossing entity first.
entity_base* crossing_entity(event* e) {
  if (e == nullptr) return nullptr;
  // The static casts below check nothing themselves, so the class hash has to match first; an
  // event of another class gives null.
  const uint32_t cls = e->get_class_hash();
  uint32_t handle = 0;
  if (cls == script_event_hashes(script_event_type::EXTENDED_LEAVE).class_name)
    handle = static_cast<brisc_sle_EXTENDED_LEAVE_t*>(e)->parameters.entity;
  else if (cls == script_event_hashes(script_event_type::EXTENDED_ENTER).class_name)
    handle = static_cast<brisc_sle_EXTENDED_ENTER_t*>(e)->parameters.entity;
  else
    return nullptr;
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_entity() ? static_cast<entity_base*>(k) : nullptr;
}

// The water's surface height at the entity; its own height when the box is
// gone or has no geometry.
float water_height_at(entity_base* e, uint32_t box_handle) {
  vector3d p;
  e->get_abs_position(p);
  keld_base* k = entity_from_handle(box_handle);
  // Returns the entity's own height, so the event still carries a usable number without a box.
  if (k == nullptr || !k->is_water_box()) return p.y;
  return static_cast<water_box*>(k)->get_water_height(p);
}

template <class EVENT_CLASS>
void raise_with_height(entity_base* e, uint32_t box) {
  // The arguments, height included, are worked out before the raise, while the entity is known to
  // live. Callers must look the handle up again afterwards.
  raise_script_library_event<EVENT_CLASS>(e->handle, args{e->handle, water_height_at(e, box), box});
}

bool actor_with_ai(entity_base* e) { return e->is_actor() && interfaces_ai().has_ai_core(e); }

void set_swimming(entity_base* e, bool on) {
  generic_interface* i = entity_get_interface(e, interface_type_standing);
  if (i != nullptr) static_cast<standing_interface*>(i)->set_bit(standing_interface::flag_allow_swimming, on);
}

// The hero that leaves the water dead tells its death handling.
void raise_if_hero_died(entity_base* e) {
  // Callers raise this last and do not touch the entity after it, so no further handle check is
  // needed.
  if (e->is_hero() && !e->is_alive()) raise_event(event_id::HERO_DIED_WATER_LEAVE, e->handle);
}

}  // namespace

void water_volume_enter(event* ev, uint32_t, uint32_t box) {
  entity_base* e = crossing_entity(ev);
  if (e == nullptr) return;
  const uint32_t who = e->handle;
  // Counts whatever entity crosses, non-actors included, before any listener runs.
  g_volume_entries.fetch_add(1, std::memory_order_relaxed);
  raise_event(event_id::WATER_ENTER, who);
  // A listener may have destroyed the entity.
  if (entity_from_handle(who) != e) return;
  // The extended event goes to the global listeners only.
  raise_script_library_event<brisc_sle_EXTENDED_WATER_ENTER_t>(0, args{who, water_height_at(e, box), box});
  if (entity_from_handle(who) != e || !e->is_actor()) return;
  const bool with_ai = interfaces_ai().has_ai_core(e);
  // The hero counts as a swimmer even without an AI; it then returns below with no volume filed,
  // but it does not drown. Another actor needs both an AI and its permission.
  const bool swims = e->is_hero() || (with_ai && interfaces_ai().allow_swimming(e) != 0);
  if (swims) {
    if (!with_ai) return;
    interfaces_ai().add_water_volume(e, box);
    if (!e->is_hero()) set_swimming(e, true);
    return;
  }
  // One that cannot swim drowns at once.
  if (damage_interface* d = damage_interface_of(e)) {
    g_drowned.fetch_add(1, std::memory_order_relaxed);
    d->set_hit_points(0, false, nullptr, nullptr);
  }
}

void water_volume_leave(event* ev, uint32_t, uint32_t box) {
  entity_base* e = crossing_entity(ev);
  if (e == nullptr) return;
  const uint32_t who = e->handle;
  raise_event(event_id::WATER_LEAVE, who);
  // A listener may have destroyed the entity.
  if (entity_from_handle(who) != e) return;
  raise_with_height<brisc_sle_EXTENDED_WATER_LEAVE_t>(e, box);
  if (entity_from_handle(who) != e) return;
  const bool with_ai = actor_with_ai(e);
  const int32_t allowed = with_ai ? interfaces_ai().allow_swimming(e) : 0;
  // A non-hero that may not swim stops here, with its list and flag as they were. The hero goes on
  // even without an AI, so that its death is still reported.
  if (!e->is_hero() && allowed == 0) return;
  // The order of the tests matters: the removal runs for the hero too, and only then is the hero
  // kept from the flag change. With volumes {7, box} one remains after the removal and swimming
  // stays on; with {box} none remains and it is switched off.
  if (with_ai && interfaces_ai().remove_water_volume(e, box) == 0 && !e->is_hero()) set_swimming(e, false);
  raise_if_hero_died(e);
}

void water_surface_enter(event* ev, uint32_t, uint32_t box) {
  entity_base* e = crossing_entity(ev);
  if (e == nullptr) return;
  const uint32_t who = e->handle;
  raise_with_height<brisc_sle_EXTENDED_WATER_SURFACE_ENTER_t>(e, box);
  if (entity_from_handle(who) != e) return;
  // The band only changes the AI's surface list; the swimming flag and drowning belong to the
  // volume.
  if (actor_with_ai(e)) interfaces_ai().add_water_surface(e, box);
}

void water_surface_leave(event* ev, uint32_t, uint32_t box) {
  entity_base* e = crossing_entity(ev);
  if (e == nullptr) return;
  const uint32_t who = e->handle;
  raise_with_height<brisc_sle_EXTENDED_WATER_SURFACE_LEAVE_t>(e, box);
  if (entity_from_handle(who) != e) return;
  if (actor_with_ai(e)) interfaces_ai().remove_water_surface(e, box);
  raise_if_hero_died(e);
}

void water_register_trigger_callbacks(uint32_t trigger, uint32_t box, bool surface) {
  // No trigger was made, so there is nothing to file on.
  if (trigger == 0) return;
  const uint32_t enter = script_event_hashes(script_event_type::EXTENDED_ENTER).name;
  const uint32_t leave = script_event_hashes(script_event_type::EXTENDED_LEAVE).name;
  if (surface) {
    // The box's handle is filed as the callback's value and comes back as its third argument.
    add_event_callback(enter, trigger, water_surface_enter, box, false);
    add_event_callback(leave, trigger, water_surface_leave, box, false);
  } else {
    add_event_callback(enter, trigger, water_volume_enter, box, false);
    add_event_callback(leave, trigger, water_volume_leave, box, false);
  }
}

water_event_counts water_event_counts_get() {
  // The two loads are separate, so an entry made between them can leave the pair slightly out of
  // step.
  return {g_volume_entries.load(std::memory_order_relaxed), g_drowned.load(std::memory_order_relaxed)};
}
