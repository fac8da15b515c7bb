// The water events: what happens when an entity enters or leaves a water
// box's volume and when it enters or leaves the box's surface band. Each raises a script
// event at the entity with the water height there and the water box, and
// keeps the actor's AI lists of the volumes and bands it is in; leaving the
// water also raises "WATER_LEAVE", and "HERO_DIED_WATER_LEAVE" for a hero
// that leaves it dead. Entering it raises "WATER_ENTER" at the entity and
// "EXTENDED_WATER_ENTER" to the global listeners only; an actor that cannot
// swim and has a damage interface drowns there at once.
//
// The callbacks are filed on a water box's triggers as it makes them
// (scene_entity_world.water_trigger_made); the triggers' "EXTENDED_LEAVE" / "EXTENDED_ENTER"
// events carry the entity that crossed them.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "interfaces/base/interfaces_ai.h"

class entity_base;
class event;

// The AI's side of the water lists, which sits above the interfaces, is
// part of interfaces_ai (interfaces/base/interfaces_ai.h).

// The four callbacks: (the trigger's event, the trigger, the water box's
// handle). A stale entity handle makes them do nothing.
void water_volume_enter(event* e, uint32_t trigger, uint32_t water_box);
void water_volume_leave(event* e, uint32_t trigger, uint32_t water_box);
void water_surface_enter(event* e, uint32_t trigger, uint32_t water_box);
void water_surface_leave(event* e, uint32_t trigger, uint32_t water_box);

// Files the callbacks of one trigger of a water box: the volume's enter and
// leave, or the band's enter and leave. What scene_entity_world's water_trigger_made does.
void water_register_trigger_callbacks(uint32_t trigger, uint32_t water_box, bool surface);

// What the water did since start-up: entries into a volume, and the actors
// that drowned on entering.
struct water_event_counts {
  uint32_t volume_entries;
  uint32_t drowned;
};
water_event_counts water_event_counts_get();
