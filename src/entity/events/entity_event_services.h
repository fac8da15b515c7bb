#pragma once
// What the entity layer's event handlers hand on to the areas above it.
// The foot, hand, sound and trail cues are the sound interfaces'
// (entity_interfaces, interfaces/sound); a collision event's data is the
// physics' (actor_physics.ragdoll_collision); what the running mission
// answers is the app's (scene_entity_world).
// Until installed a cue plays nothing.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "entity/model/services/entity_interface_services.h"

class entity_base;
class event;


// Set when a "PARTICLE_EVENT" ran a mission script function.
extern uint8_t particle_event_ran;

// The impact reaction of a ragdoll collision with the entity's sound and
// physical interfaces' tuning; member_root is the top-most member ancestor
// of a conglomerate member, else null.
void ragdoll_impact_sound(entity_base* e, entity_base* member_root, float speed);

// A contact event of the physics ("COLLIDE_PROP", "COLLIDE_VEHICLE",
// "COLLIDE_RAGDOLL") handed over with its first entity's handle: the impact
// reaction of its first entity, then the event delivered to that entity.
void entity_collision_event_handler(event* ev, uint32_t first);

// The impact reactions run (collisions of an entity with something) and the
// impact sounds they posted, since start-up or the last reset.
struct impact_tally {
  uint32_t impacts = 0;
  uint32_t sounds = 0;
};
impact_tally impact_tally_get();
void impact_tally_reset();

// The "IN_LIMBO" callback: a live entity not yet removed is marked removed
// (first flag bit 0), its effects stopped, an actor's entity script paused
// and a vehicle's physics removed. Leaving limbo undoes it.
void entity_remove_callback(event* e, uint32_t recipient, uint32_t data);
