#pragma once

// What the traffic and the car module ask of the vehicle entities above
// them and of their occupants (the road network link installs it in one
// place): making a vehicle from a type-92 template with an id and telling
// it its model, what placement reads of a vehicle and how it moves one,
// what the car module asks of a vehicle it may take, and what the pool and
// the spawning ask of a vehicle, its damage, its seats and its driver.
// Without it no vehicle is made, the length is 5, the centre offset 0 and
// the move sets the entity's world transform; the car module's members
// answer from what the entity model has; the traffic's find no vehicle
// frame, position, hold, box, damage, hit points, occupant or target.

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

  // The traffic's questions. A vehicle entity's per-frame logic (the app
  // runs the vehicle's own frame, which runs its brain).
  void (*vehicle_frame)(entity_base* vehicle, float dt);
  // The vehicle's position (false when it has none).
  bool (*vehicle_position)(entity_base* vehicle, vector3d* out);
  // A script holds the vehicle.
  bool (*script_holds)(entity_base* vehicle);
  // True when a sphere at the world point touches the vehicle's box.
  bool (*vehicle_box_touches)(entity_base* vehicle, const vector3d& point, float radius);
  // Damage to the hero from a light vehicle, with the push it gives
  // (through the hero's damage interface).
  void (*damage_hero)(entity_base* hero, entity_base* attacker, int32_t amount, const vector3d& push);
  // The entity's hit points; false when it has no damage interface.
  bool (*hit_points)(entity_base* e, float* out);
  // Seated occupants of a vehicle.
  uint32_t (*occupant_count)(entity_base* vehicle);
  // 1 while the vehicle is disabled, else 0.
  int32_t (*vehicle_state)(entity_base* vehicle);
  // A driver's slim module has a target in its target slot 23.
  bool (*driver_has_target)(entity_base* driver);
};
extern service_table<vehicle_answer_services> vehicle_answers;
