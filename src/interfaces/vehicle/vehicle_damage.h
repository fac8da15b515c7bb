#pragma once
// What a vehicle does about damage: the two speed ramps (what a crash costs
// the vehicle itself and what it deals to what it hits), the breakable parts
// (each an intact and a damaged member; breaking swaps which one shows), the
// claims that keep a vehicle from being recycled, the last attacker, the
// window and driver members, and the script event raised when it is hit.
// Everything here runs on the main thread inside the world frame.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class vehicle;
class entity_base;

// ---- damage ramps ----
// high scale = low_scale when high_scale is negative; a negative speed is 0.
void vehicle_set_self_damage(vehicle* v, float low_scale, float high_scale, float low_speed, float high_speed);
// high scale = max(low, high); high speed = max(low speed, high speed).
void vehicle_set_other_damage(vehicle* v, float low_scale, float high_scale, float low_speed, float high_speed);
// Below the low speed the low scale, above the high speed the high scale,
// linear between (equal speeds give the low scale).
float vehicle_get_self_damage_scale(const vehicle* v, float speed);
float vehicle_get_other_damage_scale(const vehicle* v, float speed);
// The ramp itself, over (low scale, high scale, low speed, high speed).
float vehicle_damage_ramp(float low_scale, float high_scale, float low_speed, float high_speed, float speed);

// ---- breakable parts ----
// The part whose intact member has that id breaks; an unknown id does nothing.
void vehicle_damage_part(vehicle* v, uint32_t id);
// Only while the vehicle is on screen; an index outside the parts does nothing.
void vehicle_damage_part_at(vehicle* v, uint32_t index);
void vehicle_damage_all_parts(vehicle* v);
void vehicle_repair_part(vehicle* v, uint32_t id);
void vehicle_repair_part_at(vehicle* v, uint32_t index);
void vehicle_repair_all_parts(vehicle* v);
// Takes `amount` off every part whose visual sphere holds the point (the
// entity's own operation; here for the damage path).
void vehicle_damage_parts_in_radius(vehicle* v, float amount, const vector3d& point);

// ---- wheels ----
// Null for an index outside the wheels.
entity_base* vehicle_get_wheel(const vehicle* v, uint32_t index);
// The wheel member's world position rotated by -pi/2 about the vehicle's up
// axis, without translation; the zero vector for an unknown wheel.
vector3d& vehicle_get_rotated_wheel_position(const vehicle* v, vector3d& out, uint32_t index);

// ---- claims and the last attacker ----
void vehicle_claim(vehicle* v);
void vehicle_release_claim(vehicle* v);
// False while its occupant interface holds an occupant; else no claim held.
bool vehicle_is_unclaimed(const vehicle* v);
// The timer becomes 1.5 s for a handle, 0 for none.
void vehicle_set_last_attacker(vehicle* v, uint32_t handle);
// Counts the last attacker's timer down; the attacker is forgotten at 0.
void vehicle_advance_last_attacker(vehicle* v, float dt);
inline constexpr float vehicle_last_attacker_time = 1.5f;
// The vehicle's own frame (the traffic frame runs it for every live
// vehicle): the world's frame (world/weapons/frame/vehicle_frame.h) when the world
// has installed it, else vehicle_basic_frame_advance.
void vehicle_frame_advance(vehicle* v, float dt);
// Its brain's frame, the last attacker's timer and the occupants kept
// aligned to their seats.
void vehicle_basic_frame_advance(vehicle* v, float dt);
// The vehicle's damage, burn and destruction belong to the weapons in the
// world above; it installs its frame as interfaces_world's vehicle_frame
// (interfaces/base/interfaces_world.h).

// ---- window and driver members ----
void vehicle_set_windows_visible(vehicle* v, bool visible);
void vehicle_hide_driver_member(vehicle* v);
void vehicle_show_driver_member(vehicle* v);

// ---- events ----
// Registers the vehicle's handler of the events raised at it: a damage
// event raises "VEHICLE_EXTENDED_DAMAGED(entity,entity)" (vehicle,
// attacker), DESTROYED ejects the occupants, then turns physics off, and
// going into limbo and out of it releases and rebuilds the body.
void vehicle_register_event_handlers(vehicle* v);
// The DESTROYED handling itself.
void vehicle_destroyed_handler(vehicle* v);
