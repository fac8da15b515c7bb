#pragma once
// Vehicles and their seats: the vehicle code's set-up of a loaded vehicle,
// and the pathfinder's turning upright of an ejected occupant.

struct entity_interface_services;

// The vehicle code's answers to the entity model (set-up, condition,
// physics, brain, model, mass), set into the table the actor answers
// install.
void vehicle_actor_answers(entity_interface_services& vehicles);

// What the vehicles, their seats and bodies ask beside the AI's seat
// answers, set into the interfaces' game table
// (entity_links/interfaces_game_link.h).
struct interfaces_game_services;
void vehicle_answers(interfaces_game_services& seats);
