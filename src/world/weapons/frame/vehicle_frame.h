#pragma once
// A vehicle's own frame above the entity layer: recovery from below the
// world, the drive through its traffic brain, and its damage and
// destruction. A vehicle thrown, turned over or worn down to its last hit
// point becomes critical, its occupants run, it burns and then explodes; the
// explosion is the damage interface's own destruction. Crashes
// ("COLLIDE_VEHICLE") cost both parties by the vehicle's two speed ramps, and
// the collision pair list keeps one crash from counting twice.
//
// The run-time state lives beside the vehicle (its image has no room for
// it), made at set-up and dropped at tear-down. Everything runs on the main
// thread inside the traffic frame and the event dispatch.

#include <cstdint>

#include "core/math/vector3d.h"

class event;
class vehicle;
struct matrix4x4;

// Vehicle conditions.
inline constexpr uint32_t vehicle_condition_normal = 0;
inline constexpr uint32_t vehicle_condition_critical = 1;
inline constexpr uint32_t vehicle_condition_thrown = 2;
inline constexpr uint32_t vehicle_condition_invulnerable = 3;

// Below this height a vehicle counts as fallen through the world; after
// longer than vehicle_below_world_time it is put back at the recovery height.
inline constexpr float vehicle_below_world_height = -1.0f;
inline constexpr float vehicle_below_world_time = 0.5f;
inline constexpr float vehicle_recovery_height = 2.5f;
// Turned over and slower than this, a vehicle is finished.
inline constexpr float vehicle_rest_speed = 2.0f;
// Crashes closing slower than this do nothing.
inline constexpr float vehicle_min_closing_speed = 2.0f;
// How long one pair's crash keeps the pair from counting again.
inline constexpr float vehicle_crash_pair_time = 2.0f;
// Occupants of a car tilted further than this stay in.
inline constexpr float vehicle_flee_max_tilt_degrees = 30.0f;
// What must stay free in the physics pools for an explosion to go ahead.
inline constexpr int32_t vehicle_explosion_free_records = 10;
inline constexpr int32_t vehicle_explosion_free_bodies = 100;

struct vehicle_runtime {
  uint32_t condition = vehicle_condition_normal;
  float burn_time = 0.0f;  // time spent at 1 hit point
  int32_t last_hit_points = 0;
  float below_world_timer = 0.0f;
  uint8_t forward = 1;         // the last drive went forward
  uint8_t can_self_right = 0;  // turned over, it is spun back instead of destroyed
  uint32_t collide_callback = 0;  // the "COLLIDE_VEHICLE" reaction's id, 0 none
  // Where the last driven frame found the vehicle (for the distance driven);
  // a teleport forgets it.
  vector3d last_position;
  uint8_t has_last_position = 0;
};

// Metres that vehicles with their physics on moved from one of their frames
// to the next, since the process started (teleports not counted).
double vehicle_frame_distance_driven();
// Engine loops the vehicles' own frames started (the vehicle had a sound
// interface to play on), since the process started.
uint32_t vehicle_frame_engine_sounds_started();

// Null before set-up.
vehicle_runtime* vehicle_runtime_of(const vehicle* v);

// Set-up after loading: the ramps' defaults, the run-time state, the
// "COLLIDE_VEHICLE" reaction, and the occupant interface made for a vehicle
// without physics. A second call sets the defaults again.
void vehicle_init_runtime(vehicle* v, bool physics);
// Tear-down: the reaction goes and the run-time state with it.
void vehicle_release_runtime(vehicle* v);

// Nothing when the condition is already c. Critical also stops the traffic
// brain (purpose 1).
void vehicle_set_condition(vehicle* v, uint32_t c);
// 0 for a vehicle never set up.
uint32_t vehicle_get_condition(const vehicle* v);

// Moves the vehicle to the transform (its body follows through its
// placement).
void vehicle_teleport(vehicle* v, const matrix4x4& po);

// The frame itself, in its order (vehicle_frame_advance hands it on).
void vehicle_world_frame_advance(vehicle* v, float dt);

// The crash: closing speed of A into B along the contact normal, both
// velocities clamped to length 10 first.
float vehicle_closing_speed(const vector3d& velocity_a, const vector3d& velocity_b, const vector3d& normal);
// What a crash at the closing speed costs the vehicle and deals to the
// other party (the two ramps; applied as integers).
struct vehicle_crash_damage {
  float self;
  float other;
};
vehicle_crash_damage vehicle_crash_damage_at(const vehicle* v, float closing);
// The "COLLIDE_VEHICLE" callback (the event is a rigid_body_event).
void vehicle_on_collide_vehicle(event* e, uint32_t recipient, uint32_t data);

// Whether the physics pools leave room for an explosion, and whether no
// vehicle has exploded yet in this render frame.
bool vehicle_explosion_pools_free();
bool vehicle_explosion_frame_free();
// Forgets the frame of the last explosion (a new session).
void vehicle_explosion_frame_reset();

// The world's vehicle frame: sets s.vehicle_frame (installed by
// world/interfaces_world_link.h). The unregister forgets the vehicles'
// runtimes and the last explosion's frame.
struct interfaces_world_services;
void vehicle_frame_answers(interfaces_world_services& s);
void vehicle_frame_unregister();
