#pragma once
// The traffic system's list of script drivers: entities a script made to
// drive, kept by handle in the order they came. It holds at most twelve; a
// new driver first makes room by dropping the first listed whose entity is
// gone, else the one farthest from the traffic reference point.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

inline constexpr uint32_t traffic_driver_limit = 12;

// The dropped driver goes to `drop` (the caller destroys a live one; a
// gone one is handed on too, as its handle).
using traffic_driver_drop = void (*)(uint32_t handle);

// Drops while the list is full, then appends the handle. The reference is
// where the traffic is centred (the camera).
void traffic_register_driver(uint32_t handle, const vector3d& reference, traffic_driver_drop drop);
// The index the next drop takes: the first gone driver, else the farthest
// from the reference (the earlier of equal distances); -1 for an empty list.
int32_t traffic_driver_to_drop(const vector3d& reference);

const std::vector<uint32_t>& traffic_drivers();
void traffic_drivers_clear();
