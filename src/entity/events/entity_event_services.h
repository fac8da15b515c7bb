#pragma once
// What the entity layer's event handlers hand on to the areas above it.
// The foot, hand, sound and trail cues are the sound interfaces'
// (interfaces/sound). TODO(world): the mission manager's state;
// TODO(physics): the ragdoll collision's data.
// Until installed a cue plays nothing and no ragdoll event carries data.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity_base;
class event;

struct entity_event_services {
  void (*footstep)(event* e, entity_base* recipient, bool left);
  void (*hand_plant)(event* e, entity_base* recipient);
  void (*play_sound)(event* e, entity_base* recipient);
  void (*trail)(event* e, entity_base* recipient, uint32_t index);
  // The ragdoll collision's two handles and relative velocity.
  bool (*ragdoll_collision)(event* e, uint32_t* first, uint32_t* other, vector3d* velocity);
  uint32_t (*mission_manager_state)();
};
extern service_table<entity_event_services> entity_event_cues;

// Set when a "PARTICLE_EVENT" ran a mission script function.
extern uint8_t particle_event_ran;

// The impact reaction of a ragdoll collision with the entity's sound and
// physical interfaces' tuning; member_root is the top-most member ancestor
// of a conglomerate member, else null.
void ragdoll_impact_sound(entity_base* e, entity_base* member_root, float speed);
