#pragma once
// The collision area's answers to the entity searches: the entities filed in
// the entity grid near a sphere, the searches' line checks, the collision
// system's dynamic-collision test and an actor's geometry bounds and
// distance. Installed at start-up, taken back at shut-down.

void install_entity_search_answers();
void remove_entity_search_answers();
