#pragma once
// What the vehicles, their seats and bodies and the hero's car moves need of
// the AI above them (the traffic code, the vehicle brain, the occupants' AI),
// with the few things its installer, the app's vehicle link, answers for the
// animation, the actor and the audio. Each default records its call in the
// call log ("engine" channel) and answers nothing: no traffic record, no
// claim, no conversion, mode 0, no AI for an occupant.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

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

  // ---- the seats (interfaces/occupant/occupant_interface.h) ----
  // Sets or clears an AI flag on the entity's behaviour-script node (965
  // entering, 966 exiting, 967 inside, 1016 seated as passenger); the AI
  // answers (ai_occupant_answers).
  void (*set_ai_flag)(entity_base* e, uint32_t flag, bool on);
  // The AI target location of a type (1 approach, 4 the vehicle) set to a
  // point, or cleared; the AI answers.
  void (*set_target_location)(entity_base* e, uint32_t type, const vector3d* point);
  // The entity's AI team; 20 (none) without an AI (the AI answers from the
  // core).
  int32_t (*ai_team)(entity_base* e);
  // Whether the entity has an AI (the AI answers from the core).
  bool (*has_ai)(entity_base* e);
  // Team relations: `team` likes / hates `other`; the AI answers.
  bool (*team_likes)(int32_t team, int32_t other);
  bool (*team_hates)(int32_t team, int32_t other);
  // The behaviour node of the entity accepts the door (query 2); the AI
  // answers.
  bool (*behaviour_accepts_door)(entity_base* e);
  // Makes the entity leave the vehicle now (the AI answers): a slim actor stops
  // playing its car animation, runs away and targets the vehicle's
  // position; any other actor's car node leaves the car at once and its
  // wander node is reset.
  void (*leave_vehicle)(entity_base* e, entity_base* vehicle);
  // The vehicle's collision-ignorance entry for the entity is removed (the
  // app answers).
  void (*remove_collision_ignorance)(entity_base* vehicle, entity_base* e);
  // Keeps the seated entity aligned to the vehicle (sync-align; the app
  // answers).
  void (*sync_align)(entity_base* e, entity_base* vehicle);
  // Asks for a clown-door state ("OPEN_CLOWN_DOORS", "CLOSE_CLOWN_DOORS") on
  // layer 10 of the owner's animation logic system, when that layer knows the
  // state and is not in it already.
  void (*play_vehicle_animation)(entity_base* vehicle, const char* name);
  // Hands the doors' state to the vehicle's vehicle-control object and
  // answers the door state it held before (0 closed, 1 open); -1 when the
  // vehicle has none, and the traffic AI's controls hold no doors.
  int32_t (*vehicle_control_doors)(entity_base* vehicle, bool open);
  // The pathfinder's entity_orient_to (installed by the app): the entity's
  // orientation from a forward and an up direction, keeping its position.
  void (*orient_to)(entity_base* e, const vector3d& forward, const vector3d& up, bool force);

  // ---- the body (interfaces/vehicle/vehicle_body.h) ----
  // The vehicle's brain takes the body record, the rigid body and the wheel
  // controller (null, null, null when the body goes); the AI installs it.
  void (*hand_to_controls)(vehicle* v, void* record, void* body, void* controller);
  // The vehicle's engine sound stops (vehicle_sound_stop on its sound
  // block, the default).
  void (*sound_stop)(vehicle* v);
};
extern service_table<vehicle_traffic_services> vehicle_traffic;
