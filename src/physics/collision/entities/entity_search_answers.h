#pragma once
// The collision area's answers to the entity searches: the entities filed in
// the entity grid near a sphere, the searches' line checks, the collision
// system's dynamic-collision test and an actor's geometry bounds and
// distance. Installed at start-up, taken back at shut-down.

struct actor_physics_services;
void entity_search_answers(actor_physics_services& s);
