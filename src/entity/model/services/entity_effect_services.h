#pragma once
// What an entity's effect calls ask of the effect interfaces, which sit in an
// area built on top of the entity model: the ise and tentacle interfaces
// install them at start-up. Without them an entity has no effects: nothing
// is stopped and a request starts nothing (id 0).

#include <cstdint>

#include "core/base/service_table.h"

class entity;
class entity_base;
struct ise_effect_request;

struct entity_effect_services {
  // Stops every effect the entity plays.
  void (*stop_all_effects)(entity* e);
  // Starts (kind 1 or 2) or stops (kind 3) an ise effect; the started
  // effect's id.
  uint32_t (*ise_request)(entity_base* e, const ise_effect_request& request);
};
extern service_table<entity_effect_services> entity_effects;
