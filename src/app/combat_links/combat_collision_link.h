#pragma once
// Lends the combat motion compensators the line check of the physics area:
// the obstacle stop of a momentum attack and the wall slide of a swing
// attack.

void install_combat_collision_services();
void remove_combat_collision_services();
