#pragma once
// Where a vehicle can be put on a lane near a point: on the nearest lane
// that passes the filters, at a spot where a car-sized capsule touches
// nothing collidable, facing along the lane. The clearance test is shared
// with vehicle placement.

#include <cstdint>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;

// A capsule: end a, end b, radius.
struct spawn_capsule {
  vector3d a;
  vector3d b;
  float radius;
};
static_assert(sizeof(spawn_capsule) == 28);

// The entity flag that keeps an entity from blocking a spawn capsule.
inline constexpr uint32_t entity_flag_spawn_exempt = 0x800;

// True when no entity's collision geometry touches the capsule; each
// blocker is appended to `blockers` when one is given. The third argument is
// not read.
bool capsule_is_clear(const spawn_capsule& capsule, std::vector<entity_base*>* blockers, float unused = 0.0f);

// The search. Before the lanes are ready it answers the identity and true;
// a spacing of 0.0001 or less is refused (identity, false).
bool find_vehicle_spawn_point(matrix4x4& out, const vector3d& point, float spacing, const float* min_distance,
                              const float* max_distance, const vector3d* toward, bool avoid_visible,
                              bool avoid_spectacle, bool allow_single, bool allow_restricted);
