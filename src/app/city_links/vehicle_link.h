#pragma once
// Vehicles and their seats: the vehicle code's set-up of a loaded vehicle,
// and the pathfinder's turning upright of an ejected occupant.

struct entity_interface_services;

// The vehicle code's answers to the entity model (set-up, condition,
// physics, brain, model, mass), set into the table the actor answers
// install.
void vehicle_actor_answers(entity_interface_services& vehicles);

void install_vehicle_services();
void remove_vehicle_services();
