#pragma once

// What the traffic asks of the vehicle entities above it (the app installs
// it): making a vehicle from a type-92 template with an id and telling it
// its model, and what placement reads of a vehicle and how it moves one.
// Without it no vehicle is made, the length is 5, the centre offset 0 and
// the move sets the entity's world transform.

#include <cstdint>

#include "core/base/service_table.h"

class entity_base;
struct matrix4x4;

struct vehicle_answer_services {
  entity_base* (*create_entity)(uint32_t template_hash, uint32_t id);
  void (*set_model)(entity_base* vehicle, uint32_t model_name);
  float (*length)(entity_base* vehicle);
  float (*centre_offset)(entity_base* vehicle);
  // The vehicle's transform, physics included.
  void (*set_po)(entity_base* vehicle, const matrix4x4& transform);
};
extern service_table<vehicle_answer_services> vehicle_answers;
