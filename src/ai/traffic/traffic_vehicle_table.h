#pragma once
// The table of the traffic system's vehicles, by entity handle: whoever
// stands on one of them stands on a car, whatever class the entity has. Each
// filed vehicle keeps its held flag and its purpose.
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

// The vehicle's traffic record while someone holds it (a grabbed car is not
// driven on); nothing for a handle not in the table.
void set_held(uint32_t handle, bool on);
bool is_held(uint32_t handle);
// The live vehicle made from the traffic record: its handle, 0 for a handle
// not in the table. Every filed vehicle is already live and answers itself;
// a parked placeholder is not filed here but replaced by a traffic vehicle
// (traffic_replace_with_vehicle, the vehicle interface's convert_parked).
uint32_t claim(uint32_t handle);
// Moves the vehicle to the lists of a new purpose (0: none, as a grabbed car
// gets) and gives its brain the purpose. TODO(traffic): the purpose lists;
// until then the record keeps the number. -1 for a handle not in the table.
void set_purpose(uint32_t handle, int32_t purpose);
int32_t get_purpose(uint32_t handle);

}  // namespace traffic_vehicle_table
