#pragma once
// The game-side physics' part of a vehicle on its wheels: each sub-step every
// wheel's probe segment is cast over the candidates of the vehicle's
// collision job and the hit becomes the wheel's contact against the world
// body; the same segments widen the job's query volume so the candidates
// reach the ground under the wheels.
//
// The vehicle's wheel controller and its driving mode belong to the
// vehicle code, which lies above physics: the interfaces library answers
// them in phys_interface_services (physics/game/physics_world.h).

#include <cstdint>

#include "core/math/vector3d.h"
#include "physics/engine/constraints/phys_vehicle.h"
#include "physics/game/candidates/phys_collision_proxy.h"

class entity_base;

// The vehicle record's mode in which a vehicle's contacts are a prop's.
inline constexpr int32_t phys_vehicle_mode_driven = 2;

// The wheel controller of an entity that is a vehicle, not in limbo, lying in
// a region, with at least one wheel; null otherwise.
phys_vehicle* phys_vehicle_of(entity_base* e);

// Each wheel's probe segment through the chassis pose, cast over the
// candidates: a hit gives the wheel a contact at the hit point with the hit
// normal against the world body; a miss, or a segment whose end does not lie
// below its start, clears it.
void phys_vehicle_wheel_rays(phys_vehicle& vehicle, const matrix4x4& chassis_pose, const phys_proxy_list& list);

// Grows a query box and sphere by the wheels' probe segments: the box takes
// in both ends, the sphere the segment's own (on its midpoint, half its length).
void phys_vehicle_widen_query(const phys_vehicle& vehicle, const matrix4x4& chassis_pose, vector3d& box_min,
                              vector3d& box_max, vector3d& centre, float& radius);

// A vehicle's contacts raise "COLLIDE_VEHICLE" unless its record is driven.
bool phys_vehicle_is_driven(entity_base* e);
