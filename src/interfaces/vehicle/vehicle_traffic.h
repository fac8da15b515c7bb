#pragma once
// What the vehicles and the hero's car moves need of the traffic code above
// them. The AI installs the table's answers (the record, its held flag and
// the claim); each default records its call in the call log ("engine"
// channel) and answers nothing: no traffic record, no claim, no conversion,
// mode 0.

#include <cstdint>

#include "core/base/service_table.h"

class entity_base;
class vehicle;

struct vehicle_traffic_services {
  // Whether the traffic table holds a record for the entity.
  bool (*table_contains)(uint32_t handle);
  // Sets or clears the held (claimed) flag of its traffic record.
  void (*table_set_claimed)(uint32_t handle, bool claimed);
  // The live full entity of a traffic vehicle, or null.
  entity_base* (*claim)(entity_base* e);
  // A parked-vehicle placeholder turned into a traffic vehicle: the full
  // vehicle that takes its place, or the entity itself when none could be
  // made (traffic's replacement of an entity with a vehicle).
  entity_base* (*convert_parked)(entity_base* e);
  // The vehicle's 32-bit mode word, its condition (0 ordinary, 2 thrown);
  // 1 keeps the car combat transition from starting on the vehicle.
  uint32_t (*mode)(entity_base* vehicle);
  // The vehicle brain's frame, run from the vehicle's own frame; nothing for
  // a vehicle without a brain.
  void (*brain_frame)(vehicle* v, float dt);
};
extern service_table<vehicle_traffic_services> vehicle_traffic;
