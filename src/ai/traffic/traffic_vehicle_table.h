#pragma once
// The table of the traffic system's vehicles, by entity handle: whoever
// stands on one of them stands on a car, whatever class the entity has.
//
// TODO(traffic): the traffic system files its vehicles here as it spawns
// them and takes them out as it lets them go; until then only tests fill
// the table.

#include <cstdint>

namespace traffic_vehicle_table {

// True when the handle (non-zero) is in the table.
bool contains(uint32_t handle);
// Files a handle once (0 is never filed).
void add(uint32_t handle);
void remove(uint32_t handle);
void clear();

}  // namespace traffic_vehicle_table
