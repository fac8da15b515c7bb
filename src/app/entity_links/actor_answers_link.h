#pragma once
// The answers the entity model and the physics below it ask of the areas
// above about an actor or a prop: the AI's team relations, whether it sits
// in a car and the sound it plays on its next transition; the interfaces'
// impact tuning, impact levels and floor, a vehicle's physics; and what the
// trajectories read and write of a physical interface. Each is the answering
// area's own code, reached from here because those areas lie above the
// tables' owners.

struct scene_entity_world_services;

// What the running mission answers a particle event, set into the table the
// scene entity link installs.
void mission_answers(scene_entity_world_services& mission);

void install_actor_answers();
void remove_actor_answers();
