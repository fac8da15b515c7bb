#pragma once

// What the traffic and the car module ask of the vehicle entities above
// them (the app installs it): making a vehicle from a type-92 template with
// an id and telling it its model, what placement reads of a vehicle and how
// it moves one, and what the car module asks of a vehicle it may take.
// Without it no vehicle is made, the length is 5, the centre offset 0 and
// the move sets the entity's world transform; the car module's members
// answer from what the entity model has.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity_base;
class vehicle;
struct matrix4x4;

struct vehicle_answer_services {
  entity_base* (*create_entity)(uint32_t template_hash, uint32_t id);
  void (*set_model)(entity_base* vehicle, uint32_t model_name);
  float (*length)(entity_base* vehicle);
  float (*centre_offset)(entity_base* vehicle);
  // The vehicle's transform, physics included.
  void (*set_po)(entity_base* vehicle, const matrix4x4& transform);

  // The car module's questions. Whether the vehicle lets a character of the
  // team take the seat; the default asks vehicle::can_be_taken.
  bool (*available_to)(vehicle* v, bool force, uint32_t team, uint32_t seat);
  // Whether the entity has an animation logic system (actor::get_als).
  bool (*has_animation)(entity_base* e);
  // The vehicle's condition value (1 disabled); default 0.
  uint32_t (*condition)(vehicle* v);
  // The vehicle's state word (1 disabled); default 0.
  uint32_t (*state_word)(vehicle* v);
  // The vehicle's velocity; the default is the entity's world velocity.
  vector3d (*velocity)(entity_base* v);
  // Shows or hides the vehicle's four windows; default nothing.
  void (*set_windows_visible)(vehicle* v, bool on);
};
extern service_table<vehicle_answer_services> vehicle_answers;
