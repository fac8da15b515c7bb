#pragma once
// The traffic system's vehicle table asked by entity handle: whoever stands
// on a light traffic car stands on a car, whatever class the entity has. The
// table itself is the traffic pool's table of light entities
// (traffic_vehicle_table_file and the rest, ai/traffic/pool/traffic_pool.h):
// the traffic frame and the pool job file and unfile its records, and every
// answer here is read under its lock.

#include <cstdint>

namespace traffic_vehicle_table {

// True when the handle resolves to a light entity of a traffic record.
bool contains(uint32_t handle);

// The light entity's record while someone holds it (a grabbed car is not
// moved on by traffic); nothing for a handle that is not a light entity.
void set_held(uint32_t handle, bool on);
bool is_held(uint32_t handle);
// The full vehicle made from the light entity's record (traffic_vehicle_claim):
// its handle, or 0 when there is none yet (no record, or the record is not
// ready to become one).
uint32_t claim(uint32_t handle);
// The purpose of a full vehicle's brain (0: none, as a grabbed car gets);
// -1, and nothing set, for a handle without a vehicle brain.
void set_purpose(uint32_t handle, int32_t purpose);
int32_t get_purpose(uint32_t handle);

}  // namespace traffic_vehicle_table
