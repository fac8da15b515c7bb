#pragma once
// Vehicles and their seats: the vehicle code's set-up of a loaded vehicle,
// and the pathfinder's turning upright of an ejected occupant.

void install_vehicle_services();
void remove_vehicle_services();
