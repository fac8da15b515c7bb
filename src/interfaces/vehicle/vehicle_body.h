#pragma once
// A vehicle's physics body: one chassis rigid body on its wheel members,
// built from the vehicle's row of the vehicle physics descriptions when its
// physics is switched on, and released (the wheels back at their rest poses)
// when it is switched off. The solver, the wheel model and the driving belong
// to physics and to the traffic code; the vehicle only passes its values on.
// Build and release take the one vehicle-physics recursive lock and run on
// the game thread.

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "interfaces/vehicle/vehicle_traffic.h"

class vehicle;
struct matrix4x4;

// One wheel of a description, by word.
struct vehicle_wheel_description {
  uint32_t flags;           // 0: 1 driven, 2 steerable, 4 foot brake, 8 handbrake
  float suspension_length;  // 1: taken off the member's height for the rest point
  float radius;             // 2
  float travel;             // 3
  uint32_t wheel_value;     // 4: handed to the wheel object
  float shown_compression;  // 5: goes into the wheel
  float spring[2];          // 6, 7: times the vehicle's mass
  float friction[2];        // 8, 9
};

// One row of the global table.
struct vehicle_physics_description {
  std::vector<vehicle_wheel_description> wheels;
  // The members the vehicle rides on, by name hash, in the wheels' order.
  std::vector<uint32_t> members;
  float wheel_value;       // word 16: handed to every wheel
  float controller_value;  // the fourth field's first float: handed to the controller
  uint32_t body_value;     // copied into the rigid body
};

// The session's vehicle model depot fills it from its physics set-ups as the
// session starts and empties it as the session ends.
std::vector<vehicle_physics_description>& vehicle_physics_descriptions();

// What the body hands to the traffic code and the audio above it is part of
// interfaces_game (interfaces/base/interfaces_game.h).

struct vehicle_sound;
// The engine sound record the vehicle embeds in its sound block.
vehicle_sound& vehicle_sound_of(vehicle* v);

// Off: the body goes (when there is one). On: built at the vehicle's world
// po once; a second call builds nothing. A vehicle whose description index
// names no row gets no body and stays off.
void vehicle_enable_physics(vehicle* v, bool on);
// Builds the body at the po; false (nothing built) for an unknown description.
bool vehicle_build_physics_body(vehicle* v, const matrix4x4& po);
void vehicle_release_physics_body(vehicle* v);
// Each wheel member the wheel controller drives is put at its physics
// wheel's pose in the chassis' axes (steered, rolled and lifted by its
// suspension); members without a controller wheel stay where they are.
void vehicle_place_wheels(vehicle* v);
// A chassis from the engine's pool belongs to no physics record, so the
// physics' write-back never moves the vehicle: the vehicle takes the
// chassis' pose itself (nothing for a body its record writes back).
void vehicle_follow_chassis(vehicle* v);
// The vehicle rides on a chassis from the engine's pool (see above).
bool vehicle_chassis_pooled(vehicle* v);
// The entity switched off (limbo) or on again.
void vehicle_on_deactivated(vehicle* v);
void vehicle_on_activated(vehicle* v);

// The vehicle's set-up: one made as a copy of another instance's live bytes
// (traffic makes many cars of one template) carries that instance's physics
// switch and pooled-chassis mark, though its own body pointers read null;
// without a body of its own its physics is off.
void vehicle_physics_set_up(vehicle* v);
// The vehicle's row of the descriptions lists members it has: it drives as
// a body. Its wheel and rest-pose lists, when empty, are filled from the
// row's member names (a name the vehicle lacks leaves its place empty, so
// each wheel keeps its own description).
bool vehicle_take_wheel_members(vehicle* v);

// The vehicle's part of a model being applied: its engine sound stops and
// its body goes; a vehicle riding on a body gets a new one built from the
// values the model left, its brain given the new body (a vehicle in limbo
// builds it as it comes back).
void vehicle_model_applied(vehicle* v);
// The vehicle's mass changed: the rigid body takes it, with the base inertia
// times mass / base mass, and each physics wheel's two springs become its
// description's times the mass.
void vehicle_mass_changed(vehicle* v);

// Puts the wheel members back to their stored rest poses (as many as both
// lists hold).
void vehicle_restore_rest_poses(vehicle* v);

// The shape kind the vehicle's physics record starts with.
inline constexpr uint32_t vehicle_body_shape_kind = 24;
// The chassis body's flag set at build.
inline constexpr uint32_t vehicle_body_flag = 0x400;
