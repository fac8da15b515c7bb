#pragma once
// Lends the biped physics motion compensator the physics area's lock. The
// ragdoll's own operations join when the physics area builds its ragdolls.

void install_biped_physics_services();
void remove_biped_physics_services();
