#pragma once
// What the hero's obstacle hop asks of a vehicle: the name of the variant it
// was made as, which its animations join to the skeleton's name.

void install_hop_obstacle_services();
void remove_hop_obstacle_services();
