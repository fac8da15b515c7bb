// What the interfaces ask of an actor's AI, which lies above them: one table,
// answered by the AI's actor core set-up. Default: no ai_core, so nothing is
// placed by an AI, nothing swims by it and no water level is known; the
// player interface's two questions record the call and answer no (puppet
// control is refused and no entity is a combat target).
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "entity/handles/entity_handle.h"

class entity_base;

struct interfaces_ai_services {
  // 0 without an ai_core, 1 with one whose actor has a region, 2 with one
  // whose actor lacks a region (ai_core::actor_lacks_region).
  uint32_t (*ai_core_region_state)(const entity_base* e);
  // ai_core::stop_locomotion of the actor's ai_core (a ragdoll starts).
  void (*stop_locomotion)(entity_base* e);
  // Managing standing asks these.
  bool (*has_ai_core)(const entity_base* e);
  // The ai_core's swimming word (0 when not swimming).
  uint32_t (*swimming_word)(const entity_base* e);
  // The water level at the actor, -10000 or less for none.
  float (*water_level)(const entity_base* e);
  // The integer AI parameter "keep_at_water_level" (the hero always keeps),
  // also handed to the owner's animation logic.
  int32_t (*keep_at_water_level)(const entity_base* e);
  // The player interface asks these of its owner's AI.
  // The owner's AI core has a positive control counter, or its puppet node
  // reports "puppet_generic_in_service" or "combat_react_in_service".
  bool (*puppet_control_allowed)(entity_base* owner);
  // The owner's current AI state is the hero's combat state and the entity
  // is in its target list.
  bool (*in_combat_targets)(entity_base* owner, entity_handle target);
};
extern service_table<interfaces_ai_services> interfaces_ai;
